// Legacy animation against hand loops in the same run: 1,000 Animation components of 10 animated
// transforms with one playing state, per frame, against a loop evaluating the same curves and
// writing through the no-queue setters with one queue per hierarchy; two cross-fading states
// against the loop blending them; CurveIDSet::FindOrInsert of 10,000 ids against std::unordered_map.
#include "Modules/Animation/bindings/AnimationBinder.h"
#include "Modules/Animation/bindings/BindingCache.h"
#include "Modules/Animation/legacy/Animation.h"
#include "Modules/Animation/legacy/AnimationManager.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// LegacyScene builds the hierarchies, clips and playing components that both the engine runs and
// the hand loops use. The engine runs advance a clock and call the animation manager's Update,
// while the hand loops evaluate the same clips' curves directly and write to the same kind of
// transforms. The hand loops rely on the scene's order: children and curves are both created bone
// by bone, so one index serves for both. The CurveIDSet pair is independent of the scene and
// shares only its path strings, which must outlive the keys pointing into them.
constexpr int kComponents = 1000;
constexpr int kBones = 10;
constexpr float kFrame = 1.0f / 60.0f;

void AddCurve(AnimationClip& clip, const std::string& path, float phase)
{
    clip.GetPositionCurves().push_back(Vector3Curve());
    Vector3Curve& curve = clip.GetPositionCurves().back();
    curve.path = EngineString(path.c_str(), kMemAnimation);
    // Nine keys 0.25 s apart make a clip of 2 seconds, the length the hand loops pass to WrapTime.
    // With phase 3, key 4 lies at 1.0 s and has the value (3 + 1, 0, 12).
    for (int k = 0; k <= 8; ++k)
    {
        const float t = float(k) * 0.25f;
        const Vector3f value(phase + float(k % 3), float(k % 2), phase * float(k));
        curve.curve.GetKeys().push_back(KeyframeTpl<Vector3f>(t, value, Vector3f(0.5f, 0, 0), Vector3f(0.5f, 0, 0)));
    }
    // The keys were appended straight to the key array, so anything the curve cached about them
    // has to be dropped before it is evaluated.
    curve.curve.InvalidateCache();
}

// Every component's root with kBones children, each driven by one position curve of each clip.
struct LegacyScene
{
    // Declared first and so destroyed last; the destructor body can still reach the animations it
    // holds.
    std::unique_ptr<SceneObjects> objects = std::make_unique<SceneObjects>();
    std::vector<GameObject*> roots;
    std::vector<Animation*> animations;
    AnimationClip* clips[2] = {};

    explicit LegacyScene(int stateCount)
    {
        // The manager and the binding cache are global and outlive a scene, so only the first
        // scene in the process has to create them.
        if (GetAnimationManager() == nullptr)
            Animation::InitClass();
        if (GetBindingCache() == nullptr)
            InitializeBindingCache(nullptr);
        for (int c = 0; c < 2; ++c)
        {
            clips[c] = objects->Make<AnimationClip>();
            clips[c]->SetName(c == 0 ? "a" : "b");
            clips[c]->SetLegacy(true);
            clips[c]->SetWrapMode(kWrapLoop);
            // The paths have to equal the child names given below. The phase differs by clip, so
            // bone3 gets 3 in clip "a" and 4 in clip "b", and blending the two has a visible
            // effect.
            for (int b = 0; b < kBones; ++b)
                AddCurve(*clips[c], "bone" + std::to_string(b), float(b + c));
            clips[c]->NotifyModified();
        }
        for (int i = 0; i < kComponents; ++i)
        {
            GameObject* root = objects->MakeGameObject("root");
            for (int b = 0; b < kBones; ++b)
                objects->MakeGameObject(("bone" + std::to_string(b)).c_str(), root);
            Animation* animation = objects->Make<Animation>();
            // Set before the component is attached, so playback starts only through the explicit
            // Play below.
            animation->SetPlayAutomatically(false);
            dynamic_array<PPtr<AnimationClip>> list(kMemTempAlloc);
            // Both clips exist in either setup, but only the first stateCount of them are given to
            // the component.
            for (int c = 0; c < stateCount; ++c)
            {
                PPtr<AnimationClip> entry;
                entry.SetInstanceID(clips[c]->GetInstanceID());
                list.push_back(entry);
            }
            animation->SetAnimations(list);
            root->AddComponentInternal(animation);
            animation->Play("a", kStopAll);
            if (stateCount == 2)
            {
                // Enabled directly with fixed weights instead of through a timed fade, so the
                // blend stays at the half and half that the hand loop uses.
                animation->GetState("b")->SetEnabled(true);
                animation->GetState("a")->SetWeightImmediate(0.5f, false);
                animation->GetState("b")->SetWeightImmediate(0.5f, false);
            }
            roots.push_back(root);
            animations.push_back(animation);
        }
    }
    ~LegacyScene()
    {
        // Runs in the destructor body, before the members are destroyed, while the objects are
        // still alive.
        for (Animation* animation : animations)
            animation->CleanupBeforeDestroy();
    }
};

void BM_LegacyAnimation_OneState(benchmark::State& state)
{
    LegacyScene scene(1);
    // An absolute time that moves on by one frame per iteration, so successive updates sample the
    // curves at different points.
    double t = 0.0;
    for (auto _ : state)
    {
        t += kFrame;
        GetAnimationManager()->Update(false, t);
    }
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_LegacyAnimation_OneState)->Unit(benchmark::kMicrosecond);

// The baseline: the same curves evaluated per bone and written with the no-queue setter, each
// hierarchy queued once.
void BM_LegacyAnimation_OneStateHandLoop(benchmark::State& state)
{
    LegacyScene scene(1);
    // A flat list with kBones entries per root: bone 3 of root 2 is at 2 * 10 + 3 = 23. This needs
    // each root to have exactly kBones children, in creation order.
    std::vector<Transform*> bones;
    for (GameObject* root : scene.roots)
        for (Transform* child : root->GetTransform()->GetChildren())
            bones.push_back(child);
    // The pointers lead into the clip's own curve array and stay valid as long as no curve is
    // added to it.
    std::vector<AnimationCurveVector3f*> curves;
    for (Vector3Curve& curve : scene.clips[0]->GetPositionCurves())
        curves.push_back(&curve.curve);
    float t = 0.0f;
    for (auto _ : state)
    {
        t += kFrame;
        // Brings the growing time back into the clip's 2 seconds, for example 2.5 to 0.5. It is
        // done once per frame, as all components play in step.
        const float wrapped = WrapTime(t, 0.0f, 2.0f, kWrapLoop);
        for (size_t r = 0; r < scene.roots.size(); ++r)
        {
            for (int b = 0; b < kBones; ++b)
                bones[r * kBones + size_t(b)]->SetLocalPositionNoQueue(curves[size_t(b)]->Evaluate(wrapped), 0);
            // Comes after the ten writes, since the setter used above does not queue the change
            // itself.
            scene.roots[r]->GetTransform()->QueueChanges();
        }
    }
    // An item is a component, so the time per item covers ten transforms.
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_LegacyAnimation_OneStateHandLoop)->Unit(benchmark::kMicrosecond);

void BM_LegacyAnimation_CrossFade(benchmark::State& state)
{
    LegacyScene scene(2);
    double t = 0.0;
    for (auto _ : state)
    {
        t += kFrame;
        GetAnimationManager()->Update(false, t);
    }
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_LegacyAnimation_CrossFade)->Unit(benchmark::kMicrosecond);

void BM_LegacyAnimation_CrossFadeHandLoop(benchmark::State& state)
{
    LegacyScene scene(2);
    std::vector<Transform*> bones;
    for (GameObject* root : scene.roots)
        for (Transform* child : root->GetTransform()->GetChildren())
            bones.push_back(child);
    std::vector<AnimationCurveVector3f*> curves[2];
    for (int c = 0; c < 2; ++c)
        for (Vector3Curve& curve : scene.clips[c]->GetPositionCurves())
            curves[c].push_back(&curve.curve);
    float t = 0.0f;
    for (auto _ : state)
    {
        t += kFrame;
        const float wrapped = WrapTime(t, 0.0f, 2.0f, kWrapLoop);
        for (size_t r = 0; r < scene.roots.size(); ++r)
        {
            for (int b = 0; b < kBones; ++b)
            {
                // The two factors match the weights given to states "a" and "b", and they add up
                // to 1, so the result needs no normalising.
                const Vector3f value = curves[0][size_t(b)]->Evaluate(wrapped) * 0.5f + curves[1][size_t(b)]->Evaluate(wrapped) * 0.5f;
                bones[r * kBones + size_t(b)]->SetLocalPositionNoQueue(value, 0);
            }
            scene.roots[r]->GetTransform()->QueueChanges();
        }
    }
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_LegacyAnimation_CrossFadeHandLoop)->Unit(benchmark::kMicrosecond);

constexpr int kIds = 10000;

std::vector<std::string>& IdPaths()
{
    static std::vector<std::string> paths;
    // Filled on the first call and left unchanged afterwards, because the keys keep c_str()
    // pointers into these strings. The running number makes each path unique: entry 100 is
    // "root/limb3/bone100".
    if (paths.empty())
        for (int i = 0; i < kIds; ++i)
            paths.push_back("root/limb" + std::to_string(i % 97) + "/bone" + std::to_string(i));
    return paths;
}

void BM_CurveIDSet_FindOrInsert(benchmark::State& state)
{
    std::vector<CurveID> keys(kIds);
    for (int i = 0; i < kIds; ++i)
    {
        keys[size_t(i)].path = IdPaths()[size_t(i)].c_str();
        keys[size_t(i)].attribute = "m_LocalPosition";
        // Must follow the assignment of path and attribute. It is done outside the timing, so the
        // loop measures lookups and not string hashing.
        keys[size_t(i)].ComputeTransformHash();
    }
    for (auto _ : state)
    {
        // Built anew in each iteration so that the first pass really inserts; construction, growth
        // and destruction are part of the measured time.
        CurveIDSet set;
        set.ReserveInitial();
        for (const CurveID& key : keys)
            benchmark::DoNotOptimize(set.FindOrInsert(key));
        // The second pass finds keys that are all present, which is why the item count is kIds *
        // 2.
        for (const CurveID& key : keys)
            benchmark::DoNotOptimize(set.FindOrInsert(key));
    }
    state.SetItemsProcessed(state.iterations() * kIds * 2);
}
BENCHMARK(BM_CurveIDSet_FindOrInsert)->Unit(benchmark::kMicrosecond);

// The baseline: the same keys (hash computed once, compared by the same fields) in an
// std::unordered_map reserved alike.
struct KeyHash
{
    // Returns the stored value, so ComputeTransformHash must have run on the key before it is used
    // in the map.
    size_t operator()(const CurveID& key) const { return key.hash; }
};
struct KeyEqual
{
    bool operator()(const CurveID& a, const CurveID& b) const
    {
        // The cheap comparisons come first, so the strings are read only when hash, type and
        // script agree. They are compared by content, so equal paths at different addresses count
        // as the same key.
        return a.hash == b.hash && a.type == b.type && a.script == b.script && std::strcmp(a.path, b.path) == 0 && std::strcmp(a.attribute, b.attribute) == 0;
    }
};

void BM_CurveIDSet_UnorderedMap(benchmark::State& state)
{
    std::vector<CurveID> keys(kIds);
    for (int i = 0; i < kIds; ++i)
    {
        keys[size_t(i)].path = IdPaths()[size_t(i)].c_str();
        keys[size_t(i)].attribute = "m_LocalPosition";
        keys[size_t(i)].ComputeTransformHash();
    }
    for (auto _ : state)
    {
        std::unordered_map<CurveID, int32_t, KeyHash, KeyEqual> map;
        // Any rehashing on the way to 10,000 keys happens inside the timed loop.
        map.reserve(1365);
        // The size is read before the insertion, so new keys are numbered 0, 1, 2 and so on in
        // order of arrival.
        for (const CurveID& key : keys)
            benchmark::DoNotOptimize(map.emplace(key, int32_t(map.size())).first->second);
        for (const CurveID& key : keys)
            benchmark::DoNotOptimize(map.emplace(key, int32_t(map.size())).first->second);
    }
    state.SetItemsProcessed(state.iterations() * kIds * 2);
}
BENCHMARK(BM_CurveIDSet_UnorderedMap)->Unit(benchmark::kMicrosecond);
}
