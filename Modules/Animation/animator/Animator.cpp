// Animator: class record, lifecycle (bind, graph, controller playable, bindings, teardown), outputs
// and the asset messages. The frame stages are in AnimatorUpdate.cpp, parameters and states in
// AnimatorParameters.cpp.
#include "Modules/Animation/animator/Animator.h"

#include "Modules/Animation/bindings/SkeletonTransformBindings.h"

#include "Modules/Animation/avatars/Avatar.h"
#include "Modules/Animation/bindings/AnimationSetBindings.h"
#include "Modules/Animation/bindings/AnimatorGenericBindings.h"
#include "Modules/Animation/bindings/SkeletonTransformBindings.h"
#include "Modules/Animation/clips/Motion.h"
#include "Modules/Animation/controllers/RuntimeAnimatorController.h"
#include "Modules/Animation/playables/AnimationPlayableOutput.h"
#include "Modules/Animation/playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/runtime/AnimationSet.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/EvaluationOutput.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Playables/DirectorManager.h"
#include "Runtime/Playables/DirectorModule.h"
#include "Runtime/Playables/Playable.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Utilities/CRC32.h"

#include <cstring>
#include <new>

namespace
{
// Keeps an Animator's avatar data, graph, controller playable and bindings in step as its assets
// and outputs change. Rebind is the main path: it tears down the old data, creates the avatar
// data, graph and playable, builds bindings from the outputs' clips, then refreshes the evaluation
// constant and the playables' caches. That constant borrows pointers from the avatar data and the
// bindings, so it must be refilled or reset whenever either is replaced. Setters and asset
// messages run this path or parts of it. While kAnimatorInUpdateTail is set, Teardown and Rebind
// do nothing.
Object* ProduceAnimator(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(Animator), 16);
    return memory != nullptr ? new (memory) Animator(label) : nullptr;
}

// Registers the class functions during static initialisation. The constructor mentions the flag so
// that it counts as used.
const bool s_AnimatorFunctions =
    SetEngineClassFunctions(kTypeRecordAnimator, ProduceAnimator, sizeof(Animator), Animator::InitializeClass, nullptr, Animator::CleanupClass);

// Id zero means no reference and is answered without a lookup; any other id may load the object.
template<class T>
T* ResolvePPtr(const PPtr<T>& pointer)
{
    const int32_t id = pointer.GetInstanceID();
    return id != 0 ? static_cast<T*>(FindOrLoadPPtrTarget(id)) : nullptr;
}

Animator* AsAnimator(Object* receiver)
{
    return static_cast<Animator*>(receiver);
}
}

IMPLEMENT_OBJECT_SERIALIZE(Animator)

const TypeRecord* Animator::GetTypeRecord()
{
    return &kTypeRecordAnimator;
}

Animator::Animator(MemLabel label)
    : Behaviour(label), m_Outputs(kMemDynamicArray), m_Allocator(label), m_ControllerPlayables(kMemAnimation), m_CullingRenderers(kMemDynamicArray), m_AvatarLink(this),
      m_BindingSourceLinks(this, label), m_DirectorLinks(this, label), m_ControllerLink(this), m_Recorder(label), m_AnimationClips(kMemDynamicArray)
{
    (void)s_AnimatorFunctions;
}

// The avatar data and bindings go back to m_Allocator, so they are released here, while that
// member still exists. Taking the links out keeps the assets' user lists from pointing into a dead
// object.
Animator::~Animator()
{
    ReleaseSamplingRecords();
    ClearAvatarData();
    ReleaseControllerBindings();
    m_ControllerLink.Unlink();
    m_AvatarLink.Unlink();
    m_BindingSourceLinks.Clear();
    m_DirectorLinks.Clear();
}


void Animator::RegisterMessageHandlers(MessageHandlers& table)
{
    table.RegisterMessageHandler(&kTypeRecordAnimator, kDidModifyAnimatorControllerMessage, OnDidModifyController, nullptr);
    table.RegisterMessageHandler(&kTypeRecordAnimator, kDidModifyOverrideClipMessage, OnDidModifyOverrideClip, nullptr);
    table.RegisterMessageHandler(&kTypeRecordAnimator, kDidModifyMotionMessage, OnDidModifyMotion, nullptr);
    // A deleted motion gets the same answer as a modified one: what was built from it is dropped.
    table.RegisterMessageHandler(&kTypeRecordAnimator, kDidDeleteMotionMessage, OnDidModifyMotion, nullptr);
    table.RegisterMessageHandler(&kTypeRecordAnimator, kDidModifyAvatarMessage, OnDidModifyAvatar, nullptr);
    table.RegisterMessageHandler(&kTypeRecordAnimator, kDidAddComponent, OnDidAddComponent, &kTypeRecordComponent);
}

// Nothing is rebuilt here. Teardown leaves IsBound false, so the next EnsureBound or Rebind starts
// again, with a new playable made from the modified controller.
void Animator::OnDidModifyController(Object* receiver, int, MessageData*)
{
    Animator* animator = AsAnimator(receiver);
    if ((animator->m_StateFlags & kAnimatorInUpdateTail) != 0)
        return;
    animator->Teardown();
    animator->ClearInternalControllerPlayable();
}

// The avatar data and the controller playable stay valid when a clip is overridden, so only the
// bindings and the caches that depend on them are made anew.
void Animator::OnDidModifyOverrideClip(Object* receiver, int, MessageData*)
{
    Animator* animator = AsAnimator(receiver);
    if ((animator->m_StateFlags & kAnimatorInUpdateTail) != 0)
        return;
    animator->ClearBindings();
    animator->BuildControllerBindings();
    animator->RefreshOutputs();
}

// During the update tail the own data is kept, but the linked directors are told in either case.
void Animator::OnDidModifyMotion(Object* receiver, int, MessageData*)
{
    Animator* animator = AsAnimator(receiver);
    if ((animator->m_StateFlags & kAnimatorInUpdateTail) == 0)
        animator->Teardown();
    // A director's graph may play the motion through this Animator: it drops its graph too.
    animator->m_DirectorLinks.NotifyAll(kDidDeleteMotionMessage, nullptr);
}

void Animator::OnDidModifyAvatar(Object* receiver, int, MessageData*)
{
    Animator* animator = AsAnimator(receiver);
    if ((animator->m_StateFlags & kAnimatorInUpdateTail) == 0)
        animator->Teardown();
}

bool Animator::HasUsableGameObject() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

bool Animator::IsActiveAndEnabled() const
{
    return IsAddedToManager();
}

// Both halves are needed: avatar data can exist while BuildControllerBindings found nothing to
// bind, for example with no outputs, and the Animator then still counts as unbound.
bool Animator::IsBound() const
{
    return m_AvatarData.initialized && m_ControllerBindings.bindings != nullptr;
}

PlayableGraph* Animator::GetGraph() const
{
    return m_Graph.ResolveOrNull();
}

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const
{
    return ResolvePPtr(m_Controller);
}

Avatar* Animator::GetAvatar() const
{
    return ResolvePPtr(m_Avatar);
}

// The defaults are written first, while the old bindings still know their targets. Teardown is
// called here as well as in Rebind because Rebind returns early on an inactive game object, and
// the old controller's bindings must go even then. Setting the controller that is already in place
// does nothing.
void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
    if (m_Controller.GetInstanceID() == (controller != nullptr ? controller->GetInstanceID() : 0))
        return;
    WriteDefaultValues();
    m_Controller = PPtr<RuntimeAnimatorController>(controller != nullptr ? controller->GetInstanceID() : 0);
    Teardown();
    ClearInternalControllerPlayable();
    Rebind();
    RefreshCulling();
}

// There is no test for an unchanged avatar, so setting the same one again forces a rebind. On an
// inactive game object Rebind returns at once and the new avatar is picked up by a later bind.
void Animator::SetAvatar(Avatar* avatar)
{
    m_Avatar = PPtr<Avatar>(avatar != nullptr ? avatar->GetInstanceID() : 0);
    Rebind();
    RefreshCulling();
}

void Animator::Reset()
{
    m_CullingMode = kCullAlwaysAnimate;
    m_ApplyRootMotion = false;
    m_UpdateMode = kAnimatorUpdateNormal;
    m_HasTransformHierarchy = true;
}

void Animator::OnLoaded()
{
    Super::OnLoaded();
    if ((m_StateFlags & kAnimatorInUpdateTail) == 0)
    {
        Rebind();
        RefreshCulling();
    }
}

// Makes one attempt and reports the resulting state. False therefore covers an inactive game
// object, a call from the update tail, and a rebind that found nothing to bind.
bool Animator::EnsureBound()
{
    if (!IsBound() && HasUsableGameObject() && (m_StateFlags & kAnimatorInUpdateTail) == 0)
        Rebind();
    return IsBound();
}

// If the avatar data cannot be created the Animator stays torn down. A graph that is still valid
// is used again instead of being replaced.
void Animator::Rebind()
{
    if ((m_StateFlags & kAnimatorInUpdateTail) != 0 || !HasUsableGameObject())
        return;
    Teardown();
    if (!CreateAvatarData())
        return;
    if (!m_Graph.IsValid())
        CreateGraph();
    // The bindings are built from what the outputs play, so the controller playable has to be
    // connected before them.
    CreateControllerPlayable();
    BuildControllerBindings();
    RefreshAnimatedPropertyRenderers();
    // Comes last because the playables' caches are laid out by the value constant that the new
    // bindings provide.
    RefreshOutputs();
}

bool Animator::CreateAvatarData()
{
    return CreateAvatarDataInto(m_AvatarData, m_HasTransformHierarchy, true);
}

// Fills the given record, which need not be the member. It must come in empty, since its pointers
// are overwritten without being freed. With link set, the Animator joins the avatar's user list.
// After a false return the record holds no allocations.
bool Animator::CreateAvatarDataInto(AnimatorAvatarData& data, bool hierarchy, bool link)
{
    AvatarConstant* constant = nullptr;
    if (Avatar* avatar = GetAvatar())
    {
        if (avatar->GetAsset() != nullptr)
        {
            if (link)
                avatar->GetUserList().Link(m_AvatarLink);
            constant = avatar->GetAsset();
        }
    }
    if (constant == nullptr)
    {
        // Without an avatar only a real hierarchy can be animated: the generated constant has no
        // skeleton, its root at the origin.
        if (!hierarchy)
            return false;
        constant = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, IdentityXform(), m_Allocator);
        if (constant == nullptr)
            return false;
        // Only a generated constant is owned. One taken from an avatar belongs to that asset, and
        // ClearAvatarDataOf must leave it alone.
        data.avatarConstantOwned = true;
    }
    data.avatarConstant = constant;
    data.avatarMemory = CreateAvatarMemory(*constant, m_Allocator);
    data.avatarInput = CreateAvatarInput(*constant, m_Allocator);
    data.avatarWorkspace = CreateAvatarWorkspace(*constant, m_Allocator);
    data.avatarOutput = CreateAvatarOutput(*constant, hierarchy, m_Allocator);
    if (data.avatarMemory == nullptr || data.avatarInput == nullptr || data.avatarWorkspace == nullptr || data.avatarOutput == nullptr)
    {
        // Frees those of the four parts that were created, and the generated constant if there is
        // one.
        ClearAvatarDataOf(data);
        return false;
    }
    data.initialized = true;
    if (Transform* transform = GetGameObjectPtr()->GetTransform())
    {
        // The avatar memory starts from the transform's current position, rotation and lossy
        // scale, not from the origin.
        const Vector3f position = transform->GetPosition();
        const Quaternionf rotation = transform->GetRotation();
        const Vector3f scale = transform->GetLossyScale();
        data.avatarMemory->m_AvatarX.t = float3{position.x, position.y, position.z, 0.0f};
        data.avatarMemory->m_AvatarX.q = float4{rotation.x, rotation.y, rotation.z, rotation.w};
        data.avatarMemory->m_AvatarX.s = float3{scale.x, scale.y, scale.z, 1.0f};
        // A human's bones are driven by the human pose, not by curves.
        if (hierarchy && AvatarIsHuman(*constant))
            data.skeletonBindings = CreateSkeletonTransformBindings(*transform, *constant, m_Allocator);
        // An optimised hierarchy keeps its exposed children, found again by their nodes.
        else if (!hierarchy)
            data.skeletonBindings = CreateExposedTransformBindings(*transform, *constant, m_Allocator);
    }
    return true;
}

void Animator::ClearAvatarData()
{
    ClearAvatarDataOf(m_AvatarData);
}

// The owned flag has to be read before the final reset wipes it. That reset also nulls the
// pointers and turns initialized off, so IsBound becomes false and a second call has nothing left
// to free.
void Animator::ClearAvatarDataOf(AnimatorAvatarData& data)
{
    DestroySkeletonTransformBindings(data.skeletonBindings, m_Allocator);
    DestroyAvatarOutput(data.avatarOutput, m_Allocator);
    DestroyAvatarInput(data.avatarInput, m_Allocator);
    DestroyAvatarMemory(data.avatarMemory, m_Allocator);
    DestroyAvatarWorkspace(data.avatarWorkspace, m_Allocator);
    if (data.avatarConstantOwned)
        DestroyAvatarConstant(data.avatarConstant, m_Allocator);
    data = AnimatorAvatarData{};
}

// Each failure returns with what was made so far, so the graph can be valid while m_Output is not.
// Users therefore resolve the two handles separately.
void Animator::CreateGraph()
{
    DirectorManager* manager = GetDirectorManager();
    if (manager == nullptr)
        return;
    m_Graph = manager->CreateGraph();
    PlayableGraph* graph = GetGraph();
    if (graph == nullptr)
        return;
    AnimationPlayableOutput* output = CreateAnimationPlayableOutput(*graph, kAnimatorOutputNameHash);
    if (output == nullptr)
        return;
    m_Output = output->GetHandle();
    output->SetTarget(this);
    // Covers a playable that existed before this output. In the usual order the playable comes
    // later, and CreateControllerPlayable makes the connection.
    if (m_ControllerPlayable != nullptr)
        output->SetSourcePlayable(m_ControllerPlayable);
    graph->SetTimeUpdateMode(m_UpdateMode == kAnimatorUpdateUnscaledTime ? kTimeUpdateUnscaledGameTime : kTimeUpdateGameTime);
    ApplyUpdateModeToGraph();
}

void Animator::ApplyUpdateModeToGraph()
{
    if (PlayableGraph* graph = GetGraph())
        graph->SetUpdatePhase(m_UpdateMode == kAnimatorUpdateAnimatePhysics ? 0 : 3);
}

// An existing playable is kept and only the graph is started. The controller is handed over just
// once, when the playable is made, so a change of controller has to pass through
// ClearInternalControllerPlayable first.
void Animator::CreateControllerPlayable()
{
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    PlayableGraph* graph = GetGraph();
    if (controller == nullptr || graph == nullptr)
        return;
    if (m_ControllerPlayable == nullptr)
    {
        AnimatorControllerPlayable* playable = NewPlayable<AnimatorControllerPlayable>();
        if (playable == nullptr)
            return;
        graph->AddPlayable(*playable);
        // A plain pointer to a playable that the graph destroys: RemoveOutput and
        // ClearInternalControllerPlayable have to null it when the playable goes.
        m_ControllerPlayable = playable;
        playable->SetAnimatorController(controller);
        if (PlayableOutput* output = m_Output.ResolveOrNull())
            output->SetSourcePlayable(playable);
        controller->GetUserList().Link(m_ControllerLink);
    }
    // Outside the manager the graph is not started here; AddToManager does that once the Animator
    // is enabled.
    if (IsActiveAndEnabled())
        graph->Play();
}

void Animator::ReleaseControllerBindings()
{
    // The pass mask follows the value layout these bindings own: a later layout may reuse the
    // address.
    DestroyValueArrayMask(m_PassMask, m_Allocator);
    m_PassMask = nullptr;
    m_PassMaskLayout = nullptr;
    ReleaseBindingsOf(m_ControllerBindings);
}

void Animator::ReleaseBindingsOf(AnimatorControllerBindings& bindings)
{
    if (bindings.bindings != nullptr)
    {
        // The callbacks are taken off while the bindings still list the targets they were
        // registered on.
        UnregisterBoundTargetCallbacks(*bindings.bindings);
        DestroyAnimatorGenericBindings(bindings.bindings, m_Allocator);
    }
    // Set only for a merged description. A controller's own binding set is borrowed and outlives
    // this call. The merged set goes after the bindings that were made from it.
    DestroyAnimationSetBindings(bindings.ownedDescription, m_Allocator);
    bindings = AnimatorControllerBindings{};
}

void Animator::BuildControllerBindings()
{
    // The clips are collected ahead of the avatar check, so the list follows the outputs even
    // while there is no avatar data.
    m_AnimationClips.clear();
    for (const AnimatorOutputEntry& entry : m_Outputs)
        if (AnimationPlayable* source = AsAnimationPlayable(entry.source.ResolveOrNull()))
            source->CollectAnimationClips(m_AnimationClips);
    if (!m_AvatarData.initialized)
        return;
    // One output and the own controller: the controller's binding set. Any other mix (outputs of
    // other graphs, with or without a controller) binds the union of every output's clips, in a
    // set of the Animator's own.
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    const AnimationSetBindings* description = nullptr;
    AnimationSetBindings* merged = nullptr;
    if (m_Outputs.size() == 1 && controller != nullptr)
        description = controller->GetAnimationSetBindings();
    else if (!m_Outputs.empty())
        description = merged = CreateAnimationSetBindings(m_AnimationClips.data(), uint32_t(m_AnimationClips.size()), m_Allocator);
    if (description == nullptr)
        return;
    // Waits until a new description is at hand: the returns above leave the existing bindings in
    // place.
    ReleaseControllerBindings();
    // Stored ahead of the returns below, so that the next release frees the merged set even if no
    // generic bindings come to be created.
    m_ControllerBindings.ownedDescription = merged;
    for (const AnimatorOutputEntry& entry : m_Outputs)
        if (AnimationPlayable* source = AsAnimationPlayable(entry.source.ResolveOrNull()))
            source->RegisterAssetUser(m_BindingSourceLinks);
    if (merged != nullptr)
        for (AnimationClip* clip : m_AnimationClips)
            if (clip != nullptr)
                clip->LinkUser(m_BindingSourceLinks);
    Transform* root = GetGameObjectPtr()->GetTransform();
    if (root == nullptr)
        return;
    AnimatorGenericBindings* bindings =
        CreateAnimatorGenericBindings(*description, *root, m_AvatarData.avatarConstant, m_AllowConstantClipSamplingOptimization, m_Allocator);
    if (bindings == nullptr)
        return;
    // WriteDefaultValues later puts these values back, so they have to be read before the new
    // bindings animate anything.
    ReadDefaultValues(*bindings, m_AvatarData.avatarConstant, true);
    RegisterBoundTargetCallbacks(*bindings);
    m_ControllerBindings.bindings = bindings;
    m_ControllerBindings.description = description;
    if (bindings->bindingValues != nullptr && bindings->bindingValues->valueConstant != nullptr)
        BindAvatarOutputValues(*m_AvatarData.avatarOutput, m_ApplyRootMotion, *bindings->bindingValues->valueConstant, m_Allocator);
    RefreshEvaluationConstant();
}

void Animator::RefreshEvaluationConstant()
{
    FillEvaluationConstant(m_EvaluationConstant, m_ControllerBindings, m_AvatarData);
    // The layout's address serves as its identity: an unchanged layout keeps its mask, a new one
    // gets a mask allocated to its shape, and a null layout gets none.
    if (m_PassMaskLayout != m_EvaluationConstant.m_ValueConstant)
    {
        DestroyValueArrayMask(m_PassMask, m_Allocator);
        m_PassMask = nullptr;
        m_PassMaskLayout = m_EvaluationConstant.m_ValueConstant;
        if (m_PassMaskLayout != nullptr)
            m_PassMask = AllocateValueArrayMask(*m_PassMaskLayout, m_Allocator);
    }
    if (m_ControllerBindings.bindings == nullptr || m_ControllerBindings.bindings->bindingValues == nullptr)
        return;
    // Stays true unless an output with a positive weight has a source that says otherwise. With
    // weights 1 and 0 only the first output has a say, and with no weighted outputs the result is
    // true.
    bool motionXToDelta = true;
    for (const AnimatorOutputEntry& entry : m_Outputs)
    {
        PlayableOutput* output = entry.output.ResolveOrNull();
        AnimationPlayable* source = AsAnimationPlayable(entry.source.ResolveOrNull());
        if (output != nullptr && output->GetWeight() > 0.0f && source != nullptr)
            motionXToDelta = motionXToDelta && source->HasMotionXToDelta();
    }
    m_EvaluationConstant.m_MotionXToDelta = motionXToDelta;
}

// Without binding values the constant stays blank. A null m_ValueConstant is thus the sign that
// nothing is bound, and RefreshOutputs tests it before it allocates caches.
void Animator::FillEvaluationConstant(AnimationEvaluationConstant& constant, const AnimatorControllerBindings& from, const AnimatorAvatarData& data) const
{
    constant = AnimationEvaluationConstant{};
    const AnimatorGenericBindings* bindings = from.bindings;
    if (bindings == nullptr || bindings->bindingValues == nullptr)
        return;
    constant.m_ValueConstant = bindings->bindingValues->valueConstant;
    constant.m_DefaultValues = bindings->bindingValues->defaultValues;
    constant.m_Bindings = bindings->bindingValues->clipBindings;
    constant.m_SetBindings = from.description;
    constant.m_Avatar = data.avatarConstant;
    constant.m_RootPositionIndex = bindings->rootPositionSlot;
    constant.m_RootRotationIndex = bindings->rootRotationSlot;
    constant.m_RootScaleIndex = bindings->rootScaleSlot;
    // Slot 0 is a valid index and -1 marks a missing one, hence the comparison with -1. One of the
    // three slots is enough.
    constant.m_HasRootTransform = constant.m_RootPositionIndex != -1 || constant.m_RootRotationIndex != -1 || constant.m_RootScaleIndex != -1;
    constant.m_UseBindingCurveCount = true;
    constant.m_IsHuman = data.avatarConstant != nullptr && AvatarIsHuman(*data.avatarConstant);
    // A human avatar does not get this flag, even if its output has a motion part.
    constant.m_HasRootMotion = !constant.m_IsHuman && data.avatarOutput != nullptr && data.avatarOutput->m_MotionOutput != nullptr;
    constant.m_SingleHumanPose = data.avatarInput != nullptr && data.avatarInput->m_LayersAffectMassCenter;
    constant.m_MotionXToDelta = true;
    constant.m_Animator = const_cast<Animator*>(this);
}

// The old caches are dropped in every case, because they may follow a layout that is gone. New
// ones are allocated only if there is a layout, yet the source is prepared either way.
void Animator::RefreshOutputs()
{
    RefreshEvaluationConstant();
    for (const AnimatorOutputEntry& entry : m_Outputs)
    {
        AnimationPlayable* source = AsAnimationPlayable(entry.source.ResolveOrNull());
        if (source == nullptr)
            continue;
        DeallocateCachesRecursive(*source);
        if (m_EvaluationConstant.m_ValueConstant != nullptr)
            AllocateCachesRecursive(*source, m_EvaluationConstant);
        source->PrepareEvaluation(m_EvaluationConstant, nullptr);
    }
    bool behaviours = false;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        behaviours = behaviours || playable->HasStateMachineBehaviours();
    m_HasStateMachineBehaviours = behaviours;
}

// Starts from empty so that playables of removed outputs do not linger as plain pointers. The
// layer maximum counts an invalid playable as 0: counts of 2 and 5 beside an invalid one give 5.
void Animator::RebuildControllerPlayables()
{
    m_ControllerPlayables.clear();
    for (const AnimatorOutputEntry& entry : m_Outputs)
        if (AnimationPlayable* source = AsAnimationPlayable(entry.source.ResolveOrNull()))
            source->CollectControllerPlayables(m_ControllerPlayables);
    m_MaxLayerCount = 0;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
    {
        const int32_t layers = playable->IsValid() ? playable->GetLayerCount() : 0;
        m_MaxLayerCount = layers > m_MaxLayerCount ? layers : m_MaxLayerCount;
    }
}

// Pauses the sources only when the Animator is invisible and its mode is kCullCompletely. In the
// other modes an invisible Animator keeps its playables running.
void Animator::ApplyOutputPlayState()
{
    const bool play = m_Visible || m_CullingMode != kCullCompletely;
    for (const AnimatorOutputEntry& entry : m_Outputs)
        if (Playable* source = entry.source.ResolveOrNull())
            {
            if (play)
                source->Play();
            else
                source->Pause();
        }
}

// Adding an output twice has no effect, so each handle is listed once; RemoveOutput relies on that
// when it stops at the first match.
void Animator::AddOutput(PlayableOutput& output)
{
    const PlayableOutputHandle handle = output.GetHandle();
    for (const AnimatorOutputEntry& entry : m_Outputs)
        if (entry.output == handle)
            return;
    Playable* source = output.GetSourcePlayable();
    AnimatorOutputEntry entry;
    entry.output = handle;
    // An output without a source is listed with a null handle, and the loops over the outputs pass
    // over it.
    entry.source = source != nullptr ? source->GetHandle() : PlayableHandle::Null();
    entry.sourcePort = output.GetSourceInputPort();
    m_Outputs.push_back(entry);
    // The set of clips may have changed, so the bindings are dropped. They are not rebuilt here:
    // IsBound is now false and the next EnsureBound does it. The constant is refilled at once, as
    // it pointed into the released bindings.
    ReleaseControllerBindings();
    RefreshEvaluationConstant();
    ApplyOutputPlayState();
    RebuildControllerPlayables();
}

void Animator::RemoveOutput(PlayableOutput& output)
{
    const PlayableOutputHandle handle = output.GetHandle();
    for (size_t i = 0; i < m_Outputs.size(); ++i)
    {
        if (!(m_Outputs[i].output == handle))
            continue;
        // When the output carried the Animator's own controller playable, the pointer is dropped
        // without destroying the playable. The recorder mode and the controller link go with it.
        if (m_ControllerPlayable != nullptr && output.GetSourcePlayableRaw() == m_ControllerPlayable)
        {
            m_RecorderMode = kRecorderOffline;
            m_ControllerPlayable = nullptr;
            m_ControllerLink.Unlink();
        }
        m_Outputs.erase(m_Outputs.begin() + i);
        RebuildControllerPlayables();
        return;
    }
}

// While the Animator is unbound only the list of controller playables is brought up to date, since
// a later bind builds the rest. When bound, a source that needs no rebind still gets the constant
// refreshed, because weights and motion settings of the outputs feed into it.
void Animator::OnGraphTopologyChanged(Playable* source, int32_t)
{
    if (!HasUsableGameObject() || source == nullptr)
        return;
    AnimationPlayable* playable = AsAnimationPlayable(source);
    if (playable != nullptr && playable->NeedsRebind())
    {
        if (!IsBound())
        {
            RebuildControllerPlayables();
            return;
        }
        // Has to run before the bindings are cleared: a property that the new clips no longer
        // animate would otherwise keep its last animated value.
        WriteDefaultValues();
        ClearBindings();
        BuildControllerBindings();
        RefreshOutputs();
    }
    if (IsBound())
        RefreshEvaluationConstant();
    RebuildControllerPlayables();
}

// The output lets go of the playable before the graph destroys it. If the graph is already gone
// there is nothing left to destroy, and only the pointer and the link are dropped.
void Animator::ClearInternalControllerPlayable()
{
    if (m_ControllerPlayable != nullptr)
    {
        if (PlayableGraph* graph = GetGraph())
        {
            // Held in a local because RemoveOutput nulls the member if the output is removed in
            // between.
            AnimatorControllerPlayable* playable = m_ControllerPlayable;
            if (PlayableOutput* output = m_Output.ResolveOrNull())
                output->SetSourcePlayable(nullptr);
            graph->DestroyPlayable(playable->GetHandle());
        }
    }
    m_ControllerPlayable = nullptr;
    m_ControllerLink.Unlink();
}

// Does nothing without bindings, so callers that replace the bindings have to call it before they
// release the old ones.
void Animator::WriteDefaultValues()
{
    AnimatorGenericBindings* bindings = m_ControllerBindings.bindings;
    if (bindings == nullptr || bindings->bindingValues == nullptr || bindings->bindingValues->defaultValues == nullptr)
        return;
    const ValueArray& defaults = *bindings->bindingValues->defaultValues;
    Transform* root = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
    WriteTransformValues(*bindings, defaults, m_ApplyRootMotion ? nullptr : root, 0);
    WriteFloatValues(*bindings, defaults);
    WriteIntValues(*bindings, defaults);
    WritePPtrValues(*bindings, defaults);
}

// Leaves the avatar data alone. The controller playable's caches follow the value layout that is
// released here, so they cannot stay, and clearing the source links ends the ties to the old
// assets.
void Animator::ClearBindings()
{
    m_AnimationClips.clear();
    ReleaseControllerBindings();
    if (m_ControllerPlayable != nullptr)
        DeallocateCachesRecursive(*m_ControllerPlayable);
    m_BindingSourceLinks.Clear();
}

void Animator::Teardown()
{
    if ((m_StateFlags & kAnimatorInUpdateTail) != 0)
        return;
    InvokeEvent(3);
    // Evaluation jobs may still be reading the avatar data and the bindings, so they have to
    // finish before anything is freed.
    WaitForJobFence(m_EvaluationFence);
    ClearAvatarData();
    ClearBindings();
    // Its pointers led into the data that was just freed.
    m_EvaluationConstant = AnimationEvaluationConstant{};
    // An enabled Animator keeps its graph and playable, so that the Rebind which follows can use
    // them again. Otherwise the graph is stopped and the playable destroyed.
    if (!IsActiveAndEnabled() && m_Graph.IsValid())
    {
        GetGraph()->Stop();
        ClearInternalControllerPlayable();
    }
    m_RecorderMode = kRecorderOffline;
    m_AvatarLink.Unlink();
}

// Creates only what is missing, then starts the graph. No bindings are made here; that is left to
// Rebind and EnsureBound.
void Animator::AddToManager()
{
    if (!m_Graph.IsValid())
        CreateGraph();
    if (m_ControllerPlayable == nullptr)
        CreateControllerPlayable();
    if (PlayableGraph* graph = GetGraph())
        graph->Play();
}

// The graph is only stopped, not destroyed, so enabling the Animator again can simply play it.
void Animator::RemoveFromManager()
{
    if (PlayableGraph* graph = GetGraph())
        graph->Stop();
}

void Animator::Deactivate(int deactivationMode)
{
    Super::Deactivate(deactivationMode);
    ClearAnimatedPropertyRenderers();
    Teardown();
    RemoveCullingRendererCallbacks();
}

void Animator::CleanupBeforeDestroy()
{
    Teardown();
    if (m_Graph.IsValid())
    {
        // Teardown destroys the playable only when the Animator is out of the manager, so this
        // covers the case where it was still in.
        ClearInternalControllerPlayable();
        if (PlayableOutput* output = m_Output.ResolveOrNull())
            output->SetSourcePlayable(nullptr);
        // Destroys the Animator's own graph only. Outputs that belong to other graphs are told
        // through OnTargetDestroyed below.
        if (DirectorManager* manager = GetDirectorManager())
            manager->DestroyGraph(m_Graph);
        m_Graph = PlayableGraphHandle::Null();
        m_Output = PlayableOutputHandle{nullptr, 0};
    }
    // Each output removes itself from the list while this runs.
    dynamic_array<AnimatorOutputEntry> outputs(kMemTempAlloc);
    outputs.assign(m_Outputs.begin(), m_Outputs.end());
    for (const AnimatorOutputEntry& entry : outputs)
        if (PlayableOutput* output = entry.output.ResolveOrNull())
            if (output->GetOutputKind() == kPlayableOutputAnimation)
                static_cast<AnimationPlayableOutput*>(output)->OnTargetDestroyed(this);
    // Removes entries whose handles no longer resolve, or whose output is of another kind, as
    // nothing in the loop took those out.
    m_Outputs.clear();
    m_ControllerPlayables.clear();
    Super::CleanupBeforeDestroy();
}

// With no running graph to adjust, the mode is just stored, and CreateGraph reads it when it makes
// one. Otherwise the graph is stopped while its time source and phase change, so that it does not
// run with one new and one old.
void Animator::SetUpdateMode(int32_t mode)
{
    if (mode == m_UpdateMode)
        return;
    m_UpdateMode = mode;
    PlayableGraph* graph = GetGraph();
    if (!IsActiveAndEnabled() || graph == nullptr)
        return;
    graph->Stop();
    graph->SetTimeUpdateMode(mode == kAnimatorUpdateUnscaledTime ? kTimeUpdateUnscaledGameTime : kTimeUpdateGameTime);
    ApplyUpdateModeToGraph();
    graph->Play();
}

// Null hashes like the empty string. The CRC is taken over the raw bytes, so names differing in
// case hash separately. Storing the unsigned result as signed makes large values negative:
// 0x80000000 becomes -2147483648.
int32_t Animator::StringToHash(const char* name)
{
    const char* text = name != nullptr ? name : "";
    return int32_t(ComputeCRC32(text, std::strlen(text)));
}
