// Fuzz entry for the shader expression language: the bytes are an expression text. It is parsed
// with an error text; a failed parse leaves a message ending in a newline and no program, an
// accepted one a program whose every statement evaluates (twice, assignments included) against a
// zero-filled environment with one function behind every name.
#include "Runtime/Shaders/Expressions/ShaderExpression.h"

#include <cstdint>
#include <cstdlib>

namespace
{
void Check(bool condition)
{
    if (!condition)
        abort();
}

struct EchoFunction : ExpressionFunction
{
    ExpressionValue Call(const ExpressionValue* arguments) override { return arguments[1]; }
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dynamic_array<EngineString> names;
    EngineString errors;
    ShaderExpression expression(EngineString(reinterpret_cast<const char*>(data), size), kMemUtility);
    bool parsed = expression.Parse(&names, &errors);
    const ExpressionParseContext* context = expression.GetContext();
    if (!parsed)
    {
        Check(!errors.empty() && errors.back() == '\n');
        Check(context->program == nullptr);
    }
    else
        Check(context->program != nullptr && context->program->statements->first != nullptr);
    EchoFunction echo;
    ExpressionEnvironment environment;
    for (size_t i = 0; i < names.size(); ++i)
    {
        environment.values.push_back(ExpressionValue());
        // Every other name is a function; calls of the others give unknown scalars.
        environment.functions.push_back(i % 2 ? &echo : nullptr);
    }
    for (int pass = 0; pass < 2; ++pass)
    {
        ExpressionValue result = expression.Evaluate(environment);
        Check(result.count <= 4 || result.baseType == kExpressionUnknown);
    }
    return 0;
}
