// The shared line and trail parameter record and its copy-on-write width multiplier.
#include "Runtime/Effects/LineParameters.h"

#include "Runtime/Memory/Allocation.h"

#include <new>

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
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(LineParameters), 16);
    return new (memory) LineParameters(label);
}

void LineParameters::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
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
    LineParameters::MakePrivate(parameters)->widthMultiplier = value;
}
