// Test support of the legacy animation tests: a fixture that starts the Animation class and the
// binding cache when the process has not, owns the scene, and destroys its components' states
// first; and a custom binding that records what it is asked.
#pragma once

#include "Modules/Animation/bindings/BindingCache.h"
#include "Modules/Animation/legacy/Animation.h"
#include "Modules/Animation/legacy/AnimationManager.h"
#include "Runtime/Scene/SceneTestObjects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

class LegacyAnimationFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (GetAnimationManager() == nullptr)
        {
            Animation::InitClass();
            m_OwnsClass = true;
        }
        if (GetBindingCache() == nullptr)
        {
            InitializeBindingCache(nullptr);
            m_OwnsCache = true;
        }
    }
    void TearDown() override
    {
        for (Animation* animation : m_Animations)
            animation->CleanupBeforeDestroy();
        if (m_OwnsClass)
            Animation::CleanupClass();
        if (m_OwnsCache)
            ReleaseBindingCache(nullptr);
    }
    // Clips are told they changed, so that their ranges are current.
    Animation* AddAnimation(GameObject* gameObject, const std::vector<AnimationClip*>& clips)
    {
        Animation* animation = objects.Make<Animation>();
        dynamic_array<PPtr<AnimationClip>> list(kMemTempAlloc);
        for (AnimationClip* clip : clips)
        {
            clip->NotifyModified();
            PPtr<AnimationClip> entry;
            entry.SetInstanceID(clip->GetInstanceID());
            list.push_back(entry);
        }
        animation->SetAnimations(list);
        animation->SetPlayAutomatically(false);
        gameObject->AddComponentInternal(animation);
        m_Animations.push_back(animation);
        return animation;
    }
    SceneObjects objects;
    std::vector<Animation*> m_Animations;
    bool m_OwnsClass = false;
    bool m_OwnsCache = false;
};

// Binds the property "custom.value" (attribute 77) on any object and keeps the last value.
class RecordingCustomBinding : public IAnimationBinding
{
public:
    mutable float last = 0.0f;
    float GetFloatValue(const BoundCurve&) const override { return last; }
    void SetFloatValue(const BoundCurve&, float value) const override { last = value; }
    void SetPPtrValue(const BoundCurve&, int32_t) const override {}
    int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool BindPath(GenericBinding& binding, const EngineString& path, bool) const override
    {
        if (std::strcmp(path.c_str(), "custom.value") != 0)
            return false;
        binding.attribute = 77;
        return true;
    }
    const TypeRecord* GetBoundType(Object*, const GenericBinding& binding, BoundCurve&) const override
    {
        return binding.attribute == 77 ? &kTypeRecordFloat : nullptr;
    }
    EngineString GetBoundPropertyName(const BoundCurve& curve) const override
    {
        return EngineString(curve.targetObject != nullptr ? "custom.value" : "", kMemString);
    }
};
