// The plug-in records: two identity matrices and zeros at first, and the double-buffered matrices.
#include "Modules/Audio/Public/AudioSpatialData.h"

#include "Runtime/Math/Matrix4x4.h"

namespace
{
// Relaxed order is enough for the elements, because the release store of the index in
// PublishMatrices orders them for readers.
void StoreMatrix(std::atomic<float>* to, const float* from)
{
    for (int i = 0; i < 16; ++i)
        to[i].store(from[i], std::memory_order_relaxed);
}

void LoadMatrix(float* to, const std::atomic<float>* from)
{
    for (int i = 0; i < 16; ++i)
        to[i] = from[i].load(std::memory_order_relaxed);
}
}

SpatializerData::SpatializerData()
    : publishedMatrices(0), spatialBlend(0.0f), reverbZoneMix(0.0f), spread(0.0f), stereoPan(0.0f), distanceAttenuationCallback(nullptr)
{
    // publishedMatrices starts at 0, so a read before the first publish gets identity matrices
    // from slot 0.
    for (AudioSpatialMatrices& slot : matrices)
    {
        StoreMatrix(slot.listener, Matrix4x4f::identity.m_Data);
        StoreMatrix(slot.source, Matrix4x4f::identity.m_Data);
    }
}

void SpatializerData::PublishMatrices(const Matrix4x4f& listenerMatrix, const Matrix4x4f& sourceMatrix)
{
    // Picks the slot not published: index 0 gives 1, and 1 gives 0.
    const uint32_t next = 1u - (publishedMatrices.load(std::memory_order_relaxed) & 1u);
    StoreMatrix(matrices[next].listener, listenerMatrix.m_Data);
    StoreMatrix(matrices[next].source, sourceMatrix.m_Data);
    // Must stay after both matrix stores, so that a reader whose acquire load sees this index also
    // sees those floats.
    publishedMatrices.store(next, std::memory_order_release);
}

void SpatializerData::ReadMatrices(float* listenerMatrix, float* sourceMatrix) const
{
    // Loaded once so that both matrices come from the same slot, even if a publish lands between
    // the copies.
    const uint32_t slot = publishedMatrices.load(std::memory_order_acquire) & 1u;
    // Either pointer may be null to skip that matrix.
    if (listenerMatrix != nullptr)
        LoadMatrix(listenerMatrix, matrices[slot].listener);
    if (sourceMatrix != nullptr)
        LoadMatrix(sourceMatrix, matrices[slot].source);
}

AmbisonicData::AmbisonicData() : outputChannelCount(0), parameters(kMemDynamicArray)
{
}
