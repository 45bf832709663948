// Controller constant assembly, the field renames of its stored form, and the controller's
// per-instance records.
#include "Modules/Animation/runtime/ControllerRecords.h"

#include "Modules/Animation/animator/StateMachineSupport.h"
#include "Modules/Animation/controllers/ControllerConstants.h"
#include "Modules/Animation/runtime/AnimationRecordAllocation.h"
#include "Modules/Animation/runtime/StateMachineRecords.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Serialization/AnimationAllocator.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <cstring>
#include <new>

namespace
{
    // Gives the size of the trigger reset array in CreateControllerWorkspace. Parameters of type
    // trigger, float, bool, trigger and int count as 3, since floats and ints need no reset byte.
    uint32_t CountTriggerResets(const ValueArrayConstant* values)
    {
        uint32_t count = 0;
        // The null tests sit in the loop condition ahead of the count, so a controller without
        // parameters, or with an unset value array, gives 0 and nothing is dereferenced.
        for (uint32_t i = 0; values != nullptr && !values->m_ValueArray.IsNull() && i < values->m_ValueCount; ++i)
        {
            const uint32_t type = values->m_ValueArray[i].m_Type;
            if (type == kValueTypeBool || type == kValueTypeTrigger)
                ++count;
        }
        return count;
    }
}

// A state machine that is null in the constant has a null entry here, because
// CreateControllerMemory places no memory for it.
StateMachineMemory* ControllerMemory::GetStateMachineMemory(uint32_t index) const
{
    return ElementOfOffsetArray(m_StateMachineMemory, m_StateMachineCount, index);
}

// The layers, state machines and value records stay the caller's and must outlive the constant.
// Null values or default values are accepted and stay null; CreateControllerMemory then works from
// an empty layout or skips the copy of defaults.
ControllerConstant* CreateControllerConstant(uint32_t layerCount, LayerConstant* const* layers, uint32_t stateMachineCount, StateMachineConstant* const* stateMachines,
    ValueArrayConstant* values, ValueArray* defaultValues, AnimationAllocator& allocator)
{
    ControllerConstant* constant = NewAnimationRecord<ControllerConstant>(allocator);
    if (constant == nullptr)
        return nullptr;
    LinkOffsetPointerArray(constant->m_LayerArray, constant->m_LayerCount, layerCount, layers, allocator);
    LinkOffsetPointerArray(constant->m_StateMachineArray, constant->m_StateMachineCount, stateMachineCount, stateMachines, allocator);
    constant->m_Values.Set(values);
    constant->m_DefaultValues.Set(defaultValues);
    return constant;
}

// Undoes CreateControllerConstant alone: at most three blocks go back, the two pointer arrays and
// the record. The arrays go first because their addresses are read from the record.
void DestroyControllerConstant(ControllerConstant* constant, AnimationAllocator& allocator)
{
    if (constant == nullptr)
        return;
    if (!constant->m_LayerArray.IsNull())
        allocator.Deallocate(constant->m_LayerArray.Get());
    if (!constant->m_StateMachineArray.IsNull())
        allocator.Deallocate(constant->m_StateMachineArray.Get());
    allocator.Deallocate(constant);
}

// The body and skeleton masks are not assigned here, so they keep the state NewAnimationRecord
// leaves them in.
LayerConstant* CreateLayerConstant(uint32_t stateMachineIndex, uint32_t motionSetIndex, AnimationAllocator& allocator)
{
    LayerConstant* layer = NewAnimationRecord<LayerConstant>(allocator);
    if (layer == nullptr)
        return nullptr;
    // Every field gets a value: the single-clip controller copies the default weight into its
    // layer weights without setting it.
    layer->m_StateMachineIndex = stateMachineIndex;
    layer->m_StateMachineMotionSetIndex = motionSetIndex;
    layer->m_Binding = 0;
    layer->m_LayerBlendingMode = 0;
    layer->m_DefaultWeight = 1.0f;
    layer->m_IKPass = true;
    layer->m_SyncedLayerAffectsTiming = false;
    return layer;
}

void DestroyLayerConstant(LayerConstant* layer, AnimationAllocator& allocator)
{
    if (layer != nullptr)
        allocator.Deallocate(layer);
}

void RegisterControllerConstantRenames()
{
    // Count and array are separate stored fields, so each needs its own pair; with only one
    // registered, older data would fill half of the layer list.
    RegisterFieldRename("ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
    RegisterFieldRename("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
}

namespace
{
    // Gives the registration the callback signature that start-up expects; the user data is not
    // used.
    void RegisterControllerConstantRenamesCallback(void*)
    {
        RegisterControllerConstantRenames();
    }

    // Registered at runtime start-up (after the rename table exists, and again after every
    // cleanup empties it), so that older stored controllers read whoever loads them; the
    // module's class initialisation may register them again (a pair is recorded once).
    RegisterRuntimeInitializeAndCleanup s_ControllerConstantRenames(RegisterControllerConstantRenamesCallback, nullptr, 1);
}

// The request array is sized by the constant's layer count, so the input has to be used with a
// controller of the same number of layers.
ControllerInput* CreateControllerInput(const ControllerConstant& constant, AnimationAllocator& allocator)
{
    ControllerInput* input = NewAnimationRecord<ControllerInput>(allocator);
    if (input == nullptr)
        return nullptr;
    // With no layers the result is null, and a failed allocation looks the same: the input is
    // still returned, with a null m_GotoStateInfos.
    GotoStateInfo* requests = AllocateZeroedElements<GotoStateInfo>(constant.m_LayerCount, allocator, alignof(GotoStateInfo));
    if (requests != nullptr)
    {
        // Zeroed bytes are not yet constructed objects; building each request in place also
        // applies whatever default values its members declare.
        for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
            new (&requests[i]) GotoStateInfo();
    }
    input->m_GotoStateInfos = requests;
    return input;
}

void DestroyControllerInput(ControllerInput* input, AnimationAllocator& allocator)
{
    if (input == nullptr)
        return;
    allocator.Deallocate(input->m_GotoStateInfos);
    allocator.Deallocate(input);
}

namespace
{
    // Works only for an alignment that is a power of two, as the mask relies on it. An offset of
    // 52 aligned to 8 gives (52 + 7) with the low three bits cleared, which is 56; an offset
    // already aligned stays as it is.
    uint64_t AlignUp(uint64_t offset, uint64_t alignment)
    {
        return (offset + alignment - 1) & ~(alignment - 1);
    }

    // Where each part of a controller memory's one block lies.
    struct ControllerMemoryLayout
    {
        // All offsets are in bytes from the start of the block, which begins with the
        // ControllerMemory itself.
        uint64_t machinePointers = 0;
        uint64_t layerWeights = 0;
        uint64_t firstMachine = 0;
        // Also the end of the part that CreateControllerMemory clears to zero.
        uint64_t values = 0;
        uint64_t size = 0;
    };

    // Computes sizes only and touches no memory. The sums are in 64 bits, so that a product of a
    // 32-bit count and an element size does not wrap before the caller compares the total with its
    // limit.
    ControllerMemoryLayout LayOutControllerMemory(const ControllerConstant& constant, const ValueArrayConstant& layout)
    {
        ControllerMemoryLayout parts;
        uint64_t offset = sizeof(ControllerMemory);
        parts.machinePointers = offset;
        offset += uint64_t(constant.m_StateMachineCount) * sizeof(OffsetPtr<StateMachineMemory>);
        parts.layerWeights = offset;
        offset += uint64_t(constant.m_LayerCount) * sizeof(float);
        parts.firstMachine = offset = AlignUp(offset, alignof(StateMachineMemory));
        // Each memory is followed directly by one float per motion set, so their sizes differ and
        // the step is rounded up to keep the next one aligned. A null state machine takes no room.
        // CreateControllerMemory repeats this step, and the two must stay identical or the
        // memories would run into the values.
        for (uint32_t i = 0; i < constant.m_StateMachineCount; ++i)
        {
            const StateMachineConstant* stateMachine = constant.GetStateMachine(i);
            if (stateMachine != nullptr)
                offset += AlignUp(sizeof(StateMachineMemory) + uint64_t(stateMachine->m_MotionSetCount) * sizeof(float), alignof(StateMachineMemory));
        }
        parts.values = offset = AlignUp(offset, 64);
        const uint32_t valueBytes = GetValueArraySize(layout);
        // A value size of 0 stands for failure, even for an empty layout, and becomes a total that
        // the size check in CreateControllerMemory always rejects.
        parts.size = valueBytes == 0 ? UINT64_MAX : offset + valueBytes;
        return parts;
    }
}

ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, AnimationAllocator& allocator)
{
    // One block holds the record, its arrays, every state machine memory and the parameter values:
    // the offset pointers between them always reach, and the memory is released as one.
    const ValueArrayConstant noParameters;
    // A controller without parameters still gets a value array, built from an empty layout, so
    // m_Values can be dereferenced in either case.
    const ValueArrayConstant& layout = constant.m_Values.IsNull() ? noParameters : *constant.m_Values;
    const ControllerMemoryLayout parts = LayOutControllerMemory(constant, layout);
    if (parts.size > UINT32_MAX)
        return nullptr;
    // The 64-byte alignment of the block is what makes the 64-byte offset of the values an aligned
    // address.
    uint8_t* block = static_cast<uint8_t*>(allocator.Allocate(size_t(parts.size), 64));
    if (block == nullptr)
        return nullptr;
    // Clears the record, pointers, weights and state machine memories; the values beyond are left
    // to InitializeValueArray. This must precede the constructions below, which it would otherwise
    // wipe out.
    memset(block, 0, size_t(parts.values));
    ControllerMemory* memory = new (block) ControllerMemory();
    memory->m_StateMachineCount = constant.m_StateMachineCount;
    memory->m_LayerCount = constant.m_LayerCount;
    OffsetPtr<StateMachineMemory>* machines = reinterpret_cast<OffsetPtr<StateMachineMemory>*>(block + parts.machinePointers);
    float* weights = reinterpret_cast<float*>(block + parts.layerWeights);
    // An empty array takes no bytes, so its computed address is really that of the next part;
    // leaving the pointer null keeps it from being mistaken for an array.
    if (constant.m_StateMachineCount != 0)
        memory->m_StateMachineMemory.Set(machines);
    if (constant.m_LayerCount != 0)
        memory->m_LayerWeights.Set(weights);

    ValueArray* values = InitializeValueArray(layout, block + parts.values);
    memory->m_Values.Set(values);
    // Runs after InitializeValueArray, since the copy needs the destination's arrays in place.
    // Without defaults the values stay as initialised.
    if (!constant.m_DefaultValues.IsNull())
        ValueArrayCopy(*constant.m_DefaultValues, *values);
    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
    {
        const LayerConstant* layer = constant.GetLayer(i);
        // A null layer entry gets weight 0.
        weights[i] = layer != nullptr ? layer->m_DefaultWeight : 0.0f;
    }
    uint64_t offset = parts.firstMachine;
    for (uint32_t i = 0; i < constant.m_StateMachineCount; ++i)
    {
        // Constructed before the null test, so that the entry of a missing state machine is a
        // valid null pointer.
        new (&machines[i]) OffsetPtr<StateMachineMemory>();
        const StateMachineConstant* stateMachine = constant.GetStateMachine(i);
        if (stateMachine == nullptr)
            continue;
        machines[i].Set(InitializeStateMachineMemory(*stateMachine, block + offset));
        offset += AlignUp(sizeof(StateMachineMemory) + uint64_t(stateMachine->m_MotionSetCount) * sizeof(float), alignof(StateMachineMemory));
    }
    return memory;
}

void DestroyControllerMemory(ControllerMemory* memory, AnimationAllocator& allocator)
{
    // The state machine memories, weights and values lie in the same block, so this one release
    // covers them and none may be freed separately.
    if (memory != nullptr)
        allocator.Deallocate(memory);
}

// Trees of 1 and 3 nodes give 3. CreateControllerWorkspace passes the result as the node capacity
// of both the output and the workspace of a state machine, so one size fits every state. Null
// states and motion sets without a tree are skipped.
uint32_t GetLargestBlendTreeNodeCount(const StateMachineConstant& stateMachine)
{
    uint32_t largest = 0;
    for (uint32_t s = 0; s < stateMachine.m_StateConstantCount; ++s)
    {
        const StateConstant* state = stateMachine.GetState(s);
        if (state == nullptr)
            continue;
        for (uint32_t m = 0; m < stateMachine.m_MotionSetCount; ++m)
        {
            const BlendTreeConstant* tree = GetStateBlendTree(*state, m);
            if (tree != nullptr && tree->m_NodeCount > largest)
                largest = tree->m_NodeCount;
        }
    }
    return largest;
}

ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, AnimationAllocator& allocator)
{
    ControllerWorkspace* workspace = NewAnimationRecord<ControllerWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    const uint32_t count = constant.m_StateMachineCount;
    workspace->m_StateMachineOutputs = AllocateZeroedElements<StateMachineOutput*>(count, allocator, alignof(StateMachineOutput*));
    workspace->m_StateMachineWorkspaces = AllocateZeroedElements<StateMachineWorkspace*>(count, allocator, alignof(StateMachineWorkspace*));
    // The count stays 0 unless both arrays exist, so the loops here and in
    // DestroyControllerWorkspace never index a null array.
    if (workspace->m_StateMachineOutputs != nullptr && workspace->m_StateMachineWorkspaces != nullptr)
        workspace->m_StateMachineCount = count;

    // One array serves all state machines, so it takes the largest motion set count: 1, 4 and 2
    // give 4 weights.
    uint32_t motionSets = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const StateMachineConstant* stateMachine = constant.GetStateMachine(i);
        if (stateMachine != nullptr && stateMachine->m_MotionSetCount > motionSets)
            motionSets = stateMachine->m_MotionSetCount;
    }
    workspace->m_MotionSetTimingWeights = AllocateZeroedElements<float>(motionSets, allocator, 4);
    workspace->m_MotionSetTimingWeightCount = workspace->m_MotionSetTimingWeights != nullptr ? motionSets : 0;

    // Bounded by the workspace's count and not the constant's, so nothing is built after a failed
    // array allocation. Entries of null state machines stay null.
    for (uint32_t i = 0; i < workspace->m_StateMachineCount; ++i)
    {
        const StateMachineConstant* stateMachine = constant.GetStateMachine(i);
        if (stateMachine == nullptr)
            continue;
        const uint32_t nodes = GetLargestBlendTreeNodeCount(*stateMachine);
        workspace->m_StateMachineOutputs[i] = CreateStateMachineOutput(*stateMachine, nodes, allocator);
        workspace->m_StateMachineWorkspaces[i] = CreateStateMachineWorkspace(*stateMachine, nodes, allocator);
    }

    const uint32_t resets = CountTriggerResets(constant.m_Values.Get());
    workspace->m_TriggerResets = AllocateZeroedElements<bool>(resets, allocator, 1);
    workspace->m_TriggerResetCount = workspace->m_TriggerResets != nullptr ? resets : 0;
    return workspace;
}

// Releases from the inside out: outputs and workspaces first, while the arrays holding their
// pointers still exist, then the arrays, and the record last.
void DestroyControllerWorkspace(ControllerWorkspace* workspace, AnimationAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    for (uint32_t i = 0; i < workspace->m_StateMachineCount; ++i)
    {
        DestroyStateMachineOutput(workspace->m_StateMachineOutputs[i], allocator);
        DestroyStateMachineWorkspace(workspace->m_StateMachineWorkspaces[i], allocator);
    }
    allocator.Deallocate(workspace->m_MotionSetTimingWeights);
    allocator.Deallocate(workspace->m_TriggerResets);
    allocator.Deallocate(workspace->m_StateMachineWorkspaces);
    allocator.Deallocate(workspace->m_StateMachineOutputs);
    allocator.Deallocate(workspace);
}
