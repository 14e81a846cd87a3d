// SPDX-License-Identifier: MIT
#include <cmath>

#include "formula/formulafunctions_p.h"

namespace sw::formula::functions {

// ---- information ---------------------------------------------------------------------------

Operand fnIsErr(Args& a)
{
    // ISERR is true for every error kind except #N/A; any other value, an empty one included,
    // gives false.
    const Value v = a.val(0);
    return ret(Value::boolean(v.kind == Kind::Error && v.error != ErrorKind::NA));
}
Operand fnIsLogical(Args& a)
{
    return ret(Value::boolean(a.val(0).kind == Kind::Boolean));
}
Operand fnIsNonText(Args& a)
{
    return ret(Value::boolean(a.val(0).kind != Kind::Text));
}

namespace {

// Booleans and empty cells are left unanswered because programs disagree, text gives #VALUE!, and
// a number is tested on the whole number wholeArgument makes of it.
Operand parity(Args& a, bool even)
{
    const Value v = a.val(0);
    if (v.kind == Kind::Boolean)
        throw NoValue{"the parity of a boolean, which some programs take for a number"};
    if (v.kind == Kind::Empty)
        throw NoValue{"the parity of an empty cell, an error in one program and 0 in another"};
    if (v.kind == Kind::Text)
        return err(ErrorKind::Value);
    // For a negative odd number the C++ remainder is -1, not 1, so the comparison with 0 still
    // sorts it as odd: -3 % 2 == -1, so ISODD(-3) is true.
    const bool isEven = wholeArgument(number(a, 0)) % 2 == 0;
    return ret(Value::boolean(isEven == even));
}

}  // namespace

Operand fnIsEven(Args& a)
{
    return parity(a, true);
}
Operand fnIsOdd(Args& a)
{
    return parity(a, false);
}

Operand fnErrorType(Args& a)
{
    const Value v = a.val(0);
    if (v.kind != Kind::Error)
        return err(ErrorKind::NA);
    // #NULL! 1, #DIV/0! 2, #VALUE! 3, #REF! 4, #NAME? 5, #NUM! 6, #N/A 7: the order of ErrorKind
    return num(double(int(v.error) + 1));
}

Operand fnN(Args& a)
{
    const Value v = a.val(0);
    // Numbers and booleans give their stored number and errors pass through unchanged; text, empty
    // cells and any other kind give 0.
    switch (v.kind) {
    case Kind::Number:
    case Kind::Boolean: return num(v.number);
    case Kind::Error: return ret(v);
    default: return num(0);
    }
}

}  // namespace sw::formula::functions
