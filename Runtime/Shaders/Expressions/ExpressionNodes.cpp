// Node construction: registration in the parse context, static types and the type checks of
// binary operators; and the names table.
#include "Runtime/Shaders/Expressions/ExpressionNodes.h"

#include "Runtime/Memory/Allocation.h"

#include <climits>
#include <cmath>
#include <new>

// Builds the nodes of one expression tree and owns their memory. The context allocates each node,
// the base constructor records it in the context's node array, and the context's destructor later
// destroys and frees them in a single pass. Operands are built before the node that takes them, so
// static type, component count and depth flow upward from the leaves. Statement lists belong to
// the context until a program node adopts them. Type errors and excessive depth only set flags on
// the context, and construction goes on.
int32_t ExpressionFloatToInt(float value)
{
    // NaN fails both range comparisons below and would reach the cast, whose result is undefined
    // for it.
    if (std::isnan(value))
        return 0;
    // INT_MAX has no exact float, so the bound is 2^31 itself. The largest float below it,
    // 2147483520, still converts.
    if (value >= 2147483648.0f)
        return INT_MAX;
    // The comparison is strict because -2147483648 fits in an int and can go through the cast.
    if (value < -2147483648.0f)
        return INT_MIN;
    return int32_t(value);
}

int32_t FindExpressionName(const dynamic_array<EngineString>& names, const EngineString& name)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].size() == name.size() && memcmp(names[i].c_str(), name.c_str(), name.size()) == 0)
            return int32_t(i);
    return -1;
}

// New names go at the end, so indices already handed out stay valid: adding a, b, a gives 0, 1, 0.
int32_t FindOrAddExpressionName(dynamic_array<EngineString>& names, const EngineString& name)
{
    int32_t found = FindExpressionName(names, name);
    if (found >= 0)
        return found;
    names.emplace_back(name.c_str(), name.size(), names.get_memory_label());
    return int32_t(names.size() - 1);
}

ExpressionParseContext::ExpressionParseContext(MemLabel contextLabel)
    : label(contextLabel), nodes(contextLabel), program(nullptr), names(nullptr), errors(nullptr), typeErrorSeen(false),
      tooDeep(false), m_OrphanLists(contextLabel)
{
}

ExpressionParseContext::~ExpressionParseContext()
{
    for (ExpressionNode* node : nodes)
    {
        // Nodes are built by placement new in memory from AllocateNode, so the destructor is
        // called explicitly and the block is then freed under the same label. Node destructors
        // must not touch other nodes, which may already be gone.
        node->~ExpressionNode();
        KavriFree(node, label);
    }
    nodes.clear_dealloc();
    // Adopted lists were removed from this array and freed by their program node above, so no list
    // is freed twice.
    for (ExpressionStatementList* list : m_OrphanLists)
    {
        for (ExpressionStatementCell* cell = list->first; cell != nullptr;)
        {
            ExpressionStatementCell* next = cell->next;
            delete cell;
            cell = next;
        }
        KavriFree(list, label);
    }
}

void* ExpressionParseContext::AllocateNode(size_t size)
{
    return KavriMallocAligned(size, label, 16, __FILE__, __LINE__);
}

ExpressionStatementList* ExpressionParseContext::NewStatementList(TypedExpressionNode* first)
{
    ExpressionStatementList* list = static_cast<ExpressionStatementList*>(KavriMallocAligned(sizeof(ExpressionStatementList), label, 16, __FILE__, __LINE__));
    list->first = list->last = nullptr;
    // Registered as an orphan at once, so a list that never reaches a program node is still freed
    // with the context.
    m_OrphanLists.push_back(list);
    AppendStatement(list, first);
    return list;
}

void ExpressionParseContext::AppendStatement(ExpressionStatementList* list, TypedExpressionNode* statement)
{
    ExpressionStatementCell* cell = new ExpressionStatementCell{list->last, nullptr, statement};
    if (cell == nullptr)
        return;
    if (list->last != nullptr)
        list->last->next = cell;
    else
        list->first = cell;
    list->last = cell;
}

// Passes ownership to the caller by forgetting the list. A list that is not registered, null
// included, changes nothing.
void ExpressionParseContext::AdoptStatementList(ExpressionStatementList* list)
{
    for (size_t i = 0; i < m_OrphanLists.size(); ++i)
        if (m_OrphanLists[i] == list)
        {
            m_OrphanLists.erase(m_OrphanLists.begin() + i);
            return;
        }
}

void ExpressionParseContext::AddError(const char* line)
{
    if (errors == nullptr)
        return;
    errors->Append(line);
    errors->Append("\n", 1);
}

void ExpressionParseContext::RaiseTypeError(const char* line)
{
    // Set even when no error string is attached and AddError drops the text.
    typeErrorSeen = true;
    AddError(line);
}

ExpressionNode::ExpressionNode(ExpressionParseContext* owner) : context(owner)
{
    owner->nodes.push_back(this);
}

TypedExpressionNode::TypedExpressionNode(ExpressionParseContext* owner, ExpressionBaseType type, uint32_t count, uint32_t nodeDepth)
    : ExpressionNode(owner), staticType(type), staticCount(count), depth(nodeDepth)
{
    // A depth of 1000 is accepted and 1001 sets the flag. The node is completed either way.
    if (depth > kMaxExpressionNestingDepth)
        owner->tooDeep = true;
}

namespace
{
    // An absent child counts as depth 0, so unused call arguments do not add to the depth.
    uint32_t DepthOf(const TypedExpressionNode* node) { return node != nullptr ? node->depth : 0; }
    uint32_t Deeper(uint32_t a, uint32_t b) { return a > b ? a : b; }
}

ProgramNode::ProgramNode(ExpressionParseContext* owner, ExpressionStatementList* list) : ExpressionNode(owner), statements(list)
{
    owner->AdoptStatementList(list);
    owner->program = this;
}

// Frees the cells and the list head but not the statements, which are nodes owned by the context.
// The context's label is still readable here because the context destroys its nodes inside its own
// destructor body.
ProgramNode::~ProgramNode()
{
    if (statements == nullptr)
        return;
    for (ExpressionStatementCell* cell = statements->first; cell != nullptr;)
    {
        ExpressionStatementCell* next = cell->next;
        delete cell;
        cell = next;
    }
    KavriFree(statements, context->label);
}

ConstantNode::ConstantNode(ExpressionParseContext* owner, const ExpressionValue& literal)
    : TypedExpressionNode(owner, ExpressionBaseType(literal.baseType), 1, 1), value(literal)
{
}

VariableNode::VariableNode(ExpressionParseContext* owner, const char* text)
    : TypedExpressionNode(owner, kExpressionUnknown, 0, 1), name(text, kMemString), index(-1)
{
    // Without a names table the index stays -1.
    if (owner->names != nullptr)
        index = FindOrAddExpressionName(*owner->names, name);
}

BinaryOpNode::BinaryOpNode(ExpressionParseContext* owner, TypedExpressionNode* leftNode, TypedExpressionNode* rightNode, ExpressionOp opCode)
    : TypedExpressionNode(owner, kExpressionUnknown, 0, 1 + Deeper(DepthOf(leftNode), DepthOf(rightNode))), left(leftNode), right(rightNode), op(opCode)
{
    // An unknown side takes the type of the other one. When both are known but differ, as in int +
    // float, the error is raised and the left type is used.
    int32_t common = left->staticType != kExpressionUnknown ? left->staticType : right->staticType;
    if (left->staticType != kExpressionUnknown && right->staticType != kExpressionUnknown && left->staticType != right->staticType)
        owner->RaiseTypeError("Mismatching base types for binary op");
    // The wider operand sets the count: 3 and 1 give 3, and an unknown count of 0 gives way to the
    // other side.
    uint32_t count = Deeper(left->staticCount, right->staticCount);
    switch (op)
    {
        case kExpressionOpPlus:
        case kExpressionOpMinus:
        case kExpressionOpMul:
        case kExpressionOpDiv:
            staticType = common;
            staticCount = count;
            break;
        case kExpressionOpEquals:
        case kExpressionOpNotEquals:
        case kExpressionOpLess:
        case kExpressionOpLessEqual:
        case kExpressionOpGreater:
        case kExpressionOpGreaterEqual:
            staticType = kExpressionBool;
            staticCount = count;
            break;
        case kExpressionOpAnd:
        case kExpressionOpOr:
            // Unknown is 0 and bool is 1, so only int and float fail. For a bool left and an int
            // right, common is bool and only the mismatch error is raised; an unknown left with an
            // int right fails here.
            if (common > kExpressionBool)
                owner->RaiseTypeError("Bin op AND requires boolean inputs");
            staticType = kExpressionBool;
            staticCount = count;
            break;
        default:
            break;
    }
}

// Logical not is always bool; other operators keep the operand's type. The component count carries
// over in both cases.
UnaryOpNode::UnaryOpNode(ExpressionParseContext* owner, TypedExpressionNode* operandNode, ExpressionOp opCode)
    : TypedExpressionNode(owner, opCode == kExpressionOpNot ? kExpressionBool : ExpressionBaseType(operandNode->staticType),
          operandNode->staticCount, 1 + DepthOf(operandNode)),
      operand(operandNode), op(opCode)
{
}

FunctionCallNode::FunctionCallNode(ExpressionParseContext* owner, const char* name, TypedExpressionNode* a0,
    TypedExpressionNode* a1, TypedExpressionNode* a2, TypedExpressionNode* a3)
    : TypedExpressionNode(owner, kExpressionUnknown, 0, 1 + Deeper(Deeper(DepthOf(a0), DepthOf(a1)), Deeper(DepthOf(a2), DepthOf(a3)))),
      function(nullptr), arguments{a0, a1, a2, a3}
{
    // The function name becomes a variable node, so it shares the names table with variables. This
    // node is not counted in the depth.
    function = owner->New<VariableNode>(name);
}

SwizzleMaskNode::SwizzleMaskNode(ExpressionParseContext* owner, const char* letters) : ExpressionNode(owner), components{}, length(0), largest(0)
{
    for (uint32_t i = 0; i < 4 && letters[i] != 0; ++i)
    {
        // Any letter other than x, y or z maps to component 3. For "xz" the components are 0 and
        // 2, length is 2 and largest is 2.
        uint8_t index = letters[i] == 'x' ? 0 : letters[i] == 'y' ? 1 : letters[i] == 'z' ? 2 : 3;
        components[i] = index;
        length = i + 1;
        if (index > largest)
            largest = index;
    }
}

// The count comes from the mask and not the operand, so "xxxx" on a single component yields 4.
SwizzleNode::SwizzleNode(ExpressionParseContext* owner, TypedExpressionNode* operandNode, SwizzleMaskNode* maskNode)
    : TypedExpressionNode(owner, ExpressionBaseType(operandNode->staticType), maskNode->length, 1 + DepthOf(operandNode)),
      operand(operandNode), mask(maskNode)
{
}

// With a mask, the static count is the number of masked components; without one it is the value's
// count.
AssignmentNode::AssignmentNode(ExpressionParseContext* owner, VariableNode* targetNode, SwizzleMaskNode* maskNode, TypedExpressionNode* valueNode)
    : TypedExpressionNode(owner, ExpressionBaseType(valueNode->staticType), maskNode != nullptr ? maskNode->length : valueNode->staticCount,
          1 + DepthOf(valueNode)),
      target(targetNode), value(valueNode), mask(maskNode)
{
}

// This cast and the two below have a static count of 1, whatever the operand's count.
BoolCastNode::BoolCastNode(ExpressionParseContext* owner, TypedExpressionNode* operandNode)
    : TypedExpressionNode(owner, kExpressionBool, 1, 1 + DepthOf(operandNode)), operand(operandNode)
{
}

IntCastNode::IntCastNode(ExpressionParseContext* owner, TypedExpressionNode* operandNode)
    : TypedExpressionNode(owner, kExpressionInt, 1, 1 + DepthOf(operandNode)), operand(operandNode)
{
}

FloatCastNode::FloatCastNode(ExpressionParseContext* owner, TypedExpressionNode* operandNode)
    : TypedExpressionNode(owner, kExpressionFloat, 1, 1 + DepthOf(operandNode)), operand(operandNode)
{
}
