// Fuzz entry for the stored forms of the baked lighting: byte 0 chooses the class (bit 2: a light
// probe proxy volume; else bit 0: the lightmap settings with their realtime GI scene mapping, clear
// the light probes asset) and the reader
// (bit 1: the type-tree reader over the class's own tree, else the stream reader); the rest is read
// as a stored object. Whatever loads must be safe to use: the probe walk from every kind of start
// cell and from the cell it ended in, the probe-set lookups, the mapping's renderer lookups, and
// writing the object out again; a proxy volume's clamped grid is walked and filled point by point.
#include "Runtime/Graphics/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Graphics/Lighting/LightProbeProxyVolumeManager.h"
#include "Runtime/Graphics/Lighting/LightProbes.h"
#include "Runtime/Graphics/Lighting/SceneLightingData.h"
#include "Runtime/Graphics/SceneLightingRecord.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Tools/DataWriter/LightProbeCells.h"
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
#include <vector>

namespace
{
// The caller owns the result and gives it back with KAVRI_DELETE under the same label,
// kMemBaseObject. Any number other than 0 and 2 makes the lightmap settings.
Object* Make(int which)
{
    if (which == 2)
        return KAVRI_NEW(LightProbeProxyVolume, kMemBaseObject)(kMemBaseObject);
    if (which == 0)
        return KAVRI_NEW(LightProbes, kMemBaseObject)(kMemBaseObject);
    return KAVRI_NEW(LightmapSettings, kMemBaseObject)(kMemBaseObject);
}

// The tree a stored object of this class is read through. It is built on first use and kept for
// the whole run, so later inputs of the same class pay nothing for it. The index is the number
// Make takes and has to stay within 0 to 2.
const TypeTree& StoredTree(int which)
{
    static TypeTree* s_Trees[3] = {};
    TypeTree*& tree = s_Trees[which];
    if (tree == nullptr)
    {
        tree = KAVRI_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
        // The prototype serves only to describe the class's fields to the tree; no input ever
        // reaches it.
        Object* prototype = Make(which);
        GenerateTypeTree(*prototype, *tree, 0);
        KAVRI_DELETE(prototype, kMemBaseObject);
    }
    return *tree;
}

// Probes around the volumes' boxes, for the fill's walk.
const LightProbeData& FillProbes()
{
    // Built once by the lambda and then shared by every volume, so the fill reads the same probes
    // whatever the input was.
    static LightProbeData* s_Probes = [] {
        LightProbeData* probes = KAVRI_NEW(LightProbeData, kMemDefault)();
        // One tetrahedron holding the points with x, y and z of at least -4 and x + y + z of at
        // most 0. Grid points beyond that, such as (1, 1, 1), lie outside the hull.
        BuildLightProbeCells({Vector3f(8, -4, -4), Vector3f(-4, 8, -4), Vector3f(-4, -4, 8), Vector3f(-4, -4, -4)}, {{0, 1, 2, 3}}, *probes);
        for (int p = 0; p < 4; ++p)
        {
            SphericalHarmonicsL2 sh;
            // Each probe gets its own run of values: probe 1 starts at 27, probe 2 at 54.
            for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
                sh.sh[i] = float(p * 27 + i);
            probes->bakedCoefficients.push_back(sh);
        }
        return probes;
    }();
    return *s_Probes;
}

void FillVolume(LightProbeProxyVolume& volume)
{
    // The loaded fields can hold anything, so these three run before the grid resolution is read;
    // it sizes the buffer and bounds the loops below.
    volume.CheckConsistency();
    volume.UpdateBounds();
    volume.UpdateResolution();
    const LightProbeData& probes = FillProbes();
    SceneLightingData lighting;
    // Cleared first so that whatever the probe fill leaves alone reads as zero.
    std::memset(&lighting, 0, sizeof(lighting));
    FillSceneLightingProbes(lighting, &probes);
    const uint32_t x = volume.m_GridResolution[0], y = volume.m_GridResolution[1], z = volume.m_GridResolution[2];
    // Each grid point takes four texels of four floats: a grid of 8 x 2 x 4 needs 256 texels, 1024
    // floats. Starting from size_t(4) keeps the whole product in size_t.
    std::vector<float> pixels(size_t(4) * x * y * z * 4);
    const Matrix4x4f matrix = volume.GetVolumeMatrix();
    // Carried from point to point: each search starts in the cell where the previous one ended,
    // and the first starts from -1, no cell.
    int32_t cell = -1;
    for (uint32_t k = 0; k < z; ++k)
        for (uint32_t j = 0; j < y; ++j)
            for (uint32_t i = 0; i < x; ++i)
            {
                ProbeInterpolation interpolation(cell);
                GetObjectProbeInterpolation(&probes, volume.GetGridPointPosition(i, j, k, matrix), interpolation);
                cell = interpolation.tetrahedronIndex;
                SphericalHarmonicsL2 sh;
                InterpolateProbeSH(lighting, interpolation, 6, sh);
                const float occlusion[4] = {1, 1, 1, 1};
                // A texel row is 4 * x wide and holds four blocks side by side, so a point's
                // texels lie x apart. In a grid of 8 x 2 x 4, point (1, 1, 2) gives 128 + 32 + 1 =
                // 161, then 169, 177 and 185. The last point ends at 255, the last texel of the
                // buffer.
                const uint32_t texels[4] = {k * 4 * x * y + j * 4 * x + i, k * 4 * x * y + j * 4 * x + i + x, k * 4 * x * y + j * 4 * x + i + 2 * x,
                    k * 4 * x * y + j * 4 * x + i + 3 * x};
                // The last argument alternates along x, so a grid wider than one point runs both
                // ways of writing.
                WriteProxyVolumeTexels(pixels.data(), texels, sh.sh, occlusion, (i & 1) != 0);
            }
}

// Results are mostly dropped here: the calls are made for the memory they touch, not for their
// answers.
void Exercise(int which, Object& object)
{
    if (which == 2)
        FillVolume(static_cast<LightProbeProxyVolume&>(object));
    else if (which == 0)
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
        // The list may be empty, and the default hash need not be in it.
        FindProbeSetOffset(list, Hash128());
        Vector3f position;
        // An asset without probes has no position 0; the call reports that through its return
        // value.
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
    // The rewritten bytes are thrown away. The transfer has to run to its end over whatever state
    // the load and the calls above left.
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
    // Without byte 0 there is no choice of class or reader.
    if (size < 1)
        return 0;
    EnsureEngineClassesNumbered();
    // Bit 2 wins over bit 0, so 4 and 5 both give the proxy volume, while 3 gives the settings
    // through the type-tree reader.
    const int which = (data[0] & 4) != 0 ? 2 : data[0] & 1;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(size - 1);
    // A lone mode byte leaves an empty stored object, with nothing to copy.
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
        // The tree comes from the class and not from the input, so the input bytes are field data
        // alone.
        const TypeTree& tree = StoredTree(which);
        TypeTreeReadTransfer reader;
        CachedStreamReader& stream = reader.SetupReadTransfer(tree.Root(), 0, int64_t(bytes.size()), 0, kMemDefault);
        stream.Init(cache, 0, uint32_t(bytes.size()));
        // The root has to be entered before the object's own fields can be matched, and left again
        // only if it was entered.
        if (reader.BeginField("Base", TypeTreeTypeName(tree.Root()), nullptr, true) != TypeTreeReadTransfer::kFieldNotStored)
        {
            object->VirtualTransfer(reader);
            reader.EndField();
        }
        stream.End();
    }
    // Runs after short or damaged reads too, since those leave the states most worth trying.
    Exercise(which, *object);
    KAVRI_DELETE(object, kMemBaseObject);
    return 0;
}
