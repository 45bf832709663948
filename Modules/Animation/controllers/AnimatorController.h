// AnimatorController: the controller asset an Animator runs. Its compiled state machines (one
// ControllerConstant blob in the controller's own BlobAllocator), the table of strings behind the
// constant's ids, the clips its states play and the state-machine behaviours of its states. It is
// only loaded, never built, by the player; changes of its clips reach its users.
#pragma once

#include "Modules/Animation/clips/BlobAllocator.h"
#include "Modules/Animation/controllers/RuntimeAnimatorController.h"
#include "Runtime/Serialization/SerializeTraits.h"

typedef struct _MonoClass MonoClass;

class MessageHandlers;

// The ordered table from a 32-bit id to its name ("m_TOS"), kept as one array sorted by id: a
// stored table comes in ascending order, so loading appends without a node per entry. Reading
// keeps the first string of an id stored twice; writing goes in ascending id order.
class ControllerStringTable
{
public:
    struct Element
    {
        uint32_t key;
        EngineString value;
    };
    typedef Element* iterator;

    // What the readers assign through: only a newly inserted id takes the value.
    class Slot
    {
    public:
        Slot(EngineString* target) : m_Target(target) {}
        Slot& operator=(EngineString&& value)
        {
            if (m_Target != nullptr)
                *m_Target = static_cast<EngineString&&>(value);
            return *this;
        }
    private:
        EngineString* m_Target;
    };

    ControllerStringTable() : m_Elements(kMemAnimation) {}
    size_t size() const { return m_Elements.size(); }
    bool empty() const { return m_Elements.empty(); }
    // Every string goes with its storage.
    void clear() { m_Elements.clear_dealloc(); }
    iterator begin() { return m_Elements.begin(); }
    iterator end() { return m_Elements.end(); }
    Slot operator[](uint32_t key);
    // Null when absent.
    const EngineString* Find(uint32_t key) const;
    void Insert(uint32_t key, const char* text);

private:
    dynamic_array<Element> m_Elements;
};

template<>
struct SerializeTraits<ControllerStringTable> : SerializeMapTraits<ControllerStringTable, uint32_t, EngineString>
{
};

// A state of a layer, the key of its behaviour range.
struct StateKey
{
    uint32_t m_StateID = 0;
    int32_t m_LayerIndex = 0;
    static const char* GetTypeString() { return "StateKey"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateID, "m_StateID");
        transfer.Transfer(m_LayerIndex, "m_LayerIndex");
    }
};

// A run of entries of the behaviour indices.
struct StateRange
{
    uint32_t m_StartIndex = 0;
    uint32_t m_Count = 0;
    static const char* GetTypeString() { return "StateRange"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StartIndex, "m_StartIndex");
        transfer.Transfer(m_Count, "m_Count");
    }
};

// The behaviour ranges in their stored order (stored as a map, held as pairs: duplicates stay).
class StateBehaviourRanges
{
public:
    struct Element
    {
        StateKey key;
        StateRange value;
    };
    StateBehaviourRanges() : m_Elements(kMemDynamicArray) {}
    size_t size() const { return m_Elements.size(); }
    void clear() { m_Elements.clear_dealloc(); }
    Element* begin() { return m_Elements.begin(); }
    Element* end() { return m_Elements.end(); }
    const Element& operator[](size_t index) const { return m_Elements[index]; }
    // Appends an entry for the key (the readers' insertion).
    StateRange& operator[](const StateKey& key)
    {
        m_Elements.push_back(Element{key, StateRange()});
        return m_Elements.back().value;
    }
    // Empties the ranges and keeps their storage.
    void ClearKeepingStorage() { m_Elements.resize_uninitialized(0); }
    size_t capacity() const { return m_Elements.capacity(); }

private:
    dynamic_array<Element> m_Elements;
};

template<>
struct SerializeTraits<StateBehaviourRanges> : SerializeMapTraits<StateBehaviourRanges, StateKey, StateRange>
{
};

struct StateMachineBehaviourVectorDescription
{
    StateBehaviourRanges m_StateMachineBehaviourRanges;
    dynamic_array<uint32_t> m_StateMachineBehaviourIndices{kMemDynamicArray};

    static const char* GetTypeString() { return "StateMachineBehaviourVectorDescription"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateMachineBehaviourRanges, "m_StateMachineBehaviourRanges");
        transfer.Transfer(m_StateMachineBehaviourIndices, "m_StateMachineBehaviourIndices");
    }
};

class AnimatorController final : public RuntimeAnimatorController
{
public:
    static constexpr int kVersion = 5;

    explicit AnimatorController(MemLabel label, ObjectCreationMode mode = kCreateObjectDefault);
    ~AnimatorController() override;

    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    // The module name and the two clip messages.
    static void InitializeClass();
    static void RegisterMessageHandlers(MessageHandlers& table);

    void CleanupBeforeDestroy() override;
    // Links the clips and builds the binding set, once, when there is a constant.
    void OnLoaded() override;
    void CheckConsistency() override {}
    bool HasCustomTransfer() const override { return true; }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    ControllerConstant* GetControllerConstant(bool) override { return m_Controller; }
    AnimationSetBindings* GetAnimationSetBindings() override { return m_AnimationSetBindings; }
    const AnimationClipList& GetAnimationClips() override { return m_AnimationClips; }
    EngineString StringFromID(uint32_t id) override;
    const StateMachineBehaviourList& GetStateMachineBehaviours() override { return m_StateMachineBehaviours; }
    const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() override { return m_StateMachineBehaviourVectorDescription; }
    bool GetMultiThreadedStateMachine() override { return m_MultiThreadedStateMachine; }
    dynamic_array<int32_t> GetDependencyClips() override;

    // "OnDidModifyAnimatorController" to every user (a clip changed, a parameter default moved).
    void NotifyControllerModified();
    // The behaviours whose script class is the given one or derives from it, in stored order; an
    // error and nothing for a class that is no state machine behaviour.
    dynamic_array<int32_t> GetBehaviours(MonoClass* behaviourClass);

    // Building in code (the data writer, tests): the constant must live in GetBlobAllocator().
    void SetControllerConstant(ControllerConstant* constant, uint32_t size);
    BlobAllocator& GetBlobAllocator() { return m_BlobAllocator; }
    uint32_t GetControllerSize() const { return m_ControllerSize; }
    AnimationClipList& GetAnimationClipList() { return m_AnimationClips; }
    ControllerStringTable& GetStringTable() { return m_TOS; }
    StateMachineBehaviourList& GetStateMachineBehaviourList() { return m_StateMachineBehaviours; }
    StateMachineBehaviourVectorDescription& GetBehaviourDescription() { return m_StateMachineBehaviourVectorDescription; }
    void SetMultiThreadedStateMachine(bool value) { m_MultiThreadedStateMachine = value; }

private:
    // Everything the controller holds goes; the flag is true again.
    void ReleaseControllerData();
    // The root constant a reading or writing transfer needs, with the stored size reserved.
    void EnsureControllerConstant();

    AnimationClipList m_AnimationClips;
    BlobAllocator m_BlobAllocator;
    ControllerConstant* m_Controller = nullptr;
    uint32_t m_ControllerSize = 0;
    AnimationSetBindings* m_AnimationSetBindings = nullptr;
    ControllerStringTable m_TOS;
    bool m_MultiThreadedStateMachine = true;
    StateMachineBehaviourVectorDescription m_StateMachineBehaviourVectorDescription;
    StateMachineBehaviourList m_StateMachineBehaviours;
};
