// SPDX-License-Identifier: MIT
// Formulas: line 1 of the input is a formula, parsed and evaluated against a small grid of cells
// at the limits. Line 2 starting with "1904" switches to the 1904 date system. A value that is
// not a finite number is a finding, as is anything that is not a value or "no value".
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "formula/formulaeval.h"
#include "formula/sheetgeometry.h"
#include "workbook/numberformat.h"

namespace {

namespace fx = sw::formula;

// Sheet 0 "Sheet1" holds the grid; sheet 1 "Data" is empty. The formula sits in Sheet1!C10.
class Grid final : public fx::CellSource {
public:
    Grid()
    {
        number(1, 1, 1e308);
        number(2, 1, 1e-300);
        number(3, 1, -0.0);
        number(4, 1, -1e308);
        number(5, 1, 45000);  // a date
        number(6, 1, 2.5);
        text(1, 2, "text");
        text(2, 2, "12");  // a number as text
        text(3, 2, "");
        text(4, 2, "a~b*?");
        boolean(1, 3, true);
        error(2, 3, fx::ErrorKind::Div0);
        unknown(3, 3);  // a formula without a value
        number(sw::formula::kMaxRow, sw::formula::kMaxColumn, 7);
        m_names.emplace("RATE", fx::parseFormula("Sheet1!$A$6"));
        m_names.emplace("ALL", fx::parseFormula("Sheet1!$A:$C"));
        m_names.emplace("SELF", fx::parseFormula("SELF*2"));  // names itself
    }

    bool m_date1904 = false;

    int sheetIndex(std::string_view name) const override
    {
        if (equalFolded(name, "Sheet1"))
            return 0;
        if (equalFolded(name, "Data"))
            return 1;
        return -1;
    }
    fx::CellView cell(int sheet, int row, int column) const override
    {
        if (sheet != 0)
            return {};
        const auto it = m_cells.find({row, column});
        return it == m_cells.end() ? fx::CellView() : it->second;
    }
    void cells(const fx::Area& area,
               const std::function<bool(int, int, const fx::CellView&)>& visit) const override
    {
        if (area.sheet != 0)
            return;
        for (const auto& [at, v] : m_cells)
            if (at.first >= area.top && at.first <= area.bottom && at.second >= area.left &&
                at.second <= area.right && !visit(at.first, at.second, v))
                return;
    }
    int lastRow(int sheet) const override { return sheet == 0 ? sw::formula::kMaxRow : 0; }
    int lastColumn(int sheet) const override { return sheet == 0 ? sw::formula::kMaxColumn : 0; }
    bool rowHidden(int, int row) const override { return row == 4; }
    const fx::Expression* definedName(std::string_view name, int) const override
    {
        std::string upper(name);
        for (char& c : upper)
            if (c >= 'a' && c <= 'z')
                c = char(c - 32);
        const auto it = m_names.find(upper);
        return it == m_names.end() ? nullptr : it->second.get();
    }
    bool date1904() const override { return m_date1904; }
    std::string formatNumber(double value, std::string_view code) const override
    {
        return sw::xl::formatNumber(value, code, m_date1904);
    }

private:
    static bool equalFolded(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if ((a[i] | 0x20) != (b[i] | 0x20))
                return false;
        return true;
    }
    void put(int row, int column, fx::CellView v) { m_cells[{row, column}] = v; }
    void number(int row, int column, double n)
    {
        fx::CellView v;
        v.kind = fx::Value::Kind::Number;
        v.number = n;
        put(row, column, v);
    }
    void text(int row, int column, std::string_view t)
    {
        fx::CellView v;
        v.kind = fx::Value::Kind::Text;
        v.text = t;  // literals: they outlive the grid
        put(row, column, v);
    }
    void boolean(int row, int column, bool b)
    {
        fx::CellView v;
        v.kind = fx::Value::Kind::Boolean;
        v.number = b ? 1 : 0;
        put(row, column, v);
    }
    void error(int row, int column, fx::ErrorKind e)
    {
        fx::CellView v;
        v.kind = fx::Value::Kind::Error;
        v.error = e;
        put(row, column, v);
    }
    void unknown(int row, int column)
    {
        fx::CellView v;
        v.kind = fx::Value::Kind::Unknown;
        put(row, column, v);
    }

    std::map<std::pair<int, int>, fx::CellView> m_cells;  // row by row, as cells() must visit
    std::map<std::string, std::shared_ptr<const fx::Expression>> m_names;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Grid grid;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string_view formula = input.substr(0, newline);
    const std::string_view rest =
        newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    grid.m_date1904 = rest.substr(0, 4) == "1904";

    const std::shared_ptr<const fx::Expression> e = fx::parseFormula(formula);
    const fx::Result r = fx::evaluate(*e, grid, 0, 10, 3);
    if (!r.known)
        return 0;
    switch (r.value.kind) {
    case fx::Value::Kind::Number:
        if (!std::isfinite(r.value.number))
            std::abort();  // a number no workbook may store
        break;
    case fx::Value::Kind::Unknown: std::abort();  // a known value that is none
    default: break;
    }
    return 0;
}
