// The parameter record that line and trail renderers share with their geometry work: reference
// counted, because each frame's geometry job holds a reference of its own until it has finished,
// possibly on another thread. A renderer never writes a record someone else holds: it first takes
// a private copy (MakePrivate), so the job keeps the values it started with.
#pragma once

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <atomic>
#include <cstdint>

class LineParameters
{
public:
    // Reference count 1, width multiplier 1, an empty width curve and the default gradient.
    static LineParameters* Create(MemLabel label);
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the record when this was the last reference.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // Makes the holder's record its own: kept as it is when the holder is its only reference,
    // otherwise replaced by a copy with count 1 (under the old record's label), one reference on
    // the old record dropped. Returns the holder's record.
    static LineParameters* MakePrivate(LineParameters*& holder);

    MemLabel m_Label;
    float widthMultiplier;
    AnimationCurve widthCurve;
    Gradient colorGradient;
    int32_t numCornerVertices;
    int32_t numCapVertices;
    int32_t alignment;
    int32_t textureMode;
    bool generateLightingData;

private:
    explicit LineParameters(MemLabel label);
    LineParameters(const LineParameters& source);
    LineParameters& operator=(const LineParameters&) = delete;
    ~LineParameters() = default;

    std::atomic<int32_t> m_RefCount;
};

// The width multiplier that animation curves drive through a renderer's float property
// "m_Parameters.widthMultiplier": read without a copy or a lock; written, unchecked, into the
// holder's record after making it private.
float GetLineParametersWidthMultiplier(const LineParameters* parameters);
void SetLineParametersWidthMultiplier(LineParameters*& parameters, float value);
