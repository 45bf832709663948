// The shared line and trail parameter record and its copy-on-write width multiplier.
#include "Runtime/Effects/LineParameters.h"

#include "Runtime/Memory/Allocation.h"

#include <new>

// Builds, shares and edits a reference-counted parameter record. Create places it in labelled
// memory with a count of 1, and Release destroys and frees it when the last reference goes.
// MakePrivate is the gate for writers: a holder calls it before changing a value, because the
// accessors and RestoreDefaults write straight into the record without looking at the count. Width
// is stored as curve keys times widthMultiplier, so the width getters multiply and the setters
// divide.
LineParameters::LineParameters(MemLabel label)
    : m_Label(label)
    , widthMultiplier(1.0f)
    , widthCurve(label)
    , numCornerVertices(0)
    , numCapVertices(0)
    , alignment(0)
    , textureMode(0)
    , generateLightingData(false)
    , m_RefCount(1)
{
    // With this single key, GetStartWidth and GetEndWidth read the same key and both give 1 * 1 =
    // 1.
    widthCurve.AddKey(Keyframe(0.0f, 1.0f, 0.0f, 0.0f));
}

// The curve's copy keeps the source key array's label and allocates exactly its keys (none for
// an empty curve); the caches are copied as they are.
LineParameters::LineParameters(const LineParameters& source)
    : m_Label(source.m_Label)
    , widthMultiplier(source.widthMultiplier)
    , widthCurve(source.widthCurve)
    , colorGradient(source.colorGradient)
    , numCornerVertices(source.numCornerVertices)
    , numCapVertices(source.numCapVertices)
    , alignment(source.alignment)
    , textureMode(source.textureMode)
    , generateLightingData(source.generateLightingData)
    , m_RefCount(1)
{
}

LineParameters* LineParameters::Create(MemLabel label)
{
    // Raw memory plus placement new, so Release has to pair it with an explicit destructor call
    // and KAVRI_FREE under the same label.
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(LineParameters), 16);
    return new (memory) LineParameters(label);
}

void LineParameters::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes the other holders' earlier accesses finish before the
    // destructor runs.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The label is a member, so it is copied out before the destructor ends the record's life.
    const MemLabel label = m_Label;
    this->~LineParameters();
    KAVRI_FREE(label, this);
}

LineParameters* LineParameters::MakePrivate(LineParameters*& holder)
{
    // A plain read: only the holder adds references, so a count of 1 cannot grow under us; a count
    // above 1 may fall meanwhile, and then the release below frees the old record.
    if (holder->GetRefCount() == 1)
        return holder;
    // The copy is made before the release, since that release may free the record being copied.
    void* memory = KAVRI_MALLOC_ALIGNED(holder->m_Label, sizeof(LineParameters), 16);
    LineParameters* copy = new (memory) LineParameters(*holder);
    holder->Release();
    holder = copy;
    return copy;
}

float GetLineParametersWidthMultiplier(const LineParameters* parameters)
{
    return parameters->widthMultiplier;
}

void SetLineParametersWidthMultiplier(LineParameters*& parameters, float value)
{
    // The pointer comes in by reference because MakePrivate may replace it; a raw pointer taken
    // earlier may then name the old record.
    LineParameters::MakePrivate(parameters)->widthMultiplier = value;
}

namespace
{
// The slot of a gradient's last key of a kind, whatever count it holds.
int LastKeySlot(int count)
{
    // Counts of 0 or less give slot 0, 2 gives slot 1, and anything above kMaxKeys gives the last
    // slot, so the index stays inside the key array.
    return (count < 1 ? 1 : (count > Gradient::kMaxKeys ? Gradient::kMaxKeys : count)) - 1;
}
} // namespace

void LineParameters::CheckConsistency()
{
    // Written as a greater-than test so that NaN, which fails it, becomes 0 as negative values do.
    widthMultiplier = widthMultiplier > 0.0f ? widthMultiplier : 0.0f;
    numCornerVertices = numCornerVertices < 0 ? 0 : (numCornerVertices > 90 ? 90 : numCornerVertices);
    numCapVertices = numCapVertices < 0 ? 0 : (numCapVertices > 90 ? 90 : numCapVertices);
}

void LineParameters::RestoreDefaults()
{
    widthMultiplier = 1.0f;
    widthCurve.GetKeys().clear();
    widthCurve.AddKey(Keyframe(0.0f, 1.0f, 0.0f, 0.0f));
    widthCurve.InvalidateCache();
    const GradientColorKey colors[2] = {{ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 0.0f}, {ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    colorGradient.SetColorKeys(colors, 2);
    colorGradient.SetAlphaKeys(alphas, 2);
    numCornerVertices = 0;
    numCapVertices = 0;
    alignment = 0;
    textureMode = 0;
    generateLightingData = false;
}

float LineParameters::GetStartWidth() const
{
    return widthCurve.GetKeyCount() > 0 ? widthCurve.GetKey(0).value * widthMultiplier : 0.0f;
}

float LineParameters::GetEndWidth() const
{
    const int count = widthCurve.GetKeyCount();
    return count > 0 ? widthCurve.GetKey(count - 1).value * widthMultiplier : 0.0f;
}

void LineParameters::SetStartWidth(float width)
{
    if (widthCurve.GetKeyCount() == 0)
        widthCurve.AddKey(Keyframe(0.0f, width / widthMultiplier, 0.0f, 0.0f));
    else
        widthCurve.GetKey(0).value = width / widthMultiplier;
    // The key was changed behind the curve's back, so its cached evaluation has to be dropped.
    widthCurve.InvalidateCache();
}

void LineParameters::SetEndWidth(float width)
{
    const int count = widthCurve.GetKeyCount();
    // A lone key is kept as the start. On an empty curve the added key is the only one, so
    // GetStartWidth then reads it too.
    if (count >= 2)
        widthCurve.GetKey(count - 1).value = width / widthMultiplier;
    else
        widthCurve.AddKey(Keyframe(1.0f, width / widthMultiplier, 0.0f, 0.0f));
    widthCurve.InvalidateCache();
}

ColorRGBAf LineParameters::GetStartColor() const
{
    const ColorRGBAf& c = colorGradient.m_Keys[0];
    return ColorRGBAf(c.r, c.g, c.b, c.a);
}

ColorRGBAf LineParameters::GetEndColor() const
{
    // Colour and alpha keys share slots but are counted apart: with 3 colour and 2 alpha keys, rgb
    // comes from slot 2 and alpha from slot 1.
    const int colorKeys = LastKeySlot(colorGradient.m_NumColorKeys) + 1;
    const int alphaKeys = LastKeySlot(colorGradient.m_NumAlphaKeys) + 1;
    const ColorRGBAf& c = colorGradient.m_Keys[colorKeys - 1];
    return ColorRGBAf(c.r, c.g, c.b, colorGradient.m_Keys[alphaKeys - 1].a);
}

void LineParameters::SetStartColor(const ColorRGBAf& color)
{
    colorGradient.m_Keys[0] = color;
}

void LineParameters::SetEndColor(const ColorRGBAf& color)
{
    const int colorKeys = LastKeySlot(colorGradient.m_NumColorKeys) + 1;
    const int alphaKeys = LastKeySlot(colorGradient.m_NumAlphaKeys) + 1;
    // Only rgb is written here, as this slot's alpha may belong to a different alpha key.
    ColorRGBAf& c = colorGradient.m_Keys[colorKeys - 1];
    c.r = color.r;
    c.g = color.g;
    c.b = color.b;
    colorGradient.m_Keys[alphaKeys - 1].a = color.a;
}

void LineParameters::UpgradeFromStartAndEnd(float startWidth, float endWidth, const uint8_t startColor[4], const uint8_t endColor[4])
{
    widthCurve.GetKeys().clear();
    const float larger = endWidth > startWidth ? endWidth : startWidth;
    // At least 1, so the divisions below cannot be by zero. Widths 0.5 and 2 give multiplier 2 and
    // keys 0.25 and 1; widths 0.2 and 0.4 keep multiplier 1 and stay as they are.
    widthMultiplier = larger > 1.0f ? larger : 1.0f;
    widthCurve.AddKey(Keyframe(0.0f, startWidth / widthMultiplier, 0.0f, 0.0f));
    widthCurve.AddKey(Keyframe(1.0f, endWidth / widthMultiplier, 0.0f, 0.0f));
    widthCurve.InvalidateCache();
    const GradientColorKey colors[2] = {{ColorRGBAf(startColor[0] / 255.0f, startColor[1] / 255.0f, startColor[2] / 255.0f, 1.0f), 0.0f},
        {ColorRGBAf(endColor[0] / 255.0f, endColor[1] / 255.0f, endColor[2] / 255.0f, 1.0f), 1.0f}};
    const GradientAlphaKey alphas[2] = {{startColor[3] / 255.0f, 0.0f}, {endColor[3] / 255.0f, 1.0f}};
    colorGradient.SetColorKeys(colors, 2);
    colorGradient.SetAlphaKeys(alphas, 2);
}
