// The scanner of the shader expression language (generated from ExpressionScanner.l): reentrant,
// reading an in-memory copy of the text, every allocation under the label Utility.
#pragma once

#include "Runtime/Shaders/Expressions/ExpressionNodes.h"

#include <cstddef>

// Token codes the scanner returns (0 is the end of the text).
enum ExpressionTokenCode
{
    kExpressionTokenEnd = 0,
    kExpressionTokenFloat = 258,
    kExpressionTokenBoolean,
    kExpressionTokenInteger,
    kExpressionTokenIdentifier,
    kExpressionTokenSwizzle,
    kExpressionTokenComma,
    kExpressionTokenSemicolon,
    kExpressionTokenAssignment,
    kExpressionTokenAnd,
    kExpressionTokenOr,
    kExpressionTokenEquals,
    kExpressionTokenNotEquals,
    kExpressionTokenLess,
    kExpressionTokenLessEqual,
    kExpressionTokenGreater,
    kExpressionTokenGreaterEqual,
    kExpressionTokenPlus,
    kExpressionTokenMinus,
    kExpressionTokenMul,
    kExpressionTokenDiv,
    kExpressionTokenNot,
    kExpressionTokenNeg,
    kExpressionTokenLeft,
    kExpressionTokenRight,
    kExpressionTokenReturn,
    kExpressionTokenFloatCast,
    kExpressionTokenIntCast,
    kExpressionTokenBoolCast,
};

void InitExpressionScanner(const char* text, size_t length, void** outScanner);
int Expressionlex(ExpressionTokenValue* value, void* scanner);
void DestroyExpressionScanner(void* scanner);

// The parser over a scanner: 0 accepted, 1 syntax error or ambiguity, 2 memory exhausted.
int Expressionparse(void* scanner, ExpressionParseContext* context);
void Expressionerror(void* scanner, ExpressionParseContext* context, const char* message);

// Integer texts convert as base-10 and saturate at 2147483647 on every build.
int32_t ExpressionTextToInt(const char* text);
// Decimal text converted as a double (independent of the process locale), narrowed to float.
float ExpressionTextToFloat(const char* text);
