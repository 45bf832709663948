// MinMaxGradient: every colour particle setting, one colour, one gradient, a random colour between
// two colours or between two gradients at one input, or one gradient at a random input; evaluated
// to 8-bit colours for one particle or four at once.
#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

// The 8-bit particle colour, bytes r, g, b, a.
typedef ColorRGBA32 ColorRGBA8;

// Stored in minMaxState. Values above 4 may come from data: they are kept and evaluated as
// OneColor.
enum MinMaxGradientMode : uint16_t
{
    kMinMaxGradientOneColor = 0,
    kMinMaxGradientOneGradient = 1,
    kMinMaxGradientRandomBetweenColors = 2,
    kMinMaxGradientRandomBetweenGradients = 3,
    kMinMaxGradientRandomFromGradient = 4,
};

// Each channel clamped to [0, 1], times 255, plus 0.5, truncated; NaN gives 0.
ColorRGBA8 ToColorRGBA8(const ColorRGBAf& color);

// A gradient at four inputs (0..1), blending between keys or stepping from key to key; the keys are
// searched once for all four.
void GradientEvaluateBlend4(const Gradient& gradient, const float times[4], ColorRGBA8 out[4]);
void GradientEvaluateFixed4(const Gradient& gradient, const float times[4], ColorRGBA8 out[4]);
// Either of the two by the gradient's mode.
void GradientEvaluate4(const Gradient& gradient, const float times[4], ColorRGBA8 out[4]);
// Per element lo + floor(((hi - lo) * w + 128) / 256) per channel, w the truncation of 255 r:
// r = 0 gives lo, r = 1 one step short of hi.
void LerpColorRGBA8x4(const ColorRGBA8 lo[4], const ColorRGBA8 hi[4], const float random[4], ColorRGBA8 out[4]);

class MinMaxGradient
{
public:
    // Opaque white, no gradients.
    explicit MinMaxGradient(MemLabel ownerLabel);
    MinMaxGradient(const MinMaxGradient& other);
    MinMaxGradient& operator=(const MinMaxGradient& other);
    ~MinMaxGradient();

    static const char* GetTypeString() { return "MinMaxGradient"; }

    MinMaxGradientMode GetMode() const { return MinMaxGradientMode(minMaxState); }
    bool UsesMaxGradient() const
    {
        return minMaxState == kMinMaxGradientOneGradient || minMaxState == kMinMaxGradientRandomBetweenGradients ||
            minMaxState == kMinMaxGradientRandomFromGradient;
    }
    bool UsesMinGradient() const { return minMaxState == kMinMaxGradientRandomBetweenGradients; }

    // White colours, existing gradients back to the default one, the mode, the used gradients made.
    void Reset(MinMaxGradientMode mode);
    // The mode and the used gradients made; colours and gradients stay.
    void SetMode(MinMaxGradientMode mode);
    // The gradient of a slot, made (default) when missing; null when it cannot be had.
    Gradient* GetOrCreateMinGradient();
    Gradient* GetOrCreateMaxGradient();

    ColorRGBA8 Evaluate(float t, float r) const;
    void Evaluate4(const float t[4], const float r[4], ColorRGBA8 out[4]) const;
    // RandomBetweenColors for four particles.
    void EvaluateTwoColors4(const float r[4], ColorRGBA8 out[4]) const;
    // RandomBetweenGradients for four particles when the max gradient blends and the min one steps.
    void EvaluateTwoGradients4(const float t[4], const float r[4], ColorRGBA8 out[4]) const;
    // The sampled forms the colour modules evaluate: slot 0 from the max gradient for the gradient
    // modes, slot 1 from the min gradient for RandomBetweenGradients; nothing for the colour modes.
    void BuildFastGradients(BakedGradient slots[2]) const;

    // Version 2: "minMaxState" (aligned), "minColor", "maxColor", "maxGradient", "minGradient"; both
    // gradients always written (an unused slot as the default gradient). Version 1 stored the
    // colours as 8-bit "rgba" words.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MemLabel label;
    Gradient* minGradient;
    Gradient* maxGradient;
    ColorRGBAf minColor;
    ColorRGBAf maxColor;
    uint16_t minMaxState;

private:
    Gradient* CreateGradient();
    void DestroyGradient(Gradient*& gradient);
    void CopyFrom(const MinMaxGradient& other);
};
