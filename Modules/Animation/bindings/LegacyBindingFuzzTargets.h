// The legacy binding fuzzer's input and its fixed scene, shared by the fuzz program, its corpus
// replay and the seed test: byte 0 bit 0 a big-endian clip, bit 1 the clip through its own type
// tree; bytes 1-4 the clip's length (little-endian); then the clip's stored bytes and an Animation
// component's stored bytes. The clip is bound through a component on a root whose child has a
// MeshRenderer with a material, and sampled at three times.
#pragma once

#include "Modules/Animation/bindings/BindingCache.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/legacy/AnimationManager.h"
#include "Modules/Animation/legacy/Animation.h"
#include "Modules/Animation/legacy/SampleAnimation.h"
#include "Modules/Animation/runtime/AnimationTransferTestSupport.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Shaders/Materials/Material.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

enum LegacyBindingFuzzFlags : uint8_t
{
    kLegacyBindingFuzzBigEndian = 1,
    kLegacyBindingFuzzTypeTree = 2,
};

namespace LegacyBindingFuzz
{
struct Scene
{
    GameObject* root = nullptr;
    GameObject* child = nullptr;
    Animation* animation = nullptr;
};

inline Scene& FixedScene()
{
    static Scene scene;
    if (scene.root != nullptr)
        return scene;
    // Lives as long as the process: fuzz programs end without tearing their scene down.
    static SceneObjects* objects = new SceneObjects();
    if (GetAnimationManager() == nullptr)
        Animation::InitClass();
    if (GetBindingCache() == nullptr)
        InitializeBindingCache(nullptr);
    scene.root = objects->MakeGameObject("root");
    scene.child = objects->MakeGameObject("child", scene.root);
    MeshRenderer* renderer = objects->Make<MeshRenderer>();
    scene.child->AddComponentInternal(renderer);
    renderer->SetMaterialCount(1);
    if (Material* material = Material::CreateMaterial(nullptr, 0))
        renderer->SetMaterial(0, material->GetInstanceID());
    scene.animation = objects->Make<Animation>();
    scene.animation->SetPlayAutomatically(false);
    scene.root->AddComponentInternal(scene.animation);
    return scene;
}

inline uint32_t ReadLength(const uint8_t* data)
{
    return uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
}

inline void Run(const uint8_t* data, size_t size)
{
    if (size < 5)
        return;
    Scene& scene = FixedScene();
    if (scene.animation == nullptr)
        return;
    const uint8_t flags = data[0];
    const size_t clipLength = std::min<size_t>(ReadLength(data + 1), size - 5);
    const AnimationTransferTest::Bytes clipBytes(data + 5, data + 5 + clipLength);
    const std::vector<uint8_t> componentBytes(data + 5 + clipLength, data + size);

    AnimationClip* clip = static_cast<AnimationClip*>(ProduceObject(&kTypeRecordObject, &kTypeRecordAnimationClip, 0, kMemBaseObject, kCreateObjectDefault));
    if (clip == nullptr)
        return;
    const bool big = (flags & kLegacyBindingFuzzBigEndian) != 0;
    if ((flags & kLegacyBindingFuzzTypeTree) != 0)
    {
        AnimationClip declared(kMemAnimation);
        TypeTree tree(kMemTypeTree);
        AnimationTransferTest::BuildTree(declared, tree, "AnimationClip");
        AnimationTransferTest::ReadTypeTree(*clip, tree, clipBytes, nullptr, big ? uint32_t(kSwapEndianOption) : 0u);
    }
    else if (big)
        AnimationTransferTest::ReadStream<StreamReadTransferSwapped>(*clip, clipBytes, nullptr);
    else
        AnimationTransferTest::ReadStream(*clip, clipBytes, nullptr);
    clip->SetName("fuzzed");
    clip->SetLegacy(true);
    clip->NotifyModified();

    // The component's stored form is read into one of its own; its settings drive the real one,
    // whose game object and clip list stay the scene's.
    Animation stored(kMemAnimation);
    if (!componentBytes.empty())
        ReadWithStreamTransfer(stored, componentBytes);
    Animation& animation = *scene.animation;
    animation.SetWrapMode(stored.GetWrapMode());
    animation.SetAnimatePhysics(stored.GetAnimatePhysics());
    animation.SetCullingType(stored.GetCullingType() == kBasedOnRenderers ? kBasedOnRenderers : kAlwaysAnimate);
    animation.AddClip(*clip);
    animation.Play("fuzzed", kStopAll);
    for (double t : {0.0, 0.37, 2.5})
    {
        if (AnimationState* state = animation.GetState("fuzzed"))
            state->SetTime(t);
        animation.Sample();
        animation.UpdateAnimation(t);
        SampleAnimation(*scene.root, *clip, float(t), clip->GetWrapMode());
    }
    animation.RemoveClip(*clip);
    animation.Sample();
    DestroyObjectImmediate(clip, true);
}

// The child's position, rotation, Euler and scale, its material's colour and float, its active
// flag, a field of its renderer and a path that does not exist.
inline void FillSampleClip(AnimationClip& clip)
{
    clip.SetName("fuzzed");
    clip.SetLegacy(true);
    clip.SetWrapMode(kWrapLoop);
    const Vector3f zero(0, 0, 0);
    auto vectorCurve = [&](AnimationClip::Vector3Curves& list, const char* path, Vector3f a, Vector3f b) {
        list.push_back(Vector3Curve());
        list.back().path = EngineString(path, kMemAnimation);
        list.back().curve.GetKeys().push_back(KeyframeTpl<Vector3f>(0.0f, a, zero, zero));
        list.back().curve.GetKeys().push_back(KeyframeTpl<Vector3f>(1.0f, b, zero, zero));
    };
    vectorCurve(clip.GetPositionCurves(), "child", zero, Vector3f(1, 2, 3));
    vectorCurve(clip.GetScaleCurves(), "child", Vector3f(1, 1, 1), Vector3f(2, 2, 2));
    vectorCurve(clip.GetEulerCurves(), "child", zero, Vector3f(0, 90, 0));
    vectorCurve(clip.GetPositionCurves(), "missing/path", zero, Vector3f(1, 0, 0));
    clip.GetRotationCurves().push_back(QuaternionCurve());
    clip.GetRotationCurves().back().path = EngineString("", kMemAnimation);
    const Quaternionf none(0, 0, 0, 0);
    clip.GetRotationCurves().back().curve.GetKeys().push_back(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1), none, none));
    auto floatCurve = [&](const char* path, const TypeRecord* type, const char* attribute) {
        clip.GetFloatCurves().push_back(FloatCurve());
        FloatCurve& curve = clip.GetFloatCurves().back();
        curve.path = EngineString(path, kMemAnimation);
        curve.attribute = EngineString(attribute, kMemAnimation);
        curve.classID = type;
        curve.curve.AddKey(Keyframe(0.0f, 0.0f));
        curve.curve.AddKey(Keyframe(1.0f, 1.0f));
    };
    floatCurve("child", &kTypeRecordMaterial, "_Color.a");
    floatCurve("child", &kTypeRecordMaterial, "[0]._MainTex_ST.z");
    floatCurve("child", &kTypeRecordMaterial, "[3]._Glossiness");
    floatCurve("child", &kTypeRecordGameObject, "m_IsActive");
    floatCurve("child", &kTypeRecordMeshRenderer, "m_Enabled");
    floatCurve("child", &kTypeRecordMeshRenderer, "m_NoSuchField");
}

inline std::vector<uint8_t> Input(uint8_t flags, const std::vector<uint8_t>& clip, const std::vector<uint8_t>& animation)
{
    std::vector<uint8_t> input{flags, uint8_t(clip.size()), uint8_t(clip.size() >> 8), uint8_t(clip.size() >> 16), uint8_t(clip.size() >> 24)};
    input.insert(input.end(), clip.begin(), clip.end());
    input.insert(input.end(), animation.begin(), animation.end());
    return input;
}
}
