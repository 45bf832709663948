// The human pose handler's calls. The native pointer lives in managed memory, where a stale or
// forged value must never be followed: each call takes it only while it names a live handler.
// The pose calls refuse a muscle array shorter than the handler's 95 floats.
#include "Modules/Animation/scripting/HumanPoseHandlerBindings.h"

#include "Modules/Animation/animator/HumanPoseHandler.h"
#include "Modules/Animation/avatars/Avatar.h"
#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Scene/Transform.h"

namespace
{
HumanPoseHandler** NativeSlot(MonoObject* self)
{
    return reinterpret_cast<HumanPoseHandler**>(reinterpret_cast<uint8_t*>(self) + kManagedFirstFieldOffset);
}

HumanPoseHandler* LiveHandler(MonoObject* self)
{
    HumanPoseHandler* handler = self != nullptr ? *NativeSlot(self) : nullptr;
    return HumanPoseHandler::IsLive(handler) ? handler : nullptr;
}

// The muscles of a float array of at least the handler's count, or null.
float* Muscles(MonoArray* muscles)
{
    if (muscles == nullptr || GetManagedArrayLength(muscles) < HumanPoseHandler::kMuscleCount)
        return nullptr;
    return static_cast<float*>(GetManagedArrayElementAddress(muscles, 0, int(sizeof(float))));
}

void HumanPoseHandler_Dispose(MonoObject* self)
{
    if (self == nullptr)
        return;
    HumanPoseHandler* handler = LiveHandler(self);
    *NativeSlot(self) = nullptr;
    HumanPoseHandler::Destroy(handler);
}

void HumanPoseHandler_Internal_HumanPoseHandler(MonoObject* self, MonoObject* avatar, MonoObject* root)
{
    if (self == nullptr)
        return;
    // The managed constructor rejects null and destroyed objects; this side checks again.
    Avatar* nativeAvatar = NativeOrNull<Avatar>(avatar);
    Transform* nativeRoot = NativeOrNull<Transform>(root);
    HumanPoseHandler::Destroy(LiveHandler(self));
    *NativeSlot(self) = nativeAvatar != nullptr && nativeRoot != nullptr ? HumanPoseHandler::Create(*nativeAvatar, *nativeRoot) : nullptr;
}

bool HumanPoseHandler_INTERNAL_CALL_Internal_GetHumanPose(MonoObject* self, Vector3f* bodyPosition, Quaternionf* bodyRotation, MonoArray* muscles)
{
    HumanPoseHandler* handler = LiveHandler(self);
    float* values = Muscles(muscles);
    if (handler == nullptr || values == nullptr || bodyPosition == nullptr || bodyRotation == nullptr)
        return false;
    return handler->GetHumanPose(*bodyPosition, *bodyRotation, values, GetManagedArrayLength(muscles));
}

bool HumanPoseHandler_INTERNAL_CALL_Internal_SetHumanPose(MonoObject* self, Vector3f* bodyPosition, Quaternionf* bodyRotation, MonoArray* muscles)
{
    HumanPoseHandler* handler = LiveHandler(self);
    const float* values = Muscles(muscles);
    if (handler == nullptr || values == nullptr || bodyPosition == nullptr || bodyRotation == nullptr)
        return false;
    return handler->SetHumanPose(*bodyPosition, *bodyRotation, values, GetManagedArrayLength(muscles));
}
} // namespace

const char* const kHumanPoseHandlerCallNames[] = {
    "KavriEngine.HumanPoseHandler::Dispose",
    "KavriEngine.HumanPoseHandler::Internal_HumanPoseHandler",
    "KavriEngine.HumanPoseHandler::INTERNAL_CALL_Internal_GetHumanPose",
    "KavriEngine.HumanPoseHandler::INTERNAL_CALL_Internal_SetHumanPose",
    nullptr,
};
const void* const kHumanPoseHandlerCallFunctions[] = {
    reinterpret_cast<const void*>(&HumanPoseHandler_Dispose),
    reinterpret_cast<const void*>(&HumanPoseHandler_Internal_HumanPoseHandler),
    reinterpret_cast<const void*>(&HumanPoseHandler_INTERNAL_CALL_Internal_GetHumanPose),
    reinterpret_cast<const void*>(&HumanPoseHandler_INTERNAL_CALL_Internal_SetHumanPose),
};
