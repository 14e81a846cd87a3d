// SPDX-License-Identifier: MIT
// The floor: the cells of the columnar scenario written by libxlsxwriter in constant-memory
// mode, which streams rows and cannot insert; no engine writes these cells faster.
#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s output.xlsx records\n", argv[0]);
        return 2;
    }
    const int records = std::atoi(argv[2]);
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(argv[1], &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "REPORT (2)");
    lxw_format* money = workbook_add_format(wb);
    format_set_num_format(money, "0.00");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd.mm.yy");
    const char* titles[] = {"Name", "Amount", "Date", "City", "Price", "Count", "Note", "Due"};
    for (int c = 0; c < 8; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), titles[c], nullptr);
    for (int i = 0; i < records; ++i) {
        const lxw_row_t r = lxw_row_t(i + 1);
        const std::string name = "Customer " + std::to_string(i + 1);
        worksheet_write_string(ws, r, 0, name.c_str(), nullptr);
        worksheet_write_number(ws, r, 1, 1234.5 + i, money);
        worksheet_write_number(ws, r, 2, 36224 + (i % 3650), date);
        worksheet_write_string(ws, r, 3, (i % 2) ? "Berlin" : "Hamburg", nullptr);
        worksheet_write_number(ws, r, 4, 10.25 * (i % 100), money);
        worksheet_write_number(ws, r, 5, i % 1000, nullptr);
        const std::string note = "Note " + std::to_string(i * 7);
        worksheet_write_string(ws, r, 6, note.c_str(), nullptr);
        worksheet_write_number(ws, r, 7, 40000 + (i % 3650), date);
    }
    const std::string sum = "=SUM(B2:B" + std::to_string(records + 1) + ")";
    worksheet_write_formula(ws, lxw_row_t(records + 2), 1, sum.c_str(), money);
    return workbook_close(wb) == LXW_NO_ERROR ? 0 : 1;
}
