// AnimatorController: class record and messages, life cycle, the queries its users make (the
// behaviours by managed class among them) and its stored form (version 5) in every transfer kind.
#include "Modules/Animation/controllers/AnimatorController.h"

#include "Modules/Animation/bindings/AnimationSetBindings.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/controllers/ControllerConstants.h"
#include "Modules/Animation/scripting/AnimationScriptingClasses.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <new>
#include <type_traits>

namespace
{
    // A stored constant size reserves at most this much at once; a larger constant takes further
    // blocks, so a hostile size cannot ask for gigabytes up front.
    constexpr uint32_t kMaximumControllerReservation = 16u * 1024u * 1024u;

    // Returns null when the allocation fails; the check comes first because placement new must not
    // construct at a null address.
    Object* ProduceAnimatorController(MemLabel label, ObjectCreationMode mode)
    {
        void* memory = KavriMallocAligned(sizeof(AnimatorController), label, 16, __FILE__, __LINE__);
        return memory != nullptr ? new (memory) AnimatorController(label, mode) : nullptr;
    }

    // The constant exists for its initializer, which hands the factory, the object size and
    // InitializeClass to the class record during static initialization.
    const bool s_AnimatorControllerFunctions =
        SetEngineClassFunctions(kTypeRecordAnimatorController, ProduceAnimatorController, sizeof(AnimatorController), AnimatorController::InitializeClass);

    // The cast is unchecked, which holds because the handler is registered for the
    // AnimatorController type record only.
    void HandleMotionChanged(Object* receiver, int, MessageData*)
    {
        static_cast<AnimatorController*>(receiver)->NotifyControllerModified();
    }
}

namespace
{
    // Compares an element with a bare id, so that lower_bound can search without building an
    // element around the key.
    struct KeyBelow
    {
        bool operator()(const ControllerStringTable::Element& element, uint32_t key) const { return element.key < key; }
    };
}

// Inserts the id if it is new and keeps the array sorted. With ids 10, 20, 40, id 50 is appended
// directly; id 30 finds index 2, is appended at index 3 and rotated down to 2, giving 10, 20, 30,
// 40. The returned slot points into the array, so it must be assigned before the next insertion
// can move the elements.
ControllerStringTable::Slot ControllerStringTable::operator[](uint32_t key)
{
    // Ascending input takes this path and skips the search. An id equal to the last one does not,
    // and is caught as a duplicate below.
    if (m_Elements.empty() || m_Elements.back().key < key)
        return Slot(&m_Elements.emplace_back(Element{key, EngineString(kMemString)}).value);
    Element* at = std::lower_bound(m_Elements.begin(), m_Elements.end(), key, KeyBelow());
    // A slot without a target ignores the assignment, so the string stored first stays.
    if (at != m_Elements.end() && at->key == key)
        return Slot(nullptr);
    // Taken before the append, which may reallocate the array and leave the pointer dangling.
    const size_t index = size_t(at - m_Elements.begin());
    m_Elements.emplace_back(Element{key, EngineString(kMemString)});
    // Out of order: moved down into place, the elements behind it shifted up.
    std::rotate(m_Elements.begin() + index, m_Elements.end() - 1, m_Elements.end());
    return Slot(&m_Elements[index].value);
}

// The binary search relies on the ascending order that insertion keeps, so keys must not be
// changed through the iterators. The result points into the array and goes stale with the next
// insertion or clear.
const EngineString* ControllerStringTable::Find(uint32_t key) const
{
    const Element* at = std::lower_bound(m_Elements.begin(), m_Elements.end(), key, KeyBelow());
    return at != m_Elements.end() && at->key == key ? &at->value : nullptr;
}

// Goes through the slot, so inserting an id that is already present leaves its old text in place.
void ControllerStringTable::Insert(uint32_t key, const char* text)
{
    (*this)[key] = EngineString(text, kMemString);
}

const TypeRecord* AnimatorController::GetTypeRecord()
{
    return &kTypeRecordAnimatorController;
}

void AnimatorController::InitializeClass()
{
    // Registration names every class's module "Core"; the controller classes belong here.
    kTypeRecordRuntimeAnimatorController.module = "Animation";
    kTypeRecordAnimatorController.module = "Animation";
    // Without a handler table the class is still set up, but no handlers are registered.
    if (MessageHandlers* table = GetMessageHandlers())
        RegisterMessageHandlers(*table);
}

// A modified and a deleted clip share one handler, since the controller answers both by telling
// its users that it changed.
void AnimatorController::RegisterMessageHandlers(MessageHandlers& table)
{
    table.RegisterMessageHandler(&kTypeRecordAnimatorController, kDidModifyMotionMessage, HandleMotionChanged, nullptr);
    table.RegisterMessageHandler(&kTypeRecordAnimatorController, kDidDeleteMotionMessage, HandleMotionChanged, nullptr);
}

AnimatorController::AnimatorController(MemLabel label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode)
    , m_AnimationClips(kMemDynamicArray)
    , m_BlobAllocator(label, 4096)
    , m_StateMachineBehaviours(kMemDynamicArray)
{
}

// Only drops the pointers. The constant is placed in the blob allocator's memory, so it must not
// be deleted on its own.
AnimatorController::~AnimatorController()
{
    m_Controller = nullptr;
    m_AnimationSetBindings = nullptr;
}

// Pointers that depend on the blob allocator are cleared before its blocks are released, so none
// is left dangling. The stored constant size is not reset here.
void AnimatorController::ReleaseControllerData()
{
    m_AnimationSetBindings = nullptr;
    m_Controller = nullptr;
    m_TOS.clear();
    m_BlobAllocator.Release();
    m_AnimationClips.clear_dealloc();
    m_StateMachineBehaviours.clear_dealloc();
    // Unlike the other arrays, the ranges keep their storage for a later load.
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges.ClearKeepingStorage();
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourIndices.clear_dealloc();
    m_MultiThreadedStateMachine = true;
}

void AnimatorController::CleanupBeforeDestroy()
{
    ReleaseControllerData();
    RuntimeAnimatorController::CleanupBeforeDestroy();
}

// Does nothing while a binding set exists or the constant is missing, so repeated calls are
// harmless. SetControllerConstant and ReleaseControllerData clear the set, after which a call with
// a constant builds it again.
void AnimatorController::OnLoaded()
{
    if (m_AnimationSetBindings != nullptr || m_Controller == nullptr)
        return;
    RegisterClipDependencies();
    m_AnimationSetBindings = BuildAnimationSetBindings(GetDependencyClips(), m_BlobAllocator);
}

// An id that is not in the table gives an empty string, which a caller cannot tell from an empty
// name stored in it.
EngineString AnimatorController::StringFromID(uint32_t id)
{
    const EngineString* found = m_TOS.Find(id);
    return found != nullptr ? EngineString(*found) : EngineString(kMemString);
}

// One id per entry of the clip list in the same order, with nothing filtered out, so an index here
// matches the index in m_AnimationClips.
dynamic_array<int32_t> AnimatorController::GetDependencyClips()
{
    dynamic_array<int32_t> clips(m_AnimationClips.get_memory_label());
    clips.reserve(m_AnimationClips.size());
    for (const PPtr<AnimationClip>& clip : m_AnimationClips)
        clips.push_back(clip.GetInstanceID());
    return clips;
}

void AnimatorController::NotifyControllerModified()
{
    SendMessageToUsers(kDidModifyAnimatorControllerMessage);
}

dynamic_array<int32_t> AnimatorController::GetBehaviours(MonoClass* behaviourClass)
{
    dynamic_array<int32_t> found(kMemDynamicArray);
    MonoClass* base = GetAnimationScriptingClasses().stateMachineBehaviour;
    // The null checks come first so that the subclass test sees two real classes. The base class
    // itself is accepted by direct comparison and then selects the behaviours derived from it.
    if (behaviourClass == nullptr || base == nullptr || (behaviourClass != base && !IsManagedSubclassOf(behaviourClass, base)))
    {
        const EngineString message = Format("'%s' is not a sub class of '%s'", behaviourClass != nullptr ? GetManagedClassName(behaviourClass) : "null",
            base != nullptr ? GetManagedClassName(base) : "StateMachineBehaviour");
        ErrorStringObject(message.c_str(), GetInstanceID());
        return found;
    }
    GetControllerConstant(true);
    for (const PPtr<MonoBehaviour>& behaviour : m_StateMachineBehaviours)
    {
        const int32_t id = behaviour.GetInstanceID();
        // An id of 0 means no reference and is not looked up. Entries whose object cannot be
        // found, or is no MonoBehaviour, are left out without an error.
        Object* object = id != 0 ? FindOrLoadPPtrTarget(id) : nullptr;
        if (object == nullptr || !object->Is<MonoBehaviour>())
            continue;
        MonoClass* klass = static_cast<MonoBehaviour*>(object)->GetManagedClass();
        if (klass != nullptr && (klass == behaviourClass || IsManagedSubclassOf(klass, behaviourClass)))
            found.push_back(id);
    }
    return found;
}

// Frees nothing: a previous constant keeps its place in the allocator until the blocks are
// released. The bindings are dropped because they belonged to the old constant, and OnLoaded must
// run to build new ones.
void AnimatorController::SetControllerConstant(ControllerConstant* constant, uint32_t size)
{
    m_Controller = constant;
    m_ControllerSize = size;
    m_AnimationSetBindings = nullptr;
}

// An existing constant is kept, so a write uses the real data and a repeated read fills the same
// object. When the allocation fails the pointer stays null, which the caller has to check.
void AnimatorController::EnsureControllerConstant()
{
    if (m_Controller != nullptr)
        return;
    m_BlobAllocator.ReserveForStoredSize(m_ControllerSize, kMaximumControllerReservation);
    void* memory = m_BlobAllocator.Allocate(sizeof(ControllerConstant), alignof(ControllerConstant));
    if (memory != nullptr)
        m_Controller = new (memory) ControllerConstant();
}

// The order of the calls is the stored layout, so moving, adding or removing one changes the
// format for existing data. Reference remapping visits only the two lists of references, reading
// and writing use the real constant, and the remaining kinds need just the declaration of its
// fields.
template<class TransferFunction>
void AnimatorController::Transfer(TransferFunction& transfer)
{
    RuntimeAnimatorController::Transfer(transfer);
    transfer.SetVersion(kVersion);
    // The constant's records come from (and null ones written are attached from) the blocks.
    transfer.SetUserData(static_cast<AnimationAllocator*>(&m_BlobAllocator));
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // The string table and the constant hold no references.
        transfer.Transfer(m_AnimationClips, "m_AnimationClips");
        transfer.Transfer(m_StateMachineBehaviours, "m_StateMachineBehaviours");
        return;
    }
    else
    {
        // Comes before the constant because, when reading, EnsureControllerConstant reserves
        // memory from the size just read.
        transfer.Transfer(m_ControllerSize, "m_ControllerSize");
        if constexpr (TransferFunction::IsReading() || TransferFunction::IsWriting())
        {
            EnsureControllerConstant();
            if (m_Controller != nullptr)
                transfer.Transfer(*m_Controller, "m_Controller");
        }
        else
        {
            // These kinds carry no controller data, so a shared default constant describes the
            // fields and nothing is taken from the blob allocator.
            static ControllerConstant s_Declared;
            transfer.Transfer(s_Declared, "m_Controller");
        }
        // Reading inserts through operator[], so a table stored out of order still ends up sorted.
        transfer.Transfer(m_TOS, "m_TOS");
        transfer.Transfer(m_AnimationClips, "m_AnimationClips");
        transfer.Transfer(m_StateMachineBehaviourVectorDescription, "m_StateMachineBehaviourVectorDescription");
        transfer.Transfer(m_StateMachineBehaviours, "m_StateMachineBehaviours");
        transfer.Transfer(m_MultiThreadedStateMachine, "m_MultiThreadedStateMachine", kHideInEditorMask);
        // The flag before this is a single bool, so padding brings the stream back to its
        // alignment.
        transfer.Align();
    }
}

IMPLEMENT_OBJECT_SERIALIZE(AnimatorController)
// The byte-swapped stream kinds, for data of the other byte order.
template void AnimatorController::Transfer(StreamReadTransferSwapped& transfer);
template void AnimatorController::Transfer(StreamWriteTransferSwapped& transfer);
// The body of Transfer is visible only in this source file, so a transfer kind used from another
// one needs its instantiation here or it fails to link.
template void AnimatorController::Transfer(StreamReadTransfer& transfer);
template void AnimatorController::Transfer(StreamWriteTransfer& transfer);
template void AnimatorController::Transfer(TypeTreeReadTransfer& transfer);
template void AnimatorController::Transfer(TypeTreeBuildTransfer& transfer);
