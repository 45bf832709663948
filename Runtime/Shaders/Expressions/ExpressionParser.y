%{
// The grammar of the shader expression language: a GLR parser whose one open decision, where a
// trailing swizzle belongs, is settled by the rules' merge priorities (%dprec).
#include "Runtime/Shaders/Expressions/ExpressionScanner.h"

#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Utilities/Format.h"

#include <cstdarg>
#include <cstdio>

// The ambiguity report goes to the console, one call per piece, whatever stream the skeleton names.
static int ExpressionReportPrint(FILE*, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    EngineString text = FormatV(format, arguments);
    va_end(arguments);
    PrintConsole("%s", text.c_str());
    return 0;
}
#define YYFPRINTF ExpressionReportPrint

#define NODE(value) static_cast<TypedExpressionNode*>((value).node)
// Nodes nested past the limit stop the parse, so evaluation never recurses too deep.
#define CHECK_DEPTH() do { if (context->tooDeep) { Expressionerror(scanner, context, "expression nested too deeply"); YYABORT; } } while (0)
%}

%glr-parser
%define api.pure
%define api.prefix {Expression}
%define api.token.prefix {EXPRESSION_TOKEN_}
%define api.value.type {ExpressionTokenValue}
%define parse.error verbose
%lex-param {void* scanner}
%parse-param {void* scanner} {ExpressionParseContext* context}
%expect 20
%debug

%token END_OF_TEXT 0 "$end"
%token FLOAT BOOLEAN INTEGER IDENTIFIER SWZ COMMA SEMICOLON ASSIGNMENT AND OR EQUALS NEQUALS LT LE GT GE
%token PLUS MINUS MUL DIV NOT NEG LEFT RIGHT RETURN FLOAT_CAST INT_CAST BOOL_CAST SWZ1 SWZ2 SWZ3 SWZ4

%precedence ASSIGNMENT
%left AND OR
%left EQUALS NEQUALS
%left LT LE GT GE
%left PLUS MINUS
%left MUL DIV
%precedence NOT NEG FLOAT_CAST INT_CAST BOOL_CAST

%%

PROGRAM
    : STATEMENTLIST { $$.node = context->New<ProgramNode>($1.statements); }
    ;

STATEMENTLIST
    : STATEMENTLIST SEMICOLON %dprec 1 { $$.statements = $1.statements; }
    | STATEMENTLIST SEMICOLON STATEMENT %dprec 1 { ExpressionParseContext::AppendStatement($1.statements, NODE($3)); $$.statements = $1.statements; }
    | STATEMENT %dprec 2 { $$.statements = context->NewStatementList(NODE($1)); }
    ;

STATEMENT
    : EXPRESSION { $$.node = $1.node; }
    ;

SWIZZLE
    : SWZ { $$.node = context->New<SwizzleMaskNode>($1.swizzle); }
    ;

FUNCTIONCALL
    : IDENTIFIER LEFT EXPRESSION RIGHT
        { $$.node = context->New<FunctionCallNode>($1.text, NODE($3), nullptr, nullptr, nullptr); CHECK_DEPTH(); }
    | IDENTIFIER LEFT EXPRESSION COMMA EXPRESSION RIGHT
        { $$.node = context->New<FunctionCallNode>($1.text, NODE($3), NODE($5), nullptr, nullptr); CHECK_DEPTH(); }
    | IDENTIFIER LEFT EXPRESSION COMMA EXPRESSION COMMA EXPRESSION RIGHT
        { $$.node = context->New<FunctionCallNode>($1.text, NODE($3), NODE($5), NODE($7), nullptr); CHECK_DEPTH(); }
    | IDENTIFIER LEFT EXPRESSION COMMA EXPRESSION COMMA EXPRESSION COMMA EXPRESSION RIGHT
        { $$.node = context->New<FunctionCallNode>($1.text, NODE($3), NODE($5), NODE($7), NODE($9)); CHECK_DEPTH(); }
    ;

EXPRESSION
    : BOOLEAN { $$.node = context->New<ConstantNode>(ExpressionValue::Bool($1.boolValue != 0)); }
    | INTEGER { $$.node = context->New<ConstantNode>(ExpressionValue::Int($1.intValue)); }
    | FLOAT { $$.node = context->New<ConstantNode>(ExpressionValue::Float($1.floatValue)); }
    | IDENTIFIER { $$.node = context->New<VariableNode>($1.text); }
    | EXPRESSION SWIZZLE %dprec 6 { $$.node = context->New<SwizzleNode>(NODE($1), static_cast<SwizzleMaskNode*>($2.node)); CHECK_DEPTH(); }
    | BOOL_CAST EXPRESSION { $$.node = context->New<BoolCastNode>(NODE($2)); CHECK_DEPTH(); }
    | INT_CAST EXPRESSION { $$.node = context->New<IntCastNode>(NODE($2)); CHECK_DEPTH(); }
    | FLOAT_CAST EXPRESSION { $$.node = context->New<FloatCastNode>(NODE($2)); CHECK_DEPTH(); }
    | EXPRESSION AND EXPRESSION %dprec 9 { $$.node = context->New<BinaryOpNode>(NODE($1), NODE($3), kExpressionOpAnd); CHECK_DEPTH(); }
    | EXPRESSION OR EXPRESSION %dprec 9 { $$.node = context->New<BinaryOpNode>(NODE($1), NODE($3), kExpressionOpOr); CHECK_DEPTH(); }
    | EXPRESSION EQUALS EXPRESSION %dprec 10 { $$.node = context->New<BinaryOpNode>(NODE($1), NODE($3), kExpressionOpEquals); CHECK_DEPTH(); }
    | EXPRESSION NEQUALS EXPRESSION %dprec 10 { $$.node = context->New<BinaryOpNode>(NODE($1), NODE($3), kExpressionOpNotEquals); CHECK_DEPTH(); }
    | EXPRESSION LT EXPRESSION %dprec 11 { $$.node = context->New<BinaryOpNode>(NODE($1), NODE($3), kExpressionOpLess); CHECK_DEPTH(); }
    | EXPRESSION LE EXPRESSION %dprec 11 { $$.node = context->New<BinaryOpNode>(NODE($1), NODE($3), kExpressionOpLessEqual); CHECK_DEPTH(); }
    | EXPRESSION GT EXPRESSION %dprec 11 { $$.node = context->New<BinaryOpNode>(NODE($1), NODE($3), kExpressionOpGreater); CHECK_DEPTH(); }
    | EXPRESSION GE EXPRESSION %dprec 11 { $$.node = context->New<BinaryOpNode>(NODE($1), NODE($3), kExpressionOpGreaterEqual); CHECK_DEPTH(); }
    | EXPRESSION PLUS EXPRESSION %dprec 12 { $$.node = context->New<BinaryOpNode>(NODE($1), NODE($3), kExpressionOpPlus); CHECK_DEPTH(); }
    | EXPRESSION MINUS EXPRESSION %dprec 12 { $$.node = context->New<BinaryOpNode>(NODE($1), NODE($3), kExpressionOpMinus); CHECK_DEPTH(); }
    | EXPRESSION MUL EXPRESSION %dprec 13 { $$.node = context->New<BinaryOpNode>(NODE($1), NODE($3), kExpressionOpMul); CHECK_DEPTH(); }
    | EXPRESSION DIV EXPRESSION %dprec 13 { $$.node = context->New<BinaryOpNode>(NODE($1), NODE($3), kExpressionOpDiv); CHECK_DEPTH(); }
    | NOT EXPRESSION %dprec 14 { $$.node = context->New<UnaryOpNode>(NODE($2), kExpressionOpNot); CHECK_DEPTH(); }
    | MINUS EXPRESSION %prec NEG %dprec 14 { $$.node = context->New<UnaryOpNode>(NODE($2), kExpressionOpNegate); CHECK_DEPTH(); }
    | LEFT EXPRESSION RIGHT %dprec 16 { $$.node = $2.node; }
    | ASSIGNMENT_EXPR %dprec 15 { $$.node = $1.node; }
    | FUNCTIONCALL %dprec 17 { $$.node = $1.node; }
    ;

ASSIGNMENT_EXPR
    : IDENTIFIER ASSIGNMENT EXPRESSION
        { $$.node = context->New<AssignmentNode>(context->New<VariableNode>($1.text), nullptr, NODE($3)); CHECK_DEPTH(); }
    | IDENTIFIER SWIZZLE ASSIGNMENT EXPRESSION
        { $$.node = context->New<AssignmentNode>(context->New<VariableNode>($1.text), static_cast<SwizzleMaskNode*>($2.node), NODE($4)); CHECK_DEPTH(); }
    ;

%%

void Expressionerror(void* scanner, ExpressionParseContext* context, const char* message)
{
    context->AddError(message);
}
