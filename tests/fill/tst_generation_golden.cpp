// SPDX-License-Identifier: MIT
// The engine's reports stay what they were, byte for byte: each report is generated and compared
// part by part (names, order, method and content; not the zip time stamps) with the one kept in
// data/golden. Work on the engine's speed or memory must leave every part as it was.
//
// SW_WRITE_GOLDEN=1 writes the golden files anew from this build; do so only for a change of
// the output that is meant.
#include <QDir>
#include <QFile>
#include <QtTest>

#include "fill/generation.h"
#include "fillfixture.h"
#include "templatekit.h"
#include "zip/ziparchive.h"

using namespace filltest;

namespace {

// The report of `definition`, generated in this process by the engine.
bool generate(const QString& definition, QStringList* errors)
{
    RecordingHost host;
    fill::Generation generation(host);
    host.generation = &generation;
    generation.run({definition});
    generation.close();
    *errors = host.errors;
    return host.errors.isEmpty();
}

struct Parts {
    QStringList names;
    std::vector<QByteArray> contents;
    std::vector<int> methods;
    QString error;
};

Parts readParts(const QString& path)
{
    Parts parts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        parts.error = path + QStringLiteral(": ") + file.errorString();
        return parts;
    }
    sw::zip::ZipReader zip(&file);
    if (!zip.open()) {
        parts.error = path + QStringLiteral(": ") + zip.errorString();
        return parts;
    }
    for (int i = 0; i < int(zip.entries().size()); ++i) {
        QByteArray data;
        if (!zip.read(i, &data)) {
            parts.error = path + QStringLiteral(": ") + zip.errorString();
            return parts;
        }
        parts.names << zip.entries()[size_t(i)].name;
        parts.contents.push_back(data);
        parts.methods.push_back(zip.entries()[size_t(i)].method);
    }
    return parts;
}

// A columnar list of 1,200 records (a sheet big enough to be deflated on the second core) on a
// template with merged cells, totals, a shared formula, conditional formats, validations, a
// hyperlink, a picture and a comment, all of which move with the inserted rows.
QString richListReport(Fixture& fx)
{
    std::vector<Column> columns = {{QStringLiteral("NAME"), 'C'},
                                   {QStringLiteral("AMOUNT"), 'F'},
                                   {QStringLiteral("DATE"), 'D'},
                                   {QStringLiteral("CITY"), 'C'}};
    std::vector<Record> records;
    for (int i = 0; i < 1200; ++i)
        records.push_back({QStringLiteral("Customer %1").arg(i), 10.25 * (i % 37),
                           QDate(1999, 3, 5).addDays(i * 3),
                           i % 5 ? QStringLiteral("Berlin") : QString()});
    fx.writeTable(Backend::SQLite, columns, records);
    if (!templatekit::writePackage(fx.path(QStringLiteral("people.xls")),
                                   templatekit::richTemplate()))
        return QString();
    return fx.writeDefinition(QStringLiteral("people.pr"), {{"REPORT/View", "1"},
                                                            {"REPORT/List", "0"},
                                                            {"FormSize/ROW", "5"},
                                                            {"FormSize/COL", "5"},
                                                            {"REPORT/From", "1"},
                                                            {"REPORT/To", "1200"}});
}

}  // namespace

class TestGenerationGolden : public QObject {
    Q_OBJECT

private slots:
    void init() { qputenv("SHEETWISE_BATCH", "1"); }
    void reportsAreTheGoldenOnes_data();
    void reportsAreTheGoldenOnes();
};

void TestGenerationGolden::reportsAreTheGoldenOnes_data()
{
    QTest::addColumn<QString>("example");  // empty: the rich list
    QTest::newRow("staff-list") << QStringLiteral("staff-list");
    QTest::newRow("staff-cards") << QStringLiteral("staff-cards");
    QTest::newRow("staff-sheets") << QStringLiteral("staff-sheets");
    QTest::newRow("rich-list") << QString();
}

void TestGenerationGolden::reportsAreTheGoldenOnes()
{
    QFETCH(QString, example);
    Fixture fx;
    QString definition;
    QString report;
    if (example.isEmpty()) {
        definition = richListReport(fx);
        report = fx.path(QStringLiteral("people.xls"));
    } else {
        const QDir source(QStringLiteral(SW_EXAMPLES_DIR));
        for (const QString& name : source.entryList({"*.pr", "*.xls", "*.dbf"}, QDir::Files))
            QVERIFY(QFile::copy(source.filePath(name), fx.path(name)));
        definition = fx.path(example + QStringLiteral(".pr"));
        report = fx.path(example + QStringLiteral(".xls"));
    }
    QVERIFY(!definition.isEmpty());
    QStringList errors;
    QVERIFY2(generate(definition, &errors), qPrintable(errors.join('\n')));

    const QString golden = QStringLiteral(SW_GOLDEN_DIR "/%1.xlsx")
                               .arg(example.isEmpty() ? QStringLiteral("rich-list") : example);
    if (qEnvironmentVariable("SW_WRITE_GOLDEN") == QLatin1String("1")) {
        QFile::remove(golden);
        QVERIFY(QFile::copy(report, golden));
        QSKIP("golden file written");
    }
    const Parts expected = readParts(golden);
    const Parts actual = readParts(report);
    QVERIFY2(expected.error.isEmpty(), qPrintable(expected.error));
    QVERIFY2(actual.error.isEmpty(), qPrintable(actual.error));
    QCOMPARE(actual.names, expected.names);
    QCOMPARE(actual.methods, expected.methods);
    for (qsizetype i = 0; i < expected.names.size(); ++i) {
        const QByteArray& a = actual.contents[size_t(i)];
        const QByteArray& e = expected.contents[size_t(i)];
        if (a == e)
            continue;
        qsizetype at = 0;
        while (at < a.size() && at < e.size() && a[at] == e[at])
            ++at;
        QFAIL(qPrintable(QStringLiteral("%1 differs from byte %2: \"%3\" where \"%4\" was")
                             .arg(expected.names[i])
                             .arg(at)
                             .arg(QString::fromUtf8(a.mid(std::max<qsizetype>(0, at - 40), 120)),
                                  QString::fromUtf8(e.mid(std::max<qsizetype>(0, at - 40), 120)))));
    }
}

QTEST_MAIN(TestGenerationGolden)
#include "tst_generation_golden.moc"
