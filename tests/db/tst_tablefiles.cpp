// SPDX-License-Identifier: MIT
// Table files as they come: code pages, damaged and truncated files.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "db/database.h"
#include "db/dbfwriter.h"
#include "fixtures.h"

using sw::db::DbfWriter;
using sw::db::Query;
using sw::db::Table;

// Each test builds a table file, sometimes damaged on purpose, and opens it. A table that opens
// must give the expected values, and one that fails must give an error that names its full path.
class TestTableFiles : public QObject {
    Q_OBJECT

private slots:
    void init();

    void codePages_data();
    void codePages();
    void damagedDbase_data();
    void damagedDbase();
    void everyTruncationOfDbase();
    void everyTruncationOfParadox();
    void notParadox();
    void damagedParadox_data();
    void damagedParadox();
    void damagedParadoxBlockChain_data();
    void damagedParadoxBlockChain();
    void valuesOfParadoxTypes_data();
    void valuesOfParadoxTypes();
    void encryptedParadox_data();
    void encryptedParadox();
    void integerFieldBeyond64Bits();
    void longCharacterFieldOfFoxPro();
    void dayCounts_data();
    void dayCounts();

private:
    QByteArray smallDbf();
    void writeFile(const QString& path, const QByteArray& bytes);
    // Opens the table both ways; returns the query's error ("" when both opened).
    QString openBoth(const QString& fileName, int* records = nullptr);
    // Replaced in every init(), so each test writes its tables into an empty folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestTableFiles::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("config"))));
}

// Writes a two-record dBASE table with NAME (C 8) and QTY (N 4), takes its bytes, and deletes the
// file so that only the tables a test writes itself are in the folder. If writing fails this only
// warns and may give fewer bytes, so a caller such as damagedDbase_data checks for empty.
QByteArray TestTableFiles::smallDbf()
{
    DbfWriter w;
    w.addField(QStringLiteral("NAME"), 'C', 8);
    w.addField(QStringLiteral("QTY"), 'N', 4);
    const QString path = m_dir->filePath(QStringLiteral("small.tmp"));
    if (!w.open(path) || !w.append({QStringLiteral("one"), 1}) ||
        !w.append({QStringLiteral("two"), 2}) || !w.close())
        qWarning("%s", qPrintable(w.errorString()));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    file.remove();
    return bytes;
}

// Truncate matters because the truncation tests rewrite one path with ever shorter contents.
// Without it, the bytes of a longer earlier write would stay at the end.
void TestTableFiles::writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Opens the file through Table and through an SQL select on it. If only one of the two opens, that
// is an error in itself, and its message carries both error strings. The record count comes from
// the query, even when it failed.
QString TestTableFiles::openBoth(const QString& fileName, int* records)
{
    Table table;
    table.setDatabaseName(m_dir->path());
    table.setTableName(fileName);
    const bool tableOpened = table.setActive(true);
    Query query;
    query.setDatabaseName(m_dir->path());
    query.sql().append(QStringLiteral("select * from \"%1\"").arg(fileName));
    const bool queryOpened = query.open();
    if (records)
        *records = query.recordCount();
    if (tableOpened != queryOpened)
        return QStringLiteral("table and query disagree: ") + table.errorString() +
               query.errorString();
    return queryOpened ? QString() : query.errorString();
}

// A code page of 0 gives DbfWriter no code page, and the reader must then fall back to the system
// encoding.
void TestTableFiles::codePages_data()
{
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QString>("text");
    QTest::newRow("Windows 1252") << 1252 << QStringLiteral("\u00C4rger caf\u00E9 \u20AC");
    QTest::newRow("DOS 850") << 850 << QStringLiteral("\u00D1and\u00FA");
    QTest::newRow("DOS 437") << 437 << QStringLiteral("Gr\u00F6\u00DFe \u2591");
    QTest::newRow("DOS 866") << 866 << QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442");
    QTest::newRow("Windows 1251") << 1251 << QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442");
    QTest::newRow("Windows 1250") << 1250 << QStringLiteral("\u0141\u00F3d\u017A");
    QTest::newRow("no driver: system encoding") << 0 << QStringLiteral("\u00C4rger");
}

// The text goes through the code page chosen for the writer and must come back exactly as it was,
// so the reader must pick the same code page from the file.
void TestTableFiles::codePages()
{
    QFETCH(int, codePage);
    QFETCH(QString, text);
    DbfWriter w(DbfWriter::Format::DBase3, codePage);
    w.addField(QStringLiteral("TEXT"), 'C', 30);
    QVERIFY(w.open(m_dir->filePath(QStringLiteral("cp.dbf"))));
    QVERIFY(w.append({text}));
    QVERIFY2(w.close(), qPrintable(w.errorString()));
    Query query;
    query.setDatabaseName(m_dir->path());
    // The table is named without ".dbf", and the query must still find cp.dbf.
    query.sql().append(QStringLiteral("select * from cp"));
    QVERIFY2(query.open(), qPrintable(query.errorString()));
    QCOMPARE(query.fieldByName(QStringLiteral("TEXT")).asString(), text);
}

// The patches use the dBASE header layout: record count as a 32-bit little-endian value at 4,
// header length at 8 and record length at 10, each 16-bit. For example "\xE8\x03\x00\x00" is 1000
// records against the 2 the file holds.
void TestTableFiles::damagedDbase_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    const QByteArray good = smallDbf();
    QVERIFY(!good.isEmpty());
    const auto patched = [&good](int at, QByteArray with) {
        QByteArray b = good;
        b.replace(at, with.size(), with);
        return b;
    };
    QTest::newRow("empty file") << QByteArray() << "truncated";
    QTest::newRow("text file") << QByteArray("NAME,QTY\none,1\ntwo,2\nthree,3\nfour,4\nfive,5\n")
                               << "not a dBASE table";
    QTest::newRow("zip bytes") << patched(0, QByteArray("PK\x03\x04", 4)) << "not a dBASE table";
    QTest::newRow("record length shorter than the fields")
        << patched(10, QByteArray("\x05\x00", 2)) << "record length";
    QTest::newRow("record length zero") << patched(10, QByteArray(2, '\0')) << "record length";
    QTest::newRow("more records than the file holds")
        << patched(4, QByteArray("\xE8\x03\x00\x00", 4))
        << "claims 1000 records but the file holds only 2";
    QTest::newRow("header length past the end")
        << patched(8, QByteArray("\x60\xEA", 2)) << "header is truncated";
    QTest::newRow("header length too small")
        << patched(8, QByteArray("\x0A\x00", 2)) << "damaged dBASE header";
    // The header length is 33 (bytes 8 and 9 give 33 + 0 * 256): 32 header bytes and the 0x0D
    // terminator, so the field list is empty. The 100 spaces keep the file from failing as merely
    // truncated.
    QByteArray noFields = good.left(32);
    noFields[8] = 33;
    noFields[9] = 0;
    noFields.append('\x0D');
    noFields.append(QByteArray(100, ' '));
    QTest::newRow("no fields") << noFields << "no fields";
}

void TestTableFiles::damagedDbase()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    writeFile(m_dir->filePath(QStringLiteral("bad.dbf")), bytes);
    const QString error = openBoth(QStringLiteral("bad.dbf"));
    QVERIFY2(error.contains(expected), qPrintable(error));
    QVERIFY2(error.contains(m_dir->filePath(QStringLiteral("bad.dbf"))), qPrintable(error));
}

// Each prefix shorter than the whole file is opened by Table and by Query. All must fail with the
// path in the error, except the one that lacks only its final byte.
void TestTableFiles::everyTruncationOfDbase()
{
    const QByteArray good = smallDbf();
    const QString path = m_dir->filePath(QStringLiteral("cut.dbf"));
    for (int size = 0; size < good.size(); ++size) {
        writeFile(path, good.left(size));
        int records = -1;
        // Since openBoth also reports any disagreement, both readers must fail or succeed together
        // at every size.
        const QString error = openBoth(QStringLiteral("cut.dbf"), &records);
        if (size == good.size() - 1) {
            // Only the end mark is gone: the table is whole.
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(records, 2);
        } else {
            QVERIFY2(error.contains(path),
                     qPrintable(QStringLiteral("%1 bytes: %2").arg(size).arg(error)));
        }
    }
}

// Unlike dBASE, a cut Paradox file may still open, holding whichever of its 3 records survive.
// Otherwise the error must name the file.
void TestTableFiles::everyTruncationOfParadox()
{
    const QString source = m_dir->filePath(QStringLiteral("whole.db"));
    QString message;
    QVERIFY2(fixtures::writeSmallParadox(source, 3, &message), qPrintable(message));
    QFile file(source);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    QCOMPARE(openBoth(QStringLiteral("whole.db")), QString());
    const QString path = m_dir->filePath(QStringLiteral("cut.db"));
    // Cuts inside the header byte by byte, then through the data block in steps.
    for (int size = 0; size < good.size(); size += size < 0x800 ? 1 : 7) {
        writeFile(path, good.left(size));
        int records = -1;
        const QString error = openBoth(QStringLiteral("cut.db"), &records);
        if (error.isEmpty())
            QVERIFY(records >= 0 && records <= 3);
        else
            QVERIFY2(error.contains(path),
                     qPrintable(QStringLiteral("%1 bytes: %2").arg(size).arg(error)));
    }
}

// Found by fuzzing: pxlib follows the chain of data blocks blindly, and where the header and the
// blocks disagree it reads at block numbers from its stale buffers, for minutes.
void TestTableFiles::damagedParadoxBlockChain_data()
{
    // Each row writes block as a 16-bit little-endian word at the offset: 0x0E is the first block,
    // 0x0C the block count, 6 the record count, and -1 the first word of block 1, which names the
    // next block.
    QTest::addColumn<int>("at");  // where two bytes are patched; -1 is the first data block
    QTest::addColumn<int>("block");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first block beyond the file") << 0x0E << 80 << "damaged block list (block 80";
    QTest::newRow("next block beyond the file")
        << -1 << 0x6E6E << "damaged block list (block 28270";
    QTest::newRow("block chained to itself") << -1 << 1 << "damaged block list (block 1 of";
    QTest::newRow("more blocks than the file holds") << 0x0C << 2 << "shorter than its 2 blocks";
    QTest::newRow("header and blocks disagree on the records")
        << 6 << 7 << "the header claims 7 records but the blocks hold 3";
}

void TestTableFiles::damagedParadoxBlockChain()
{
    QFETCH(int, at);
    QFETCH(int, block);
    QFETCH(QString, expected);
    const QString source = m_dir->filePath(QStringLiteral("whole.db"));
    QString message;
    QVERIFY2(fixtures::writeSmallParadox(source, 3, &message), qPrintable(message));
    QFile file(source);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    if (at < 0)
        at = uchar(bytes[2]) | (uchar(bytes[3]) << 8);  // the header's size: block 1 follows
    // Low byte first: block 0x6E6E writes 0x6E and 0x6E, giving the 28270 the expected message
    // names.
    bytes[at] = char(block & 0xFF);
    bytes[at + 1] = char(block >> 8);
    writeFile(m_dir->filePath(QStringLiteral("chain.db")), bytes);
    const QString error = openBoth(QStringLiteral("chain.db"));
    QVERIFY2(error.contains(expected), qPrintable(error));
    QVERIFY2(error.contains(m_dir->filePath(QStringLiteral("chain.db"))), qPrintable(error));
}

// types.db (written by pxlib, see data/makeparadox.cpp): NAME alpha, SMALL short, LONG long, NUM
// number, MONEY money, DAY date, AT time, STAMP timestamp, OK logical, AMOUNT BCD with 2
// decimals, AUTO autoinc.
void TestTableFiles::valuesOfParadoxTypes_data()
{
    // The texts follow the field order. An empty text means the field must be null, and any other
    // text means it must not be.
    QTest::addColumn<int>("record");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("zeros are values, not blanks")
        << 0
        << QStringList{"zero",  "0", "0", "0", "0", "0001-01-01", "00:00:00", "0001-01-01 00:00:00",
                       "False", "0", "1"};
    QTest::newRow("negative values, day zero, milliseconds")
        << 1
        << QStringList{"neg",
                       "-32767",
                       "-2147483647",
                       "-1.5e-07",
                       "-0.25",
                       "1899-12-30",
                       "23:59:59.999",
                       "1850-06-01 12:00:00.250",
                       "False",
                       "-1234.56",
                       "2"};
    QTest::newRow("largest values, code page 1252")
        << 2
        << QStringList{
               "big\u00E9\u20AC", "32767",    "2147483647",          "1e+300", "99999.99",
               "9999-12-31",      "13:14:15", "2024-02-29 23:59:59", "True",   "123456789.01",
               "2147483647"};
    QTest::newRow("blank fields") << 3
                                  << QStringList{"blank", "", "", "", "", "", "", "", "", "", ""};
}

// The same four records are read twice: by "select *" alone, which reads straight from the file,
// and with "where 1 = 1", which goes through SQL. Both must give identical strings.
void TestTableFiles::valuesOfParadoxTypes()
{
    QFETCH(int, record);
    QFETCH(QStringList, texts);
    QVERIFY(QFile::copy(QStringLiteral(SW_DB_TEST_DATA "/types.db"),
                        m_dir->filePath(QStringLiteral("types.db"))));
    // Read straight from the file, and through SQL.
    for (const QString& sql : {QStringLiteral("select * from types.db"),
                               QStringLiteral("select * from types.db where 1 = 1")}) {
        Query query;
        query.setDatabaseName(m_dir->path());
        query.sql().append(sql);
        QVERIFY2(query.open(), qPrintable(query.errorString()));
        QCOMPARE(query.recordCount(), 4);
        query.first();
        // Reaching record n takes first() and then n calls to next().
        for (int i = 0; i < record; ++i)
            query.next();
        QStringList read;
        for (int f = 0; f < query.fieldCount(); ++f) {
            read << query.field(f).asString();
            // This is what keeps row 0's zeros apart from row 3's blanks: both may print as
            // little, but only blanks may be null.
            QCOMPARE(query.field(f).isNull(), texts.at(f).isEmpty());
        }
        QCOMPARE(read, texts);
    }
}

void TestTableFiles::encryptedParadox_data()
{
    QTest::addColumn<QString>("file");
    // A non-empty expected text must appear in the error together with the file's path.
    QTest::addColumn<QString>("expected");  // "" when the table opens with its 3 records
    QTest::newRow("encrypted by its writer") << "encrypted.db"
                                             << "the table is encrypted";
    // Found by fuzzing: pxlib went round for minutes on opening these, whatever Stop said.
    QTest::newRow("damaged table claiming to be encrypted") << "fuzz-encryption-flag.db"
                                                            << "the table is encrypted";
    QTest::newRow("version 7 table with another encryption code in the old place")
        << "fuzz-encryption-code.db"
        << "";
}

void TestTableFiles::encryptedParadox()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    QVERIFY(QFile::copy(QStringLiteral(SW_DB_TEST_DATA "/") + file, m_dir->filePath(file)));
    int records = -1;
    const QString error = openBoth(file, &records);
    if (expected.isEmpty()) {
        QCOMPARE(error, QString());
        QCOMPARE(records, 3);
    } else {
        QVERIFY2(error.contains(expected), qPrintable(error));
        QVERIFY2(error.contains(m_dir->filePath(file)), qPrintable(error));
    }
}

// Found by fuzzing: a number too large for 64 bits in an integer field was converted regardless.
void TestTableFiles::integerFieldBeyond64Bits()
{
    // The header length comes from bytes 8 and 9. The first record starts there with its one-byte
    // deletion flag, then NAME's 8 characters, so QTY's 4 characters begin at header + 9 and
    // "1e99" fills them exactly.
    QByteArray bytes = smallDbf();
    const int header = uchar(bytes[8]) | (uchar(bytes[9]) << 8);
    bytes.replace(header + 1 + 8, 4, "1e99");  // QTY of the first record
    writeFile(m_dir->filePath(QStringLiteral("big.dbf")), bytes);
    Query query;
    query.setDatabaseName(m_dir->path());
    query.sql().append(QStringLiteral("select * from big.dbf"));
    QVERIFY2(query.open(), qPrintable(query.errorString()));
    query.first();
    // The value that does not fit becomes null instead of ending the read. The next record shows
    // that the neighbouring value is still read, as 2.
    QVERIFY(query.fieldByName(QStringLiteral("QTY")).isNull());
    query.next();
    QCOMPARE(query.fieldByName(QStringLiteral("QTY")).asInteger(), 2);
}

void TestTableFiles::notParadox()
{
    // 4096 bytes of 0x7F: long enough for a whole header, but none of its values can be those of a
    // Paradox table.
    writeFile(m_dir->filePath(QStringLiteral("junk.db")), QByteArray(4096, '\x7F'));
    const QString error = openBoth(QStringLiteral("junk.db"));
    QVERIFY2(error.contains(QLatin1String("not a Paradox table")), qPrintable(error));
    QVERIFY2(error.contains(m_dir->filePath(QStringLiteral("junk.db"))), qPrintable(error));
}

void TestTableFiles::damagedParadox_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    // 500 records of NAME (alpha 10) and QTY (long): four 2 KB blocks after a 2 KB header, the
    // field list at 0x78, the field names at 0x18D.
    const QTemporaryDir dir;  // init() has not run for the data function
    const QString source = dir.filePath(QStringLiteral("good.db"));
    QString message;
    QVERIFY2(fixtures::writeSmallParadox(source, 500, &message), qPrintable(message));
    QFile file(source);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    // 5 * 2048 is the header plus four blocks. Every offset below relies on this layout.
    QCOMPARE(good.size(), 5 * 2048);
    const auto patched = [&good](int at, QByteArray with) {
        QByteArray b = good;
        b.replace(at, with.size(), with);
        return b;
    };
    // A 16-bit little-endian word: word(0xFF00) gives the bytes 0x00 and 0xFF, the 65280 blocks
    // expected below.
    const auto word = [](int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); };
    const int block = 2048;
    // The rows patch the field list as (type, size) pairs from 0x78: 0x79 is field 1's size, 0x7A
    // field 2's type and 0x7B field 2's size.
    QTest::newRow("long field shorter than its width") << patched(0x7B, "\x02") << "field 2 is 2";
    QByteArray shortRecord = patched(0x7B, "\x02");  // and the record size to match
    // The record size word at 0 is cut from 14 (alpha 10 + long 4) to 12, so it matches the
    // shrunken field, and only the field's width is wrong.
    shortRecord[0] = 12;
    QTest::newRow("long field and record shorter than its width") << shortRecord << "field 2 is 2";
    QTest::newRow("alpha field of no length")
        << patched(0x79, QByteArray(1, '\0')) << "field 1 is 0";
    QTest::newRow("unknown field type") << patched(0x7A, "\x7F") << "unknown type 0x7f";
    QTest::newRow("no fields") << patched(0x21, word(0)) << "0 fields";
    QTest::newRow("more fields than the header lists")
        << patched(0x21, word(255)) << "damaged header";
    QTest::newRow("more key fields than fields") << patched(0x23, word(3)) << "3 of them keys";
    QTest::newRow("record shorter than its fields") << patched(0, word(10)) << "record size 10";
    QTest::newRow("record larger than a block") << patched(0, word(0xFFFF)) << "does not fit";
    QTest::newRow("block size not allowed") << patched(5, "\x05") << "not a Paradox table";
    QTest::newRow("unknown version")
        << patched(0x39, "\x9A") << "not a Paradox table (unknown version 0x9a)";
    QTest::newRow("header past the end") << patched(2, word(0xFFFF)) << "header is truncated";
    QTest::newRow("field names past the header")
        << patched(0x18D, QByteArray(block - 0x18D, 'A')) << "field names run past";
    QTest::newRow("more blocks than the file holds")
        << patched(0x0C, word(0xFF00)) << "shorter than its 65280 blocks";
    QTest::newRow("first block past the blocks") << patched(0x0E, word(9)) << "block list";
    // The block at 2048 + 2 * 2048 is block 3. Its next-block word now names block 2, which points
    // on to 3, so the chain goes round forever.
    QTest::newRow("block list loops") << patched(block + 2 * block, word(2)) << "block list";
    // Block 1 names block 99 as next, while the file holds 4 blocks.
    QTest::newRow("block list leaves the file") << patched(block, word(99)) << "block list";
    QTest::newRow("block holds more than fits")
        << patched(block + 4, word(0x7FFF)) << "damaged block 1";
    // 15 does not line up with the 14-byte records, so the block is reported damaged.
    QTest::newRow("block's last record misaligned")
        << patched(block + 4, word(15)) << "damaged block 1";
    // 0x1F5 is 501, one more than the 500 records the blocks hold.
    QTest::newRow("more records than the blocks hold")
        << patched(6, QByteArray("\xF5\x01\x00\x00", 4)) << "claims 501 records but the blocks";
    // All four bytes 0xFF give the largest 32-bit count, 4294967295, and it must be reported as it
    // stands.
    QTest::newRow("record count at its extreme")
        << patched(6, QByteArray(4, '\xFF')) << "claims 4294967295 records";
}

// Every value pxlib relies on is checked first: a damaged table is an error naming the file,
// never a read past a record or an endless walk of the block list.
void TestTableFiles::damagedParadox()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    writeFile(m_dir->filePath(QStringLiteral("bad.db")), bytes);
    // The error must name what is wrong and the full path of the file.
    const QString error = openBoth(QStringLiteral("bad.db"));
    QVERIFY2(error.contains(expected), qPrintable(error));
    QVERIFY2(error.contains(m_dir->filePath(QStringLiteral("bad.db"))), qPrintable(error));
}

void TestTableFiles::longCharacterFieldOfFoxPro()
{
    // FoxPro keeps the high byte of a character field's length in the decimals byte.
    DbfWriter w(DbfWriter::Format::VisualFoxPro);
    // 300 does not fit in one length byte, so the reader must take the high byte from the decimals
    // byte. AFTER reading "tail" shows that every later field offset uses the full 300.
    w.addField(QStringLiteral("LONGTEXT"), 'C', 300);
    w.addField(QStringLiteral("AFTER"), 'C', 5);
    QVERIFY(w.open(m_dir->filePath(QStringLiteral("long.dbf"))));
    // "end" sits past character 255, so any cut of the field to the low byte of its length would
    // lose it. The field's padding is not part of the value that is read back.
    QVERIFY(
        w.append({QString(290, QLatin1Char('x')) + QStringLiteral("end"), QStringLiteral("tail")}));
    QVERIFY(w.close());
    Query query;
    query.setDatabaseName(m_dir->path());
    query.sql().append(QStringLiteral("select * from long"));
    QVERIFY2(query.open(), qPrintable(query.errorString()));
    QCOMPARE(query.fieldByName(QStringLiteral("LONGTEXT")).asString(),
             QString(290, QLatin1Char('x')) + QStringLiteral("end"));
    QCOMPARE(query.fieldByName(QStringLiteral("AFTER")).asString(), QStringLiteral("tail"));
}

// days is the count of days from 30 December 1899, with the time as a fraction. For example
// 2000-02-29 18:00 is day 36585 plus 18/24 = 0.75.
void TestTableFiles::dayCounts_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<double>("days");
    QTest::addColumn<QString>("text");
    QTest::newRow("day zero") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << 0.0
                              << "1899-12-30 00:00:00";
    QTest::newRow("noon of day one")
        << QDateTime(QDate(1899, 12, 31), QTime(12, 0)) << 1.5 << "1899-12-31 12:00:00";
    // Before day zero the time still counts away from it: -1.25 is 29 December 1899, 06:00.
    QTest::newRow("before day zero")
        << QDateTime(QDate(1899, 12, 29), QTime(6, 0)) << -1.25 << "1899-12-29 06:00:00";
    QTest::newRow("leap day") << QDateTime(QDate(2000, 2, 29), QTime(18, 0)) << 36585.75
                              << "2000-02-29 18:00:00";
    QTest::newRow("milliseconds") << QDateTime(QDate(2020, 1, 1), QTime(0, 0, 0, 500))
                                  << 43831.0 + 0.5 / 86400 << "2020-01-01 00:00:00.500";
}

// STAMP (type T) and DAY (type D) are read straight from the file and then through SQL ("where
// 1"). Both paths must give the same day count and the same text.
void TestTableFiles::dayCounts()
{
    QFETCH(QDateTime, when);
    QFETCH(double, days);
    QFETCH(QString, text);
    DbfWriter w(DbfWriter::Format::VisualFoxPro);
    w.addField(QStringLiteral("STAMP"), 'T');
    w.addField(QStringLiteral("DAY"), 'D');
    QVERIFY(w.open(m_dir->filePath(QStringLiteral("dates.dbf"))));
    QVERIFY(w.append({when, when.date()}));
    QVERIFY(w.close());
    for (const QString& sql :
         {QStringLiteral("select * from dates"), QStringLiteral("select * from dates where 1")}) {
        Query query;
        query.setDatabaseName(m_dir->path());
        query.sql().append(sql);
        QVERIFY2(query.open(), qPrintable(query.errorString()));
        QCOMPARE(query.fieldByName(QStringLiteral("STAMP")).asFloat(), days);
        QCOMPARE(query.fieldByName(QStringLiteral("STAMP")).asString(), text);
        // A date field reads as the whole number of days since 30 December 1899, with no fraction,
        // and as text in ISO form.
        QCOMPARE(query.fieldByName(QStringLiteral("DAY")).asFloat(),
                 double(QDate(1899, 12, 30).daysTo(when.date())));
        QCOMPARE(query.fieldByName(QStringLiteral("DAY")).asString(),
                 when.date().toString(Qt::ISODate));
    }
}

QTEST_GUILESS_MAIN(TestTableFiles)
#include "tst_tablefiles.moc"
