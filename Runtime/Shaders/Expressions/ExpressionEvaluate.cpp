// Evaluation of the expression tree: one recursive walk, values by copy, no allocation. Binary
// operators compute in a working type through kernels specialised per operator and type.
#include "Runtime/Shaders/Expressions/ShaderExpression.h"

#include <climits>
#include <cmath>

namespace
{
    // One component of a value, converted to a working type.
    bool ComponentAsBool(const ExpressionValue& v, uint32_t i)
    {
        // A value of unknown type reads as false. NaN compares unequal to 0 and so counts as true,
        // while -0.0 equals 0 and counts as false.
        switch (v.baseType)
        {
            case kExpressionBool: return v.GetBool(i);
            case kExpressionInt: return v.GetInt(i) != 0;
            case kExpressionFloat: return v.GetFloat(i) != 0.0f;
            default: return false;
        }
    }
    // An unknown type reads as 0. Floats go through ExpressionFloatToInt because a plain C++ cast
    // of a float outside the int32_t range is undefined.
    int32_t ComponentAsInt(const ExpressionValue& v, uint32_t i)
    {
        switch (v.baseType)
        {
            case kExpressionBool: return v.GetBool(i) ? 1 : 0;
            case kExpressionInt: return v.GetInt(i);
            case kExpressionFloat: return ExpressionFloatToInt(v.GetFloat(i));
            default: return 0;
        }
    }
    float ComponentAsFloat(const ExpressionValue& v, uint32_t i)
    {
        switch (v.baseType)
        {
            case kExpressionBool: return v.GetBool(i) ? 1.0f : 0.0f;
            // A float has 24 significant bits, so large integers round: 16777217 becomes 16777216.
            // Mixed int and float comparisons see the rounded value.
            case kExpressionInt: return float(v.GetInt(i));
            case kExpressionFloat: return v.GetFloat(i);
            default: return 0.0f;
        }
    }

    // The primary template has no body, so a kernel for a working type other than the three
    // specialised below does not link.
    template<typename T> T Component(const ExpressionValue& v, uint32_t i);
    template<> bool Component<bool>(const ExpressionValue& v, uint32_t i) { return ComponentAsBool(v, i); }
    template<> int32_t Component<int32_t>(const ExpressionValue& v, uint32_t i) { return ComponentAsInt(v, i); }
    template<> float Component<float>(const ExpressionValue& v, uint32_t i) { return ComponentAsFloat(v, i); }

    // The type returned by Op::Apply picks the overload, so a comparison of floats still stores
    // bools. A kernel's ResultType must agree with that type, because a bool component takes one
    // byte of storage and an int or float four.
    void Store(ExpressionValue& v, uint32_t i, bool x) { v.SetBool(i, x); }
    void Store(ExpressionValue& v, uint32_t i, int32_t x) { v.SetInt(i, x); }
    void Store(ExpressionValue& v, uint32_t i, float x) { v.SetFloat(i, x); }

    // Relies on bool, int and float standing next to each other in the enum, with unknown outside
    // that range.
    bool IsKnown(int32_t type) { return type >= kExpressionBool && type <= kExpressionFloat; }

    // Integer arithmetic wraps modulo 2^32. Division by zero gives 0 and INT_MIN / -1 gives INT_MIN
    // (the wrapped quotient): neither traps.
    int32_t WrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
    int32_t WrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
    int32_t WrapMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
    int32_t SafeDiv(int32_t a, int32_t b)
    {
        if (b == 0)
            return 0;
        if (a == INT_MIN && b == -1)
            return INT_MIN;
        // C++ division truncates toward zero, so -7 / 2 gives -3.
        return a / b;
    }

    struct OpAnd { template<typename T> static bool Apply(T a, T b) { return a && b; } };
    struct OpOr { template<typename T> static bool Apply(T a, T b) { return a || b; } };
    struct OpEquals { template<typename T> static bool Apply(T a, T b) { return a == b; } };
    struct OpNotEquals { template<typename T> static bool Apply(T a, T b) { return a != b; } };
    struct OpLess
    {
        // For bool arguments this non-template overload is preferred to the template. It writes
        // the order false < true as logic, so the only pair that gives true is (false, true).
        static bool Apply(bool a, bool b) { return !a && b; }
        template<typename T> static bool Apply(T a, T b) { return a < b; }
    };
    struct OpLessEqual
    {
        // False only for the pair (true, false).
        static bool Apply(bool a, bool b) { return !a || b; }
        template<typename T> static bool Apply(T a, T b) { return a <= b; }
    };
    struct OpGreater
    {
        static bool Apply(bool a, bool b) { return a && !b; }
        template<typename T> static bool Apply(T a, T b) { return a > b; }
    };
    struct OpGreaterEqual
    {
        static bool Apply(bool a, bool b) { return a || !b; }
        template<typename T> static bool Apply(T a, T b) { return a >= b; }
    };
    struct OpPlus
    {
        static int32_t Apply(int32_t a, int32_t b) { return WrapAdd(a, b); }
        static float Apply(float a, float b) { return a + b; }
    };
    struct OpMinus
    {
        static int32_t Apply(int32_t a, int32_t b) { return WrapSub(a, b); }
        static float Apply(float a, float b) { return a - b; }
    };
    struct OpMul
    {
        static int32_t Apply(int32_t a, int32_t b) { return WrapMul(a, b); }
        static float Apply(float a, float b) { return a * b; }
    };
    struct OpDiv
    {
        static int32_t Apply(int32_t a, int32_t b) { return SafeDiv(a, b); }
        // A zero divisor is not special here: IEEE division gives an infinity or NaN, unlike the
        // integer overload, which gives 0.
        static float Apply(float a, float b) { return a / b; }
    };

    // Components pair up by index; the shorter operand repeats its last component.
    template<typename Op, typename T, ExpressionBaseType ResultType>
    ExpressionValue Kernel(const ExpressionValue& left, const ExpressionValue& right, uint32_t count)
    {
        // With an unknown operand the left value comes back untouched, type and count included. A
        // comparison can therefore return something other than a bool: 1 == x with x unset gives
        // int 1.
        if (!IsKnown(left.baseType) || !IsKnown(right.baseType))
            return left;
        ExpressionValue result(ResultType, count);
        // Without this exit, left.count - 1 below would wrap to the largest uint32_t and index far
        // outside the storage.
        if (left.count == 0)
            return result;
        // The result keeps the requested count, but the loop stops at the four components a value
        // can hold.
        for (uint32_t i = 0; i < count && i < 4; ++i)
        {
            // For (1, 2) + (10, 20, 30) the count is 3. At i = 2 the left index stays at 1, so the
            // last component is 2 + 30 = 32.
            uint32_t li = i < left.count ? i : left.count - 1;
            // An empty right operand reads component 0, where right.count - 1 would wrap.
            uint32_t ri = right.count == 0 ? 0 : (i < right.count ? i : right.count - 1);
            Store(result, i, Op::Apply(Component<T>(left, li), Component<T>(right, ri)));
        }
        return result;
    }

    template<typename Op>
    BinaryOpKernel ComparisonKernel(ExpressionBaseType type)
    {
        // The argument is the type the operands are compared in. The result type is bool in all
        // three kernels.
        switch (type)
        {
            case kExpressionBool: return &Kernel<Op, bool, kExpressionBool>;
            case kExpressionInt: return &Kernel<Op, int32_t, kExpressionBool>;
            case kExpressionFloat: return &Kernel<Op, float, kExpressionBool>;
            default: return nullptr;
        }
    }
    template<typename Op>
    BinaryOpKernel ArithmeticKernel(ExpressionBaseType type)
    {
        // Bool has no arithmetic kernel. BinaryOpNode answers the null with its left operand, so
        // true + true stays bool true.
        switch (type)
        {
            case kExpressionInt: return &Kernel<Op, int32_t, kExpressionInt>;
            case kExpressionFloat: return &Kernel<Op, float, kExpressionFloat>;
            default: return nullptr;
        }
    }

    // Has one component, unlike the default ExpressionValue, whose count is 0. A call to a
    // function that is not there yields this scalar.
    ExpressionValue UnknownScalar() { return ExpressionValue(kExpressionUnknown, 1); }
}

BinaryOpKernel GetBinaryOpKernel(ExpressionOp op, ExpressionBaseType type)
{
    // The type is the working type, normally the larger of the two operand types, and not the
    // result type. Null means the pair has no kernel, so callers must check before calling, except
    // for AND and OR with bool, which do have one.
    switch (op)
    {
        case kExpressionOpAnd: return type == kExpressionBool ? &Kernel<OpAnd, bool, kExpressionBool> : nullptr;
        case kExpressionOpOr: return type == kExpressionBool ? &Kernel<OpOr, bool, kExpressionBool> : nullptr;
        case kExpressionOpEquals: return ComparisonKernel<OpEquals>(type);
        case kExpressionOpNotEquals: return ComparisonKernel<OpNotEquals>(type);
        case kExpressionOpLess: return ComparisonKernel<OpLess>(type);
        case kExpressionOpLessEqual: return ComparisonKernel<OpLessEqual>(type);
        case kExpressionOpGreater: return ComparisonKernel<OpGreater>(type);
        case kExpressionOpGreaterEqual: return ComparisonKernel<OpGreaterEqual>(type);
        case kExpressionOpPlus: return ArithmeticKernel<OpPlus>(type);
        case kExpressionOpMinus: return ArithmeticKernel<OpMinus>(type);
        case kExpressionOpMul: return ArithmeticKernel<OpMul>(type);
        case kExpressionOpDiv: return ArithmeticKernel<OpDiv>(type);
        default: return nullptr;
    }
}

ExpressionValue ConstantNode::Evaluate(ExpressionEnvironment&)
{
    return value;
}

ExpressionValue VariableNode::Evaluate(ExpressionEnvironment& environment)
{
    // The environment may hold fewer values than the name table has names. Such a variable reads
    // as an unknown value with no components.
    if (index < 0 || size_t(index) >= environment.values.size())
        return ExpressionValue();
    return environment.values[size_t(index)];
}

ExpressionValue FunctionCallNode::Evaluate(ExpressionEnvironment& environment)
{
    int32_t index = function->index;
    ExpressionFunction* callee = (index >= 0 && size_t(index) < environment.functions.size()) ? environment.functions[size_t(index)] : nullptr;
    // Returns before the arguments are evaluated, so assignments inside them do not happen when no
    // function stands behind the name.
    if (callee == nullptr)
        return UnknownScalar();
    // The callee receives four slots whatever the call wrote; slots without an argument stay
    // unknown scalars.
    ExpressionValue slots[4] = {UnknownScalar(), UnknownScalar(), UnknownScalar(), UnknownScalar()};
    // Arguments run from first to last, so an assignment in one is seen by the next.
    for (int i = 0; i < 4; ++i)
        if (arguments[i] != nullptr)
            slots[i] = arguments[i]->Evaluate(environment);
    return callee->Call(slots);
}

ExpressionValue BoolCastNode::Evaluate(ExpressionEnvironment& environment)
{
    // The casts read component 0 only and give a scalar, whatever the operand's width.
    return ExpressionValue::Bool(ComponentAsBool(operand->Evaluate(environment), 0));
}

ExpressionValue IntCastNode::Evaluate(ExpressionEnvironment& environment)
{
    return ExpressionValue::Int(ComponentAsInt(operand->Evaluate(environment), 0));
}

ExpressionValue FloatCastNode::Evaluate(ExpressionEnvironment& environment)
{
    return ExpressionValue::Float(ComponentAsFloat(operand->Evaluate(environment), 0));
}

ExpressionValue UnaryOpNode::Evaluate(ExpressionEnvironment& environment)
{
    ExpressionValue v = operand->Evaluate(environment);
    // Bounds the loops to the four stored components, while the results keep the operand's own
    // count.
    uint32_t count = v.count < 4 ? v.count : 4;
    if (op == kExpressionOpNot && IsKnown(v.baseType))
    {
        ExpressionValue result(kExpressionBool, v.count);
        // NaN converts to true, so !NaN is false.
        for (uint32_t i = 0; i < count; ++i)
            result.SetBool(i, !ComponentAsBool(v, i));
        return result;
    }
    if (op == kExpressionOpNegate && v.baseType == kExpressionInt)
    {
        ExpressionValue result(kExpressionInt, v.count);
        // Subtracting with wrap keeps INT_MIN defined: its negation is INT_MIN again.
        for (uint32_t i = 0; i < count; ++i)
            result.SetInt(i, WrapSub(0, v.GetInt(i)));
        return result;
    }
    if (op == kExpressionOpNegate && v.baseType == kExpressionFloat)
    {
        ExpressionValue result(kExpressionFloat, v.count);
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t bits;
            memcpy(&bits, v.storage + 4 * i, 4);
            // Flipping the sign bit turns 0.0 into -0.0, which 0 - x would not do.
            bits ^= 0x80000000u;
            memcpy(result.storage + 4 * i, &bits, 4);
        }
        return result;
    }
    // Negating a bool or applying either operator to an unknown value returns the operand
    // unchanged.
    return v;
}

ExpressionValue SwizzleNode::Evaluate(ExpressionEnvironment& environment)
{
    ExpressionValue v = operand->Evaluate(environment);
    // When the type could not be known at parse time, the first evaluation with a known type fixes
    // it in the node. Evaluating thus writes to the tree, and later evaluations leave that static
    // type alone.
    if (staticType == kExpressionUnknown)
    {
        staticType = v.baseType;
        staticCount = mask->length;
    }
    ExpressionValue result(ExpressionBaseType(v.baseType), mask->length);
    const uint32_t width = v.baseType == kExpressionBool ? 1 : 4;
    // Copies raw component bytes, so no conversion takes place. With w = (10, 20, 30), w.zx copies
    // component 2 and then component 0, giving (30, 10).
    for (uint32_t i = 0; i < mask->length; ++i)
        memcpy(result.storage + width * i, v.storage + width * mask->components[i], width);
    return result;
}

ExpressionValue AssignmentNode::Evaluate(ExpressionEnvironment& environment)
{
    ExpressionValue v = value->Evaluate(environment);
    int32_t k = target->index;
    // With no place for the variable the assignment stores nothing but still yields its value.
    if (k < 0 || size_t(k) >= environment.values.size())
        return v;
    // The reference is taken after the value was evaluated, since that evaluation can itself
    // assign to variables or call host code.
    ExpressionValue& variable = environment.values[size_t(k)];
    if (mask == nullptr)
    {
        // An unmasked assignment replaces type, count and components together.
        variable = v;
        return variable;
    }
    // The width follows the assigned value's type, not the variable's.
    const uint32_t width = v.baseType == kExpressionBool ? 1 : 4;
    // Only an unknown variable takes over the value's type. One with a type keeps it and receives
    // the raw bits.
    if (variable.baseType == kExpressionUnknown)
        variable.baseType = v.baseType;
    // Widening clears the old components too. A float c = 1.0 has count 1, so c.w = 4.0 raises the
    // count to 4, zeroes the storage and leaves (0, 0, 0, 4).
    if (variable.count <= mask->largest)
    {
        variable.count = mask->largest + 1;
        memset(variable.storage, 0, sizeof(variable.storage));
    }
    for (uint32_t i = 0; i < mask->length; ++i)
        memcpy(variable.storage + width * mask->components[i], v.storage + width * i, width);
    return variable;
}

ExpressionValue BinaryOpNode::Evaluate(ExpressionEnvironment& environment)
{
    // Left runs before right, so an assignment in the left operand is visible to the right one,
    // and the copy in a is not changed by it.
    ExpressionValue a = left->Evaluate(environment);
    ExpressionValue b = right->Evaluate(environment);
    uint32_t count = a.count > b.count ? a.count : b.count;
    // Uses the enum order unknown, bool, int, float as the promotion order: int with float is
    // computed in float.
    int32_t larger = a.baseType > b.baseType ? a.baseType : b.baseType;
    switch (op)
    {
        case kExpressionOpAnd:
        case kExpressionOpOr:
            // AND and OR work in bool whatever the operand types, so 0.5 && 2 is true. The kernel
            // for this pair exists, so it is called without a null check.
            return GetBinaryOpKernel(ExpressionOp(op), kExpressionBool)(a, b, count);
        case kExpressionOpEquals:
        case kExpressionOpNotEquals:
        case kExpressionOpLess:
        case kExpressionOpLessEqual:
        case kExpressionOpGreater:
        case kExpressionOpGreaterEqual:
        case kExpressionOpPlus:
        case kExpressionOpMinus:
        case kExpressionOpMul:
        case kExpressionOpDiv:
        {
            // The larger type is unknown only when both operands are. If just one is unknown, a
            // kernel is still called and returns the left operand itself.
            BinaryOpKernel kernel = IsKnown(larger) ? GetBinaryOpKernel(ExpressionOp(op), ExpressionBaseType(larger)) : nullptr;
            return kernel != nullptr ? kernel(a, b, count) : a;
        }
        default:
            return ExpressionValue();
    }
}
