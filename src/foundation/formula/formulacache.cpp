// SPDX-License-Identifier: MIT
#include <algorithm>
#include <climits>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "formula/formulacache_p.h"

namespace sw::formula {

struct EvaluationCache::Data {
    // The cells of one column from a top row, read as far down as formulas asked: the totals
    // down to each row a formula asked for (one step per formula, not per cell).
    struct Running {
        int hits = 0;
        int coveredTo = -1;  // the last row read
        struct Step {
            int row;
            double sum, min, max, count, countA;
        };
        Step current{0, 0, INFINITY, -INFINITY, 0, 0};
        std::vector<Step> steps;  // by row
        int firstUnknown = INT_MAX, firstBoolean = INT_MAX;
        int firstError = INT_MAX, firstOtherError = INT_MAX;
        ErrorKind error = ErrorKind::Value;
    };
    std::map<std::tuple<int, int, int>, Running> running;  // sheet, column, top row

    // Where each value first stands in a row or column.
    struct Index {
        int hits = 0;
        bool built = false;
        std::vector<std::pair<double, int>> numbers;  // sorted by value, then position
        std::unordered_map<std::string, int> texts;   // by folded text
        int trueAt = -1, falseAt = -1;
        int firstUnknown = INT_MAX;
    };
    std::map<std::tuple<int, int, int, int, int>, Index>
        indexes;  // sheet, top, left, bottom, right
};

EvaluationCache::EvaluationCache() : m_data(std::make_unique<Data>()) {}
EvaluationCache::~EvaluationCache() = default;

void EvaluationCache::clear()
{
    m_data->running.clear();
    m_data->indexes.clear();
}

namespace {

// True the second time a range is asked for: a range read once is read faster without a cache.
bool askedBefore(int& hits)
{
    if (hits < 2)
        ++hits;
    return hits >= 2;
}

}  // namespace

bool cachedColumnTotals(const CellSource& src, const Area& area, ColumnTotals* out)
{
    EvaluationCache* cache = src.cache();
    if (!cache || area.left != area.right || area.top > area.bottom)
        return false;
    EvaluationCache::Data::Running& r =
        cache->data().running[std::make_tuple(area.sheet, area.left, area.top)];
    if (!askedBefore(r.hits))
        return false;
    if (r.coveredTo < area.top - 1)
        r.coveredTo = area.top - 1;
    if (area.bottom > r.coveredTo) {
        // only as far as this formula reads: the cells below may be formulas not computed yet
        const Area more{area.sheet, r.coveredTo + 1, area.left, area.bottom, area.right};
        EvaluationCache::Data::Running::Step& s = r.current;
        src.cells(more, [&](int row, int, const CellView& v) {
            ++s.countA;
            switch (v.kind) {
            case Value::Kind::Number:
                s.sum += v.number;
                s.min = std::min(s.min, v.number);
                s.max = std::max(s.max, v.number);
                ++s.count;
                break;
            case Value::Kind::Unknown: r.firstUnknown = std::min(r.firstUnknown, row); break;
            case Value::Kind::Boolean: r.firstBoolean = std::min(r.firstBoolean, row); break;
            case Value::Kind::Error:
                if (r.firstError == INT_MAX) {
                    r.firstError = row;
                    r.error = v.error;
                } else if (v.error != r.error) {
                    r.firstOtherError = std::min(r.firstOtherError, row);
                }
                break;
            default: break;
            }
            return true;
        });
        s.row = area.bottom;
        r.steps.push_back(s);
        r.coveredTo = area.bottom;
    }
    // a row asked for before; any other row above what was read is left to the walk
    const auto step = std::lower_bound(r.steps.begin(), r.steps.end(), area.bottom,
                                       [](const auto& s, int row) { return s.row < row; });
    if (step == r.steps.end() || step->row != area.bottom)
        return false;
    *out = ColumnTotals();
    out->sum = step->sum;
    out->min = step->min;
    out->max = step->max;
    out->count = step->count;
    out->countA = step->countA;
    out->unknown = r.firstUnknown <= area.bottom;
    out->boolean = r.firstBoolean <= area.bottom;
    out->errorKinds = r.firstOtherError <= area.bottom ? 2 : r.firstError <= area.bottom ? 1 : 0;
    out->error = r.error;
    return true;
}

bool cachedExactPosition(const CellSource& src, const Area& line, bool vertical, const Value& want,
                         int* position)
{
    EvaluationCache* cache = src.cache();
    if (!cache || (want.kind != Value::Kind::Number && want.kind != Value::Kind::Text &&
                   want.kind != Value::Kind::Boolean))
        return false;
    EvaluationCache::Data::Index& ix =
        cache->data()
            .indexes[std::make_tuple(line.sheet, line.top, line.left, line.bottom, line.right)];
    if (!ix.built) {
        if (!askedBefore(ix.hits))
            return false;
        src.cells(line, [&](int row, int column, const CellView& v) {
            const int pos = vertical ? row - line.top : column - line.left;
            switch (v.kind) {
            case Value::Kind::Number: ix.numbers.emplace_back(v.number, pos); break;
            case Value::Kind::Text: ix.texts.emplace(toUtf8(foldCase(toUtf32(v.text))), pos); break;
            case Value::Kind::Boolean: {
                int& at = v.number != 0 ? ix.trueAt : ix.falseAt;
                if (at < 0)
                    at = pos;
                break;
            }
            case Value::Kind::Unknown: ix.firstUnknown = std::min(ix.firstUnknown, pos); break;
            default: break;
            }
            return true;
        });
        std::sort(ix.numbers.begin(), ix.numbers.end());
        ix.built = true;
    }
    int found = -1;
    switch (want.kind) {
    case Value::Kind::Text: {
        const auto it = ix.texts.find(toUtf8(foldCase(toUtf32(want.text))));
        found = it == ix.texts.end() ? -1 : it->second;
        break;
    }
    case Value::Kind::Boolean: found = want.number != 0 ? ix.trueAt : ix.falseAt; break;
    default: {
        // numbers equal to within the programs' tolerance: a window a little wider, then compare
        const double x = want.number, margin = std::fabs(x) * 1e-14;
        auto it = std::lower_bound(ix.numbers.begin(), ix.numbers.end(),
                                   std::make_pair(x - margin, INT_MIN));
        for (; it != ix.numbers.end() && it->first <= x + margin; ++it)
            if (Evaluator::compare(Value::num(it->first), want) == 0 &&
                (found < 0 || it->second < found))
                found = it->second;
        break;
    }
    }
    // a walk would have stopped at a cell without a value before it came to the match
    if (ix.firstUnknown != INT_MAX && (found < 0 || ix.firstUnknown < found))
        throw NoValue{"a cell without a known value"};
    *position = found;
    return true;
}

}  // namespace sw::formula
