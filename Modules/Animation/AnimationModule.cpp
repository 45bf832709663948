// The animation module's place in the static module list, its module callbacks and the module
// interface object the other subsystems reach it through.
#include "Modules/Animation/AnimationModule.h"

#include "Modules/Animation/animator/Animator.h"
#include "Modules/Animation/animator/AnimatorSkinMatrices.h"
#include "Modules/Animation/avatars/Avatar.h"
#include "Modules/Animation/bindings/BindingCache.h"
#include "Modules/Animation/animator/ManagedFieldCurveList.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Modules/Animation/scripting/AnimationModuleRegistration.h"
#include "Modules/Animation/scripting/AnimationScriptingClasses.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Utilities/Format.h"

#include <new>

namespace
{
TypeRecord* const kAnimationTypes[] = {&kTypeRecordAnimation, &kTypeRecordAnimationClip, &kTypeRecordRuntimeAnimatorController,
    &kTypeRecordAnimatorController, &kTypeRecordAnimator, &kTypeRecordAvatar, &kTypeRecordAvatarMask, &kTypeRecordMotion,
    &kTypeRecordAnimatorOverrideController};

// Adapter through which other subsystems call into this module by interface alone. It holds no
// state of its own and forwards to the functions and classes that do the work.
class AnimationModuleObject final : public IAnimationModule
{
public:
    bool MapBonesToSkeleton(Component& animator, const uint32_t* hashes, uint32_t count, uint16_t* outIndices) override
    {
        return MapBonesToAnimatorSkeleton(animator, hashes, count, outIndices);
    }
    void RegisterCustomBinding(const TypeRecord* type, int customBindingType, IAnimationBinding* binding) override
    {
        // Without a binding cache the registration is dropped silently, and the caller is not
        // told.
        if (BindingCache* cache = GetBindingCache())
            cache->RegisterCustomBinding(type, uint32_t(customBindingType), binding);
    }
    // The cast is unchecked, so the component must really be an Animator; MapBonesToSkeleton, by
    // contrast, tests the type itself.
    JobFence& GetAnimatorJobFence(Component& animator) override { return static_cast<Animator&>(animator).GetEvaluationFence(); }
    ManagedFieldCurveSet* CreateAnimatedProperties(Object* clip, void* scriptInstance) override
    {
        return ManagedFieldCurveList::Create(clip, scriptInstance);
    }
    void DestroyAnimatedProperties(ManagedFieldCurveSet** properties) override
    {
        if (properties == nullptr)
            return;
        // The caller's pointer is cleared as well, so it does not keep the address of a destroyed
        // set.
        DestroyManagedFieldCurveSet(*properties);
        *properties = nullptr;
    }
};

// Created by InitializeAnimationModule and freed by CleanupAnimationModule; null outside that span
// or when the allocation failed.
AnimationModuleObject* s_ModuleObject = nullptr;

void RegisterAnimationModule()
{
    // The count is derived from the array, so a type added to the list needs no second edit here.
    SetModuleOfTypes("Animation", kAnimationTypes, int(sizeof(kAnimationTypes) / sizeof(kAnimationTypes[0])));
    RegisterModuleCallbacks(RegisterAnimationModuleInternalCalls, InitializeAnimationModule, CleanupAnimationModule);
}

// The constructor of this static object hands over the registration function during static
// initialization; nothing else in this file refers to it.
StaticModuleRegistrar s_AnimationModule(kStaticModuleAnimation, RegisterAnimationModule);

// Gives null when the avatar, its asset or the asset's skeleton is missing, so callers need just
// one test.
const Skeleton* AvatarSkeletonOf(const Avatar* avatar)
{
    const AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    return constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
}
}

// Looks up each bone hash in the avatar's skeleton and writes its node index. The result is all or
// nothing, but the output is not rolled back: if the third of five hashes is unknown, entries 0
// and 1 are filled, entry 2 holds the truncated negative index and entries 3 and 4 are untouched.
// On false, callers must ignore the whole array.
bool MapBonesToAnimatorSkeleton(Component& component, const uint32_t* hashes, uint32_t count, uint16_t* outIndices)
{
    // Only the module's own Animator has a skeleton to map onto.
    if (!component.IsDerivedFrom(&kTypeRecordAnimator))
        return false;
    Animator& animator = static_cast<Animator&>(component);
    // This refusal and the missing-skeleton one below are silent; only an unmatched hash logs an
    // error.
    if (animator.GetHasTransformHierarchy())
        return false;
    const Avatar* avatar = animator.GetAvatar();
    const Skeleton* skeleton = AvatarSkeletonOf(avatar);
    if (skeleton == nullptr || skeleton->m_Node.IsNull())
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t index = FindIDInOffsetArray(*skeleton, hashes[i]);
        outIndices[i] = uint16_t(index);
        // The sign has to be tested on the 32-bit value, since the stored uint16_t cannot be
        // negative: -1 would read back as 65535.
        if (index < 0)
        {
            const EngineString message = Format(kBonesDoNotMatchSkeletonMessage, avatar != nullptr ? avatar->GetName() : "NULL");
            ErrorStringObject(message.c_str(), avatar != nullptr ? avatar->GetInstanceID() : 0);
            return false;
        }
    }
    return true;
}

// Can be called again without a cleanup in between: the object is created only when there is none,
// and the callback is registered only once. If the allocation fails, a null interface is published
// and the remaining hooks are still installed.
void InitializeAnimationModule()
{
    SetAnimatorSkinPoseFunction(ComputeSkinMatricesFromAnimator);
    if (s_ModuleObject == nullptr)
    {
        void* memory = KAVRI_MALLOC_ALIGNED(kMemAnimation, sizeof(AnimationModuleObject), 16);
        // Placement new on memory from the engine allocator, so cleanup has to call the destructor
        // by hand and free with the same memory label; a plain delete would not match.
        if (memory != nullptr)
            s_ModuleObject = new (memory) AnimationModuleObject();
    }
    SetAnimationModule(s_ModuleObject);
    FixedCallbackList<void*>& built = GetEngineEventCallbacks().scriptCacheBuilt;
    if (!built.IsRegistered(OnScriptCacheBuilt))
        built.Register(OnScriptCacheBuilt);
}

void CleanupAnimationModule()
{
    // The callback and the skin function are withdrawn before the module object is destroyed.
    GetEngineEventCallbacks().scriptCacheBuilt.Unregister(OnScriptCacheBuilt);
    SetAnimatorSkinPoseFunction(nullptr);
    if (s_ModuleObject != nullptr)
    {
        s_ModuleObject->~AnimationModuleObject();
        KAVRI_FREE(kMemAnimation, s_ModuleObject);
        s_ModuleObject = nullptr;
    }
    SetAnimationModule(nullptr);
}

// Fills in the two animation flags of a freshly built script cache record. The callback list
// passes a void pointer, so the argument must be a MonoScriptCache; a null record, or one without
// a class, is left unchanged.
void OnScriptCacheBuilt(void* scriptCache)
{
    MonoScriptCache* record = static_cast<MonoScriptCache*>(scriptCache);
    if (record == nullptr || record->m_Class == nullptr)
        return;
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    // The null test comes first, so the subclass check never gets a null class; when the engine
    // class was not found the flag becomes 0. The attribute flag below follows the same pattern.
    record->m_IsStateMachineBehaviour = classes.stateMachineBehaviour != nullptr && IsManagedSubclassOf(record->m_Class, classes.stateMachineBehaviour) ? 1 : 0;
    record->m_IsSharedBetweenAnimators =
        classes.sharedBetweenAnimatorsAttribute != nullptr && ManagedClassHasAttribute(record->m_Class, classes.sharedBetweenAnimatorsAttribute) ? 1 : 0;
}
