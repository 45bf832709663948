// The light probe cells and the asset: the walk through inner and outer cells of cells our own
// writer bakes, the extrusion roots, the stored form (the matrix row by row on disk, short and
// long occlusion lists, every transfer raising the changed event) and the probe-set lookups.
#include "Runtime/Graphics/Lighting/LightProbes.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Tools/DataWriter/LightProbeCells.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Two tetrahedra sharing the face (0, 1, 2): probe 3 above it, probe 4 below.
void MakeTwoCells(LightProbeData& data)
{
    const std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(4, 0, 0), Vector3f(0, 4, 0), Vector3f(1, 1, 4), Vector3f(1, 1, -4)};
    BuildLightProbeCells(positions, {{0, 1, 2, 3}, {0, 1, 2, 4}}, data);
}

float WeightSum(const float w[4]) { return w[0] + w[1] + w[2] + w[3]; }

// The point the weights put together from the cell's corners, an outer cell's moved out by t.
Vector3f Reconstruct(const LightProbeData& data, int32_t cell, const float w[4], float t)
{
    const Tetrahedron& c = data.m_Tetrahedralization.m_Tetrahedra[size_t(cell)];
    Vector3f point(0, 0, 0);
    for (int i = 0; i < (c.indices[3] < 0 ? 3 : 4); ++i)
    {
        Vector3f corner = data.positions[size_t(c.indices[i])];
        if (c.indices[3] < 0)
            corner = corner + data.m_Tetrahedralization.m_HullRays[size_t(c.indices[i])] * t;
        point = point + corner * w[i];
    }
    return point;
}

int s_ChangedCount = 0;
void CountChanged() { ++s_ChangedCount; }
}

// The walk ends where the position lies: at once in the start cell, after a step in the other
// inner cell, or outside the hull in an outer cell of three probes; every blend rebuilds the point.
TEST(LightProbeCells, TheWalkEndsInTheCellThatHoldsThePosition)
{
    LightProbeData data;
    MakeTwoCells(data);
    ASSERT_EQ(8u, data.m_Tetrahedralization.m_Tetrahedra.size()) << "two inner cells and six hull faces";
    struct Case
    {
        Vector3f position;
        int32_t start;
        bool outer;
        int32_t cell;
    };
    const Case cases[] = {
        {Vector3f(1, 1, 1), 0, false, 0},
        {Vector3f(1, 1, -1), 0, false, 1},
        {Vector3f(1, 1, 1), -1, false, 0},
        {Vector3f(1, 1, 1), 99, false, 0},
        {Vector3f(8, 8, 0.5f), 0, true, -1},
        {Vector3f(-3, 1, -1), 1, true, -1},
        {Vector3f(1, 1, 9), 0, true, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.position.x * 100 + c.position.z);
        int32_t cell = c.start;
        float w[4] = {9, 9, 9, 9};
        float t = -7.0f;
        EXPECT_TRUE(data.FindTetrahedron(c.position, cell, w, t));
        ASSERT_GE(cell, 0);
        ASSERT_LT(cell, int32_t(data.m_Tetrahedralization.m_Tetrahedra.size()));
        const bool outer = data.m_Tetrahedralization.m_Tetrahedra[size_t(cell)].indices[3] < 0;
        EXPECT_EQ(c.outer, outer);
        if (!c.outer)
        {
            EXPECT_EQ(c.cell, cell);
            for (float weight : w)
                EXPECT_GE(weight, 0.0f);
        }
        else
        {
            EXPECT_EQ(0.0f, w[3]);
            EXPECT_GE(t, 0.0f) << "the triangle moves outwards";
        }
        EXPECT_NEAR(1.0f, WeightSum(w), 1e-4f);
        const Vector3f back = Reconstruct(data, cell, w, t);
        EXPECT_NEAR(c.position.x, back.x, 1e-3f);
        EXPECT_NEAR(c.position.y, back.y, 1e-3f);
        EXPECT_NEAR(c.position.z, back.z, 1e-3f);
    }

    LightProbeData empty;
    int32_t cell = -5;
    float w[4] = {2, 2, 2, 2};
    float t = 3.0f;
    EXPECT_FALSE(empty.FindTetrahedron(Vector3f(0, 0, 0), cell, w, t));
    EXPECT_EQ(0, cell);
    EXPECT_EQ(2.0f, w[0]) << "without cells the weights stay";
}

// Probe data read from a file may name cells and probes it does not hold: the walk stays inside
// the arrays and ends.
TEST(LightProbeCells, BadIndicesEndTheWalkInsideTheArrays)
{
    LightProbeData data;
    MakeTwoCells(data);
    data.m_Tetrahedralization.m_Tetrahedra[0].neighbors[3] = 1000;
    data.m_Tetrahedralization.m_Tetrahedra[0].neighbors[0] = -9;
    data.m_Tetrahedralization.m_Tetrahedra[1].indices[3] = 77;
    data.m_Tetrahedralization.m_HullRays.resize_uninitialized(2);
    for (const Vector3f& position : {Vector3f(1, 1, -1), Vector3f(20, 1, 1), Vector3f(-20, 1, 1), Vector3f(1, 1, -20)})
        for (int32_t start = 0; start < int32_t(data.m_Tetrahedralization.m_Tetrahedra.size()); ++start)
        {
            int32_t cell = start;
            float w[4], t = 0.0f;
            data.FindTetrahedron(position, cell, w, t);
            EXPECT_GE(cell, 0);
            EXPECT_LT(cell, int32_t(data.m_Tetrahedralization.m_Tetrahedra.size()));
        }
}

// The extrusion of an outer cell: the smallest root that is not negative of the cubic, the
// largest of three negative ones, the quadratic's flat case and the inner side of the plane.
TEST(LightProbeCells, OuterCellsTakeTheRootTheirFormChooses)
{
    // The hull triangle's outward side is -z.
    const Vector3f corners[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    const Vector3f rays[3] = {Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    struct Case
    {
        int32_t form;
        float a, b, c;
        float z;
        float t;
    };
    const Case cases[] = {
        // (t - 2)(t + 1)(t - 0.5)
        {-1, -1.5f, -1.5f, 1.0f, -1.0f, 0.5f},
        // (t + 3)(t + 2)(t + 1)
        {-1, 6.0f, 11.0f, 6.0f, -1.0f, -1.0f},
        // one real root: (t - 2)(t^2 + 1)
        {-1, -2.0f, 1.0f, -2.0f, -1.0f, 2.0f},
        {-2, 0.0f, 0.0f, 5.0f, -1.0f, 0.0f},
        {-2, 0.0f, 2.0f, -3.0f, -1.0f, 1.5f},
        {-2, 0.0f, 2.0f, -3.0f, 0.0f, 1.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.t);
        Tetrahedron cell = {};
        cell.indices[3] = c.form;
        cell.Set(0, 3, c.a);
        cell.Set(1, 3, c.b);
        cell.Set(2, 3, c.c);
        float w[4], t = 0.0f;
        GetOuterCellWeights(cell, corners, rays, Vector3f(0.25f, 0.25f, c.z), w, t);
        EXPECT_NEAR(c.t, t, 1e-5f);
        EXPECT_NEAR(0.5f, w[0], 1e-6f);
        EXPECT_NEAR(0.25f, w[1], 1e-6f);
        EXPECT_EQ(0.0f, w[3]);
    }
    Tetrahedron cell = {};
    cell.indices[3] = -1;
    float w[4], t = 0.0f;
    GetOuterCellWeights(cell, corners, rays, Vector3f(0.25f, 0.25f, 1.0f), w, t);
    EXPECT_EQ(0.0f, w[0]);
    EXPECT_EQ(-1.0f, w[3]) << "the inner side sends the walk to neighbour 3";
    EXPECT_FLOAT_EQ(-1.0f, t);
}

// Written and read back in both read forms: the same arrays, the matrix row by row on disk and
// column by column in memory, and one changed event per transfer.
TEST(LightProbes, TheStoredFormRoundTripsAndEveryTransferRaisesTheEvent)
{
    LightProbes stored(kMemBaseObject);
    MakeTwoCells(stored.GetData());
    stored.GetData().m_Tetrahedralization.m_Tetrahedra[0].Set(0, 1, 7.0f);
    std::vector<SphericalHarmonicsL2> sh(5);
    for (size_t i = 0; i < sh.size(); ++i)
    {
        sh[i].Clear();
        sh[i].sh[26] = float(i);
    }
    stored.SetBakedCoefficients(sh.data(), 5);
    std::vector<LightProbeOcclusion> occlusion(5);
    occlusion[3].m_Occlusion[2] = 0.25f;
    occlusion[3].m_OcclusionMaskChannel[2] = 2;
    stored.SetBakedOcclusion(occlusion.data(), 5);
    Hash128 hash;
    hash.hashData.bytes[0] = 9;
    stored.GetProbeSets().push_back(ProbeSetIndex{hash, 3, 2});
    stored.GetNonTetrahedralizedProbeSetIndexMap().Insert(hash, 0);

    s_ChangedCount = 0;
    GetEngineEventCallbacks().lightProbesChanged.Register(CountChanged);
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(stored);
    EXPECT_EQ(1, s_ChangedCount) << "a write raises the event too";
    // The empty name, the cell count, eight indices, then e00 and e01.
    EXPECT_FLOAT_EQ(7.0f, ReadAt<float>(bytes, 4 + 4 + 32 + 4));

    LightProbes read(kMemBaseObject);
    ReadWithStreamTransfer(read, bytes);
    EXPECT_EQ(2, s_ChangedCount);
    TypeTree tree(kMemTempAlloc);
    {
        TypeTreeBuildTransfer build(tree, 0, nullptr, 0);
        build.AddNode("Base", "LightProbes", nullptr, 0);
        stored.VirtualTransfer(build);
        build.EndNode();
    }
    LightProbes viaTree(kMemBaseObject);
    ReadWithTypeTree(viaTree, tree, bytes);
    GetEngineEventCallbacks().lightProbesChanged.Unregister(CountChanged);
    EXPECT_EQ(4, s_ChangedCount) << "building the tree and reading through it";

    for (LightProbes* probes : {&read, &viaTree})
    {
        const LightProbeData& data = probes->GetData();
        ASSERT_EQ(stored.GetData().m_Tetrahedralization.m_Tetrahedra.size(), data.m_Tetrahedralization.m_Tetrahedra.size());
        EXPECT_EQ(0, std::memcmp(stored.GetData().m_Tetrahedralization.m_Tetrahedra.data(), data.m_Tetrahedralization.m_Tetrahedra.data(), data.m_Tetrahedralization.m_Tetrahedra.size() * sizeof(Tetrahedron)));
        EXPECT_FLOAT_EQ(7.0f, data.m_Tetrahedralization.m_Tetrahedra[0].matrix[3]);
        ASSERT_EQ(5u, data.m_Tetrahedralization.m_HullRays.size());
        EXPECT_EQ(stored.GetData().m_Tetrahedralization.m_HullRays[3], data.m_Tetrahedralization.m_HullRays[3]);
        ASSERT_EQ(5u, data.positions.size());
        EXPECT_EQ(Vector3f(1, 1, -4), data.positions[4]);
        ASSERT_EQ(5u, data.bakedCoefficients.size());
        EXPECT_EQ(4.0f, data.bakedCoefficients[4].sh[26]);
        ASSERT_EQ(5u, data.occlusion.size());
        EXPECT_EQ(0.25f, data.occlusion[3].m_Occlusion[2]);
        EXPECT_EQ(2, data.occlusion[3].m_OcclusionMaskChannel[2]);
        int32_t offset = 0, size = 0;
        probes->FindNonTetrahedralizedProbeSet(hash, offset, size);
        EXPECT_EQ(3, offset);
        EXPECT_EQ(2, size);
    }
}

namespace
{
// The stored form with occlusion lists of other lengths than four, as other writers may leave.
struct ShortAndLongOcclusionLayout
{
    EngineString name{kMemTempAlloc};
    dynamic_array<int32_t> none{kMemTempAlloc};
    dynamic_array<Vector3f> positions{kMemTempAlloc};
    dynamic_array<int32_t> lights[2] = {dynamic_array<int32_t>(kMemTempAlloc), dynamic_array<int32_t>(kMemTempAlloc)};
    dynamic_array<float> occlusion[2] = {dynamic_array<float>(kMemTempAlloc), dynamic_array<float>(kMemTempAlloc)};
    dynamic_array<int8_t> channels[2] = {dynamic_array<int8_t>(kMemTempAlloc), dynamic_array<int8_t>(kMemTempAlloc)};
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(none, "m_Tetrahedra");
        transfer.Transfer(none, "m_HullRays");
        transfer.Transfer(none, "m_ProbeSets");
        transfer.Transfer(positions, "m_Positions");
        transfer.TransferUnaligned(none, "m_NonTetrahedralizedProbeSetIndexMap");
        transfer.Transfer(none, "m_BakedCoefficients");
        int32_t count = 2;
        transfer.Transfer(count, "size");
        for (int e = 0; e < 2; ++e)
        {
            transfer.TransferUnaligned(lights[e], "m_ProbeOcclusionLightIndex");
            transfer.TransferUnaligned(occlusion[e], "m_Occlusion");
            transfer.TransferUnaligned(channels[e], "m_OcclusionMaskChannel");
        }
    }
};
}

// An occlusion list of two values fills two entries and leaves the others at their defaults; one
// of six keeps the first four.
TEST(LightProbes, OcclusionListsOfOtherLengthsFillAtMostFourEntries)
{
    ShortAndLongOcclusionLayout layout;
    layout.positions.push_back(Vector3f(0, 0, 0));
    layout.positions.push_back(Vector3f(1, 0, 0));
    for (int32_t i = 0; i < 2; ++i)
    {
        layout.lights[0].push_back(i);
        layout.occlusion[0].push_back(0.5f);
        layout.channels[0].push_back(int8_t(i));
    }
    for (int32_t i = 0; i < 6; ++i)
    {
        layout.lights[1].push_back(10 + i);
        layout.occlusion[1].push_back(0.1f * float(i));
        layout.channels[1].push_back(int8_t(i));
    }
    TypeTree tree(kMemTempAlloc);
    const std::vector<uint8_t> bytes = WriteStoredLayout(layout, "LightProbes", tree);
    LightProbes probes(kMemBaseObject);
    ReadWithStreamTransfer(probes, bytes);
    const LightProbeData& data = probes.GetData();
    ASSERT_EQ(2u, data.occlusion.size());
    EXPECT_EQ(1, data.occlusion[0].m_ProbeOcclusionLightIndex[1]);
    EXPECT_EQ(-1, data.occlusion[0].m_ProbeOcclusionLightIndex[2]);
    EXPECT_EQ(1.0f, data.occlusion[0].m_Occlusion[2]);
    EXPECT_EQ(1.0f, data.occlusion[0].m_Occlusion[3]);
    EXPECT_EQ(-1, data.occlusion[0].m_OcclusionMaskChannel[3]);
    EXPECT_EQ(13, data.occlusion[1].m_ProbeOcclusionLightIndex[3]);
    EXPECT_FLOAT_EQ(0.3f, data.occlusion[1].m_Occlusion[3]);
    EXPECT_EQ(3, data.occlusion[1].m_OcclusionMaskChannel[3]);
}

// Hashes order by their first eight bytes as a little-endian number, then the last eight; the
// realtime coefficients are taken only for every probe (or none).
TEST(LightProbes, ProbeSetLookupsAndTheRealtimeCount)
{
    Hash128 low, high, tail;
    low.hashData.bytes[0] = 0xFF;
    high.hashData.bytes[7] = 1;
    tail.hashData.bytes[15] = 1;
    EXPECT_TRUE(Hash128Less(low, high)) << "byte 7 weighs more than byte 0";
    EXPECT_TRUE(Hash128Less(tail, low));
    EXPECT_FALSE(Hash128Less(low, low));

    LightProbes probes(kMemBaseObject);
    dynamic_array<ProbeSetOffsetPair> list(kMemTempAlloc);
    probes.BuildProbeSetOffsetMap(list);
    EXPECT_EQ(-1, FindProbeSetOffset(list, low));
    probes.GetProbeSets().push_back(ProbeSetIndex{high, 40, 4});
    probes.GetProbeSets().push_back(ProbeSetIndex{low, 10, 2});
    probes.BuildProbeSetOffsetMap(list);
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(low, list[0].hash);
    EXPECT_EQ(10, FindProbeSetOffset(list, low));
    EXPECT_EQ(40, FindProbeSetOffset(list, high));
    EXPECT_EQ(-1, FindProbeSetOffset(list, tail));
    int32_t offset = 0, size = 0;
    probes.FindNonTetrahedralizedProbeSet(low, offset, size);
    EXPECT_EQ(-1, offset);
    EXPECT_EQ(0, size);

    MakeTwoCells(probes.GetData());
    std::vector<SphericalHarmonicsL2> realtime(4);
    s_ChangedCount = 0;
    GetEngineEventCallbacks().lightProbesChanged.Register(CountChanged);
    probes.SetRealtimeCoefficients(realtime.data(), 4);
    EXPECT_EQ(0, s_ChangedCount) << "one short of the probe count changes nothing";
    EXPECT_TRUE(probes.GetData().realtimeCoefficients.empty());
    realtime.resize(5);
    probes.SetRealtimeCoefficients(realtime.data(), 5);
    EXPECT_EQ(5u, probes.GetData().realtimeCoefficients.size());
    probes.SetRealtimeCoefficients(nullptr, 0);
    EXPECT_TRUE(probes.GetData().realtimeCoefficients.empty());
    EXPECT_EQ(2, s_ChangedCount);
    GetEngineEventCallbacks().lightProbesChanged.Unregister(CountChanged);
}

// Three cells that each send the walk on to the next (0 -> 1 -> 2 -> 0), never back to the cell
// two steps before: the step limit ends it in the last cell it tested, with that cell's weights.
TEST(LightProbeCells, TheStepLimitEndsInTheLastTestedCellWithItsOwnWeights)
{
    LightProbeData data;
    data.positions.resize_initialized(4, Vector3f(0, 0, 0));
    for (int32_t k = 0; k < 3; ++k)
    {
        Tetrahedron cell;
        for (int32_t i = 0; i < 4; ++i)
            cell.indices[i] = i;
        // w0 = -(k + 1) x: the smallest weight, so the walk leaves across face 0.
        cell.Set(0, 0, -float(k + 1));
        cell.neighbors[0] = (k + 1) % 3;
        data.m_Tetrahedralization.m_Tetrahedra.push_back(cell);
    }
    int32_t index = 0;
    float w[4] = {}, t = 0.0f;
    data.FindTetrahedron(Vector3f(1, 0, 0), index, w, t);
    EXPECT_EQ(2, index);
    EXPECT_FLOAT_EQ(-3.0f, w[0]) << "the weights of cell 2, the cell returned";
    EXPECT_FLOAT_EQ(4.0f, w[3]);
}

// A stored asset whose indices name what it does not hold logs one error and keeps no cells (every
// walk then answers "no cells"); a valid one loads as written, an unsorted map sorted.
TEST(LightProbes, AReadAssetWithBadIndicesKeepsNoCells)
{
    struct Case
    {
        const char* what;
        void (*damage)(LightProbes&);
        bool valid;
    };
    const Case cases[] = {
        {"valid", [](LightProbes&) {}, true},
        {"corner", [](LightProbes& p) { p.GetData().m_Tetrahedralization.m_Tetrahedra[0].indices[1] = 5; }, false},
        {"negative corner", [](LightProbes& p) { p.GetData().m_Tetrahedralization.m_Tetrahedra[1].indices[0] = -2; }, false},
        {"neighbour", [](LightProbes& p) { p.GetData().m_Tetrahedralization.m_Tetrahedra[2].neighbors[3] = 8; }, false},
        {"negative neighbour", [](LightProbes& p) { p.GetData().m_Tetrahedralization.m_Tetrahedra[2].neighbors[0] = -5; }, false},
        {"hull ray", [](LightProbes& p) { p.GetData().m_Tetrahedralization.m_HullRays.resize_uninitialized(2); }, false},
        {"probe set", [](LightProbes& p) { p.GetProbeSets()[0].m_Size = 9; }, false},
        {"map value", [](LightProbes& p) { p.GetNonTetrahedralizedProbeSetIndexMap().Insert(Hash128(), 3); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LightProbes stored(kMemBaseObject);
        MakeTwoCells(stored.GetData());
        Hash128 hash;
        hash.hashData.bytes[0] = 4;
        stored.GetProbeSets().push_back(ProbeSetIndex{hash, 1, 3});
        stored.GetNonTetrahedralizedProbeSetIndexMap().Insert(hash, 0);
        c.damage(stored);
        const std::vector<uint8_t> bytes = WriteWithStreamTransfer(stored);
        LightProbes read(kMemBaseObject);
        LogTestCapture log;
        ReadWithStreamTransfer(read, bytes);
        const std::string printed = log.AllPrinted();
        const size_t cells = read.GetData().m_Tetrahedralization.m_Tetrahedra.size();
        int32_t index = 3;
        float w[4] = {}, t = 0.0f;
        const bool found = read.GetData().FindTetrahedron(Vector3f(1, 1, 1), index, w, t);
        if (c.valid)
        {
            EXPECT_EQ(std::string::npos, printed.find("light probes asset")) << printed;
            EXPECT_EQ(8u, cells);
            EXPECT_TRUE(found);
        }
        else
        {
            EXPECT_NE(std::string::npos, printed.find("The light probes asset names probes, cells, hull rays or probe sets it does not hold")) << printed;
            EXPECT_EQ(printed.find("light probes asset"), printed.rfind("light probes asset")) << "one error";
            EXPECT_EQ(0u, cells);
            EXPECT_FALSE(found);
            EXPECT_EQ(5, read.GetData().GetProbeCount()) << "the probes themselves stay";
        }
    }
}

TEST(LightProbes, AnUnsortedStoredMapIsSortedOnRead)
{
    LightProbes stored(kMemBaseObject);
    MakeTwoCells(stored.GetData());
    Hash128 low, high;
    low.hashData.bytes[0] = 1;
    high.hashData.bytes[0] = 9;
    stored.GetProbeSets().push_back(ProbeSetIndex{low, 0, 2});
    stored.GetProbeSets().push_back(ProbeSetIndex{high, 2, 3});
    // Read in the stored order: high first.
    stored.GetNonTetrahedralizedProbeSetIndexMap()[high] = 1;
    stored.GetNonTetrahedralizedProbeSetIndexMap()[low] = 0;
    LightProbes read(kMemBaseObject);
    ReadWithStreamTransfer(read, WriteWithStreamTransfer(stored));
    int32_t offset = -1, size = 0;
    read.FindNonTetrahedralizedProbeSet(low, offset, size);
    EXPECT_EQ(0, offset);
    EXPECT_EQ(2, size);
    read.FindNonTetrahedralizedProbeSet(high, offset, size);
    EXPECT_EQ(2, offset);
    EXPECT_EQ(3, size);
}
