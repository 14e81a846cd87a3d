// SPDX-License-Identifier: MIT
#include "formula/formulafunctions_p.h"

namespace sw::formula::functions {

// ---- choices by condition and by value ---------------------------------------------------

Operand fnXor(Args& a)
{
    return logicalCall(a, Logic::Xor);
}

// IFS(condition1, value1, ...): the value of the first condition that holds; #N/A when none.
Operand fnIfs(Args& a)
{
    if (a.count() % 2 != 0)
        throw NoValue{"IFS with a condition without its value"};
    for (int k = 0; k < a.count(); k += 2) {
        const Value c = a.val(k);
        if (c.kind == Kind::Error)
            return ret(c);
        if (c.kind == Kind::Text)
            return err(ErrorKind::Value);
        const Value b = Evaluator::toBool(c);
        if (b.kind == Kind::Error)
            return ret(b);
        if (b.number != 0) {
            if (a.missing(k + 1))
                return num(0);
            return a.op(k + 1);
        }
    }
    return err(ErrorKind::NA);
}

// SWITCH(expression, value1, result1, ..., [default]): the result of the first value equal to
// the expression, else the default, else #N/A.
Operand fnSwitch(Args& a)
{
    Value x = a.val(0);
    if (x.kind == Kind::Error)
        return ret(x);
    if (x.kind == Kind::Empty)
        throw NoValue{"SWITCH of an empty cell, which programs match differently"};
    int k = 1;
    for (; k + 1 < a.count(); k += 2) {
        const Value v = a.val(k);
        if (v.kind == Kind::Error)
            return ret(v);
        if (v.kind != x.kind)
            continue;  // a number never equals a text, as with "="
        const bool equal = x.kind == Kind::Text
                               ? foldCase(toUtf32(x.text)) == foldCase(toUtf32(v.text))
                               : Evaluator::compare(x, v) == 0;
        if (equal) {
            if (a.missing(k + 1))
                return num(0);
            return a.op(k + 1);
        }
    }
    if (k < a.count()) {
        if (a.missing(k))
            return num(0);
        return a.op(k);
    }
    return err(ErrorKind::NA);
}

}  // namespace sw::formula::functions
