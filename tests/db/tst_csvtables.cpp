// SPDX-License-Identifier: MIT
// CSV tables: the reader over bytes (fields, types, encodings, damage), its options file, and a
// folder of CSV files through the query layer.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "db/csvreader_p.h"
#include "db/database.h"

using sw::db::CsvOptions;
using sw::db::CsvReader;
using sw::db::FieldType;
using sw::db::ReadValue;

namespace {

// A table as text: the field names, the type numbers, and each record's values joined by "|",
// null written as "~".
struct Read {
    // ok is false when open() or a walk fails. error holds the reader's message, or a message from
    // readCsv's own checks while ok stays true; that is why fields() also requires an empty error.
    bool ok = false;
    QString error;
    QStringList names;
    QList<int> types;
    QStringList records;
    // encoding and separator are as the reader detected them, or as an options file set them.
    CsvOptions::Encoding encoding = CsvOptions::Encoding::Detect;
    char separator = 0;
};

// Null prints as "~". Floats use up to 15 significant digits, so 2.5 prints "2.5", 1e3 prints
// "1000" and 7. prints "7". Text comes from the reader's UTF-8 std::string.
QString textOf(const ReadValue& v)
{
    switch (v.kind) {
    case ReadValue::Null: return QStringLiteral("~");
    case ReadValue::Integer: return QString::number(v.i);
    case ReadValue::Float: return QString::number(v.d, 'g', 15);
    case ReadValue::Text: return QString::fromStdString(v.text);
    }
    // Not reached for the four kinds handled above.
    return {};
}

// Opens the bytes under the name t.csv, which starts every reader error message. After reading the
// columns it walks the records twice with rewind(), checks that both walks agree, and checks that
// countRecords() matches the number of records walked.
Read readCsv(const QByteArray& bytes, const CsvOptions& options = {})
{
    Read r;
    CsvReader reader;
    r.ok = reader.open(bytes, QStringLiteral("t.csv"), options);
    r.error = reader.errorString();
    if (!r.ok)
        return r;
    for (const sw::db::ColumnInfo& c : reader.columns()) {
        r.names.append(c.name);
        r.types.append(int(c.type));
    }
    r.encoding = reader.encoding();
    r.separator = reader.separator();
    // The reader refills values on each next() call, so one vector serves every record.
    std::vector<ReadValue> values;
    // Twice: rewind starts over and gives the same.
    for (int pass = 0; pass < 2; ++pass) {
        reader.rewind();
        QStringList records;
        for (;;) {
            const sw::db::TableReader::Step step = reader.next(values);
            if (step == sw::db::TableReader::Step::Error) {
                r.ok = false;
                r.error = reader.errorString();
                return r;
            }
            if (step == sw::db::TableReader::Step::End)
                break;
            QStringList texts;
            for (const ReadValue& v : values)
                texts.append(textOf(v));
            records.append(texts.join(QLatin1Char('|')));
        }
        // On the second pass r.records still holds the first pass's records.
        if (pass == 1 && records != r.records)
            r.error = QStringLiteral("the second walk differs");
        r.records = records;
    }
    if (reader.countRecords() != r.records.size())
        r.error = QStringLiteral("countRecords() says %1").arg(reader.countRecords());
    return r;
}

// Type numbers as plain ints so test data rows and QCOMPARE can hold them.
constexpr int kText = int(FieldType::String);
constexpr int kInt = int(FieldType::Integer);
constexpr int kFloat = int(FieldType::Float);
constexpr int kDate = int(FieldType::Date);
constexpr int kBool = int(FieldType::Boolean);

}  // namespace

class TestCsvTables : public QObject {
    Q_OBJECT

private slots:
    void init();

    void fields_data();
    void fields();
    void types_data();
    void types();
    void encodings_data();
    void encodings();
    void damaged_data();
    void damaged();
    void overlongLineStopsEarly();
    void optionsFile_data();
    void optionsFile();
    void folderOfCsvTables();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Each test gets a fresh temporary folder, and XDG_CONFIG_HOME points to an unused config path
// inside it.
void TestCsvTables::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("config"))));
}

// Each row gives the names after trimming, the records joined by "|", and the separator the reader
// should detect.
void TestCsvTables::fields_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<char>("separator");

    QTest::newRow("plain, LF") << QByteArray("A,B\nx,y\nz,w\n") << QStringList{"A", "B"}
                               << QStringList{"x|y", "z|w"} << ',';
    QTest::newRow("CRLF and no break after the last line")
        << QByteArray("A,B\r\nx,y\r\nz,w") << QStringList{"A", "B"} << QStringList{"x|y", "z|w"}
        << ',';
    // A doubled quote inside quotes becomes one quote, and separators and a CRLF inside quotes
    // stay in the field. An empty quoted field is empty text, written "", not null "~".
    QTest::newRow("quotes, doubled quotes, separators and breaks inside")
        << QByteArray("A,B\n\"say \"\"hi\"\"\",\"a,b\"\n\"two\r\nlines\",\"\"\n")
        << QStringList{"A", "B"} << QStringList{"say \"hi\"|a,b", "two\r\nlines|"} << ',';
    // The separator is chosen from the header line, so the comma in "1,5" stays inside the first
    // field.
    QTest::newRow("semicolon found in the header")
        << QByteArray("A;B;C\n1,5;2;x\n") << QStringList{"A", "B", "C"} << QStringList{"1,5|2|x"}
        << ';';
    QTest::newRow("tab found in the header")
        << QByteArray("A\tB\nx,1\ty\n") << QStringList{"A", "B"} << QStringList{"x,1|y"} << '\t';
    QTest::newRow("separator in a quoted header name does not count")
        << QByteArray("\"A;B\",C\nx,y\n") << QStringList{"A;B", "C"} << QStringList{"x|y"} << ',';
    QTest::newRow("one column") << QByteArray("ONLY\nx\n") << QStringList{"ONLY"}
                                << QStringList{"x"} << ',';
    // Missing trailing fields read as empty text, giving "x||".
    QTest::newRow("fewer fields than the header: the rest empty")
        << QByteArray("A,B,C\nx\n") << QStringList{"A", "B", "C"} << QStringList{"x||"} << ',';
    QTest::newRow("empty lines are skipped")
        << QByteArray("A,B\n\nx,y\n\r\n\n") << QStringList{"A", "B"} << QStringList{"x|y"} << ',';
    QTest::newRow("header only") << QByteArray("A,B\n") << QStringList{"A", "B"} << QStringList{}
                                 << ',';
    // Blanks are trimmed from header names but kept in values.
    QTest::newRow("blanks around names go, around text stay")
        << QByteArray(" A , B\n x , y \n") << QStringList{"A", "B"} << QStringList{" x | y "}
        << ',';
    // A quote in the middle of an unquoted field is literal. In "x"y, the quoted part gives x and
    // the y after the closing quote is appended, giving xy.
    QTest::newRow("a quote inside an unquoted field is text")
        << QByteArray("A,B\n5\" disk,\"x\"y\n") << QStringList{"A", "B"}
        << QStringList{"5\" disk|xy"} << ',';
}

void TestCsvTables::fields()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, names);
    QFETCH(QStringList, records);
    QFETCH(char, separator);
    const Read r = readCsv(bytes);
    QVERIFY2(r.ok, qPrintable(r.error));
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QCOMPARE(r.names, names);
    QCOMPARE(r.records, records);
    QCOMPARE(r.separator, separator);
}

// Each value becomes a line "value,k" after the header "V,K"; the type checked is that of V alone.
void TestCsvTables::types_data()
{
    QTest::addColumn<QByteArray>("column");  // the values, one a line, after the header "V"
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("values");

    // "+3" reads as 3 and " 4 " is trimmed for numbers. The empty line becomes ",k", an empty
    // value that reads as null in a number column.
    QTest::newRow("whole numbers")
        << QByteArray("1\n-20\n+3\n\n 4 ") << kInt << QStringList{"1", "-20", "3", "~", "4"};
    QTest::newRow("empty values of a number column are null")
        << QByteArray("1\n\"\"\n2") << kInt << QStringList{"1", "~", "2"};
    // 5000000000 is past the 32-bit maximum of 2147483647, so the whole column becomes float.
    QTest::newRow("whole numbers past 32 bits are floats")
        << QByteArray("1\n5000000000") << kFloat << QStringList{"1", "5000000000"};
    QTest::newRow("decimals") << QByteArray("1\n2.5\n-.25\n1e3\n7.") << kFloat
                              << QStringList{"1", "2.5", "-0.25", "1000", "7"};
    // The quotes are needed because the separator is a comma; without an options file the comma is
    // not a decimal point.
    QTest::newRow("a decimal comma is text by default")
        << QByteArray("\"1,5\"\n2") << kText << QStringList{"1,5", "2"};
    QTest::newRow("no inf, nan or hexadecimal numbers")
        << QByteArray("1\ninf\nnan\n0x10") << kText << QStringList{"1", "inf", "nan", "0x10"};
    QTest::newRow("ISO dates") << QByteArray("2024-12-31\n2000-02-29") << kDate
                               << QStringList{"2024-12-31", "2000-02-29"};
    QTest::newRow("an impossible date makes text")
        << QByteArray("2024-12-31\n2023-02-29") << kText << QStringList{"2024-12-31", "2023-02-29"};
    QTest::newRow("other date forms are text")
        << QByteArray("31.12.2024\n2024-1-2") << kText << QStringList{"31.12.2024", "2024-1-2"};
    QTest::newRow("booleans") << QByteArray("true\nFALSE\nTrue") << kBool
                              << QStringList{"1", "0", "1"};
    QTest::newRow("yes and no are text")
        << QByteArray("true\nyes") << kText << QStringList{"true", "yes"};
    QTest::newRow("numbers and text mixed are text")
        << QByteArray("1\nx\n2") << kText << QStringList{"1", "x", "2"};
    // In a text column an empty value stays "", not null.
    QTest::newRow("all empty is text")
        << QByteArray("\n\"\"\n\"\"") << kText << QStringList{"", "", ""};
}

void TestCsvTables::types()
{
    QFETCH(QByteArray, column);
    QFETCH(int, type);
    QFETCH(QStringList, values);
    // Every line break gets ",k" before it and the last line gets the trailing ",k\n", so "1\n2"
    // becomes "V,K\n1,k\n2,k\n". An empty value then still sits on a non-empty line and is not
    // skipped as an empty line. replace changes the local copy that QFETCH made.
    const Read r = readCsv("V,K\n" + column.replace("\n", ",k\n") + ",k\n");
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.types.value(0), type);
    QStringList got;
    for (const QString& record : r.records)
        got.append(record.section(QLatin1Char('|'), 0, 0));
    QCOMPARE(got, values);
}

void TestCsvTables::encodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("value");
    const int utf8 = int(CsvOptions::Encoding::Utf8);
    const int cp1252 = int(CsvOptions::Encoding::Windows1252);
    // C3 84 and E2 82 AC are Ä and € in UTF-8; in Windows-1252 the same letters are C4 and 80.
    QTest::newRow("UTF-8") << QByteArray("N\n\xC3\x84rger \xE2\x82\xAC\n") << utf8
                           << QStringLiteral("\u00C4rger \u20AC");
    // The byte order mark is dropped, so the header name is just N.
    QTest::newRow("UTF-8 with BOM")
        << QByteArray("\xEF\xBB\xBFN\nx\n") << utf8 << QStringLiteral("x");
    QTest::newRow("Windows-1252") << QByteArray("N\n\xC4rger \x80\n") << cp1252
                                  << QStringLiteral("\u00C4rger \u20AC");
    // A lone C3 at the end of the file turns the whole file to Windows-1252; the first record,
    // "ok", reads the same either way.
    QTest::newRow("a cut UTF-8 sequence makes Windows-1252")
        << QByteArray("N\nok\n\xC3") << cp1252 << QStringLiteral("ok");
    // An overlong form is not taken as UTF-8, so the two bytes read as the two Windows-1252
    // characters À and ¯.
    QTest::newRow("an overlong UTF-8 form makes Windows-1252")
        << QByteArray("N\n\xC0\xAF\n") << cp1252 << QStringLiteral("\u00C0\u00AF");
}

void TestCsvTables::encodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, encoding);
    QFETCH(QString, value);
    const Read r = readCsv(bytes);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(int(r.encoding), encoding);
    QCOMPARE(r.names, QStringList{"N"});
    QCOMPARE(r.records.value(0), value);
}

// Every message starts with the file name and gives the line where the damage is found.
void TestCsvTables::damaged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty file") << QByteArray() << "t.csv: no header line: the table is empty";
    QTest::newRow("only line breaks")
        << QByteArray("\n\r\n") << "t.csv: no header line: the table is empty";
    // The line reported is the one where the open quote starts, 3, though the field runs on to the
    // end of the file.
    QTest::newRow("unterminated quote: the line it opens on")
        << QByteArray("A,B\nx,y\nx,\"open\nmore\nstill\n")
        << "t.csv: line 3: a quoted field is not closed";
    QTest::newRow("unterminated quote in the header")
        << QByteArray("\"A,B\n") << "t.csv: line 1: a quoted field is not closed";
    QTest::newRow("more fields than the header")
        << QByteArray("A,B\nx,y\n\"a\nb\",y,z\n")
        << "t.csv: line 3: 3 fields, but the header names 2";
    // The length 14 is given because the literal contains a NUL, which would end a plain C string.
    QTest::newRow("NUL byte") << QByteArray("A,B\nx,y\nx\0y,z\n", 14)
                              << "t.csv: line 3: a NUL byte; this is not a text table";
    QTest::newRow("NUL byte in quotes")
        << QByteArray("A\n\"\n\0\"\n", 7) << "t.csv: line 3: a NUL byte; this is not a text table";
    // 2001 commas on the header line make 2002 fields.
    QTest::newRow("more than 2000 fields")
        << QByteArray(2001, ',') << "t.csv: line 1: more than 2000 fields";
}

void TestCsvTables::damaged()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const Read r = readCsv(bytes);
    QVERIFY(!r.ok);
    // The whole message is compared, file name and line included.
    QCOMPARE(r.error, error);
}

// A line past the limit is refused when the limit is reached: nothing reads or holds the rest.
void TestCsvTables::overlongLineStopsEarly()
{
    // One start leaves an unquoted field and the other an open quote, so the limit is checked on
    // both paths; each line is 10 bytes past kCsvMaxRecordBytes.
    for (const QByteArray& start : {QByteArray("A\n"), QByteArray("A\n\"")}) {
        QByteArray bytes = start;
        bytes.append(QByteArray(qsizetype(sw::db::kCsvMaxRecordBytes) + 10, 'x'));
        bytes.append("\n");
        const Read r = readCsv(bytes);
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QStringLiteral("t.csv: line 2: the record is longer than 16 MB; this is "
                                         "not a table"));
    }
}

// Each row's ini is written beside the table as t.csv.ini; the error is only the tail of the
// expected message.
void TestCsvTables::optionsFile_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QStringList>("records");  // empty: an error is expected
    QTest::addColumn<QString>("error");

    // TYPES keys are column names, and the type name is read in any case ("float"). As TEXT,
    // "01234" keeps its leading zero.
    QTest::newRow("a type named for a column")
        << QByteArray("[TYPES]\nZIP=TEXT\nN=float\n") << QByteArray("ZIP,N\n01234,1\n")
        << QList<int>{kText, kFloat} << QStringList{"01234|1"} << QString();
    // With DecimalComma, "1,5" reads as the float 1.5, while "x,y" in a text column stays as it
    // is.
    QTest::newRow("separator and decimal comma")
        << QByteArray("[CSV]\nSeparator=|\nDecimalComma=1\n") << QByteArray("A|B\n1,5|x,y\n")
        << QList<int>{kFloat, kText} << QStringList{"1.5|x,y"} << QString();
    // With DecimalComma set, the comma in "1,5" is not counted as a separator, so semicolon wins
    // for the header "A;B".
    QTest::newRow("a decimal comma is not counted as a separator")
        << QByteArray("[CSV]\nDecimalComma=1\n") << QByteArray("A;B\n1,5;2\n")
        << QList<int>{kFloat, kInt} << QStringList{"1.5|2"} << QString();
    // Separator=TAB replaces detection: "A,B\tC" splits only at the tab, so the header has two
    // fields.
    QTest::newRow("tab") << QByteArray("[CSV]\nSeparator=TAB\n") << QByteArray("A,B\tC\n1\t2\n")
                         << QList<int>{kInt, kInt} << QStringList{"1|2"} << QString();
    // A named encoding replaces detection, so the UTF-8 bytes C3 84 read as the two characters Ã
    // and „.
    QTest::newRow("encoding named")
        << QByteArray("[CSV]\nEncoding=Windows-1252\n") << QByteArray("A\n\xC3\x84\n")
        << QList<int>{kText} << QStringList{"\u00C3\u201E"} << QString();
    QTest::newRow("UTF-8 named but not there")
        << QByteArray("[CSV]\nEncoding=UTF-8\n") << QByteArray("A\nx\n\xC4\n") << QList<int>{}
        << QStringList{} << "line 3: the text is not UTF-8, as its options file says";
    QTest::newRow("unknown type")
        << QByteArray("[TYPES]\nA=MONEY\n") << QByteArray("A\n1\n") << QList<int>{} << QStringList{}
        << "key A cannot be \"MONEY\" (TEXT, INTEGER, FLOAT, DATE or BOOLEAN)";
    QTest::newRow("a field the header lacks")
        << QByteArray("[TYPES]\nB=TEXT\n") << QByteArray("A\n1\n") << QList<int>{} << QStringList{}
        << "its options file names a field \"B\" the header does not have";
    QTest::newRow("a value that is not the named type")
        << QByteArray("[TYPES]\nA=DATE\n") << QByteArray("A\n2024-01-01\nsoon\n") << QList<int>{}
        << QStringList{}
        << "line 3: field A is not a date (YYYY-MM-DD), as the options file says: \"soon\"";
    QTest::newRow("separator of two characters")
        << QByteArray("[CSV]\nSeparator=;;\n") << QByteArray("A\n1\n") << QList<int>{}
        << QStringList{} << "key Separator cannot be \";;\" (one character, or TAB)";
    QTest::newRow("comma separator with decimal comma")
        << QByteArray("[CSV]\nSeparator=,\nDecimalComma=1\n") << QByteArray("A\n1\n")
        << QList<int>{} << QStringList{}
        << "key Separator cannot be \",\" (not a comma when DecimalComma is set)";
}

// openFile() reads the options file beside the table. A failure must start with the full path and
// end with the row's expected text.
void TestCsvTables::optionsFile()
{
    QFETCH(QByteArray, ini);
    QFETCH(QByteArray, csv);
    QFETCH(QList<int>, types);
    QFETCH(QStringList, records);
    QFETCH(QString, error);
    const QString path = m_dir->filePath(QStringLiteral("t.csv"));
    QFile table(path);
    QVERIFY(table.open(QIODevice::WriteOnly));
    table.write(csv);
    table.close();
    QFile options(path + QStringLiteral(".ini"));
    QVERIFY(options.open(QIODevice::WriteOnly));
    options.write(ini);
    options.close();

    CsvReader reader;
    const bool opened = reader.openFile(path);
    if (!error.isEmpty()) {
        QVERIFY(!opened);
        QVERIFY2(reader.errorString().endsWith(error), qPrintable(reader.errorString()));
        QVERIFY2(reader.errorString().startsWith(path), qPrintable(reader.errorString()));
        return;
    }
    QVERIFY2(opened, qPrintable(reader.errorString()));
    QList<int> got;
    for (const sw::db::ColumnInfo& c : reader.columns())
        got.append(int(c.type));
    QCOMPARE(got, types);
    QStringList walked;
    std::vector<ReadValue> values;
    // The walk ends on anything but Record, so an error part way shortens the list and fails the
    // comparison.
    while (reader.next(values) == sw::db::TableReader::Step::Record) {
        QStringList texts;
        for (const ReadValue& v : values)
            texts.append(textOf(v));
        walked.append(texts.join(QLatin1Char('|')));
    }
    QCOMPARE(walked, records);
}

// CSV tables sit in a table folder beside dBASE ones: listed, found by bare name, read bare and
// through SQL, joined with each other.
void TestCsvTables::folderOfCsvTables()
{
    const QString dir = m_dir->filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(dir));
    // Each file is closed and flushed when f goes out of scope at the end of the call, before any
    // table is read.
    const auto write = [&dir](const QString& name, const QByteArray& bytes) {
        QFile f(dir + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // orders uses semicolons and CRLF, with a quoted value that holds the separator;
    // orders.csv.ini makes ID text, though its values are whole numbers.
    write(QStringLiteral("orders.csv"),
          "ID;ITEM;QTY;DAY\r\n1;Bolt;12;2024-12-31\r\n2;\"Nut; small\";-3;2000-02-29\r\n");
    // The extension is in upper case, while the join below names the file "items.txt".
    write(QStringLiteral("Items.TXT"), "ITEM,PRICE\nBolt,0.5\n\"Nut; small\",0.25\n");
    // notes.ini is not a table and must not be listed, and orders.csv.ini is the table's options
    // file.
    write(QStringLiteral("notes.ini"), "[x]\n");
    write(QStringLiteral("orders.csv.ini"), "[TYPES]\nID=TEXT\n");

    QStringList names;
    QString error;
    QVERIFY2(sw::db::Session::tableNames(dir, &names, &error), qPrintable(error));
    QCOMPARE(names, (QStringList{"Items.TXT", "orders.csv"}));
    QVERIFY(sw::db::Session::tableFileFilter().endsWith(
        QLatin1String(";;*.CSV (*.CSV);;*.TXT (*.TXT)")));

    sw::db::Table table;
    table.setDatabaseName(dir);
    // The table is found by bare name in upper case, without its extension.
    table.setTableName(QStringLiteral("ORDERS"));
    QVERIFY2(table.setActive(true), qPrintable(table.errorString()));
    QCOMPARE(table.fieldCount(), 4);
    QCOMPARE(table.fieldName(3), QStringLiteral("DAY"));

    sw::db::Query bare;
    bare.setDatabaseName(dir);
    bare.sql().append(QStringLiteral("Select * from orders.csv"));
    QVERIFY2(bare.open(), qPrintable(bare.errorString()));
    QCOMPARE(bare.recordCount(), 2);
    QCOMPARE(int(bare.fieldByName(QStringLiteral("ID")).dataType()), kText);
    QCOMPARE(int(bare.fieldByName(QStringLiteral("QTY")).dataType()), kInt);
    QCOMPARE(int(bare.fieldByName(QStringLiteral("DAY")).dataType()), kDate);
    // Dates read as days from 30 December 1899, so 2024-12-31 gives 45657.
    QCOMPARE(bare.fieldByName(QStringLiteral("DAY")).asFloat(), 45657.0);
    bare.next();
    // The second record keeps the separator inside its quoted ITEM.
    QCOMPARE(bare.fieldByName(QStringLiteral("ITEM")).asString(), QStringLiteral("Nut; small"));

    sw::db::Query joined;
    joined.setDatabaseName(dir);
    // The DAY filter drops the Nut order of 2000-02-29, leaving only Bolt at 12 times 0.5, which
    // is 6. The table is named "orders" without extension and the file "items.txt" in another
    // case.
    joined.sql().append(
        QStringLiteral("select o.ITEM, o.QTY * i.PRICE as COST from orders o "
                       "join items.txt i on i.ITEM = o.ITEM where o.DAY >= "
                       "'2001-01-01'"));
    QVERIFY2(joined.open(), qPrintable(joined.errorString()));
    QCOMPARE(joined.recordCount(), 1);
    QCOMPARE(joined.fieldByName(QStringLiteral("COST")).asFloat(), 6.0);

    // A damaged table is the reader's message, with its file and line, through either path.
    write(QStringLiteral("broken.csv"), "A,B\n1,2,3\n");
    // One name is bare and one has its extension; both must give the same message.
    for (const QString& sql :
         {QStringLiteral("Select * from broken"), QStringLiteral("select A from broken.csv")}) {
        sw::db::Query query;
        query.setDatabaseName(dir);
        query.sql().append(sql);
        QVERIFY(!query.open());
        // Through a folder the message starts with the file's full path rather than t.csv.
        QCOMPARE(query.errorString(),
                 dir + QStringLiteral("/broken.csv: line 2: 3 fields, but the header names 2"));
    }
}

QTEST_GUILESS_MAIN(TestCsvTables)
#include "tst_csvtables.moc"
