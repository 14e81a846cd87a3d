// SPDX-License-Identifier: MIT
// Plays the template builder's part for the builder's road test: given a report definition, it
// puts markers for the table's first three fields into row 1 of a new template's sheet "report",
// records the template and the marked area in the definition, tells the builder that the
// template was created (1029) and ends.
#include <QCoreApplication>
#include <cstdio>

#include "core/reportdefinition.h"
#include "db/database.h"
#include "desktop/windowchannel.h"
#include "workbook/xlapplication.h"

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fputs("usage: blankmaker definition.pr\n", stderr);
        return 2;
    }
    const QString file = args.at(1);
    const sw::BlankDefinition definition = sw::readBlankDefinition(file);
    sw::db::Table table;
    table.setDatabaseName(definition.path);
    table.setTableName(definition.db);
    if (!table.setActive(true)) {
        std::fprintf(stderr, "blankmaker: %s\n", qPrintable(table.errorString()));
        return 1;
    }
    const int columns = qMin(3, table.fieldCount());
    try {
        auto excel = sw::xl::Application::create(QStringLiteral("Excel.Application.8"));
        sw::xl::Workbook* book = excel->addWorkbook();
        sw::xl::Worksheet* sheet = book->sheet(1);
        sheet->setName(QStringLiteral("report"));
        for (int c = 1; c <= columns; ++c)
            sheet->setCell(1, c, QLatin1Char('~') + table.fieldName(c - 1));
        book->saveAs(definition.excel);
        excel->quit();
    } catch (const sw::xl::AutomationError& error) {
        std::fprintf(stderr, "blankmaker: %s\n", error.what());
        return 1;
    }
    QString error;
    if (!sw::writeBlankmakerClose(file, definition.excel, 1, columns, definition.name, &error)) {
        std::fprintf(stderr, "blankmaker: %s\n", qPrintable(error));
        return 1;
    }
    sw::sendWindowMessage(QString(sw::def::kMainFormClass), sw::kMsgBuilderRelocated);
    return 0;
}
