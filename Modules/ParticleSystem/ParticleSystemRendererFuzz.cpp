// Fuzz entry for the particle renderer's stored fields: byte 0 bit 2 the type-tree read (a tree
// blob follows) and bit 3 big-endian data; the rest is the data. Whatever is read then derives its
// vertex format, answers the stream queries and is written and read back.
#include "Modules/ParticleSystem/ParticleRendererTestSupport.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace ParticleTest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool registered = false;
    if (!registered)
    {
        EnsureEngineClassesNumbered();
        registered = true;
    }
    if (size < 1)
        return 0;
    ParticleRendererSettingsHolder holder;
    if (!ReadSeedData(holder, data[0], data + 1, data + size))
        return 0;
    ParticleSystemRenderer& renderer = *holder.renderer;
    const ParticleRenderSettings& settings = renderer.GetSettings();
    // The list always ends within its 46 bytes.
    bool ended = false;
    for (uint8_t kind : settings.m_VertexStreams)
        ended |= kind == kParticleStreamListEnd;
    if (!ended)
        abort();
    renderer.CheckConsistency();
    renderer.ComputeVertexFormat();
    if (settings.vertexStride < settings.recordStride)
        abort();
    int32_t kinds[kParticleStreamKindCount];
    const int32_t count = renderer.GetActiveVertexStreamsCount();
    if (count < 0 || count > kParticleStreamKindCount)
        abort();
    renderer.GetActiveVertexStreams(kinds, count);
    for (int32_t i = 0; i < count; ++i)
        if (kinds[i] == kParticleStreamListEnd)
            abort();
    const std::vector<uint8_t> written = WriteThroughTransfer(holder);
    ParticleRendererSettingsHolder again;
    ReadThroughTransfer(again, written);
    if (std::memcmp(again.renderer->GetSettings().m_VertexStreams, settings.m_VertexStreams, kParticleStreamListBytes) != 0)
        abort();
    return 0;
}
