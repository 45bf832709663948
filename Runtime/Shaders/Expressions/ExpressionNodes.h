// The syntax tree of the shader expression language: the value model, the node classes with
// their static types, the names table and the parse context that owns every node of one text.
// Binary-operator nodes make the static type checks when they are built; a failed check is only
// a diagnostic.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>
#include <cstring>

enum ExpressionBaseType : int32_t
{
    kExpressionUnknown = 0,
    kExpressionBool = 1,
    kExpressionInt = 2,
    kExpressionFloat = 3,
};

enum ExpressionOp : int32_t
{
    kExpressionOpAnd = 0,
    kExpressionOpOr = 1,
    kExpressionOpEquals = 2,
    kExpressionOpNotEquals = 3,
    kExpressionOpLess = 4,
    kExpressionOpLessEqual = 5,
    kExpressionOpGreater = 6,
    kExpressionOpGreaterEqual = 7,
    kExpressionOpNot = 8,
    kExpressionOpNegate = 9,
    kExpressionOpPlus = 10,
    kExpressionOpMinus = 11,
    kExpressionOpMul = 12,
    kExpressionOpDiv = 13,
};

// Up to 4 components: int and float components take 4 bytes each, bool components 1 byte each.
struct ExpressionValue
{
    uint8_t storage[16];
    int32_t baseType;
    uint32_t count;

    ExpressionValue() : baseType(kExpressionUnknown), count(0) { memset(storage, 0, sizeof(storage)); }
    ExpressionValue(ExpressionBaseType type, uint32_t componentCount) : baseType(type), count(componentCount) { memset(storage, 0, sizeof(storage)); }

    static ExpressionValue Bool(bool value) { ExpressionValue v(kExpressionBool, 1); v.storage[0] = value ? 1 : 0; return v; }
    static ExpressionValue Int(int32_t value) { ExpressionValue v(kExpressionInt, 1); v.SetInt(0, value); return v; }
    static ExpressionValue Float(float value) { ExpressionValue v(kExpressionFloat, 1); v.SetFloat(0, value); return v; }

    bool GetBool(uint32_t i) const { return storage[i & 15] != 0; }
    int32_t GetInt(uint32_t i) const { int32_t v; memcpy(&v, storage + 4 * (i & 3), 4); return v; }
    float GetFloat(uint32_t i) const { float v; memcpy(&v, storage + 4 * (i & 3), 4); return v; }
    void SetBool(uint32_t i, bool value) { storage[i & 15] = value ? 1 : 0; }
    void SetInt(uint32_t i, int32_t value) { memcpy(storage + 4 * (i & 3), &value, 4); }
    void SetFloat(uint32_t i, float value) { memcpy(storage + 4 * (i & 3), &value, 4); }
};
static_assert(sizeof(ExpressionValue) == 24, "ExpressionValue is 16 bytes of components, type and count");

// Float to int conversion of the language: truncation toward zero; NaN gives 0, and infinities
// and values outside the int range saturate to INT_MIN or INT_MAX.
int32_t ExpressionFloatToInt(float value);

class ExpressionParseContext;
struct ExpressionEnvironment;
class ProgramNode;

// The value slot the scanner writes and every parser stack entry holds.
union ExpressionTokenValue
{
    float floatValue;
    int32_t intValue;
    uint8_t boolValue;
    char text[128];
    char swizzle[5];
    void* node;
    struct ExpressionStatementList* statements;
};
static_assert(sizeof(ExpressionTokenValue) == 128, "the token value slot is 128 bytes");

// The parser's statement lists: a head under the context's label, cells from the global allocator.
struct ExpressionStatementCell
{
    ExpressionStatementCell* previous;
    ExpressionStatementCell* next;
    class TypedExpressionNode* statement;
};
struct ExpressionStatementList
{
    ExpressionStatementCell* first;
    ExpressionStatementCell* last;
};

// The names table: every identifier once; its index is the identifier's index everywhere.
int32_t FindOrAddExpressionName(dynamic_array<EngineString>& names, const EngineString& name);
// -1 when the name is not in the table.
int32_t FindExpressionName(const dynamic_array<EngineString>& names, const EngineString& name);

// Deeper trees are refused by the parser, so that evaluation's recursion stays shallow.
inline constexpr uint32_t kMaxExpressionNestingDepth = 1000;

class ExpressionParseContext
{
public:
    explicit ExpressionParseContext(MemLabel label);
    ~ExpressionParseContext();
    ExpressionParseContext(const ExpressionParseContext&) = delete;
    ExpressionParseContext& operator=(const ExpressionParseContext&) = delete;

    // Allocates a node of the context (label, alignment 16); the node registers itself.
    template<typename T, typename... Arguments>
    T* New(Arguments&&... arguments);

    ExpressionStatementList* NewStatementList(class TypedExpressionNode* first);
    static void AppendStatement(ExpressionStatementList* list, class TypedExpressionNode* statement);
    void AdoptStatementList(ExpressionStatementList* list);

    void AddError(const char* line);
    void RaiseTypeError(const char* line);

    MemLabel label;
    dynamic_array<class ExpressionNode*> nodes;
    ProgramNode* program;
    dynamic_array<EngineString>* names;
    EngineString* errors;
    bool typeErrorSeen;
    // Set by a node built deeper than kMaxExpressionNestingDepth; the parser then stops.
    bool tooDeep;

private:
    void* AllocateNode(size_t size);
    // Lists not (yet) handed to a program, freed with the context.
    dynamic_array<ExpressionStatementList*> m_OrphanLists;
};

class ExpressionNode
{
public:
    explicit ExpressionNode(ExpressionParseContext* context);
    virtual ~ExpressionNode() {}
    ExpressionParseContext* context;
};

class TypedExpressionNode : public ExpressionNode
{
public:
    TypedExpressionNode(ExpressionParseContext* context, ExpressionBaseType type, uint32_t count, uint32_t depth);
    virtual ExpressionValue Evaluate(ExpressionEnvironment& environment) = 0;
    int32_t staticType;
    uint32_t staticCount;
    // Nesting depth: 1 for a leaf.
    uint32_t depth;
};

class ProgramNode : public ExpressionNode
{
public:
    ProgramNode(ExpressionParseContext* context, ExpressionStatementList* statements);
    ~ProgramNode() override;
    ExpressionStatementList* statements;
};

class ConstantNode : public TypedExpressionNode
{
public:
    ConstantNode(ExpressionParseContext* context, const ExpressionValue& literal);
    ExpressionValue Evaluate(ExpressionEnvironment& environment) override;
    ExpressionValue value;
};

class VariableNode : public TypedExpressionNode
{
public:
    VariableNode(ExpressionParseContext* context, const char* text);
    ExpressionValue Evaluate(ExpressionEnvironment& environment) override;
    EngineString name;
    int32_t index;
};

class BinaryOpNode : public TypedExpressionNode
{
public:
    BinaryOpNode(ExpressionParseContext* context, TypedExpressionNode* left, TypedExpressionNode* right, ExpressionOp op);
    ExpressionValue Evaluate(ExpressionEnvironment& environment) override;
    TypedExpressionNode* left;
    TypedExpressionNode* right;
    int32_t op;
};

class UnaryOpNode : public TypedExpressionNode
{
public:
    UnaryOpNode(ExpressionParseContext* context, TypedExpressionNode* operand, ExpressionOp op);
    ExpressionValue Evaluate(ExpressionEnvironment& environment) override;
    TypedExpressionNode* operand;
    int32_t op;
};

class FunctionCallNode : public TypedExpressionNode
{
public:
    FunctionCallNode(ExpressionParseContext* context, const char* name, TypedExpressionNode* a0, TypedExpressionNode* a1,
        TypedExpressionNode* a2, TypedExpressionNode* a3);
    ExpressionValue Evaluate(ExpressionEnvironment& environment) override;
    VariableNode* function;
    TypedExpressionNode* arguments[4];
};

class SwizzleMaskNode : public ExpressionNode
{
public:
    SwizzleMaskNode(ExpressionParseContext* context, const char* letters);
    uint8_t components[5];
    uint32_t length;
    uint32_t largest;
};

class SwizzleNode : public TypedExpressionNode
{
public:
    SwizzleNode(ExpressionParseContext* context, TypedExpressionNode* operand, SwizzleMaskNode* mask);
    ExpressionValue Evaluate(ExpressionEnvironment& environment) override;
    TypedExpressionNode* operand;
    SwizzleMaskNode* mask;
};

class AssignmentNode : public TypedExpressionNode
{
public:
    AssignmentNode(ExpressionParseContext* context, VariableNode* target, SwizzleMaskNode* mask, TypedExpressionNode* value);
    ExpressionValue Evaluate(ExpressionEnvironment& environment) override;
    VariableNode* target;
    TypedExpressionNode* value;
    SwizzleMaskNode* mask;
};

class BoolCastNode : public TypedExpressionNode
{
public:
    BoolCastNode(ExpressionParseContext* context, TypedExpressionNode* operand);
    ExpressionValue Evaluate(ExpressionEnvironment& environment) override;
    TypedExpressionNode* operand;
};

class IntCastNode : public TypedExpressionNode
{
public:
    IntCastNode(ExpressionParseContext* context, TypedExpressionNode* operand);
    ExpressionValue Evaluate(ExpressionEnvironment& environment) override;
    TypedExpressionNode* operand;
};

class FloatCastNode : public TypedExpressionNode
{
public:
    FloatCastNode(ExpressionParseContext* context, TypedExpressionNode* operand);
    ExpressionValue Evaluate(ExpressionEnvironment& environment) override;
    TypedExpressionNode* operand;
};

template<typename T, typename... Arguments>
T* ExpressionParseContext::New(Arguments&&... arguments)
{
    return new (AllocateNode(sizeof(T))) T(this, static_cast<Arguments&&>(arguments)...);
}
