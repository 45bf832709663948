// Animator culling: the renderers of the hierarchy decide whether the pose is written; their
// visibility events keep m_Visible up to date, pause or resume the playables of a completely
// culled Animator and run the catch-up update of one that becomes visible.
#include "Modules/Animation/animator/Animator.h"

#include "Modules/Animation/animator/AnimatorUpdate.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Playables/PlayableOutput.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Objects/BaseObject.h"

namespace
{
// Tracks renderers by instance ID, not by pointer, and resolves each ID again on use, so one that
// no longer yields a renderer is simply passed over. A refresh drops the old callbacks, walks the
// hierarchy to register new ones and computes visibility from scratch. After that, renderer events
// arrive through a static callback and lead to SetVisible, which may run one catch-up update
// before the play state is applied. A second ID list holds the renderers whose property blocks are
// cleared on request.
Renderer* ResolveRenderer(int32_t id)
{
    Object* object = id != 0 ? FindOrLoadObject(id) : nullptr;
    return object != nullptr && object->GetType()->IsDerivedFrom(&kTypeRecordRenderer) ? static_cast<Renderer*>(object) : nullptr;
}

// A catch-up update raised by a renderer event must not start another one.
bool s_InCatchUp = false;
}

// Walks the transform and its descendants depth first, taking one renderer component per game
// object. It appends without looking for duplicates, so the list must be emptied first, as
// RefreshCulling does.
void Animator::RegisterCullingRenderers(Transform& transform)
{
    if (GameObject* owner = transform.GetGameObjectPtr())
        if (Component* renderer = owner->GetComponentOfType(&kTypeRecordRenderer))
        {
            m_CullingRenderers.push_back(renderer->GetInstanceID());
            renderer->AddEventCallback(OnRendererEvent, this);
        }
    for (Transform* child : transform.GetChildren())
        RegisterCullingRenderers(*child);
}

// Must run while the IDs are still listed, since they are the only record of where callbacks were
// added. Swapping with an empty array also releases the storage, which clear() need not do.
void Animator::RemoveCullingRendererCallbacks()
{
    for (int32_t id : m_CullingRenderers)
        if (Renderer* renderer = ResolveRenderer(id))
            renderer->RemoveEventCallback(OnRendererEvent, this);
    dynamic_array<int32_t>(kMemDynamicArray).swap(m_CullingRenderers);
}

// Rebuilds the list from the current controller bindings; without bindings it stays empty.
void Animator::RefreshAnimatedPropertyRenderers()
{
    m_AnimatedPropertyRenderers.clear();
    if (m_ControllerBindings.bindings != nullptr)
        CollectAnimatedPropertyRenderers(*m_ControllerBindings.bindings, m_AnimatedPropertyRenderers);
}

void Animator::ClearAnimatedPropertyRenderers()
{
    // The animated values live in the renderers' property blocks; a deactivated Animator leaves
    // the materials' own values visible again.
    for (int32_t id : m_AnimatedPropertyRenderers)
        if (Renderer* renderer = ResolveRenderer(id))
            renderer->ClearPropertyBlock();
    dynamic_array<int32_t>(kMemDynamicArray).swap(m_AnimatedPropertyRenderers);
}

bool Animator::IsAnyCullingRendererVisible() const
{
    for (int32_t id : m_CullingRenderers)
        if (Renderer* renderer = ResolveRenderer(id))
            if (renderer->IsVisibleInScene())
                return true;
    return false;
}

// Without a usable game object, both the callbacks and the visibility stay as they were.
void Animator::RefreshCulling()
{
    if (!HasUsableGameObject())
        return;
    // Comes before the mode check so that a switch to always animate leaves no callbacks behind.
    RemoveCullingRendererCallbacks();
    if (m_CullingMode == kCullAlwaysAnimate)
    {
        m_Visible = true;
        return;
    }
    if (Transform* transform = GetGameObjectPtr()->GetTransform())
        RegisterCullingRenderers(*transform);
    // Assigned directly and not through SetVisible, so a refresh never starts a catch-up update.
    m_Visible = IsAnyCullingRendererVisible();
}

void Animator::RefreshCullingAndPlayState()
{
    RefreshCulling();
    ApplyOutputPlayState();
}

void Animator::SetCullingMode(int32_t mode)
{
    if (mode == m_CullingMode)
        return;
    m_CullingMode = mode;
    RefreshCullingAndPlayState();
}

void Animator::OnRendererEvent(void* userData, Object* object, int eventKind)
{
    Animator* animator = static_cast<Animator*>(userData);
    switch (eventKind)
    {
        case 0:
            animator->SetVisible(true);
            break;
        case 1:
            // One renderer going out of view is not enough to hide the Animator, since another in
            // the list may still be visible.
            animator->SetVisible(animator->IsAnyCullingRendererVisible());
            break;
        case 2:
        {
            dynamic_array<int32_t>& ids = animator->m_CullingRenderers;
            for (size_t i = 0; i < ids.size(); ++i)
            {
                if (ids[i] == object->GetInstanceID())
                {
                    // Order does not matter in this list, so the last ID fills the gap: removing 7
                    // from 7, 9, 12 leaves 12, 9.
                    ids[i] = ids.back();
                    ids.pop_back();
                    break;
                }
            }
            // Asked after the removal, so the renderer that raised the event no longer counts.
            animator->SetVisible(animator->IsAnyCullingRendererVisible());
            break;
        }
        default:
            break;
    }
}

void Animator::SetVisible(bool visible)
{
    // Compared before m_Visible is overwritten; only a change from hidden to visible can lead to a
    // catch-up. The new value is kept even for an inactive Animator, which returns just below.
    const bool becameVisible = visible && !m_Visible;
    m_Visible = visible;
    if (!IsActiveAndEnabled())
        return;
    const TimeManager* time = GetTimeManagerIfPresent();
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // No catch-up runs when the frame's delta time is zero. EnsureBound stands last so that
    // binding is attempted only once the cheaper conditions hold.
    if (becameVisible && deltaTime != 0.0f && m_Graph.IsValid() && EnsureBound())
    {
        // Renderer events come from culling on the main thread, never from a frame's batch.
        if (IsAnimatorBatchWindowOpen() || s_InCatchUp)
        {
            ReportAssertion("Animator::SetVisible raised inside an animator update", __FILE__, 0, __LINE__);
        }
        else
        {
            // Must be read before m_FirstEval is set below; otherwise it would be true whenever
            // avatar memory exists, whatever the culling mode.
            const bool prepare = m_CullingMode == kCullCompletely || (m_AvatarData.avatarMemory != nullptr && m_AvatarData.avatarMemory->m_FirstEval);
            if (m_AvatarData.avatarMemory != nullptr)
                m_AvatarData.avatarMemory->m_FirstEval = true;
            m_AvatarData.poseWritten = false;
            if (m_Graph.IsValid() && m_ControllerPlayable != nullptr)
            {
                dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
                if (PlayableOutput* output = m_Output.ResolveOrNull())
                    outputs.push_back(output);
                // Set only around the update and shared by all Animators: a renderer event that
                // makes any of them visible meanwhile takes the assertion branch instead of
                // nesting a second update.
                s_InCatchUp = true;
                UpdateAnimators(outputs, prepare, true, true);
                s_InCatchUp = false;
            }
        }
    }
    // Reached with or without a catch-up, after m_Visible has its new value.
    ApplyOutputPlayState();
}

// Only an added renderer matters; it causes a full refresh, which registers the hierarchy again
// and recomputes visibility. Missing message data is ignored.
void Animator::OnDidAddComponent(Object* receiver, int, MessageData* data)
{
    Object* component = data != nullptr ? reinterpret_cast<Object*>(data->data) : nullptr;
    if (component != nullptr && component->GetType()->IsDerivedFrom(&kTypeRecordRenderer))
        static_cast<Animator*>(receiver)->RefreshCulling();
}

void Animator::RefreshAllAnimators()
{
    dynamic_array<Object*> animators(kMemTempAlloc);
    CollectObjectsOfType(&kTypeRecordAnimator, animators);
    for (Object* object : animators)
    {
        Animator* animator = static_cast<Animator*>(object);
        // An Animator in its update tail is left out, so it is neither rebound nor refreshed by
        // this pass.
        if ((animator->m_StateFlags & kAnimatorInUpdateTail) != 0)
            continue;
        animator->Rebind();
        animator->RefreshCulling();
    }
}
