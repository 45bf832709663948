// Fuzz entry for the stored forms of the baked lighting: byte 0 chooses the class (bit 0: the light
// probes asset, else the lightmap settings with their realtime GI scene mapping) and the reader
// (bit 1: the type-tree reader over the class's own tree, else the stream reader); the rest is read
// as a stored object. Whatever loads must be safe to use: the probe walk from every kind of start
// cell and from the cell it ended in, the probe-set lookups, the mapping's renderer lookups, and
// writing the object out again.
#include "Runtime/Graphics/Lighting/LightProbes.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cstdint>
#include <cstring>

namespace
{
Object* Make(int which)
{
    if (which == 0)
        return KAVRI_NEW(LightProbes, kMemBaseObject)(kMemBaseObject);
    return KAVRI_NEW(LightmapSettings, kMemBaseObject)(kMemBaseObject);
}

const TypeTree& StoredTree(int which)
{
    static TypeTree* s_Trees[2] = {};
    TypeTree*& tree = s_Trees[which];
    if (tree == nullptr)
    {
        tree = KAVRI_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
        Object* prototype = Make(which);
        GenerateTypeTree(*prototype, *tree, 0);
        KAVRI_DELETE(prototype, kMemBaseObject);
    }
    return *tree;
}

void Exercise(int which, Object& object)
{
    if (which == 0)
    {
        LightProbes& probes = static_cast<LightProbes&>(object);
        const LightProbeData& data = probes.GetData();
        const Vector3f points[] = {Vector3f(0, 0, 0), Vector3f(1.5f, -2.0f, 0.25f), Vector3f(1e6f, 3.0f, -1e6f), Vector3f(-0.5f, 40.0f, 2.0f)};
        for (const Vector3f& point : points)
            for (int32_t start : {-1, 0, 1, 1 << 30})
            {
                int32_t cell = start;
                float weights[4] = {}, t = 0.0f;
                data.GetTetrahedronWeights(point, cell, weights, t);
                // The walk from where it ended, as an object that did not move.
                data.GetTetrahedronWeights(point, cell, weights, t);
            }
        int32_t offset = 0, size = 0;
        for (const ProbeSetIndex& set : probes.GetProbeSets())
            probes.FindNonTetrahedralizedProbeSet(set.m_Hash, offset, size);
        dynamic_array<ProbeSetOffsetPair> list(kMemTempAlloc);
        probes.BuildProbeSetOffsetMap(list);
        FindProbeSetOffset(list, Hash128());
        Vector3f position;
        probes.GetPosition(0, position);
    }
    else
    {
        LightmapSettings& settings = static_cast<LightmapSettings&>(object);
        settings.OnLoaded();
        const EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
        for (const EnlightenRendererInformation& renderer : mapping.m_Renderers)
            mapping.FindRenderer(renderer.renderer.GetInstanceID());
        settings.GetLightmapsMode();
        settings.HasLightProbes();
    }
    dynamic_array<uint8_t> written(kMemTempAlloc);
    MemoryCacheWriter cache(&written);
    StreamWriteTransfer writer(0);
    writer.GetCachedWriter().Init(cache);
    object.VirtualTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    EnsureEngineClassesNumbered();
    const int which = data[0] & 1;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(size - 1);
    if (size > 1)
        std::memcpy(bytes.data(), data + 1, size - 1);
    MemoryCacheReader cache(&bytes);
    Object* object = Make(which);
    if ((data[0] & 2) == 0)
    {
        StreamReadTransfer reader(0, kMemDefault);
        reader.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
        object->VirtualTransfer(reader);
        reader.GetCachedReader().End();
    }
    else
    {
        const TypeTree& tree = StoredTree(which);
        TypeTreeReadTransfer reader;
        CachedStreamReader& stream = reader.SetupReadTransfer(tree.Root(), 0, int64_t(bytes.size()), 0, kMemDefault);
        stream.Init(cache, 0, uint32_t(bytes.size()));
        if (reader.BeginField("Base", TypeTreeTypeName(tree.Root()), nullptr, true) != TypeTreeReadTransfer::kFieldNotStored)
        {
            object->VirtualTransfer(reader);
            reader.EndField();
        }
        stream.End();
    }
    Exercise(which, *object);
    KAVRI_DELETE(object, kMemBaseObject);
    return 0;
}
