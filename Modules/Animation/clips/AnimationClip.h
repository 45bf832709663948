// The animation clip as far as the animation runtime reaches it: the compiled runtime constant in
// the clip's own block allocator, its lookup and the clip's time range and length. Curves, events,
// the stored form and the clip's place among the engine's objects join it with the clip asset.
#pragma once

#include "Modules/Animation/clips/BlobAllocator.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

struct ClipMuscleConstant;

class AnimationClip
{
public:
    explicit AnimationClip(MemLabel label);
    virtual ~AnimationClip();
    AnimationClip(const AnimationClip&) = delete;
    AnimationClip& operator=(const AnimationClip&) = delete;

    // The compiled constant, or null without one (none set, or set with size 0).
    ClipMuscleConstant* GetMuscleClip() const;
    // The constant must live in GetBlobAllocator(); size is the bytes reserved for it there.
    void SetMuscleClip(ClipMuscleConstant* constant, uint32_t size);
    // Drops the compiled constant and every block that held it.
    void ReleaseCompiledData();

    // The time range: the constant's start and stop times, or (0, 1) for a legacy clip or one
    // without a constant.
    void GetRange(float& start, float& stop) const;
    // Seconds: the stop of the range (not stop minus start).
    virtual float GetLength() const;
    // Stop minus start time of the constant; 0 without one.
    float GetAverageDuration() const;

    bool IsLegacy() const { return m_Legacy; }
    void SetLegacy(bool legacy) { m_Legacy = legacy; }
    float GetSampleRate() const { return m_SampleRate; }
    BlobAllocator& GetBlobAllocator() { return m_BlobAllocator; }
    uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }

private:
    BlobAllocator m_BlobAllocator;
    float m_SampleRate;
    bool m_Legacy;
    ClipMuscleConstant* m_MuscleClip;
    uint32_t m_MuscleClipSize;
};
