// SPDX-License-Identifier: MIT
// The floor: the cells of a report written by libxlsxwriter in constant-memory mode, which
// streams rows and cannot insert; no engine writes these cells faster.
//
//   bench_xlsxwriter_floor output.xlsx records [columnar|sheets|blocks]
//
// columnar: a heading row, then one row of 8 cells per record and a SUM below (the default);
// sheets: one sheet per record with the heading row and the record's row;
// blocks: one sheet of ten-row blocks, a caption and a value on each of a block's first 8 rows.
#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const kTitles[] = {"Name", "Amount", "Date", "City", "Price", "Count", "Note", "Due"};

struct Formats {
    lxw_format* money;
    lxw_format* date;
};

// Field f of record i, at (row, col): the values the benchmarks' tables hold.
void writeField(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, int f, int i, const Formats& fmt)
{
    switch (f) {
    case 0:
        worksheet_write_string(ws, row, col, ("Customer " + std::to_string(i + 1)).c_str(),
                               nullptr);
        break;
    case 1: worksheet_write_number(ws, row, col, 1234.5 + i, fmt.money); break;
    case 2: worksheet_write_number(ws, row, col, 36224 + (i % 3650), fmt.date); break;
    case 3: worksheet_write_string(ws, row, col, (i % 2) ? "Berlin" : "Hamburg", nullptr); break;
    case 4: worksheet_write_number(ws, row, col, 10.25 * (i % 100), fmt.money); break;
    case 5: worksheet_write_number(ws, row, col, i % 1000, nullptr); break;
    case 6:
        worksheet_write_string(ws, row, col, ("Note " + std::to_string(i * 7)).c_str(), nullptr);
        break;
    default: worksheet_write_number(ws, row, col, 40000 + (i % 3650), fmt.date); break;
    }
}

void writeHeadings(lxw_worksheet* ws)
{
    for (int c = 0; c < 8; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), kTitles[c], nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s output.xlsx records [columnar|sheets|blocks]\n", argv[0]);
        return 2;
    }
    const int records = std::atoi(argv[2]);
    const char* layout = argc > 3 ? argv[3] : "columnar";
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(argv[1], &options);
    Formats fmt{workbook_add_format(wb), workbook_add_format(wb)};
    format_set_num_format(fmt.money, "0.00");
    format_set_num_format(fmt.date, "dd.mm.yy");

    if (std::strcmp(layout, "sheets") == 0) {
        for (int i = 0; i < records; ++i) {
            const std::string name = "REPORT (" + std::to_string(i + 2) + ")";
            lxw_worksheet* ws = workbook_add_worksheet(wb, name.c_str());
            writeHeadings(ws);
            for (int f = 0; f < 8; ++f)
                writeField(ws, 1, lxw_col_t(f), f, i, fmt);
        }
    } else if (std::strcmp(layout, "blocks") == 0) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, "REPORT (2)");
        for (int i = 0; i < records; ++i) {
            for (int f = 0; f < 8; ++f) {
                const lxw_row_t row = lxw_row_t(i * 10 + f);
                worksheet_write_string(ws, row, 0, kTitles[f], nullptr);
                writeField(ws, row, 1, f, i, fmt);
            }
        }
    } else {
        lxw_worksheet* ws = workbook_add_worksheet(wb, "REPORT (2)");
        writeHeadings(ws);
        for (int i = 0; i < records; ++i)
            for (int f = 0; f < 8; ++f)
                writeField(ws, lxw_row_t(i + 1), lxw_col_t(f), f, i, fmt);
        const std::string sum = "=SUM(B2:B" + std::to_string(records + 1) + ")";
        worksheet_write_formula(ws, lxw_row_t(records + 2), 1, sum.c_str(), fmt.money);
    }
    // The template sheet stays behind the copies in a report.
    workbook_add_worksheet(wb, "REPORT");
    return workbook_close(wb) == LXW_NO_ERROR ? 0 : 1;
}
