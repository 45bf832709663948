// Animation: class record, life cycle, clip and state lists, playback control and culling.
// Blending is in AnimationBlending.cpp, the update lists in AnimationManager.cpp.
#include "Modules/Animation/legacy/Animation.h"

#include "Modules/Animation/legacy/AnimationManager.h"
#include "Modules/Animation/legacy/SampleAnimation.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/SceneRendererTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"
#include "Runtime/Serialization/SerializedCopy.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <limits>
#include <new>

namespace
{
// Allocates through the engine allocator and constructs in place, so the label that paid for the
// memory is also the one the object is built with. A failed allocation yields null and no
// constructor runs.
Object* ProduceAnimation(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(Animation), 16);
    return memory != nullptr ? new (memory) Animation(label) : nullptr;
}

// The bool exists to give the registration call a place to run during static initialization. The
// constructor mentions it only to mark it as used.
const bool s_AnimationFunctions =
    SetEngineClassFunctions(kTypeRecordAnimation, ProduceAnimation, sizeof(Animation), Animation::InitClass, nullptr, Animation::CleanupClass);

// Falls back to 0.0 while there is no time manager, so states can still be initialized then.
double CurrentTime()
{
    const TimeManager* time = GetTimeManagerIfPresent();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

// The lengths are compared first, so a prefix does not match ("Run" has 3 characters, "Run2" has
// 4) and memcmp stays inside both strings. The second argument must not be null.
bool NamesEqual(const EngineString& a, const char* b)
{
    const size_t length = std::strlen(b);
    return a.size() == length && std::memcmp(a.c_str(), b, length) == 0;
}

void ReportNotAttached(const AnimationState& state, int32_t instanceID)
{
    ErrorStringObject(Format(kAnimationStateNotAttachedMessage, state.GetName().c_str()).c_str(), instanceID);
}

// The name is passed twice because the message holds two placeholders for it.
void ReportNotFound(const char* name, int32_t instanceID)
{
    ErrorStringObject(Format(kAnimationStateNotFoundMessage, name, name).c_str(), instanceID);
}

// States come from kMemAnimation and must go back through DeleteState, which frees with the same
// label.
AnimationState* NewState()
{
    return KAVRI_NEW(AnimationState, kMemAnimation)();
}

void DeleteState(AnimationState* state)
{
    KAVRI_DELETE(state, kMemAnimation);
}

// A clip's own wrap mode wins. Zero means the clip has none, and the fallback, which callers fill
// with the component's mode, is used.
int32_t StateWrapMode(const AnimationClip& clip, int32_t fallback)
{
    return clip.GetWrapMode() != 0 ? clip.GetWrapMode() : fallback;
}
}

IMPLEMENT_OBJECT_SERIALIZE(Animation)

const TypeRecord* Animation::GetTypeRecord()
{
    return &kTypeRecordAnimation;
}

Animation::Animation(MemLabel label)
    : Behaviour(label), m_WrapMode(kWrapDefault), m_PlayAutomatically(true), m_AnimatePhysics(false), m_Visible(false), m_CullingType(kAlwaysAnimate),
      m_AffectedTransforms(kMemAnimation), m_ContainedRenderers(kMemAnimation), m_BoundCurves(label), m_AnimationStates(kMemAnimation),
      m_ActiveAnimationStatesSize(0), m_DirtyMask(0), m_ValidatedRemovals(0), m_TargetsValidated(false), m_SyncLayers(kMemAnimation), m_Animations(kMemAnimation), m_OwnedClips(kMemAnimation),
      m_Queued(kMemAnimation)
{
    (void)s_AnimationFunctions;
    std::fill(m_ActiveAnimationStates, m_ActiveAnimationStates + kMaxMaskedStates, nullptr);
    m_ManagerNode.owner = this;
}

// After CleanupBeforeDestroy the state list is already empty and the node unlinked, so these steps
// then do nothing. They matter for an object that is deleted without that call.
Animation::~Animation()
{
    ClearContainedRenderers();
    for (AnimationState* state : m_AnimationStates)
        DeleteState(state);
    m_AnimationStates.clear();
    m_ManagerNode.Unlink();
}

void Animation::InitClass()
{
    kTypeRecordAnimation.module = "Animation";
    AnimationState::RegisterClipNotification();
    AnimationManager::Create();
    // The older name comes first, the name that Transfer reads comes second. The second pair leads
    // to a field that Transfer reads only for version 2 data.
    RegisterFieldRename("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    RegisterFieldRename("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
}

void Animation::CleanupClass()
{
    AnimationState::UnregisterClipNotification();
    AnimationManager::Destroy();
}

// Every renderer in the list carries a callback with this component as its user data. The
// callbacks have to go before the list does, or a renderer could later call into a deleted
// component.
void Animation::ClearContainedRenderers()
{
    for (Renderer* renderer : m_ContainedRenderers)
        renderer->RemoveEventCallback(OnRendererEvent, this);
    m_ContainedRenderers.clear();
}

// Deletes the states, drops the pointers to them from the queue and the active count, leaves the
// manager, and only then destroys the clips this component made itself in AddClip.
void Animation::CleanupBeforeDestroy()
{
    for (AnimationState* state : m_AnimationStates)
        DeleteState(state);
    m_AnimationStates.clear();
    // A queue entry must never outlive its clone.
    m_Queued.clear();
    m_ActiveAnimationStatesSize = 0;
    m_ManagerNode.Unlink();
    // The ids are moved to a local list first, so the loop does not depend on the member while
    // clips are being destroyed, and a second call finds nothing left to destroy.
    dynamic_array<int32_t> owned(kMemTempAlloc);
    owned.swap(m_OwnedClips);
    for (int32_t id : owned)
        if (Object* clip = FindOrLoadObject(id))
            DestroyObjectImmediate(clip, true);
    Super::CleanupBeforeDestroy();
}

// Renderer tracking is rebuilt here only if states already exist. Otherwise BuildAnimationStates
// does it, which PlayDefaultAnimation reaches below when a default clip is set.
void Animation::OnLoaded()
{
    // Read before the base call, so the test below uses the mode that was in progress when this
    // call began.
    const int32_t mode = GetAwakeModeInProgress();
    Super::OnLoaded();
    ClearContainedRenderers();
    if (m_CullingType == kBasedOnRenderers && !m_AnimationStates.empty())
        RecomputeContainedRenderers();
    GameObject* gameObject = GetGameObjectPtr();
    if (m_PlayAutomatically && (mode & 0xD) != 0 && gameObject != nullptr && gameObject->IsActive())
        PlayDefaultAnimation(kStopAll);
}

void Animation::Deactivate(int)
{
    // The component stays linked in the manager, with its states stopped; the next awake or
    // destruction takes it out.
    for (AnimationState* state : m_AnimationStates)
        state->Stop();
    m_Queued.clear();
    if (!m_BoundCurves.empty())
    {
        // The bindings are released while inactive. The dirty bit records that they must be built
        // again before the next blend.
        m_BoundCurves.clear_dealloc();
        m_DirtyMask |= kRebuildBindings;
    }
}

// Decides afresh whether the component belongs in the manager: it unlinks first and links again
// only if every condition holds. Callers can therefore use it after any change of visibility,
// culling or states, and it may end with the component unlinked.
void Animation::AddToManager()
{
    m_ManagerNode.Unlink();
    GameObject* gameObject = GetGameObjectPtr();
    if (!GetEnabled() || !(m_Visible || m_CullingType == kAlwaysAnimate) || gameObject == nullptr || !gameObject->IsActive() || m_AnimationStates.empty())
        return;
    if (AnimationManager* manager = GetAnimationManager())
        manager->Link(*this);
}

void Animation::RemoveFromManager()
{
    m_ManagerNode.Unlink();
}

// Overwrites the mode of every existing state, including those whose clip has a wrap mode of its
// own. States created later take the clip's mode first and this one only as the fallback.
void Animation::SetWrapMode(int32_t mode)
{
    m_WrapMode = mode;
    for (AnimationState* state : m_AnimationStates)
        state->SetWrapMode(mode);
}

void Animation::SetAnimatePhysics(bool on)
{
    m_AnimatePhysics = on;
    // A linked component is taken out and linked again so that the manager places it according to
    // the new flag. An unlinked one needs nothing, as the flag is seen when it is linked later.
    if (m_ManagerNode.IsLinked())
    {
        m_ManagerNode.Unlink();
        if (AnimationManager* manager = GetAnimationManager())
            manager->Link(*this);
    }
}

// Undoes the old mode before setting up the new one: renderer callbacks are removed, or the
// component leaves the manager. With renderer culling, RecomputeContainedRenderers then decides
// through SetVisible whether it is linked again.
void Animation::SetCullingType(int32_t type)
{
    if (m_CullingType == kBasedOnRenderers)
        ClearContainedRenderers();
    else if (m_CullingType == kAlwaysAnimate)
        RemoveFromManager();
    // Values 2 and 3 are stored as kBasedOnRenderers, the same folding that Transfer applies when
    // reading.
    m_CullingType = (type == 2 || type == 3) ? kBasedOnRenderers : type;
    if (type >= 1 && type <= 3)
    {
        // Without states there is nothing to cull yet. BuildAnimationStates collects the renderers
        // once it has made some.
        if (!m_AnimationStates.empty())
            RecomputeContainedRenderers();
    }
    else if (type == 0 && !m_ManagerNode.IsLinked())
        AddToManager();
}

// Stores the flag and lets AddToManager act on it. With kAlwaysAnimate the flag does not affect
// linking.
void Animation::SetVisible(bool visible)
{
    const bool wasLinked = m_ManagerNode.IsLinked();
    m_Visible = visible;
    AddToManager();
    // A component that has just come back into the manager is updated at once, so its pose is
    // current when it becomes visible and not one update late.
    if (m_ManagerNode.IsLinked() && !wasLinked)
        UpdateAnimation(CurrentTime());
}

// Walks the hierarchy below this game object and subscribes to the renderer found on each object.
// The list is a snapshot: children attached later are not tracked until the next call. It ends
// with a visibility check, which can link the component and run an update.
void Animation::RecomputeContainedRenderers()
{
    ClearContainedRenderers();
    GameObject* gameObject = GetGameObjectPtr();
    Transform* root = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (root != nullptr)
    {
        // An explicit stack replaces recursion, so deep hierarchies do not use up the call stack.
        dynamic_array<Transform*> pending(kMemTempAlloc);
        pending.push_back(root);
        while (!pending.empty())
        {
            Transform* transform = pending.back();
            pending.pop_back();
            if (GameObject* owner = transform->GetGameObjectPtr())
                if (Component* renderer = owner->GetComponentOfType(&kTypeRecordRenderer))
                {
                    m_ContainedRenderers.push_back(static_cast<Renderer*>(renderer));
                    renderer->AddEventCallback(OnRendererEvent, this);
                }
            // Children are pushed last to first, so they are popped in sibling order: for children
            // A and B, B is pushed, then A, and A is visited first.
            const dynamic_array<Transform*>& children = transform->GetChildren();
            for (size_t i = children.size(); i > 0; --i)
                pending.push_back(children[i - 1]);
        }
    }
    CheckRendererVisibility();
}

// One visible renderer is enough. An empty list counts as not visible, which takes a
// renderer-culled component out of the manager.
void Animation::CheckRendererVisibility()
{
    bool visible = false;
    for (Renderer* renderer : m_ContainedRenderers)
        if (renderer->IsVisibleInScene())
        {
            visible = true;
            break;
        }
    SetVisible(visible);
}

void Animation::OnRendererEvent(void* userData, Object* renderer, int eventKind)
{
    Animation& animation = *static_cast<Animation*>(userData);
    switch (eventKind)
    {
        case Object::kRendererBecameVisible:
            // No scan is needed here, since a single visible renderer settles the answer. When one
            // becomes invisible, the others have to be asked.
            animation.SetVisible(true);
            break;
        case Object::kRendererBecameInvisible:
            animation.CheckRendererVisibility();
            break;
        case Object::kWillDestroyEvent:
        {
            // The dying renderer must leave the list before the visibility check, which calls into
            // every entry. The order of the list carries no meaning, so the last entry fills the
            // gap.
            dynamic_array<Renderer*>& list = animation.m_ContainedRenderers;
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i] == renderer)
                {
                    list[i] = list.back();
                    list.pop_back();
                    break;
                }
            animation.CheckRendererVisibility();
            break;
        }
        default:
            break;
    }
}

// Clips and states.

void Animation::SetAnimations(const dynamic_array<PPtr<AnimationClip>>& clips)
{
    m_Animations.assign(clips.begin(), clips.end());
}

// Entries whose reference does not resolve are skipped, and the first clip with the name wins.
// This looks at the clip list, not at the states, and builds nothing.
AnimationClip* Animation::GetClip(const char* name) const
{
    for (const PPtr<AnimationClip>& entry : m_Animations)
        if (AnimationClip* clip = entry.Get())
            if (std::strcmp(clip->GetName(), name) == 0)
                return clip;
    return nullptr;
}

// Returns the clip if it can be used here, otherwise null. Only a clip that exists but is not
// legacy is reported, with the clip as the context of the warning.
AnimationClip* Animation::CheckIsLegacy(AnimationClip* clip)
{
    if (clip == nullptr)
        return nullptr;
    if (clip->IsLegacy())
        return clip;
    ReportLogEntry(Format("The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.", clip->GetName(), GetName()).c_str(), 0,
        __FILE__, __LINE__, kLogModeWarning, clip->GetInstanceID());
    return nullptr;
}

// Creates the states lazily, one for each legacy clip, and does nothing while any state exists.
// The lookups below call it first, so states appear on first use. If every clip is rejected the
// list stays empty, and the next call tries again.
void Animation::BuildAnimationStates()
{
    if (!m_AnimationStates.empty() || m_Animations.empty())
        return;
    m_AnimationStates.reserve(m_Animations.size());
    const double now = CurrentTime();
    for (const PPtr<AnimationClip>& entry : m_Animations)
    {
        AnimationClip* clip = CheckIsLegacy(entry.Get());
        if (clip == nullptr)
            continue;
        AnimationState* state = NewState();
        m_AnimationStates.push_back(state);
        state->Init(EngineString(clip->GetName(), kMemTempAlloc), clip, now, StateWrapMode(*clip, m_WrapMode), false);
    }
    if (m_CullingType == kBasedOnRenderers)
        RecomputeContainedRenderers();
    m_DirtyMask |= kRebuildBindings;
    // AddToManager refuses a component without states, so it has to be asked again now that there
    // are some.
    AddToManager();
}

// Matches a state's own name. A queued clone carries a suffix, so looking up "Run" finds the
// original and not "Run - Queued Clone".
AnimationState* Animation::GetState(const char* name)
{
    BuildAnimationStates();
    for (AnimationState* state : m_AnimationStates)
        if (NamesEqual(state->GetName(), name))
            return state;
    return nullptr;
}

AnimationState* Animation::GetStateWithClip(const AnimationClip* clip)
{
    BuildAnimationStates();
    for (AnimationState* state : m_AnimationStates)
        if (state->GetClip() == clip)
            return state;
    return nullptr;
}

// Tells whether a state belongs to this component. It compares addresses only and never reads
// through the argument.
AnimationState* Animation::FindState(AnimationState* state)
{
    BuildAnimationStates();
    for (AnimationState* candidate : m_AnimationStates)
        if (candidate == state)
            return state;
    return nullptr;
}

// The one place where a single state is deleted. Every other pointer to it, in the queue and in
// the active slots, is dropped before the memory is freed. Later states move down by one index, so
// callers that loop must allow for that.
void Animation::DestroyState(size_t index)
{
    AnimationState* state = m_AnimationStates[index];
    // Queue entries never outlive their clones.
    for (size_t i = m_Queued.size(); i > 0; --i)
        if (m_Queued[i - 1].state == state)
            m_Queued.erase(m_Queued.begin() + (i - 1));
    for (int k = 0; k < kMaxMaskedStates; ++k)
        if (m_ActiveAnimationStates[k] == state)
        {
            // A cleared slot makes the active set incomplete, so its count is reset as well and no
            // longer covers the hole.
            m_ActiveAnimationStates[k] = nullptr;
            m_ActiveAnimationStatesSize = 0;
        }
    m_AnimationStates.erase(m_AnimationStates.begin() + index);
    DeleteState(state);
}

// The first entry whose clip has this name is redirected to the new clip and keeps its position.
// Otherwise the clip goes to the end, so adding the same name twice does not lengthen the list.
void Animation::ReplaceOrAppendClip(AnimationClip& clip, const char* name)
{
    for (PPtr<AnimationClip>& entry : m_Animations)
        if (AnimationClip* existing = entry.Get())
            if (std::strcmp(existing->GetName(), name) == 0)
            {
                entry.SetInstanceID(clip.GetInstanceID());
                return;
            }
    PPtr<AnimationClip> added;
    added.SetInstanceID(clip.GetInstanceID());
    m_Animations.push_back(added);
}

void Animation::AddClip(AnimationClip& clip)
{
    // The two integer limits mean "no frame range", so the source clip itself is added without a
    // copy.
    AddClip(clip, clip.GetName(), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), false);
}

// Adds the source directly when neither range, loop frame nor name differs. Otherwise it makes a
// copy which this component owns, so the source is never renamed or cut.
void Animation::AddClip(AnimationClip& source, const char* newName, int32_t firstFrame, int32_t lastFrame, bool addLoopFrame)
{
    if (CheckIsLegacy(&source) == nullptr)
        return;
    AnimationClip* added = &source;
    const bool limited = firstFrame != std::numeric_limits<int32_t>::min() || lastFrame != std::numeric_limits<int32_t>::max() || addLoopFrame;
    if (limited || std::strcmp(source.GetName(), newName) != 0)
    {
        Object* made = ProduceObject(&kTypeRecordObject, &kTypeRecordAnimationClip, 0, kMemBaseObject, kCreateObjectDefault);
        if (made == nullptr)
            return;
        added = static_cast<AnimationClip*>(made);
        CopySerializedData(source, *added);
        added->SetName(newName);
        if (limited)
        {
            added->ClearCurves();
            // Frames become seconds by dividing by the sample rate: frames 30 to 60 at 60 samples
            // per second give the range 0.5 to 1.0. The copied curves were cleared first, so only
            // those in the range remain.
            CopyClipCurvesInRange(source, *added, float(firstFrame) / source.GetSampleRate(), float(lastFrame) / source.GetSampleRate(), addLoopFrame);
        }
        const int32_t id = added->GetInstanceID();
        // The ids are kept sorted and unique. Only clips made here are entered, since
        // CleanupBeforeDestroy destroys everything on this list.
        auto at = std::lower_bound(m_OwnedClips.begin(), m_OwnedClips.end(), id);
        if (at == m_OwnedClips.end() || *at != id)
            m_OwnedClips.insert(at, id);
    }
    ReplaceOrAppendClip(*added, newName);
    // With no states yet there is nothing to replace. BuildAnimationStates will pick the clip up
    // from the list.
    if (m_AnimationStates.empty())
        return;
    m_DirtyMask |= kRebuildBindings;
    // A state with the same name still plays the earlier clip, so it is destroyed and a new one is
    // appended. The loop must stop after DestroyState because the indexes have shifted.
    for (size_t i = 0; i < m_AnimationStates.size(); ++i)
        if (NamesEqual(m_AnimationStates[i]->GetName(), newName))
        {
            DestroyState(i);
            break;
        }
    AnimationState* state = NewState();
    m_AnimationStates.push_back(state);
    state->Init(EngineString(newName, kMemTempAlloc), added, CurrentTime(), StateWrapMode(*added, m_WrapMode), false);
}

// Shared body of both RemoveClip forms. The clip test can receive null for an entry that does not
// resolve. States are looked at only if a clip was removed. Both loops run backwards so that an
// erase does not move entries still to be visited.
void Animation::RemoveClipWhere(bool (*clipTest)(AnimationClip*, const void*), bool (*stateTest)(AnimationState&, const void*), const void* key)
{
    bool erased = false;
    for (size_t i = m_Animations.size(); i > 0; --i)
        if (clipTest(m_Animations[i - 1].Get(), key))
        {
            m_Animations.erase(m_Animations.begin() + (i - 1));
            erased = true;
        }
    if (!erased)
        return;
    for (size_t i = m_AnimationStates.size(); i > 0; --i)
        if (stateTest(*m_AnimationStates[i - 1], key))
            DestroyState(i - 1);
    m_DirtyMask |= kRebuildBindings | kResortStates;
}

void Animation::RemoveClip(AnimationClip& clip)
{
    // Testing by clip also removes queued clones, because a clone is initialized with the clip of
    // its source.
    RemoveClipWhere([](AnimationClip* c, const void* key) { return c == key; }, [](AnimationState& s, const void* key) { return s.GetClip() == key; }, &clip);
}

void Animation::RemoveClip(const char* name)
{
    RemoveClipWhere([](AnimationClip* c, const void* key) { return c != nullptr && std::strcmp(c->GetName(), static_cast<const char*>(key)) == 0; },
        [](AnimationState& s, const void* key) { return NamesEqual(s.GetName(), static_cast<const char*>(key)); }, name);
}

// Playback.

template<class Test>
void Animation::ClearQueue(bool all, int32_t layer, Test)
{
    // The index advances only when an entry is kept, because an erase moves the next one into the
    // same place.
    for (size_t i = 0; i < m_Queued.size();)
    {
        AnimationState* clone = m_Queued[i].state;
        if (all || clone->GetLayer() == layer)
        {
            clone->Stop();
            clone->SetAutoDestroy(true);
            // The clone is only marked here. UpdateAnimation deletes it when it next reaches it,
            // so the state list does not change under a caller.
            clone->RequestDestroy();
            m_Queued.erase(m_Queued.begin() + i);
        }
        else
            ++i;
    }
}

// Makes one state dominant and turns the others down, over all layers with kStopAll or else only
// on that state's layer. Longer fades change weights gradually; lengths up to 0.001 are an
// immediate cut. The state is enabled only if it is in the list.
void Animation::CrossFadeGroup(AnimationState& state, float fadeLength, int32_t mode)
{
    const bool all = (mode & kStopAll) != 0;
    if (fadeLength > 0.001f)
    {
        for (AnimationState* s : m_AnimationStates)
        {
            if (!all && s->GetLayer() != state.GetLayer())
                continue;
            if (s == &state)
            {
                s->SetEnabled(true);
                s->SetupFade(1.0f, fadeLength, false);
                s->SetFadeOutLength(fadeLength);
            }
            else
                s->SetupFade(0.0f, fadeLength, true);
        }
        return;
    }
    for (AnimationState* s : m_AnimationStates)
    {
        if (s == &state || (!all && s->GetLayer() != state.GetLayer()))
            continue;
        // The cut path stops the others and sets their weight to zero at once, so none of them
        // adds to the next blend.
        s->Stop();
        s->SetWeightImmediate(0.0f, false);
    }
    if (FindState(&state) != nullptr)
    {
        state.SetEnabled(true);
        state.SetWeightImmediate(1.0f, false);
        state.SetFadeOutLength(fadeLength);
    }
}

// Attachment is checked before the fade and reported after it. The queue is cleared for the same
// range the fade covers: everything with kStopAll, else the state's layer.
void Animation::CrossFade(AnimationState& state, float fadeLength, int32_t mode, bool clearQueue)
{
    const bool found = FindState(&state) != nullptr;
    CrossFadeGroup(state, fadeLength, mode);
    if (clearQueue)
        ClearQueue((mode & kStopAll) != 0, state.GetLayer(), 0);
    if (!found)
        ReportNotAttached(state, GetInstanceID());
}

void Animation::CrossFade(const char* name, float fadeLength, int32_t mode)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        ReportNotFound(name, GetInstanceID());
        return;
    }
    CrossFade(*state, fadeLength, mode, true);
}

// Playing is a cross-fade of length 0, which takes the immediate path. kPlayQueued is split off
// first, because it is not a fade mode: the state then waits for the others on its layer to
// finish.
void Animation::Play(AnimationState& state, int32_t mode)
{
    if (mode == kPlayQueued)
    {
        PlayQueued(state, 0.0f, kCompleteOthers, kStopSameLayer);
        return;
    }
    CrossFade(state, 0.0f, mode, true);
}

// Returns true in every case. A name that is not found is reported in the log and not through the
// result.
bool Animation::Play(const char* name, int32_t mode)
{
    if (mode == kPlayQueued)
        PlayQueued(name, 0.0f, kCompleteOthers, kStopSameLayer);
    else
        CrossFade(name, 0.0f, mode);
    return true;
}

// Changes this state alone. Unlike CrossFade, it leaves the weights of the other states and the
// queue as they are.
void Animation::Blend(AnimationState& state, float targetWeight, float fadeLength)
{
    if (FindState(&state) == nullptr)
    {
        ReportNotAttached(state, GetInstanceID());
        return;
    }
    state.SetEnabled(true);
    state.SetupFade(targetWeight, fadeLength, false);
    state.SetFadeOutLength(fadeLength);
}

void Animation::Blend(const char* name, float targetWeight, float fadeLength)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        ReportNotFound(name, GetInstanceID());
        return;
    }
    Blend(*state, targetWeight, fadeLength);
}

// Makes an independent state for the same clip, so a clip can be queued while its own state is
// still playing. The source must be attached to this component, otherwise the result is null.
AnimationState* Animation::CloneQueuedState(AnimationState* source)
{
    if (source == nullptr || FindState(source) == nullptr)
        return nullptr;
    EngineString name(source->GetName().c_str(), kMemAnimation);
    name += kQueuedCloneSuffix;
    AnimationState* clone = NewState();
    clone->Init(name, source->GetClip(), CurrentTime(), source->GetWrapMode(), true);
    // The parent name lets Stop and IsPlaying match a clone by the name of the state it came from.
    clone->SetParentName(source->GetName());
    clone->SetLayer(source->GetLayer());
    clone->ShareCurves(*source);
    // The clone uses its source's curves, so the flags it collected so far are dropped and do not
    // reach the component's mask. Only a new sort is requested.
    clone->ClearDirtyMask();
    m_AnimationStates.push_back(clone);
    m_DirtyMask |= kResortStates;
    return clone;
}

AnimationState* Animation::PlayQueued(AnimationState& state, float fadeLength, int32_t queueMode, int32_t playMode)
{
    AnimationState* clone = CloneQueuedState(&state);
    if (clone == nullptr)
    {
        ReportNotAttached(state, GetInstanceID());
        return nullptr;
    }
    // A clone serves one playback, so it is flagged to be destroyed once it is done.
    clone->SetAutoDestroy(true);
    if (queueMode != kCompleteOthers)
        CrossFade(*clone, fadeLength, playMode, true);
    else
        m_Queued.push_back(QueuedAnimation{playMode, fadeLength, clone});
    return clone;
}

AnimationState* Animation::PlayQueued(const char* name, float fadeLength, int32_t queueMode, int32_t playMode)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        ReportNotFound(name, GetInstanceID());
        return nullptr;
    }
    return PlayQueued(*state, fadeLength, queueMode, playMode);
}

// Starts each queued clone whose fade is at least as long as the time left on the states it
// replaces. With a state of length 2.0 at time 1.7, 0.3 remains, so an entry with fade 0.4 starts
// and one with fade 0.1 waits. If nothing is enabled the time left is 0.
void Animation::UpdateQueuedAnimations(bool& needsSample)
{
    for (size_t i = 0; i < m_Queued.size();)
    {
        // Copied and not referenced, because the entry is erased before its values are used.
        const QueuedAnimation entry = m_Queued[i];
        float remainingAll = 0.0f;
        float remainingLayer = 0.0f;
        for (AnimationState* s : m_AnimationStates)
        {
            if (!s->IsEnabled())
                continue;
            // Modes other than default and once have no end, so they count as infinite and hold
            // the entry back for as long as they are enabled.
            const float remaining = (s->GetWrapMode() != kWrapDefault && s->GetWrapMode() != kWrapOnce)
                ? std::numeric_limits<float>::infinity()
                : s->GetLength() - float(s->GetTime());
            remainingAll = std::max(remainingAll, remaining);
            if (s->GetLayer() == entry.state->GetLayer())
                remainingLayer = std::max(remainingLayer, remaining);
        }
        const bool starts = entry.playMode == kStopAll ? entry.fadeLength >= remainingAll : entry.fadeLength >= remainingLayer;
        if (!starts)
        {
            ++i;
            continue;
        }
        m_Queued.erase(m_Queued.begin() + i);
        // CrossFadeGroup is used and not CrossFade, which would clear the rest of the queue. The
        // started clone is now enabled, so the following entries measure against it.
        if (FindState(entry.state) != nullptr)
            CrossFadeGroup(*entry.state, entry.fadeLength, entry.playMode);
        else
            ReportNotAttached(*entry.state, GetInstanceID());
        needsSample = true;
    }
}

void Animation::Stop()
{
    for (AnimationState* state : m_AnimationStates)
        state->Stop();
    m_Queued.clear();
}

// A clone is matched by its parent's name, so stopping "Run" also stops "Run - Queued Clone" and
// drops entries still waiting under that parent.
void Animation::Stop(const char* name)
{
    for (AnimationState* state : m_AnimationStates)
        if (NamesEqual(state->IsClone() ? state->GetParentName() : state->GetName(), name))
            state->Stop();
    for (size_t i = m_Queued.size(); i > 0; --i)
        if (NamesEqual(m_Queued[i - 1].state->GetParentName(), name))
            m_Queued.erase(m_Queued.begin() + (i - 1));
}

void Animation::Rewind()
{
    for (AnimationState* state : m_AnimationStates)
        state->SetTime(0.0);
}

void Animation::Rewind(const char* name)
{
    if (m_AnimationStates.empty())
        return;
    if (AnimationState* state = GetState(name))
        state->SetTime(0.0);
}

bool Animation::IsPlaying() const
{
    for (AnimationState* state : m_AnimationStates)
        if (state->IsEnabled())
            return true;
    return false;
}

bool Animation::IsPlayingLayer(int32_t layer) const
{
    for (AnimationState* state : m_AnimationStates)
        if (state->IsEnabled() && state->GetLayer() == layer)
            return true;
    return false;
}

bool Animation::IsPlaying(const char* name)
{
    if (AnimationState* state = GetState(name))
        if (state->IsEnabled())
            return true;
    for (const QueuedAnimation& entry : m_Queued)
        if (entry.state->IsEnabled() && NamesEqual(entry.state->GetParentName(), name))
            return true;
    return false;
}

// Finds the state by clip and not by name. False means that no default clip is set or that it has
// no state; only the second case is logged.
bool Animation::PlayDefaultAnimation(int32_t mode)
{
    AnimationClip* clip = m_Animation.Get();
    if (clip == nullptr)
        return false;
    BuildAnimationStates();
    for (AnimationState* state : m_AnimationStates)
        if (state->GetClip() == clip)
        {
            Play(*state, mode);
            return true;
        }
    ReportLogEntry(kDefaultClipNotFoundMessage, 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID());
    return false;
}

// Samples straight onto the game object without creating or changing any state.
void Animation::SampleDefaultClip(double time)
{
    AnimationClip* clip = m_Animation.Get();
    GameObject* gameObject = GetGameObjectPtr();
    if (clip != nullptr && gameObject != nullptr)
        SampleAnimation(*gameObject, *clip, float(time), StateWrapMode(*clip, m_WrapMode));
}

// Applies the current pose without advancing time. Dirty flags are moved from the states to the
// component first, so SampleInternal sees them, and nothing is blended unless an enabled state has
// a weight above 0.0001.
void Animation::Sample()
{
    bool needsSample = false;
    for (AnimationState* state : m_AnimationStates)
    {
        if (state->GetClip() != nullptr && state->IsEnabled() && state->GetWeight() > 0.0001f)
            needsSample = true;
        m_DirtyMask |= uint32_t(state->GetDirtyMask());
        state->ClearDirtyMask();
    }
    if (needsSample)
        SampleInternal();
}

// Keeps the list sorted and unique, so a layer asked for twice is synchronized once per update.
void Animation::SyncLayer(int32_t layer)
{
    auto at = std::lower_bound(m_SyncLayers.begin(), m_SyncLayers.end(), layer);
    if (at == m_SyncLayers.end() || *at != layer)
        m_SyncLayers.insert(at, layer);
}

// Brings the enabled states of a layer to one shared phase, averaged by weight. Lengths 1 and 2,
// equal weights, speed 1 and time 0.5 give phases 0.5 and 0.25, average 0.375, and rates 1 and
// 0.5, average 0.75. The states get times 0.375 and 0.75 and speeds 0.75 and 1.5, so both complete
// a cycle together.
void Animation::SyncLayerTime(int32_t layer)
{
    float sum = 0.0f;
    float normalized = 0.0f;
    float speed = 0.0f;
    for (AnimationState* state : m_AnimationStates)
    {
        if (!state->IsEnabled() || state->GetLayer() != layer)
            continue;
        const float weight = std::max(state->GetWeight(), 0.0f);
        const float length = state->GetLength();
        sum += weight;
        normalized += weight * float(state->GetTime() / length);
        speed += weight * (state->GetSpeed() / length);
    }
    // Prevents a division by a vanishing sum. Written in the negative, it also returns when the
    // sum is not a number.
    if (!(sum > 0.0001f))
        return;
    const float t = normalized / sum;
    const float v = speed / sum;
    for (AnimationState* state : m_AnimationStates)
        if (state->IsEnabled() && state->GetLayer() == layer)
        {
            state->SetPlaybackSpeed(v * state->GetLength());
            state->SetTime(double(t * state->GetLength()));
        }
}

// One step of the component: synchronize layers, advance the states, start queued clones, then
// blend once. Synchronizing comes first so that states advance from the shared phase, and the
// queue comes after so that it sees the times of this step.
void Animation::UpdateAnimation(double globalTime)
{
    for (int32_t layer : m_SyncLayers)
        SyncLayerTime(layer);
    // Few states stop in one update: the list grows only then.
    dynamic_array<AnimationState*> stopped(kMemTempAlloc);
    bool needsSample = false;
    for (size_t i = 0; i < m_AnimationStates.size();)
    {
        AnimationState* state = m_AnimationStates[i];
        if (state->IsEnabled() && state->Update(globalTime, this) && !state->IsDestroyRequested())
            stopped.push_back(state);
        // An event callback may have destroyed this component's states or the component itself.
        if (i >= m_AnimationStates.size() || m_AnimationStates[i] != state)
            continue;
        if (state->GetClip() != nullptr && state->IsEnabled() && state->GetWeight() > 0.0001f)
            needsSample = true;
        m_DirtyMask |= uint32_t(state->GetDirtyMask());
        state->ClearDirtyMask();
        if (state->IsDestroyRequested())
        {
            // The state is taken out of the stopped list before it is deleted, because the loops
            // at the end call into every entry there.
            for (size_t s = stopped.size(); s > 0; --s)
                if (stopped[s - 1] == state)
                    stopped.erase(stopped.begin() + (s - 1));
            DestroyState(i);
            m_DirtyMask |= kResortStates;
            m_ActiveAnimationStatesSize = 0;
            // The index stays, since the next state has moved into this position.
            continue;
        }
        ++i;
    }
    UpdateQueuedAnimations(needsSample);
    if (!stopped.empty())
    {
        // States that stopped in this step take part in one last blend, so their final pose is
        // applied. The begin and end calls must enclose SampleInternal.
        for (AnimationState* state : stopped)
            state->BeginStoppedPoseSample();
        needsSample = true;
    }
    if (needsSample)
        SampleInternal();
    for (AnimationState* state : stopped)
        state->EndStoppedPoseSample();
}
