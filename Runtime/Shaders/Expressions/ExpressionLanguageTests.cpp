// The shader expression language end to end: tokens of the scanner, trees and messages of the
// parser (with its ambiguity report), static type checks, and evaluation.
#include "Runtime/Shaders/Expressions/ExpressionScanner.h"
#include "Runtime/Shaders/Expressions/ShaderExpression.h"

#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
    // Indexed by token code minus 258, so the order must follow the token codes. A token inserted
    // in the scanner's enum needs its name at the same place here.
    const char* const kTokenNames[] = {"FLOAT", "BOOLEAN", "INTEGER", "IDENTIFIER", "SWZ", "COMMA", "SEMICOLON",
        "ASSIGNMENT", "AND", "OR", "EQUALS", "NEQUALS", "LT", "LE", "GT", "GE", "PLUS", "MINUS", "MUL", "DIV", "NOT",
        "NEG", "LEFT", "RIGHT", "RETURN", "FLOAT_CAST", "INT_CAST", "BOOL_CAST"};

    // Tokens as "NAME" or "NAME:value", space-separated; what went to standard output after "|".
    std::string Scan(const std::string& text)
    {
        // Must start before the first token is read, because the scanner writes characters that
        // match no rule to standard output and the tests compare that echo.
        testing::internal::CaptureStdout();
        void* scanner = nullptr;
        InitExpressionScanner(text.data(), text.size(), &scanner);
        std::string tokens;
        for (;;)
        {
            ExpressionTokenValue value;
            int code = Expressionlex(&value, scanner);
            // Code 0 marks the end of the input and has no name in the table.
            if (code == 0)
                break;
            if (!tokens.empty())
                tokens += " ";
            tokens += kTokenNames[code - 258];
            // Large enough for the longest identifier the scanner delivers: 127 characters, the
            // colon and the terminator take 129 bytes.
            char buffer[160];
            // The token code decides which member of the value is meaningful, so only that member
            // is printed. Operators and punctuation carry none and get an empty suffix.
            if (code == kExpressionTokenFloat)
                snprintf(buffer, sizeof(buffer), ":%g", double(value.floatValue));
            else if (code == kExpressionTokenInteger)
                snprintf(buffer, sizeof(buffer), ":%d", value.intValue);
            else if (code == kExpressionTokenBoolean)
                snprintf(buffer, sizeof(buffer), ":%d", value.boolValue);
            else if (code == kExpressionTokenIdentifier)
                snprintf(buffer, sizeof(buffer), ":%s", value.text);
            else if (code == kExpressionTokenSwizzle)
                snprintf(buffer, sizeof(buffer), ":%s", value.swizzle);
            else
                buffer[0] = 0;
            tokens += buffer;
        }
        // The end stays the end.
        ExpressionTokenValue value;
        EXPECT_EQ(0, Expressionlex(&value, scanner));
        DestroyExpressionScanner(scanner);
        // Pushes out echo still held in the stdio buffer before the captured text is collected.
        fflush(stdout);
        std::string echoed = testing::internal::GetCapturedStdout();
        // The bar appears only when something was echoed. An input of nothing but unmatched
        // characters gives "|" followed by them, as for "__".
        return echoed.empty() ? tokens : tokens + "|" + echoed;
    }

    // Class identity without compiler type information: the vtable pointer of a sample of each.
    struct NodeKinds
    {
        ExpressionParseContext scratch{kMemUtility};
        dynamic_array<EngineString> names;
        const void* constant;
        const void* variable;
        const void* binary;
        const void* unary;
        const void* call;
        const void* swizzle;
        const void* assignment;
        const void* boolCast;
        const void* intCast;
        const void* floatCast;

        // Reads the first pointer-sized word of the object. This holds only where the ABI puts the
        // vtable pointer at offset 0 and the node base shares its address with the derived object.
        static const void* VTable(const void* node) { return *static_cast<const void* const*>(node); }

        NodeKinds()
        {
            // The context gets its name table before the first node that carries a name is built.
            scratch.names = &names;
            // One leaf serves as the child of several samples. That is harmless here, since the
            // samples are only compared by class and are not evaluated.
            TypedExpressionNode* leaf = scratch.New<ConstantNode>(ExpressionValue::Int(1));
            constant = VTable(leaf);
            VariableNode* name = scratch.New<VariableNode>("v");
            variable = VTable(name);
            binary = VTable(scratch.New<BinaryOpNode>(leaf, leaf, kExpressionOpPlus));
            unary = VTable(scratch.New<UnaryOpNode>(leaf, kExpressionOpNegate));
            call = VTable(scratch.New<FunctionCallNode>("f", leaf, nullptr, nullptr, nullptr));
            SwizzleMaskNode* mask = scratch.New<SwizzleMaskNode>("x");
            swizzle = VTable(scratch.New<SwizzleNode>(leaf, mask));
            assignment = VTable(scratch.New<AssignmentNode>(name, nullptr, leaf));
            boolCast = VTable(scratch.New<BoolCastNode>(leaf));
            intCast = VTable(scratch.New<IntCastNode>(leaf));
            floatCast = VTable(scratch.New<FloatCastNode>(leaf));
        }
    };

    // Indexed by ExpressionOp, so the order must follow that enum. Unary minus prints as "neg" to
    // tell it from binary "-".
    const char* const kOpNames[] = {"&&", "||", "==", "!=", "<", "<=", ">", ">=", "!", "neg", "+", "-", "*", "/"};

    std::string Mask(const SwizzleMaskNode* mask)
    {
        // Turns component indices 0 to 3 back into letters, so a mask written .wx, stored as 3 and
        // 1... prints as ".wx" again only if the stored order is the written one.
        std::string text = ".";
        for (uint32_t i = 0; i < mask->length; ++i)
            text += "xyzw"[mask->components[i]];
        return text;
    }

    // Writes a tree in prefix form with parentheses around operators, so grouping shows directly:
    // a + b * c gives "(+ a (* b c))". It recurses through the children and picks the concrete
    // class by comparing vtable pointers with the samples.
    std::string Dump(const NodeKinds& kinds, const TypedExpressionNode* node)
    {
        if (node == nullptr)
            return "null";
        const void* kind = NodeKinds::VTable(node);
        if (kind == kinds.constant)
        {
            const ExpressionValue& v = static_cast<const ConstantNode*>(node)->value;
            char buffer[32];
            if (v.baseType == kExpressionBool)
                return v.GetBool(0) ? "true" : "false";
            // The suffix f keeps a float apart from an integer of the same value: 1.0 prints as
            // "1f" and 1 as "1".
            if (v.baseType == kExpressionInt)
                snprintf(buffer, sizeof(buffer), "%d", v.GetInt(0));
            else
                snprintf(buffer, sizeof(buffer), "%gf", double(v.GetFloat(0)));
            return buffer;
        }
        if (kind == kinds.variable)
            return static_cast<const VariableNode*>(node)->name.c_str();
        if (kind == kinds.binary)
        {
            const BinaryOpNode* b = static_cast<const BinaryOpNode*>(node);
            return std::string("(") + kOpNames[b->op] + " " + Dump(kinds, b->left) + " " + Dump(kinds, b->right) + ")";
        }
        if (kind == kinds.unary)
        {
            const UnaryOpNode* u = static_cast<const UnaryOpNode*>(node);
            return std::string("(") + kOpNames[u->op] + " " + Dump(kinds, u->operand) + ")";
        }
        if (kind == kinds.call)
        {
            const FunctionCallNode* c = static_cast<const FunctionCallNode*>(node);
            std::string text = std::string(c->function->name.c_str()) + "(";
            // Arguments fill the slots from the front, so the first null ends the list.
            for (int i = 0; i < 4 && c->arguments[i] != nullptr; ++i)
                text += (i ? ", " : "") + Dump(kinds, c->arguments[i]);
            return text + ")";
        }
        if (kind == kinds.swizzle)
        {
            const SwizzleNode* s = static_cast<const SwizzleNode*>(node);
            return "(swz " + Dump(kinds, s->operand) + " " + Mask(s->mask) + ")";
        }
        if (kind == kinds.assignment)
        {
            const AssignmentNode* a = static_cast<const AssignmentNode*>(node);
            // The mask is printed joined to the target, as in "(= a.xy ...)". A swizzle that reads
            // a value prints as "(swz a .xy)", so the two uses cannot be confused.
            return "(= " + std::string(a->target->name.c_str()) + (a->mask ? Mask(a->mask) : "") + " " + Dump(kinds, a->value) + ")";
        }
        if (kind == kinds.boolCast)
            return "(bool " + Dump(kinds, static_cast<const BoolCastNode*>(node)->operand) + ")";
        if (kind == kinds.intCast)
            return "(int " + Dump(kinds, static_cast<const IntCastNode*>(node)->operand) + ")";
        if (kind == kinds.floatCast)
            return "(float " + Dump(kinds, static_cast<const FloatCastNode*>(node)->operand) + ")";
        // Reached by a node class that has no sample in NodeKinds.
        return "?";
    }

    // The statements' trees joined by "; ", or "error: " and the error text.
    std::string ParseTree(const std::string& text)
    {
        NodeKinds kinds;
        dynamic_array<EngineString> names;
        EngineString errors;
        ShaderExpression expression(EngineString(text.c_str(), text.size()), kMemUtility);
        // Type errors do not make Parse fail, so this helper returns a tree for ill-typed text as
        // well and drops the collected messages.
        bool parsed = expression.Parse(&names, &errors);
        if (!parsed)
            return "error: " + std::string(errors.c_str());
        std::string result;
        // The statement cells form a linked list in source order and belong to the expression's
        // context, so the dump has to finish before the expression goes out of scope.
        for (ExpressionStatementCell* cell = expression.GetContext()->program->statements->first; cell != nullptr; cell = cell->next)
            result += (result.empty() ? "" : "; ") + Dump(kinds, cell->statement);
        return result;
    }

    // Calls the parser without the ShaderExpression wrapper to expose its result code: 0 for
    // success, 1 for a syntax error, an ambiguity or too deep a tree, and 2 for an exhausted
    // parser stack. The errors pointer may be null.
    int ParseResult(const std::string& text, EngineString* errors)
    {
        ExpressionParseContext context(kMemUtility);
        dynamic_array<EngineString> names;
        context.names = &names;
        context.errors = errors;
        void* scanner = nullptr;
        InitExpressionScanner(text.data(), text.size(), &scanner);
        int result = Expressionparse(scanner, &context);
        DestroyExpressionScanner(scanner);
        return result;
    }
}

TEST(ExpressionScanner, TokensOfTheRules)
{
    struct Case
    {
        const char* text;
        const char* tokens;
    };
    // The scanner takes the longest match. A swizzle has at most four letters out of xyzw, so
    // "a.xyzwx" leaves x as a new identifier and the dot of ".rgb" is echoed. A float needs digits
    // on both sides of its point, so "1." is an integer and an echoed dot. A cast is one token
    // only without inner blanks. Integers too large for 32 bits stop at 2147483647.
    const Case kCases[] = {
        {"", ""},
        {"a.xyzw", "IDENTIFIER:a SWZ:xyzw"},
        {"a.xyzwx", "IDENTIFIER:a SWZ:xyzw IDENTIFIER:x"},
        {"v.rgb", "IDENTIFIER:v IDENTIFIER:rgb|."},
        {"1.5f 1.5", "FLOAT:1.5 FLOAT:1.5"},
        {"1.5ff", "FLOAT:1.5 IDENTIFIER:f"},
        {"1.5F", "FLOAT:1.5 IDENTIFIER:F"},
        {"1.", "INTEGER:1|."},
        {".5", "INTEGER:5|."},
        {"1e5", "INTEGER:1 IDENTIFIER:e5"},
        {"1.x 1.5.x", "INTEGER:1 SWZ:x FLOAT:1.5 SWZ:x"},
        {"a&b a&&b", "IDENTIFIER:a AND IDENTIFIER:b IDENTIFIER:a AND IDENTIFIER:b"},
        {"a|b a||b", "IDENTIFIER:a OR IDENTIFIER:b IDENTIFIER:a OR IDENTIFIER:b"},
        {"(int)x", "INT_CAST IDENTIFIER:x"},
        {"(int )x", "LEFT IDENTIFIER:int RIGHT IDENTIFIER:x"},
        {"( float ) (floatx) (bool)(float)", "LEFT IDENTIFIER:float RIGHT LEFT IDENTIFIER:floatx RIGHT BOOL_CAST FLOAT_CAST"},
        {"return returns", "RETURN IDENTIFIER:returns"},
        {"true false trueValue", "BOOLEAN:1 BOOLEAN:0 IDENTIFIER:trueValue"},
        {"__a1_", "IDENTIFIER:__a1_"},
        {"__", "|__"},
        {"_9", "INTEGER:9|_"},
        {"// note\nx", "IDENTIFIER:x"},
        {"x // to the end", "IDENTIFIER:x"},
        {"a\r\nb", "IDENTIFIER:a IDENTIFIER:b|\r"},
        {"99999999999 007 2147483647 2147483648", "INTEGER:2147483647 INTEGER:7 INTEGER:2147483647 INTEGER:2147483647"},
        {"== != > >= < <= ! - + * / ; = , ( )", "EQUALS NEQUALS GT GE LT LE NOT MINUS PLUS MUL DIV SEMICOLON ASSIGNMENT COMMA LEFT RIGHT"},
        {"$#a", "IDENTIFIER:a|$#"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.tokens, Scan(c.text)) << c.text;
    // A NUL byte inside the text is echoed and skipped like any unmatched character.
    EXPECT_EQ(std::string("IDENTIFIER:a IDENTIFIER:b|") + '\0', Scan(std::string("a\0b", 3)));
}

TEST(ExpressionScanner, LongIdentifiersAreCutWithTheirTerminator)
{
    // One name exactly at the limit and one past it. Of the 200 characters 127 are kept and the
    // other 73 are dropped, not scanned as a second identifier, which the PLUS directly after the
    // name proves.
    std::string name127(127, 'n'), name200(200, 'n');
    EXPECT_EQ("IDENTIFIER:" + name127, Scan(name127));
    EXPECT_EQ("IDENTIFIER:" + name127 + " PLUS", Scan(name200 + "+"));
}

TEST(ExpressionScanner, FloatsIgnoreTheProcessLocale)
{
    const char* previous = setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string the returned pointer
    // refers to.
    std::string saved = previous != nullptr ? previous : "C";
    // A failed setlocale leaves the locale as it was, so skipping here needs no restore.
    if (setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "no de_DE locale on this machine";
    void* scanner = nullptr;
    // German writes the decimal point as a comma. A conversion that followed the locale would stop
    // at the dot and give 2 instead of 2.25.
    InitExpressionScanner("2.25", 4, &scanner);
    ExpressionTokenValue value;
    int code = Expressionlex(&value, scanner);
    DestroyExpressionScanner(scanner);
    // The locale belongs to the whole process, so it is put back before the checks and later tests
    // run under the previous one.
    setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(int(kExpressionTokenFloat), code);
    EXPECT_EQ(2.25f, value.floatValue);
}

TEST(ExpressionParser, TreesFollowPrecedenceAndSwizzlesBindTightest)
{
    struct Case
    {
        const char* text;
        const char* tree;
    };
    // AND and OR share one level and group from the left, hence (&& (|| a b) c) for "a || b && c".
    // Only a name with an optional mask can stand left of "=", so "b + a = c" assigns to a and
    // then adds. Swizzles bind tighter than unary operators. Next to a cast, parentheses decide:
    // "(float)(a.x)" and "((float)a).x" give different trees. Empty statements after the first
    // vanish.
    const Case kCases[] = {
        {"a + b * c", "(+ a (* b c))"},
        {"a - b - c", "(- (- a b) c)"},
        {"a < b == c", "(== (< a b) c)"},
        {"a == b < c", "(== a (< b c))"},
        {"a && b || c", "(|| (&& a b) c)"},
        {"a || b && c", "(&& (|| a b) c)"},
        {"-a * b", "(* (neg a) b)"},
        {"(float)a + b", "(+ (float a) b)"},
        {"a = b + c", "(= a (+ b c))"},
        {"a = b = c", "(= a (= b c))"},
        {"b + a = c", "(+ b (= a c))"},
        {"-a = b", "(neg (= a b))"},
        {"a * b = c + d", "(* a (= b (+ c d)))"},
        {"f(a = 1)", "f((= a 1))"},
        {"-a.x", "(neg (swz a .x))"},
        {"!a.x", "(! (swz a .x))"},
        {"a + b.x", "(+ a (swz b .x))"},
        {"a.x + b", "(+ (swz a .x) b)"},
        {"-a.x.y", "(neg (swz (swz a .x) .y))"},
        {"a = b.x", "(= a (swz b .x))"},
        {"f(a).x", "(swz f(a) .x)"},
        {"a.xy.x", "(swz (swz a .xy) .x)"},
        {"a.xy = b.z", "(= a.xy (swz b .z))"},
        {"v.wx = 1", "(= v.wx 1)"},
        {"(float)(a.x)", "(float (swz a .x))"},
        {"((float)a).x", "(swz (float a) .x)"},
        {"f(a,b,c,d)", "f(a, b, c, d)"},
        {"a;;b;", "a; b"},
        {"true; 1; 2.5", "true; 1; 2.5f"},
        {"(bool)1 && (int)x", "(&& (bool 1) (int x))"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.tree, ParseTree(c.text)) << c.text;
}

TEST(ExpressionParser, SyntaxErrorsNameTheUnexpectedAndTheExpectedTokens)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // "expecting $end" shows up where a complete expression had been read, and is absent where an
    // operand was still due. Unmatched characters produce no token, so "$" fails like empty text.
    // A call takes one to four arguments: "f()" fails at the bracket and a fifth argument at its
    // comma. A masked target has a single mask, so "a.xy.z = 1" stops at the assignment.
    const Case kCases[] = {
        {"", "syntax error, unexpected $end"},
        {"  // only a comment", "syntax error, unexpected $end"},
        {"$", "syntax error, unexpected $end"},
        {"a b", "syntax error, unexpected IDENTIFIER, expecting $end"},
        {"a)", "syntax error, unexpected RIGHT, expecting $end"},
        {"1 = 2", "syntax error, unexpected ASSIGNMENT, expecting $end"},
        {"a +", "syntax error, unexpected $end"},
        {"(a", "syntax error, unexpected $end"},
        {"f(a", "syntax error, unexpected $end"},
        {"return a", "syntax error, unexpected RETURN"},
        {"f()", "syntax error, unexpected RIGHT"},
        {"f(a,b,c,d,e)", "syntax error, unexpected COMMA"},
        {";a", "syntax error, unexpected SEMICOLON"},
        {"a.xy.z = 1", "syntax error, unexpected ASSIGNMENT, expecting $end"},
        {"$#@ 99999999999 1.5ff __a1_ .rgb", "syntax error, unexpected FLOAT, expecting $end"},
    };
    for (const Case& c : kCases)
    {
        // Fresh for each row, so a message cannot carry over into the next comparison.
        EngineString errors;
        EXPECT_EQ(1, ParseResult(c.text, &errors)) << c.text;
        EXPECT_EQ(std::string(c.message) + "\n", errors.c_str()) << c.text;
    }
    // Without an error text nothing is written, and the result is the same.
    EXPECT_EQ(1, ParseResult("a b", nullptr));
    EXPECT_EQ(0, ParseResult("a", nullptr));
}

TEST(ExpressionParser, ACastBeforeASwizzledOperandIsAmbiguous)
{
    // Has to exist before parsing, since the ambiguity report goes to the log and only the short
    // message reaches the error text.
    LogTestCapture capture;
    EngineString errors;
    EXPECT_EQ(1, ParseResult("(float)a.x", &errors));
    EXPECT_STREQ("syntax is ambiguous\n", errors.c_str());
    // The report may arrive in several pieces, so they are joined before the comparison.
    std::string printed;
    for (const CapturedLine& line : capture.printed)
        printed += line.text;
    // Both derivations, still open down to the tokens: the swizzle of the cast, the cast of the swizzle.
    EXPECT_EQ("Ambiguity detected.\n"
              "Option 1,\n"
              "  EXPRESSION -> <Rule 15, tokens 1 .. 3>\n"
              "    EXPRESSION -> <Rule 18, tokens 1 .. 2>\n"
              "      FLOAT_CAST <tokens 1 .. 1>\n"
              "      EXPRESSION -> <Rule 14, tokens 2 .. 2>\n"
              "        IDENTIFIER <tokens 2 .. 2>\n"
              "    SWIZZLE -> <Rule 6, tokens 3 .. 3>\n"
              "      SWZ <tokens 3 .. 3>\n"
              "\n"
              "Option 2,\n"
              "  EXPRESSION -> <Rule 18, tokens 1 .. 3>\n"
              "    FLOAT_CAST <tokens 1 .. 1>\n"
              "    EXPRESSION -> <Rule 15, tokens 2 .. 3>\n"
              "      EXPRESSION -> <Rule 14, tokens 2 .. 2>\n"
              "        IDENTIFIER <tokens 2 .. 2>\n"
              "      SWIZZLE -> <Rule 6, tokens 3 .. 3>\n"
              "        SWZ <tokens 3 .. 3>\n"
              "\n",
        printed);
    // A unary operator between the cast and the swizzled name does not remove the ambiguity.
    EngineString more;
    EXPECT_EQ(1, ParseResult("(int)-a.x", &more));
    EXPECT_STREQ("syntax is ambiguous\n", more.c_str());
}

TEST(ExpressionParser, NestingIsBoundedByTheStackAndTheDepthLimit)
{
    EngineString errors;
    // Each open bracket stays on the parser's stack until it is closed, so 10000 of them exhaust
    // it. The result is 2, distinct from the 1 of a rejected text.
    EXPECT_EQ(2, ParseResult(std::string(10000, '('), &errors));
    EXPECT_STREQ("memory exhausted\n", errors.c_str());
    // Deep prefix chains stop at the tree's depth limit instead of recursing at evaluation.
    EngineString deep;
    // Each minus adds one tree level: 3000 pass the depth limit, while the 900 tried next stay
    // below it.
    EXPECT_EQ(1, ParseResult(std::string(3000, '-') + "a", &deep));
    EXPECT_STREQ("expression nested too deeply\n", deep.c_str());
    EXPECT_EQ(0, ParseResult(std::string(900, '-') + "a", nullptr));
    // Parentheses build no node: deep but flat.
    EXPECT_EQ(0, ParseResult(std::string(3000, '(') + "a" + std::string(3000, ')'), nullptr));
}

TEST(ExpressionTree, TypeChecksOfBinaryOperators)
{
    struct Case
    {
        const char* text;
        const char* errors;
        int32_t type;
        uint32_t count;
    };
    // A mismatch is reported but the node still gets a type: arithmetic takes the left operand's,
    // so 1 + 2.0 is int, and comparisons and logic are bool. The count is the larger of the two.
    // An unknown side raises no mismatch, since its type may only be known at evaluation. A masked
    // assignment takes its count from the mask, so "v.wx = 1" has 2.
    const Case kCases[] = {
        {"1 + 2.0", "Mismatching base types for binary op\n", kExpressionInt, 1},
        {"true && 1", "Mismatching base types for binary op\n", kExpressionBool, 1},
        {"1 && true", "Mismatching base types for binary op\nBin op AND requires boolean inputs\n", kExpressionBool, 1},
        {"1 && 2", "Bin op AND requires boolean inputs\n", kExpressionBool, 1},
        {"1 || 2", "Bin op AND requires boolean inputs\n", kExpressionBool, 1},
        {"x && y", "", kExpressionBool, 0},
        {"x && 1", "Bin op AND requires boolean inputs\n", kExpressionBool, 1},
        {"1 == 2.0", "Mismatching base types for binary op\n", kExpressionBool, 1},
        {"v.wx = 1", "", kExpressionInt, 2},
        {"-x", "", kExpressionUnknown, 0},
        {"!1.5", "", kExpressionBool, 1},
        {"x.xyz", "", kExpressionUnknown, 3},
    };
    for (const Case& c : kCases)
    {
        dynamic_array<EngineString> names;
        EngineString errors;
        ShaderExpression expression(EngineString(c.text), kMemUtility);
        // Parsing succeeds even for rows with type errors, so the messages and the flag are the
        // only signs of them.
        ASSERT_TRUE(expression.Parse(&names, &errors)) << c.text;
        EXPECT_STREQ(c.errors, errors.c_str()) << c.text;
        EXPECT_EQ(c.errors[0] != 0, expression.GetContext()->typeErrorSeen) << c.text;
        // The rows have one statement, so its node is also the one that decides the expression's
        // result type.
        const TypedExpressionNode* root = expression.GetContext()->program->statements->first->statement;
        EXPECT_EQ(c.type, root->staticType) << c.text;
        EXPECT_EQ(c.type, int32_t(expression.GetResultType())) << c.text;
        EXPECT_EQ(c.count, root->staticCount) << c.text;
    }
    // Without an error text the flag still rises.
    dynamic_array<EngineString> names;
    ShaderExpression silent(EngineString("1 && 2"), kMemUtility);
    ASSERT_TRUE(silent.Parse(&names, nullptr));
    EXPECT_TRUE(silent.GetContext()->typeErrorSeen);
}

TEST(ExpressionTree, NamesTableHoldsEachIdentifierOnceInReductionOrder)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> names;
    };
    // A name enters the table when its node is built. The right side of an assignment and the
    // arguments of a call are reduced first, so "b = a" gives a, b and "f(x)" gives x, f.
    const Case kCases[] = {
        {"a = a + 1", {"a"}},
        {"b = a", {"a", "b"}},
        {"f(x)", {"x", "f"}},
        {"f(1, 2)", {"f"}},
    };
    for (const Case& c : kCases)
    {
        dynamic_array<EngineString> names;
        ShaderExpression expression(EngineString(c.text), kMemUtility);
        ASSERT_TRUE(expression.Parse(&names, nullptr)) << c.text;
        // Fatal on purpose: the loop below indexes the expected list with the size of the actual
        // one.
        ASSERT_EQ(c.names.size(), names.size()) << c.text;
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(c.names[i], names[i].c_str()) << c.text;
    }
    // A shared table: the second expression reuses the first one's names.
    dynamic_array<EngineString> shared;
    ShaderExpression first(EngineString("a = b"), kMemUtility);
    ShaderExpression second(EngineString("c + b"), kMemUtility);
    // "a = b" enters b at 0 and a at 1. The second expression finds b there and adds only c at 2,
    // which makes three names.
    ASSERT_TRUE(first.Parse(&shared, nullptr));
    ASSERT_TRUE(second.Parse(&shared, nullptr));
    ASSERT_EQ(3u, shared.size());
    EXPECT_STREQ("c", shared[2].c_str());
    EXPECT_EQ(1, FindExpressionName(shared, EngineString("a")));
    // Lookup is case-sensitive, and -1 means the name is absent.
    EXPECT_EQ(-1, FindExpressionName(shared, EngineString("A")));
}

namespace
{
    // Plays the host: one name table kept across runs, with values and functions as parallel
    // arrays indexed by a name's position in it. Anything that can add a name must be followed by
    // Grow before the arrays are used.
    struct Environment
    {
        dynamic_array<EngineString> names;
        ExpressionEnvironment environment;

        void Set(const char* name, const ExpressionValue& value)
        {
            int32_t index = FindOrAddExpressionName(names, EngineString(name));
            // A new name's index lies one past the end of the values until the arrays have grown.
            Grow();
            environment.values[size_t(index)] = value;
        }
        void Grow()
        {
            // Only appends, so values and functions set earlier keep their places. New entries are
            // unknown values and null functions.
            while (environment.values.size() < names.size())
                environment.values.push_back(ExpressionValue());
            while (environment.functions.size() < names.size())
                environment.functions.push_back(nullptr);
        }
        ExpressionValue Run(const char* text)
        {
            ShaderExpression expression(EngineString(text), kMemUtility);
            // A non-fatal check: after a failed parse the run goes on and returns the unknown
            // value.
            EXPECT_TRUE(expression.Parse(&names, nullptr)) << text;
            // Parsing may have added names. Without this step an assignment to a new variable
            // would find no slot and store nothing.
            Grow();
            return expression.Evaluate(environment);
        }
        // The name must already be in the table: the -1 of a failed lookup would become a huge
        // index.
        const ExpressionValue& Get(const char* name) { return environment.values[size_t(FindExpressionName(names, EngineString(name)))]; }
    };

    ExpressionValue IntVector(std::initializer_list<int32_t> components)
    {
        // Meant for up to four components, the most a value stores.
        ExpressionValue v(kExpressionInt, uint32_t(components.size()));
        uint32_t i = 0;
        for (int32_t c : components)
            v.SetInt(i++, c);
        return v;
    }

    std::string Show(const ExpressionValue& v)
    {
        // Indexed by base type, so the order must follow the enum from unknown to float.
        const char* types[] = {"unknown", "bool", "int", "float"};
        std::string text = std::string(v.baseType >= 0 && v.baseType <= 3 ? types[v.baseType] : "?") + "(";
        for (uint32_t i = 0; i < v.count && i < 4; ++i)
        {
            char buffer[32];
            if (v.baseType == kExpressionBool)
                snprintf(buffer, sizeof(buffer), "%d", v.storage[i]);
            else if (v.baseType == kExpressionFloat)
                snprintf(buffer, sizeof(buffer), "%g", double(v.GetFloat(i)));
            else
                snprintf(buffer, sizeof(buffer), "%d", v.GetInt(i));
            text += (i ? " " : "") + std::string(buffer);
        }
        return text + ")";
    }

    // A host function that makes its arguments visible in the result: ints add component 0, and
    // slots of another type add 100. The call counter shows whether evaluation reached it.
    struct SumFunction : ExpressionFunction
    {
        int calls = 0;
        ExpressionValue Call(const ExpressionValue* arguments) override
        {
            ++calls;
            int32_t sum = 0;
            for (int i = 0; i < 4; ++i)
                sum += arguments[i].baseType == kExpressionInt ? arguments[i].GetInt(0) : 100;
            return ExpressionValue::Int(sum);
        }
    };
}

TEST(ExpressionEvaluation, OperatorsConversionsAndBroadcasting)
{
    struct Case
    {
        const char* text;
        const char* value;
    };
    // INT_MIN is built as 0 - 2147483647 - 1 because the scanner would cut 2147483648 down to
    // 2147483647. Saturation, wrapping and NaN each have rows. In "u + w" the vector (1, 2)
    // repeats its 2 against 30, giving 32. "x == 1" returns the unset x and "1 == x" the 1, since
    // a kernel hands back its left operand when either type is unknown. Of several statements the
    // last one gives the value.
    const Case kCases[] = {
        {"1 < 2.5", "bool(1)"},
        {"(int)2.7", "int(2)"},
        {"(int)-2.7", "int(-2)"},
        {"7 / 2", "int(3)"},
        {"-7 / 2", "int(-3)"},
        {"7 / 0", "int(0)"},
        {"0 - 2147483647 - 1", "int(-2147483648)"},
        {"(0 - 2147483647 - 1) / (0 - 1)", "int(-2147483648)"},
        {"2147483647 + 1", "int(-2147483648)"},
        {"-(0 - 2147483647 - 1)", "int(-2147483648)"},
        {"(int)(1.0 / 0.0)", "int(2147483647)"},
        {"(int)(-1.0 / 0.0)", "int(-2147483648)"},
        {"(int)(0.0 / 0.0)", "int(0)"},
        {"(int)3000000000.0", "int(2147483647)"},
        {"!(0.0 / 0.0)", "bool(0)"},
        {"(bool)(0.0 / 0.0)", "bool(1)"},
        {"0.0 / 0.0 == 0.0 / 0.0", "bool(0)"},
        {"0.0 / 0.0 != 0.0 / 0.0", "bool(1)"},
        {"(bool)-0.0", "bool(0)"},
        {"true + true", "bool(1)"},
        {"true == 1", "bool(1)"},
        {"true < 2", "bool(1)"},
        {"1 == 1.0", "bool(1)"},
        {"0.5 && 2", "bool(1)"},
        {"0.5 && 0", "bool(0)"},
        {"false < true", "bool(1)"},
        {"true <= false", "bool(0)"},
        {"1 + 2.5", "float(3.5)"},
        {"-0.0", "float(-0)"},
        {"true; false", "bool(0)"},
        {"a = 2; a * a", "int(4)"},
        {"v < 2", "bool(1 0 0)"},
        {"u == 2", "bool(0 1)"},
        {"u + w", "int(11 22 32)"},
        {"w.zx", "int(30 10)"},
        {"x == 1", "unknown()"},
        {"1 == x", "int(1)"},
        {"nothing(1, 2)", "unknown(0)"},
        {"(float)x", "float(0)"},
        {"-true", "bool(1)"},
    };
    for (const Case& c : kCases)
    {
        // Built anew for each row, so the assignment in "a = 2; a * a" cannot reach another one.
        Environment env;
        env.Set("v", IntVector({1, 2, 3}));
        env.Set("u", IntVector({1, 2}));
        env.Set("w", IntVector({10, 20, 30}));
        EXPECT_EQ(c.value, Show(env.Run(c.text))) << c.text;
    }
}

TEST(ExpressionEvaluation, AssignmentsWriteTheEnvironment)
{
    {
        Environment env;
        // The unset a takes the type float. Its count of 0 is not above component 1, so it grows
        // to 2 and the unwritten x becomes 0.
        EXPECT_EQ("float(0 1.5)", Show(env.Run("a.y = 1.5")));
        EXPECT_EQ("float(0 1.5)", Show(env.Get("a")));
    }
    {
        Environment env;
        env.Set("v", IntVector({1, 2, 3, 4}));
        // Four components already cover x, so nothing is cleared and the other three survive.
        EXPECT_EQ("int(5 2 3 4)", Show(env.Run("v.x = 5")));
    }
    {
        Environment env;
        env.Set("c", ExpressionValue::Float(1.0f));
        // Widening from one to four components clears the earlier 1.0 in x.
        EXPECT_EQ("float(0 0 0 4)", Show(env.Run("c.w = 4.0")));
    }
    {
        Environment env;
        // The variable keeps its int type and receives the float's bits unconverted: 2.5f is
        // 0x40200000, which reads as 1075838976.
        ExpressionValue b = env.Run("b = 1; b.x = 2.5");
        EXPECT_EQ(kExpressionInt, b.baseType);
        EXPECT_EQ(1075838976, b.GetInt(0));
    }
    {
        Environment env;
        // The second statement reads what the first one stored, and its own sum is returned
        // without being written to a.
        EXPECT_EQ("int(2)", Show(env.Run("a = 1; a + 1")));
        EXPECT_EQ("int(1)", Show(env.Get("a")));
    }
    {
        // No function behind f: the arguments are not evaluated.
        Environment env;
        env.Set("a", ExpressionValue::Int(7));
        EXPECT_EQ("unknown(0)", Show(env.Run("f(a = 1)")));
        EXPECT_EQ("int(7)", Show(env.Get("a")));
    }
}

TEST(ExpressionEvaluation, HostFunctionsGetFourArguments)
{
    Environment env;
    SumFunction sum;
    // Entered first into an empty table, so its index is 0, the slot filled two lines below.
    FindOrAddExpressionName(env.names, EngineString("sum"));
    env.Grow();
    // The environment holds a plain pointer to a local object, which must outlive the runs.
    env.environment.functions[0] = &sum;
    // Unwritten slots are unknown: the function counts them as 100 each.
    EXPECT_EQ("int(203)", Show(env.Run("sum(1, 2)")));
    EXPECT_EQ("int(10)", Show(env.Run("sum(1, 2, 3, 4)")));
    // One call per run: evaluating the tree does not repeat the call.
    EXPECT_EQ(2, sum.calls);
    // The equals kernel as hosts call it: larger type, larger count.
    BinaryOpKernel equals = GetBinaryOpKernel(kExpressionOpEquals, kExpressionFloat);
    // Fatal, because the next check calls through the pointer.
    ASSERT_NE(nullptr, equals);
    // Compared as floats with the scalar repeated: 1 == 1 gives true and 2 == 1 gives false.
    EXPECT_EQ("bool(1 0)", Show(equals(IntVector({1, 2}), ExpressionValue::Float(1.0f), 2)));
    EXPECT_EQ(nullptr, GetBinaryOpKernel(kExpressionOpPlus, kExpressionBool));
    EXPECT_EQ(nullptr, GetBinaryOpKernel(kExpressionOpAnd, kExpressionInt));
}

TEST(ExpressionEvaluation, AFailedParseEvaluatesToZero)
{
    Environment env;
    ShaderExpression broken(EngineString("a +"), kMemUtility);
    EXPECT_FALSE(broken.Parse(&env.names, nullptr));
    EXPECT_FALSE(broken.IsParsed());
    // A failed parse leaves a context but no program, so code that walks the statements must check
    // for null first.
    EXPECT_EQ(nullptr, broken.GetContext()->program);
    EXPECT_EQ("unknown()", Show(broken.Evaluate(env.environment)));
    // An error met after the whole first statement was reduced.
    ShaderExpression late(EngineString("1 2.5"), kMemUtility);
    // The integer alone would be a valid program. The unexpected float after it must still discard
    // what was already built, so no half-read expression can be evaluated.
    EXPECT_FALSE(late.Parse(&env.names, nullptr));
    EXPECT_EQ(nullptr, late.GetContext()->program);
    EXPECT_EQ("unknown()", Show(late.Evaluate(env.environment)));
    // Without a program there is no statement to take a type from, so the result type is unknown.
    EXPECT_EQ(kExpressionUnknown, broken.GetResultType());
}
