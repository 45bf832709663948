// AnimatorOverrideController: class record and messages, the controller link, the clip table with
// its caches, the forwarded queries and the derived data's life cycle.
#include "Modules/Animation/controllers/AnimatorOverrideController.h"

#include "Modules/Animation/bindings/AnimationSetBindings.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/controllers/AnimatorController.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
    // Allocates raw storage aligned to 16 bytes and constructs the controller in place; a failed
    // allocation gives null and the constructor does not run.
    Object* ProduceAnimatorOverrideController(MemLabel label, ObjectCreationMode mode)
    {
        void* memory = KavriMallocAligned(sizeof(AnimatorOverrideController), label, 16, __FILE__, __LINE__);
        return memory != nullptr ? new (memory) AnimatorOverrideController(label, mode) : nullptr;
    }

    // The variable exists for its initializer: static initialisation hands the producer, the
    // object size and InitializeClass to the class record.
    const bool s_AnimatorOverrideControllerFunctions = SetEngineClassFunctions(kTypeRecordAnimatorOverrideController,
        ProduceAnimatorOverrideController, sizeof(AnimatorOverrideController), AnimatorOverrideController::InitializeClass);

    // Shared by the three registered messages. Whichever arrives, the users hear of a modified
    // controller, so a changed or deleted clip looks to them like a change of the controller
    // itself.
    void HandleSomethingChanged(Object* receiver, int, MessageData*)
    {
        AnimatorOverrideController* controller = static_cast<AnimatorOverrideController*>(receiver);
        // Derived data goes first, because a user may ask for clips or bindings while it handles
        // the message and must not get the old ones.
        controller->ClearAnimationSetBindings();
        controller->SendMessageToUsers(kDidModifyAnimatorControllerMessage);
    }

    // Id 0 means no object and is answered without a lookup.
    Object* Resolve(int32_t id)
    {
        return id != 0 ? FindOrLoadPPtrTarget(id) : nullptr;
    }

    // The type test guards the static_cast: an id that names some other kind of object, such as a
    // clip, gives null just like an id that resolves to nothing.
    RuntimeAnimatorController* ResolveController(int32_t id)
    {
        Object* object = Resolve(id);
        return object != nullptr && object->Is<RuntimeAnimatorController>() ? static_cast<RuntimeAnimatorController*>(object) : nullptr;
    }

    // A function-local static, so the reference handed out by GetStateMachineBehaviours stays
    // valid after the call when there is no controller.
    const StateMachineBehaviourList& EmptyBehaviours()
    {
        static const StateMachineBehaviourList s_Empty(kMemDynamicArray);
        return s_Empty;
    }

    const StateMachineBehaviourVectorDescription& EmptyDescription()
    {
        static const StateMachineBehaviourVectorDescription s_Empty;
        return s_Empty;
    }
}

const TypeRecord* AnimatorOverrideController::GetTypeRecord()
{
    return &kTypeRecordAnimatorOverrideController;
}

void AnimatorOverrideController::InitializeClass()
{
    kTypeRecordAnimatorOverrideController.module = "Animation";
    if (MessageHandlers* table = GetMessageHandlers())
        RegisterMessageHandlers(*table);
}

void AnimatorOverrideController::RegisterMessageHandlers(MessageHandlers& table)
{
    // All three messages share one handler and pass no user data. A message type left out here
    // would leave the caches and bindings in place after such a change.
    table.RegisterMessageHandler(&kTypeRecordAnimatorOverrideController, kDidModifyAnimatorControllerMessage, HandleSomethingChanged, nullptr);
    table.RegisterMessageHandler(&kTypeRecordAnimatorOverrideController, kDidModifyMotionMessage, HandleSomethingChanged, nullptr);
    table.RegisterMessageHandler(&kTypeRecordAnimatorOverrideController, kDidDeleteMotionMessage, HandleSomethingChanged, nullptr);
}

AnimatorOverrideController::AnimatorOverrideController(MemLabel label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode)
    , m_Clips(kMemDynamicArray)
    , m_BindingsAllocator(label)
    , m_ControllerLink(this)
    , m_OriginalClipCache(label)
    , m_EffectiveClipCache(label)
{
}

// The body runs before the members are destroyed, so m_BindingsAllocator still exists when the
// bindings are given back to it.
AnimatorOverrideController::~AnimatorOverrideController()
{
    ClearAnimationSetBindings();
}

void AnimatorOverrideController::CleanupBeforeDestroy()
{
    // Leaves the controller's user list before the base cleans up, so that a later message from
    // the controller cannot reach an object that is going away.
    m_ControllerLink.Unlink();
    RuntimeAnimatorController::CleanupBeforeDestroy();
}

// Transfer fills m_Controller with a bare id and makes no link, so the link that carries the
// controller's messages is made here, once the id can be resolved.
void AnimatorOverrideController::OnLoaded()
{
    if (RuntimeAnimatorController* controller = ResolveController(m_Controller.GetInstanceID()))
    {
        // An object that is loaded again may still be linked, so the old link is released before
        // the new one is made.
        m_ControllerLink.Unlink();
        controller->GetUserList().Link(m_ControllerLink);
    }
    SendMessageToUsers(kDidModifyAnimatorControllerMessage);
    // A user told on the line above may already have called GetAnimationSetBindings, which builds
    // on demand; the test avoids a second build. If the controller gives no constant, this build
    // also empties m_Clips.
    if (m_AnimationSetBindings == nullptr)
        BuildAnimationSetBindings();
}

RuntimeAnimatorController* AnimatorOverrideController::ForwardTarget()
{
    return m_Forwarding ? nullptr : ResolveController(m_Controller.GetInstanceID());
}

// Every query that is passed on to the controller goes through here. Result is returned by value,
// so callers that hand out references use a pointer as Result. While call runs, m_Forwarding makes
// a nested query on this object take its fallback. With first and second naming each other, first
// asks second, second asks first, and first answers with the fallback instead of recursing without
// end.
template<class Result, class Call>
Result AnimatorOverrideController::Forward(Result fallback, Call call)
{
    RuntimeAnimatorController* controller = ForwardTarget();
    if (controller == nullptr)
        return fallback;
    m_Forwarding = true;
    // The result is held in a local so that the flag can be lowered before returning; a flag left
    // set would make all later queries give their fallback.
    Result result = call(*controller);
    m_Forwarding = false;
    return result;
}

ControllerConstant* AnimatorOverrideController::GetControllerConstant(bool build)
{
    return Forward<ControllerConstant*>(nullptr, [build](RuntimeAnimatorController& c) { return c.GetControllerConstant(build); });
}

// The fallback is an empty string, so an unknown controller and an empty name look the same to the
// caller.
EngineString AnimatorOverrideController::StringFromID(uint32_t id)
{
    return Forward(EngineString(kMemString), [id](RuntimeAnimatorController& c) { return c.StringFromID(id); });
}

const StateMachineBehaviourList& AnimatorOverrideController::GetStateMachineBehaviours()
{
    // Passing the address through Forward avoids copying the list; the reference returned is the
    // controller's own list or the static empty one.
    return *Forward<const StateMachineBehaviourList*>(&EmptyBehaviours(), [](RuntimeAnimatorController& c) { return &c.GetStateMachineBehaviours(); });
}

const StateMachineBehaviourVectorDescription& AnimatorOverrideController::GetStateMachineBehaviourVectorDescription()
{
    return *Forward<const StateMachineBehaviourVectorDescription*>(
        &EmptyDescription(), [](RuntimeAnimatorController& c) { return &c.GetStateMachineBehaviourVectorDescription(); });
}

bool AnimatorOverrideController::GetMultiThreadedStateMachine()
{
    return Forward(false, [](RuntimeAnimatorController& c) { return c.GetMultiThreadedStateMachine(); });
}

// Builds on first use after a change. The result can still be null when the controller gives no
// constant, and in that case the build has also emptied the override table.
AnimationSetBindings* AnimatorOverrideController::GetAnimationSetBindings()
{
    if (m_AnimationSetBindings == nullptr)
        BuildAnimationSetBindings();
    return m_AnimationSetBindings;
}

// A linear search in stored order, so the first of several entries for one original decides. With
// {A, X} and {A, Y}, looking up A finds X. Loaded data may hold such duplicates; SetOverride
// changes the entry found here and adds none.
const AnimationClipOverride* AnimatorOverrideController::FindEntry(int32_t original) const
{
    for (const AnimationClipOverride& entry : m_Clips)
    {
        if (entry.m_OriginalClip.GetInstanceID() == original)
            return &entry;
    }
    return nullptr;
}

// Keeps the controller's order and its repeats: {A, B, A} with A overridden by X becomes {X, B,
// X}. The reference is to the cache, which ClearAnimationSetBindings empties, so callers must not
// hold on to it across a change.
const AnimationClipList& AnimatorOverrideController::GetAnimationClips()
{
    // Emptiness doubles as the mark for "not built yet", so a controller without clips is simply
    // asked again on each call.
    if (!m_EffectiveClipCache.empty())
        return m_EffectiveClipCache;
    const AnimationClipList* clips = Forward<const AnimationClipList*>(nullptr, [](RuntimeAnimatorController& c) { return &c.GetAnimationClips(); });
    if (clips == nullptr)
        return m_EffectiveClipCache;
    m_EffectiveClipCache.reserve(clips->size());
    for (const PPtr<AnimationClip>& clip : *clips)
    {
        const AnimationClipOverride* entry = FindEntry(clip.GetInstanceID());
        m_EffectiveClipCache.push_back(entry != nullptr ? entry->GetEffectiveClip() : clip);
    }
    return m_EffectiveClipCache;
}

// For clip ids {5, 3, 5} the copy is sorted to {3, 5, 5} and reduced to {3, 5}. GetOriginalClip
// and GetDependencyClips rely on this order for their indices.
const AnimationClipList& AnimatorOverrideController::GetOriginalClips()
{
    if (!m_OriginalClipCache.empty())
        return m_OriginalClipCache;
    const AnimationClipList* clips = Forward<const AnimationClipList*>(nullptr, [](RuntimeAnimatorController& c) { return &c.GetAnimationClips(); });
    if (clips == nullptr)
        return m_OriginalClipCache;
    // Works on a copy, since the controller's own list must keep the order in which its clips are
    // listed.
    m_OriginalClipCache.assign(clips->begin(), clips->end());
    // Sorting has to come before std::unique, which removes only neighbouring equals.
    std::sort(m_OriginalClipCache.begin(), m_OriginalClipCache.end(),
        [](const PPtr<AnimationClip>& a, const PPtr<AnimationClip>& b) { return a.GetInstanceID() < b.GetInstanceID(); });
    PPtr<AnimationClip>* last = std::unique(m_OriginalClipCache.begin(), m_OriginalClipCache.end());
    // This can only shrink the list, so no uninitialized element appears.
    m_OriginalClipCache.resize_uninitialized(size_t(last - m_OriginalClipCache.begin()));
    return m_OriginalClipCache;
}

// An index out of range gives 0. With two distinct clips, 0 and 1 are valid while 2 and -1 give 0.
int32_t AnimatorOverrideController::GetOriginalClip(int32_t index)
{
    const AnimationClipList& clips = GetOriginalClips();
    return index >= 0 && size_t(index) < clips.size() ? clips[size_t(index)].GetInstanceID() : 0;
}

// Runs parallel to GetOriginalClips: slot i belongs to original i. For originals {A, B} and one
// entry {A, X} the result is {X, 0}. It returns the stored id, even one that resolves to nothing,
// instead of falling back to the original.
dynamic_array<int32_t> AnimatorOverrideController::GetDependencyClips()
{
    const AnimationClipList& originals = GetOriginalClips();
    dynamic_array<int32_t> clips(kMemDynamicArray);
    clips.reserve(originals.size());
    for (const PPtr<AnimationClip>& clip : originals)
    {
        const AnimationClipOverride* entry = FindEntry(clip.GetInstanceID());
        clips.push_back(entry != nullptr ? entry->m_OverrideClip.GetInstanceID() : 0);
    }
    return clips;
}

// The clearing must come first, so that users who query during the message rebuild from the
// current state.
void AnimatorOverrideController::DropDerivedDataAndTellUsers(const MessageIdentifier& message)
{
    ClearAnimationSetBindings();
    SendMessageToUsers(message);
}

void AnimatorOverrideController::SetController(int32_t controllerID)
{
    // The nesting test comes before the comparison of ids, so a refused controller is reported
    // even if loaded data already stored it. An id that resolves to nothing passes this test and
    // is stored.
    Object* given = Resolve(controllerID);
    if (given != nullptr && given->Is<AnimatorOverrideController>())
    {
        ReportLogEntry(Format("Cannot nest AnimatorOverrideController '%s' with '%s'.", given->GetName(), GetName()).c_str(), 0, __FILE__, __LINE__, kLogModeError);
        return;
    }
    // Setting the same id again keeps the caches, the link and the users' state as they are.
    if (controllerID == m_Controller.GetInstanceID())
        return;
    // The old controller is left even if the new id is 0 or does not resolve; the object then
    // stays unlinked.
    m_ControllerLink.Unlink();
    m_Controller.SetInstanceID(controllerID);
    if (RuntimeAnimatorController* controller = ResolveController(controllerID))
        controller->GetUserList().Link(m_ControllerLink);
    DropDerivedDataAndTellUsers(kDidModifyAnimatorControllerMessage);
}

int32_t AnimatorOverrideController::GetOverrideClip(int32_t original) const
{
    // Membership in the controller is not checked here, unlike in GetClip, so an entry for a
    // foreign clip is still reported.
    const AnimationClipOverride* entry = FindEntry(original);
    return entry != nullptr ? entry->m_OverrideClip.GetInstanceID() : 0;
}

// Searches the controller's own list, so the answer does not depend on the caches. A clip that no
// longer resolves is not an original, even if its id is still listed.
bool AnimatorOverrideController::IsOriginalClip(int32_t clip)
{
    if (clip == 0 || Resolve(clip) == nullptr)
        return false;
    const AnimationClipList* clips = Forward<const AnimationClipList*>(nullptr, [](RuntimeAnimatorController& c) { return &c.GetAnimationClips(); });
    if (clips == nullptr)
        return false;
    for (const PPtr<AnimationClip>& candidate : *clips)
    {
        if (candidate.GetInstanceID() == clip)
            return true;
    }
    return false;
}

int32_t AnimatorOverrideController::GetClip(int32_t original, bool returnEffectiveClip)
{
    if (!IsOriginalClip(original))
        return 0;
    const AnimationClipOverride* entry = FindEntry(original);
    // Without an entry the original is returned whatever returnEffectiveClip says. The flag
    // matters only for an existing entry: {A, 0} gives A when true and 0 when false.
    if (entry == nullptr)
        return original;
    return returnEffectiveClip ? entry->GetEffectiveClip().GetInstanceID() : entry->m_OverrideClip.GetInstanceID();
}

int32_t AnimatorOverrideController::FindOriginalClipByName(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return 0;
    const AnimationClipList* clips = Forward<const AnimationClipList*>(nullptr, [](RuntimeAnimatorController& c) { return &c.GetAnimationClips(); });
    if (clips == nullptr)
        return 0;
    // The first clip with the name in the controller's order wins; clips that do not resolve are
    // skipped.
    for (const PPtr<AnimationClip>& clip : *clips)
    {
        Object* object = Resolve(clip.GetInstanceID());
        if (object != nullptr && std::strcmp(object->GetName(), name) == 0)
            return clip.GetInstanceID();
    }
    return 0;
}

// Follows the same rules as GetClip once the name is found. IsOriginalClip is not needed, since
// the search covers only the controller's clips.
int32_t AnimatorOverrideController::GetClipByName(const char* name, bool returnEffectiveClip)
{
    const int32_t clip = FindOriginalClipByName(name);
    if (clip == 0 || Resolve(clip) == nullptr)
        return 0;
    const AnimationClipOverride* entry = FindEntry(clip);
    if (entry == nullptr)
        return clip;
    return returnEffectiveClip ? entry->GetEffectiveClip().GetInstanceID() : entry->m_OverrideClip.GetInstanceID();
}

// Accepts any original; SetClip and SetClipByName check it before coming here. An override of 0
// keeps the entry with nothing in it.
void AnimatorOverrideController::SetOverride(int32_t original, int32_t overrideClip, bool notify)
{
    AnimationClipOverride* entry = const_cast<AnimationClipOverride*>(FindEntry(original));
    if (entry != nullptr)
        entry->m_OverrideClip.SetInstanceID(overrideClip);
    else
        m_Clips.push_back(AnimationClipOverride{PPtr<AnimationClip>(original), PPtr<AnimationClip>(overrideClip)});
    // Without notify the cached lists still show the former clips. A caller can change several
    // entries this way and finish with one SendNotification.
    if (notify)
        DropDerivedDataAndTellUsers(kDidModifyOverrideClipMessage);
}

void AnimatorOverrideController::SetClip(int32_t original, int32_t overrideClip, bool notify)
{
    if (IsOriginalClip(original))
        SetOverride(original, overrideClip, notify);
}

void AnimatorOverrideController::SetClipByName(const char* name, int32_t overrideClip, bool notify)
{
    const int32_t clip = FindOriginalClipByName(name);
    // An unmatched name gives 0; without this test an entry for original 0 would be added.
    if (clip != 0 && Resolve(clip) != nullptr)
        SetOverride(clip, overrideClip, notify);
}

void AnimatorOverrideController::SendNotification()
{
    DropDerivedDataAndTellUsers(kDidModifyOverrideClipMessage);
}

// An entry stays only if its original and its override both resolve and the original is the
// controller's. An empty override counts as stale, so {A, 0} goes although A is still listed.
void AnimatorOverrideController::CleanupOverrideClipList()
{
    const AnimationClipList& originals = GetOriginalClips();
    // Stale entries are collected first, so that m_Clips does not change while it is being walked.
    AnimationClipOverrideList stale(kMemDynamicArray);
    for (const AnimationClipOverride& entry : m_Clips)
    {
        const int32_t original = entry.m_OriginalClip.GetInstanceID();
        bool listed = false;
        for (const PPtr<AnimationClip>& clip : originals)
            listed = listed || clip.GetInstanceID() == original;
        if (Resolve(original) == nullptr || Resolve(entry.m_OverrideClip.GetInstanceID()) == nullptr || !listed)
            stale.push_back(entry);
    }
    for (const AnimationClipOverride& entry : stale)
    {
        for (size_t i = 0; i < m_Clips.size(); ++i)
        {
            if (m_Clips[i].m_OriginalClip == entry.m_OriginalClip)
            {
                m_Clips.erase(m_Clips.begin() + i);
                break;
            }
        }
    }
    // Comes after the loops because it empties the cache that originals refers to. However many
    // entries were stale, one message is sent.
    if (!stale.empty())
        DropDerivedDataAndTellUsers(kDidModifyAnimatorControllerMessage);
}

void AnimatorOverrideController::BuildAnimationSetBindings()
{
    ClearAnimationSetBindings();
    // Asks the controller to build its constant if needed; the result decides whether bindings can
    // exist.
    if (GetControllerConstant(true) != nullptr)
    {
        // Makes changes of the clips reach HandleSomethingChanged, which then drops what is built
        // below.
        RegisterClipDependencies();
        dynamic_array<int32_t> clips(kMemDynamicArray);
        for (const PPtr<AnimationClip>& clip : GetAnimationClips())
            clips.push_back(clip.GetInstanceID());
        // The qualifier picks the free function over this member of the same name. The bindings
        // must later be destroyed with the same allocator.
        m_AnimationSetBindings = ::BuildAnimationSetBindings(clips, m_BindingsAllocator);
        return;
    }
    // Without compiled data to play there is nothing to override.
    m_Clips.clear_dealloc();
}

// The caches and the bindings all derive from the controller and m_Clips, so they are dropped
// together. The null pointer left behind is what makes GetAnimationSetBindings build again.
void AnimatorOverrideController::ClearAnimationSetBindings()
{
    m_OriginalClipCache.clear_dealloc();
    m_EffectiveClipCache.clear_dealloc();
    DestroyAnimationSetBindings(m_AnimationSetBindings, m_BindingsAllocator);
    m_AnimationSetBindings = nullptr;
}

RuntimeAnimatorController* ResolveBaseController(RuntimeAnimatorController* controller)
{
    if (controller == nullptr || !controller->Is<AnimatorOverrideController>())
        return controller;
    // Loaded data may chain override controllers into a loop: each is visited once.
    dynamic_array<const Object*> visited(kMemTempAlloc);
    Object* current = controller;
    while (current != nullptr && current->Is<AnimatorOverrideController>())
    {
        // For a chain first, second, first, the third step finds first in visited and ends with
        // null.
        if (std::find(visited.begin(), visited.end(), current) != visited.end())
            return nullptr;
        visited.push_back(current);
        current = Resolve(static_cast<AnimatorOverrideController*>(current)->GetController());
        // The stored id may name an object that is no controller at all, which would make the
        // final cast invalid.
        if (current != nullptr && !current->Is<RuntimeAnimatorController>())
            return nullptr;
    }
    return static_cast<RuntimeAnimatorController*>(current);
}

IMPLEMENT_OBJECT_SERIALIZE(AnimatorOverrideController)
template void AnimatorOverrideController::Transfer(StreamReadTransferSwapped& transfer);
template void AnimatorOverrideController::Transfer(StreamWriteTransferSwapped& transfer);
