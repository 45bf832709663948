// ShaderExpression: one text, its parse context and tree; parsing through the generated scanner
// and parser, evaluation statement by statement.
#include "Runtime/Shaders/Expressions/ShaderExpression.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/Expressions/ExpressionScanner.h"
#include "Runtime/Utilities/Format.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <new>

int32_t ExpressionTextToInt(const char* text)
{
    // Digits only: accumulate in 64 bits and stop growing at the limit.
    int64_t value = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p)
    {
        value = value * 10 + (*p - '0');
        if (value > 2147483647)
            return 2147483647;
    }
    return int32_t(value);
}

float ExpressionTextToFloat(const char* text)
{
    // The decimal point must not follow the process locale.
    static locale_t s_CLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    if (s_CLocale == locale_t(0))
        return SimpleStringToFloat(text);
    return float(strtod_l(text, nullptr, s_CLocale));
}

ShaderExpression::ShaderExpression(const EngineString& text, MemLabel label)
    : m_Label(label), m_Source(text), m_Parsed(false), m_Context(nullptr)
{
    void* memory = KavriMallocAligned(sizeof(ExpressionParseContext), label, 16, __FILE__, __LINE__);
    m_Context = new (memory) ExpressionParseContext(label);
}

ShaderExpression::~ShaderExpression()
{
    if (m_Context != nullptr)
    {
        m_Context->~ExpressionParseContext();
        KavriFree(m_Context, m_Label);
    }
}

bool ShaderExpression::Parse(dynamic_array<EngineString>* names, EngineString* errors)
{
    m_Context->names = names;
    m_Context->errors = errors;
    void* scanner = nullptr;
    InitExpressionScanner(m_Source.c_str(), m_Source.size(), &scanner);
    int result = Expressionparse(scanner, m_Context);
    DestroyExpressionScanner(scanner);
    if (result == 0 && m_Context->program != nullptr)
        m_Parsed = true;
    else
    {
        // Default reductions may have built the program before the error was seen; a failed
        // text keeps no program (the node stays owned by the context).
        m_Context->program = nullptr;
    }
    return result == 0;
}

ExpressionValue ShaderExpression::Evaluate(ExpressionEnvironment& environment) const
{
    ExpressionValue result;
    if (m_Context->program == nullptr || m_Context->program->statements == nullptr)
        return result;
    for (ExpressionStatementCell* cell = m_Context->program->statements->first; cell != nullptr; cell = cell->next)
        result = cell->statement->Evaluate(environment);
    return result;
}

ExpressionBaseType ShaderExpression::GetResultType() const
{
    if (m_Context->program == nullptr || m_Context->program->statements == nullptr || m_Context->program->statements->last == nullptr)
        return kExpressionUnknown;
    return ExpressionBaseType(m_Context->program->statements->last->statement->staticType);
}
