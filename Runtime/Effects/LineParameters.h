// The parameter record that line and trail renderers share with their geometry work: reference
// counted, because each frame's geometry job holds a reference of its own until it has finished,
// possibly on another thread. A renderer never writes a record someone else holds: it first takes
// a private copy (MakePrivate), so the job keeps the values it started with.
#pragma once

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Serialization/CurveSerializeTraits.h"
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
    static LineParameters* Unshare(LineParameters*& holder) { return MakePrivate(holder); }

    // Loaded values held to what the builder can draw: a width multiplier of at least 0 and
    // 0..90 corner and cap vertices.
    void CheckConsistency();
    // The renderers' defaults: multiplier 1, one width key (0, 1) (the curve's wrap modes and
    // rotation order stay), white opaque keys at 0 and 1, no corners or caps, camera-facing,
    // stretched, unlit.
    void RestoreDefaults();
    // The first and last width key times the multiplier (0 without keys). Writes divide by the
    // multiplier; an end write onto a curve of fewer than two keys adds the key at time 1, a start
    // write onto an empty curve the key at time 0.
    float GetStartWidth() const;
    float GetEndWidth() const;
    void SetStartWidth(float width);
    void SetEndWidth(float width);
    // The first and last colour and alpha keys of the gradient.
    ColorRGBAf GetStartColor() const;
    ColorRGBAf GetEndColor() const;
    void SetStartColor(const ColorRGBAf& color);
    void SetEndColor(const ColorRGBAf& color);

    static const char* GetTypeString() { return "LineParameters"; }
    // Version 2; a record stored at version 1 held a start and an end width and two packed colours
    // and is upgraded from them after the read.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(widthMultiplier, "widthMultiplier");
        transfer.Transfer(widthCurve, "widthCurve");
        transfer.Transfer(colorGradient, "colorGradient");
        transfer.Transfer(numCornerVertices, "numCornerVertices");
        transfer.Transfer(numCapVertices, "numCapVertices");
        transfer.Transfer(alignment, "alignment");
        transfer.Transfer(textureMode, "textureMode");
        transfer.Transfer(generateLightingData, "generateLightingData");
        transfer.Align();
        if constexpr (requires { transfer.IsStoredVersionAtMost(1); transfer.ReadCurrentFieldBytes(nullptr, 0); })
        {
            if (transfer.IsStoredVersionAtMost(1))
            {
                float startWidth = 1.0f;
                float endWidth = 1.0f;
                transfer.Transfer(startWidth, "startWidth");
                transfer.Transfer(endWidth, "endWidth");
                uint8_t startColor[4] = {255, 255, 255, 255};
                uint8_t endColor[4] = {255, 255, 255, 255};
                TransferPackedColorRGBA32(transfer, "m_StartColor", startColor);
                TransferPackedColorRGBA32(transfer, "m_EndColor", endColor);
                UpgradeFromStartAndEnd(startWidth, endWidth, startColor, endColor);
            }
        }
    }
    void UpgradeFromStartAndEnd(float startWidth, float endWidth, const uint8_t startColor[4], const uint8_t endColor[4]);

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
