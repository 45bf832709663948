// The entry of the shader expression language: a ShaderExpression is made from a text, parsed
// once with a names table its host owns, and evaluated against an environment that gives every
// name a value or a function. The statements run in order; the last one's value is the result.
#pragma once

#include "Runtime/Shaders/Expressions/ExpressionNodes.h"

class ExpressionFunction
{
public:
    virtual ~ExpressionFunction() {}
    // Exactly four arguments; those the call did not write are unknown, count 1, zero.
    virtual ExpressionValue Call(const ExpressionValue* arguments) = 0;
};

struct ExpressionEnvironment
{
    // Both indexed by name index, with an entry for every name of the table.
    dynamic_array<ExpressionValue> values;
    dynamic_array<ExpressionFunction*> functions;
};

class ShaderExpression
{
public:
    ShaderExpression(const EngineString& text, MemLabel label);
    ~ShaderExpression();
    ShaderExpression(const ShaderExpression&) = delete;
    ShaderExpression& operator=(const ShaderExpression&) = delete;

    // False on a syntax error (the messages go to errors when given); type-check diagnostics do
    // not change the result.
    bool Parse(dynamic_array<EngineString>* names, EngineString* errors);
    // Without a program (a failed parse) the result is a zero value of unknown type.
    ExpressionValue Evaluate(ExpressionEnvironment& environment) const;
    // The static type of the last statement; unknown without statements.
    ExpressionBaseType GetResultType() const;

    bool IsParsed() const { return m_Parsed; }
    const ExpressionParseContext* GetContext() const { return m_Context; }

private:
    MemLabel m_Label;
    EngineString m_Source;
    bool m_Parsed;
    ExpressionParseContext* m_Context;
};

// The operator kernels, by operator and working type (the bool, int or float in which the two
// components are compared or computed). Hosts call the EQUALS kernels directly.
typedef ExpressionValue (*BinaryOpKernel)(const ExpressionValue& left, const ExpressionValue& right, uint32_t count);
// Null where the language has no kernel (arithmetic in bool, AND and OR outside bool).
BinaryOpKernel GetBinaryOpKernel(ExpressionOp op, ExpressionBaseType workingType);
