// DrawShadows: the refusals and their messages, runs of one light sharing a group over a real
// cull, the per-split caster culling against a plain reference, the caster list, the sort key, and
// the caster drawing on the recording device (masks, two-sided casters, every worker count).
#include "Runtime/Graphics/ScriptableRenderLoop/DrawShadows.h"

#include "Runtime/Camera/Culling/ShadowCasterCulling.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableCullResults.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableCullTestSupport.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/RenderLoops/Common/RenderLoopTestSupport.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// Reset runs first so that fields not set here hold its defaults. The sphere's w is the radius,
// and a w of 0 in the first split turns sphere culling off. The planes go into the split's fixed
// array of ten, so a caller must not pass more than that.
ShadowSplitData MakeSplit(const Vector4f& sphere, const std::vector<Plane>& planes = {})
{
    ShadowSplitData split;
    split.Reset();
    split.cullingSphere = sphere;
    split.cullingPlaneCount = int32_t(planes.size());
    std::copy(planes.begin(), planes.end(), split.cullingPlanes);
    return split;
}

// The six inward planes of a box.
std::vector<Plane> BoxPlanes(const Vector3f& low, const Vector3f& high)
{
    // A point is inside a plane when the dot of normal and point, plus the distance, is positive.
    // A low.x of -50 gives a distance of 50, so x + 50 stays positive down to x = -50. The high
    // side flips the normal: -x + 50 stays positive up to x = 50.
    return {Plane(Vector3f(1, 0, 0), -low.x), Plane(Vector3f(-1, 0, 0), high.x), Plane(Vector3f(0, 1, 0), -low.y),
        Plane(Vector3f(0, -1, 0), high.y), Plane(Vector3f(0, 0, 1), -low.z), Plane(Vector3f(0, 0, -1), high.z)};
}

// The split masks written out step by step, one caster and one split at a time.
uint32_t ReferenceMask(const AABB& box, const Matrix4x4f& light, const std::vector<ShadowSplitData>& splits, const Plane* planes)
{
    // The light's axes as world vectors: z runs along the light, x and y span the plane across it.
    // Dot products with them give light space coordinates without inverting the matrix.
    const Vector3f x = light.GetAxisX(), y = light.GetAxisY(), z = light.GetAxisZ();
    const Vector3f c = box.GetCenter();
    const float r = Magnitude(box.GetExtent());
    // One set bit per split, so 4 splits give 15. This stays the starting mask when the first
    // split has no sphere. The shift needs fewer than 32 splits.
    uint32_t mask = (1u << splits.size()) - 1u;
    // The first split's radius alone decides whether spheres are used. With spheres the mask
    // starts empty and gains bits, without them it starts full and can just lose bits to the
    // planes.
    if (splits[0].cullingSphere.w > 0.0f)
    {
        mask = 0;
        int hit = -1;
        // Finds how far the caster's shadow can travel: a ray from the box centre along the light
        // to the nearest of the volume's six planes. With no hit, e stays 0 and the shadow's end
        // is the caster's own centre.
        const float t = IntersectRayPlanesNearest(Ray(c, z), planes, 6, &hit);
        float e = 0.0f;
        if (hit >= 0)
        {
            // k is the centre's distance to the plane over its distance along the ray, the sine of
            // the angle between ray and plane. The 0.0001 avoids a division by zero for a centre
            // lying on the plane and keeps k below 1 for a head-on ray, where the square root
            // below would otherwise be 0.
            const float k = std::fabs(Dot(planes[hit].m_Normal, c) + planes[hit].m_Distance) / (t + 0.0001f);
            // k over the root is the tangent of that angle, so r divided by it is the extra length
            // needed for the whole bounding sphere to pass the plane. With k = 0.6 the tangent is
            // 0.6 / 0.8 = 0.75, and r = 3 adds 4 to t. A head-on ray has a huge tangent and adds
            // almost nothing.
            e = r / (k / std::sqrt(1.0f - k * k) + 0.0001f) + t;
        }
        const Vector3f end = c + z * e;
        for (size_t i = 0; i < splits.size(); ++i)
        {
            const Vector3f s(splits[i].cullingSphere.x, splits[i].cullingSphere.y, splits[i].cullingSphere.z);
            const float radius = splits[i].cullingSphere.w;
            const float reach = radius + r;
            // The offset between caster and sphere centre across the light, ignoring how far apart
            // they are along it, because a shadow moves along z alone.
            const float dx = Dot(x, c) - Dot(x, s), dy = Dot(y, c) - Dot(y, s);
            const float d2 = dx * dx + dy * dy;
            // The first test must come first: it skips a caster passing beside the sphere, and it
            // keeps the square root of the second from going negative. The second skips a caster
            // lying beyond the far side of the sphere, widened by the caster's radius, on the line
            // along the light.
            if (reach * reach < d2 || Dot(z, c) > Dot(z, s) + std::sqrt(reach * reach - d2))
                continue;
            mask |= 1u << i;
            // A caster whose start and shadow end both lie well within this sphere goes to no
            // later split. The bit is set before the break, so the split that stops the search
            // still gets the caster.
            const float inner = (0.6f * radius) * (0.6f * radius);
            if (inner > SqrMagnitude(s - c) + r * r && inner > SqrMagnitude(s - end) + r * r)
                break;
        }
    }
    // The planes are applied after the sphere search and just clear bits. A caster that stopped at
    // split 0 and then fails split 0's planes is therefore not handed on to split 1.
    for (size_t i = 0; i < splits.size(); ++i)
        if (!IntersectsPlaneList(box, splits[i].cullingPlanes, splits[i].cullingPlaneCount))
            mask &= ~(1u << i);
    return mask;
}

// The (node:sub-mesh) pairs of the draw callbacks' lines, whatever batches they formed.
std::vector<std::string> DrawnPairs(const std::vector<std::string>& log)
{
    std::vector<std::string> pairs;
    for (const std::string& line : log)
    {
        // The line's first word is skipped and the rest is split at spaces, keeping the tokens
        // with a colon. A line such as "x 0:0 1:0" gives 0:0 and 1:0, and a line without a space
        // gives nothing. When find runs out, end is npos and ends the loop through start.
        for (size_t start = line.find(' '); start != std::string::npos;)
        {
            const size_t end = line.find(' ', start + 1);
            const std::string token = line.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
            if (token.find(':') != std::string::npos)
                pairs.push_back(token);
            start = end;
        }
    }
    return pairs;
}

// The direction may have any length but zero, since it is normalized here. The position has no
// part in culling comparisons made as differences along the axes.
Matrix4x4f MakeLightMatrix(const Vector3f& direction)
{
    const Vector3f z = Normalize(direction);
    // A light close to vertical would be nearly parallel to the y axis and leave the cross product
    // without a usable direction, so z serves as up instead. For (0, -1, 0) this gives x = (1, 0,
    // 0) and y = (0, 0, 1).
    const Vector3f up = std::fabs(z.y) > 0.99f ? Vector3f(0, 0, 1) : Vector3f(0, 1, 0);
    const Vector3f x = Normalize(Cross(up, z));
    Matrix4x4f m;
    m.SetPositionAndAxes(Vector3f(0, 20, 0), x, Cross(z, x), z);
    return m;
}

// A group built by hand: caster nodes written into its queue, split data and planes set directly.
class DrawShadowsCasters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The recording device replaces both the device and its backend, so that the calls made by
        // the drawing land in its log on either path.
        SetGfxDevice(&device);
        SetBackendGfxDevice(&device);
        CreateJobQueue("Shadow Casters", "Shadow Caster Worker", 0);
        // The draw log is shared by the whole process, so lines left by an earlier test are
        // dropped before this one starts.
        DrawLog::Get().Take();
        caster = shaders.MakeMaterial(MakeRenderLoopTestShader(shaders, "Test/SrpCaster"))->AcquireStateBlock();
        // The last argument leaves the shadow-caster pass out of the shader, so a material made
        // from it yields no caster entry.
        plain = shaders.MakeMaterial(MakeRenderLoopTestShader(shaders, "Test/SrpPlain", {}, false))->AcquireStateBlock();
        group = KAVRI_NEW(ShadowCasterGroup, kMemTempJobAlloc)();
        group->lightMatrix = MakeLightMatrix(Vector3f(0, -1, 0.2f));
        const std::vector<Plane> planes = BoxPlanes(Vector3f(-50, -50, -50), Vector3f(50, 50, 50));
        std::copy(planes.begin(), planes.end(), group->cullingPlanes);
    }
    void TearDown() override
    {
        // The group goes first, while the job queue still exists, because releasing it waits for
        // its jobs, and before the materials its entries point to. The devices are restored last
        // but must be restored here: the recording device is a member and is destroyed right
        // after.
        ShadowCasterGroup::Release(group);
        caster->Release();
        plain->Release();
        DestroyJobQueue();
        SetBackendGfxDevice(previousBackend);
        SetGfxDevice(previous);
        DrawLog::Get().Take();
    }
    void AddCaster(RenderNode node, std::vector<MaterialStateBlock*> materials)
    {
        std::vector<RenderNodeMaterial> list;
        for (MaterialStateBlock* block : materials)
            list.push_back(RenderNodeMaterial{block, 1});
        // Node indices follow the order of these calls, the first caster being node 0. Holding the
        // providers by pointer keeps their addresses stable as the list grows and lets a test add
        // the same ones to a second group.
        providers.push_back(std::make_unique<TemplateNodeProvider>(node, list));
        AddRenderNodeImmediate(providers.back().get(), *group->queue);
    }
    // The node indices the draws of one execution reached, in draw order.
    std::vector<std::string> Execute(uint32_t mask)
    {
        // Both logs are emptied first, so the returned lines and the calls left in the device's
        // log belong to this execution alone.
        device.ClearLog();
        DrawLog::Get().Take();
        DrawShadows::ExecuteGroup(group, mask);
        return DrawLog::Get().Take();
    }

    // Member initializers run before SetUp, so these two hold the devices that were current before
    // the recording one was installed.
    GfxDevice* previous = GetGfxDevice();
    GfxDevice* previousBackend = GetBackendGfxDevice();
    RecordingGfxDevice device;
    TestShaders shaders;
    MaterialStateBlock* caster = nullptr;
    MaterialStateBlock* plain = nullptr;
    ShadowCasterGroup* group = nullptr;
    std::vector<std::unique_ptr<TemplateNodeProvider>> providers;
};
} // namespace

TEST(DrawShadowsPerSplitCulling, MatchesTheStepByStepReference)
{
    // The seed is fixed so runs repeat. The exact boxes may still differ between compilers, as the
    // order of evaluating the arguments below is unspecified; the comparison holds either way
    // because both sides get the same boxes.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-30.0f, 30.0f);
    std::uniform_real_distribution<float> size(0.05f, 3.0f);
    const Matrix4x4f light = MakeLightMatrix(Vector3f(0.3f, -1.0f, 0.4f));
    const std::vector<Plane> volume = BoxPlanes(Vector3f(-40, -40, -40), Vector3f(40, 40, 40));
    std::vector<AABB> boxes;
    for (int32_t i = 0; i < 400; ++i)
        boxes.push_back(AABB(Vector3f(position(random), position(random) * 0.3f, position(random)), Vector3f(size(random), size(random), size(random))));
    // Cascades along the camera's view with growing spheres, each bounded by its own box planes.
    std::vector<ShadowSplitData> spheres, noSpheres;
    for (int32_t i = 0; i < 4; ++i)
    {
        // Radii of 4, 8, 16 and 32 with centres at z = -4, -8, -16 and -32. The boxes all end at z
        // = 0 and each later one encloses those before it, so many casters qualify for several
        // splits and the early stop matters.
        const float radius = 4.0f * float(1 << i);
        const Vector3f centre(0, 0, -radius);
        const std::vector<Plane> planes = BoxPlanes(centre - Vector3f(radius, 30, radius), centre + Vector3f(radius, 30, radius));
        spheres.push_back(MakeSplit(Vector4f(centre.x, centre.y, centre.z, radius), planes));
        // The same planes with a radius of 0, to run the path where the spheres are skipped.
        noSpheres.push_back(MakeSplit(Vector4f(centre.x, centre.y, centre.z, 0.0f), planes));
    }
    for (const std::vector<ShadowSplitData>* splits : {&spheres, &noSpheres})
    {
        std::vector<ShadowCasterRecord> records;
        // A record points to its bounds, so the loop must take the box by reference and the box
        // list must not grow after this.
        for (const AABB& box : boxes)
            records.push_back(ShadowCasterRecord{0, &box, 0, 1, 0, 1});
        DrawShadows::CullCastersPerSplit(records.data(), int32_t(records.size()), light, splits->data(), int32_t(splits->size()), volume.data());
        int32_t reached = 0;
        for (size_t c = 0; c < records.size(); ++c)
        {
            EXPECT_EQ(ReferenceMask(boxes[c], light, *splits, volume.data()), records[c].cascadeMask) << c;
            reached += records[c].cascadeMask != 0 ? 1 : 0;
        }
        // Without this the comparison could pass on masks that are all 0.
        EXPECT_GT(reached, 20) << "the scene reaches the splits";
    }
}

TEST(DrawShadowsPerSplitCulling, SphereRulesAndPlaneTests)
{
    const Matrix4x4f light = MakeLightMatrix(Vector3f(0, -1, 0));
    const std::vector<Plane> volume = BoxPlanes(Vector3f(-100, -100, -100), Vector3f(100, 100, 100));
    const std::vector<Plane> everywhere = BoxPlanes(Vector3f(-90, -90, -90), Vector3f(90, 90, 90));
    const std::vector<Plane> leftHalf = BoxPlanes(Vector3f(-90, -90, -90), Vector3f(0, 90, 90));
    struct Case
    {
        const char* name;
        Vector3f casterCentre;
        std::vector<ShadowSplitData> splits;
        uint32_t mask;
    };
    // The light points straight down, so light space z is -y, and a caster's radius is about 0.87.
    // In the stopping case the shadow ends near y = -100, 15 below the sphere's centre: 225 plus
    // 0.75 is under 18 squared, 324. At x = 20 the caster itself is too far out, 400 + 9 against
    // 324, so the search goes on. In the case past the sphere, z is 50 against a reach of 10.87.
    const Case cases[] = {
        // A first radius of 0: every split, and only the planes take bits away.
        {"no sphere culling", Vector3f(5, 0, 0),
            {MakeSplit(Vector4f(0, 0, 0, 0), everywhere), MakeSplit(Vector4f(0, 0, 0, 0), leftHalf), MakeSplit(Vector4f(0, 0, 0, 0), everywhere)}, 5},
        // Well inside split 0's sphere (within 0.6 of its radius), though split 1 holds it too.
        {"stops in the first split", Vector3f(0, -88, 0),
            {MakeSplit(Vector4f(0, -85, 0, 30), everywhere), MakeSplit(Vector4f(0, -85, 0, 60), everywhere)}, 1},
        // Near the edge of split 0's sphere: split 1 gets it as well.
        {"edge of the first split", Vector3f(20, -88, 0),
            {MakeSplit(Vector4f(0, -85, 0, 30), everywhere), MakeSplit(Vector4f(0, -85, 0, 60), everywhere)}, 3},
        {"beside every sphere", Vector3f(60, 0, 0), {MakeSplit(Vector4f(0, 0, 0, 10), everywhere), MakeSplit(Vector4f(0, 0, 0, 20), everywhere)}, 0},
        // Beyond the sphere along the light (light space z above it): it throws no shadow in.
        {"past the sphere along the light", Vector3f(0, -50, 0), {MakeSplit(Vector4f(0, 0, 0, 10), everywhere)}, 0},
        // Towards the light from the sphere it shadows into it.
        {"towards the light", Vector3f(0, 50, 0), {MakeSplit(Vector4f(0, 0, 0, 10), everywhere)}, 1},
    };
    for (const Case& c : cases)
    {
        const AABB box(c.casterCentre, Vector3f(0.5f, 0.5f, 0.5f));
        ShadowCasterRecord record{0, &box, 0, 1, 0, 1};
        DrawShadows::CullCastersPerSplit(&record, 1, light, c.splits.data(), int32_t(c.splits.size()), volume.data());
        EXPECT_EQ(c.mask, record.cascadeMask) << c.name;
    }

    // Plane counts from a script outside 0..10 read no further than the split's ten planes.
    for (int32_t count : {50, -3})
    {
        // The helper takes the count from the plane list, so the out-of-range value has to be
        // written afterwards.
        ShadowSplitData split = MakeSplit(Vector4f(0, 0, 0, 0), leftHalf);
        split.cullingPlaneCount = count;
        const AABB box(Vector3f(5, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        ShadowCasterRecord record{0, &box, 0, 1, 0, 1};
        DrawShadows::CullCastersPerSplit(&record, 1, light, &split, 1, volume.data());
        // With 50 the left half's planes are still tested and the box, starting at x = 4.5, fails
        // the one at x = 0. With -3 no plane is tested and the bit stays.
        EXPECT_EQ(count > 0 ? 0u : 1u, record.cascadeMask) << count;
    }
}

TEST(DrawShadowsSortKey, FieldsAndDepth)
{
    struct Case
    {
        bool twoSided;
        uint32_t material;
        uint32_t mesh;
        bool staticBatched;
        int32_t firstSubMesh;
        int32_t subMesh;
        float depth;
        uint64_t key;
    };
    // Depth is scaled by 16383 and cut to an integer: 0.5 gives 8191, and 7.0 is clamped to 1
    // first. The mesh id keeps its low 16 bits, so 0x12345 becomes 0x2345. For a static batched
    // caster the low bits hold the first sub-mesh, 0x10005 cut to 5, and neither the depth nor
    // sub-mesh 3 shows up in the key.
    const Case cases[] = {
        {false, 0, 0, false, 0, 0, 0.0f, 0},
        {true, 0, 0, false, 0, 0, 0.0f, 1ull << 63},
        {false, 0xFFFFFFFFu, 0, false, 0, 0, 0.0f, 0x7FFFFFull << 40},
        {false, 0, 0x12345u, false, 0, 0, 0.0f, 0x2345ull << 24},
        {false, 0, 0, false, 0, 0x1FF, 1.0f, (0xFFull << 16) | 16383},
        {false, 0, 0, false, 0, 2, 0.5f, (2ull << 16) | 8191},
        {false, 0, 0, false, 0, 0, 7.0f, 16383},
        {false, 0, 0, true, 0x10005, 3, 0.5f, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.key, DrawShadows::MakeCasterSortKey(c.twoSided, c.material, c.mesh, c.staticBatched, c.firstSubMesh, c.subMesh, c.depth));

    Matrix4x4f identity;
    identity.SetIdentity();
    EXPECT_EQ(0.25f, DrawShadows::CasterDepth(identity, Vector3f(3, 4, 0.25f)));
    EXPECT_EQ(0.0f, DrawShadows::CasterDepth(identity, Vector3f(0, 0, -2)));
    EXPECT_EQ(1.0f, DrawShadows::CasterDepth(identity, Vector3f(0, 0, 9)));
    Matrix4x4f flat;
    // A zero matrix gives w = 0, where a plain division would be 0 / 0 and yield no usable sort
    // depth.
    flat.SetZero();
    EXPECT_EQ(0.0f, DrawShadows::CasterDepth(flat, Vector3f(1, 1, 1))) << "no w counts as the near end";
}

TEST_F(DrawShadowsCasters, OnlyMaterialsWithAnEnabledShadowCasterPassMakeEntries)
{
    MaterialStateBlock* disabled = shaders.MakeMaterial(MakeRenderLoopTestShader(shaders, "Test/SrpDisabled"))->AcquireStateBlock();
    // The shader still has the pass here; the material switches it off, which must have the same
    // effect as having none.
    disabled->disabledPasses.push_back(kShaderTagShadowCaster);
    RenderNode node = MakeLoggedNode(Vector3f(0, 0, 0));
    node.firstSubMesh = 4;
    // Skipped materials still count as positions. With a first sub-mesh of 4 the four materials
    // stand for 4, 5, 6 and 7, and the two that cast give entries for 5 and 7.
    AddCaster(node, {plain, caster, disabled, caster});
    AddCaster(MakeLoggedNode(Vector3f(1, 0, 0)), {plain});
    AddCaster(MakeLoggedNode(Vector3f(2, 0, 0)), {disabled});
    // Splits must be in place before the list is built, because the build also writes the masks.
    // One split without sphere or planes rejects nothing, giving mask 1.
    group->splits.push_back(MakeSplit(Vector4f(0, 0, 0, 0)));
    DrawShadows::BuildCasterList(*group);
    disabled->Release();

    ASSERT_EQ(1u, group->casters.size()) << "nodes without an entry make no record";
    EXPECT_EQ(0, group->casters[0].nodeIndex);
    EXPECT_EQ(0, group->casters[0].firstEntry);
    EXPECT_EQ(2, group->casters[0].endEntry);
    EXPECT_EQ(1u, group->casters[0].cascadeMask);
    ASSERT_EQ(2u, group->entries.size());
    EXPECT_EQ(5, group->entries[0].subMeshIndex) << "the node's first sub-mesh plus the material's position";
    EXPECT_EQ(7, group->entries[1].subMeshIndex);
    EXPECT_EQ(caster, group->entries[0].material);
}

TEST_F(DrawShadowsCasters, NoCasterPassesDrawNothingAndANullGroupIsANoOp)
{
    AddCaster(MakeLoggedNode(), {plain});
    group->splits.push_back(MakeSplit(Vector4f(0, 0, 0, 0)));
    DrawShadows::BuildCasterList(*group);
    EXPECT_TRUE(Execute(1).empty());
    // An execution without casters returns before touching the device, so not even the cull mode
    // is reset.
    EXPECT_TRUE(device.calls.empty());
    DrawShadows::ExecuteGroup(nullptr, 1);
    DrawShadows::CompletePreparation(nullptr);
    ShadowCasterGroup::Release(nullptr);
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(DrawShadowsCasters, EachSplitMaskDrawsTheCastersThatReachIt)
{
    const std::vector<Plane> everywhere = BoxPlanes(Vector3f(-40, -40, -40), Vector3f(40, 40, 40));
    const std::vector<Plane> left = BoxPlanes(Vector3f(-40, -40, -40), Vector3f(0, 40, 40));
    // Node 0 reaches splits 0 and 2, node 1 all three.
    AddCaster(MakeLoggedNode(Vector3f(10, 0, 0)), {caster});
    AddCaster(MakeLoggedNode(Vector3f(-10, 0, 0)), {caster});
    for (const std::vector<Plane>* planes : {&everywhere, &left, &everywhere})
        group->splits.push_back(MakeSplit(Vector4f(0, 0, 0, 0), *planes));
    DrawShadows::BuildCasterList(*group);
    ASSERT_EQ(2u, group->casters.size());
    EXPECT_EQ(5u, group->casters[0].cascadeMask);
    EXPECT_EQ(7u, group->casters[1].cascadeMask);

    // Each pair is padded with spaces so that a search for " 0:0 " cannot match the tail of a pair
    // such as 10:0.
    auto drawnNodes = [](const std::vector<std::string>& log) {
        std::string nodes;
        for (const std::string& pair : DrawnPairs(log))
            nodes += " " + pair + " ";
        return nodes;
    };
    const std::string both = drawnNodes(Execute(1));
    EXPECT_NE(std::string::npos, both.find(" 0:0 ")) << both;
    EXPECT_NE(std::string::npos, both.find(" 1:0 ")) << both;
    const std::string second = drawnNodes(Execute(2));
    EXPECT_EQ(std::string::npos, second.find(" 0:0 ")) << second;
    EXPECT_NE(std::string::npos, second.find(" 1:0 ")) << second;
    EXPECT_NE(std::string::npos, drawnNodes(Execute(4)).find(" 0:0 "));
    // The job data of an execution takes its own reference on the group, so a count of 1 means
    // just the fixture's is left.
    EXPECT_EQ(1, group->refCount.load()) << "every execution dropped its reference";
}

TEST_F(DrawShadowsCasters, TwoSidedCastersDrawWithCullingOffAndReleaseItAfter)
{
    RenderNode twoSided = MakeLoggedNode(Vector3f(1, 0, 0));
    // The value 2 in the top two bits is what makes this caster two-sided.
    twoSided.typeByte = uint8_t(1 | (2 << 6));
    AddCaster(MakeLoggedNode(Vector3f(0, 0, 0)), {caster});
    AddCaster(twoSided, {caster});
    group->splits.push_back(MakeSplit(Vector4f(0, 0, 0, 0)));
    DrawShadows::BuildCasterList(*group);
    Execute(1);
    // The two-sided caster sorts last (bit 63): culling forced off for it, released after the range.
    EXPECT_EQ((std::vector<std::string>{"SetForcedCullMode(0)", "SetForcedCullMode(-1)"}), device.CallsStartingWith("SetForcedCullMode"));
}

TEST_F(DrawShadowsCasters, BatchesBreakOnTheKeyTheFadeSignAndTheOverrides)
{
    RenderNode fading = MakeLoggedNode(Vector3f(2, 0, 0));
    fading.lodFade = -0.5f;
    RenderNode overridden = MakeLoggedNode(Vector3f(3, 0, 0));
    overridden.customPropertiesHash = 77;
    RenderNode mirrored = MakeLoggedNode(Vector3f(4, 0, 0));
    mirrored.transformType = 4;
    mirrored.meshRenderID = 9;
    for (const RenderNode& node : {MakeLoggedNode(Vector3f(0, 0, 0)), MakeLoggedNode(Vector3f(1, 0, 0)), fading, overridden, mirrored})
        AddCaster(node, {caster});
    group->splits.push_back(MakeSplit(Vector4f(0, 0, 0, 0)));
    DrawShadows::BuildCasterList(*group);
    std::vector<ShadowCasterSortItem> items;
    // The items are written by hand in draw order, so no sort can move them. Casters 0 to 3 share
    // key 0, which leaves the fade sign and the overrides as the reasons for their breaks; just
    // caster 4 differs, in the mesh bits. A node has one entry here, so entry and caster index
    // agree.
    for (int32_t c = 0; c < 5; ++c)
        items.push_back(ShadowCasterSortItem{uint64_t(c == 4 ? 9 : 0) << 24, c, c});
    ShaderPassState state;
    DrawShadows::DrawCasterRange(device, state, *group->queue, group->casters.data(), group->entries.data(), items.data(), 5, false);
    const std::vector<std::string> log = DrawLog::Get().Take();
    // Casters 0 and 1 share a batch; the fading one, the one with its own overrides and the one
    // with another mesh each start their own.
    ASSERT_EQ(4u, log.size()) << ::testing::PrintToString(log);
    EXPECT_EQ((std::vector<std::string>{"0:0", "1:0"}), DrawnPairs({log[0]}));
    // The device holds the values of the last batch drawn, so the mirrored caster has to come last
    // in the items.
    EXPECT_EQ(-1.0f, device.GetBuiltinParamValues().vectors[kShaderVecWorldTransformParams].w) << "the mirrored caster's batch";
}

TEST_F(DrawShadowsCasters, EveryWorkerCountDrawsTheSame)
{
    // Lets the drawing go out as jobs on the workers. The fixture's queue is dropped next because
    // each pass below creates one with its own worker count.
    SetGfxThreadingMode(kGfxThreadingModeClientWorkerJobs);
    DestroyJobQueue();
    for (int32_t i = 0; i < 300; ++i)
    {
        RenderNode node = MakeLoggedNode(Vector3f(float(i % 9) * 0.3f, float(i % 5) * 0.2f, float(i % 11) * 0.09f));
        node.meshRenderID = uint32_t(i % 4);
        AddCaster(node, {caster});
    }
    group->splits.push_back(MakeSplit(Vector4f(0, 0, 0, 0)));
    DrawShadows::BuildCasterList(*group);
    // The first 200 casters alone: one range on every worker count, the same calls.
    ShadowCasterGroup* full = group;
    // This group stays below kMinShadowCastersPerRange, 200 against 256, so adding workers cannot
    // split it. The full group is kept aside for the check with two ranges.
    group = KAVRI_NEW(ShadowCasterGroup, kMemTempJobAlloc)();
    for (int32_t i = 0; i < 200; ++i)
        AddRenderNodeImmediate(providers[size_t(i)].get(), *group->queue);
    group->splits.push_back(MakeSplit(Vector4f(0, 0, 0, 0)));
    std::vector<std::string> firstCalls, firstDraws;
    for (int32_t workers : {0, 1, 7})
    {
        SCOPED_TRACE(workers);
        CreateJobQueue("Shadow Casters", "Shadow Caster Worker", workers);
        JobBatch batch(0, kJobBatchMaxPendingWorkerCount);
        // The same group is filled again in each pass, so the lists of the previous one are
        // emptied first. Its fence was waited on at the end of that pass, so no job is still using
        // them.
        group->casters.clear();
        group->entries.clear();
        DrawShadows::ScheduleCasterJob(group, batch);
        batch.KickJobs();
        const std::vector<std::string> draws = Execute(1);
        EXPECT_EQ(200u, DrawnPairs(draws).size()) << "every caster drawn";
        // The pass without workers sets the reference; the later ones must match it in order as
        // well as in content.
        if (firstCalls.empty())
        {
            firstCalls = device.calls;
            firstDraws = draws;
        }
        EXPECT_EQ(firstCalls, device.calls);
        EXPECT_EQ(firstDraws, draws);
        WaitForJobFence(group->fence);
        DestroyJobQueue();
    }
    ShadowCasterGroup::Release(group);
    // The full group goes back into the fixture so that TearDown releases it.
    group = full;

    // 300 casters on 7 workers: two contexts, each drawing its own range.
    CreateJobQueue("Shadow Casters", "Shadow Caster Worker", 7);
    EXPECT_EQ(300u, DrawnPairs(Execute(1)).size());
    // A range ends by releasing the forced cull mode even when it has no two-sided caster, so
    // counting that call counts the ranges.
    EXPECT_EQ(2u, device.CallsStartingWith("SetForcedCullMode(-1)").size()) << "one range per context";
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}

TEST_F(DrawShadowsCasters, AGroupReleasedBeforeItsCasterJobRanWaitsForIt)
{
    DestroyJobQueue();
    // The fixture's queue has no workers. With two, the caster job can run alongside this thread
    // while the group is being released.
    CreateJobQueue("Shadow Casters", "Shadow Caster Worker", 2);
    for (int32_t i = 0; i < 64; ++i)
        AddCaster(MakeLoggedNode(Vector3f(float(i), 0, 0)), {caster});
    group->splits.push_back(MakeSplit(Vector4f(0, 0, 0, 0)));
    JobBatch batch(0, kJobBatchMaxPendingWorkerCount);
    DrawShadows::ScheduleCasterJob(group, batch);
    batch.KickJobs();
    // The last reference goes while the job may still be writing the group's records.
    ShadowCasterGroup::Release(group);
    // TearDown releases the fixture's group again, so a fresh one must replace the pointer that
    // was just given up.
    group = KAVRI_NEW(ShadowCasterGroup, kMemTempJobAlloc)();
}

TEST(DrawShadowsPrepare, RefusalsLogTheirMessageAndGiveNoGroup)
{
    ScriptableCullResults results;
    LightCullingOutput& lights = results.common.lightCulling;
    // Light 0 casts no shadows, light 1 has shadows without casters.
    for (int32_t shadowIndex : {-1, 0})
    {
        VisibleLightEntry& entry = lights.visibleLights.Grow();
        // The clearing has to come before the two fields below are set, or it would wipe them.
        std::memset(static_cast<void*>(&entry), 0, sizeof(entry));
        entry.lightData = SharedLightData::Create(kMemTempAlloc);
        entry.shadowEntryIndex = shadowIndex;
    }
    // Light 1's shadow index 0 needs an entry to refer to; this one is left without casters.
    lights.shadowCasters.resize_initialized(1);
    struct Case
    {
        bool nullCull;
        int32_t light;
        const char* message;
    };
    // Light 2 is one past the end of the two lights, and -1 lies before the start. Light 0 is a
    // valid index but casts no shadows, so it gets the same message as those two.
    const Case cases[] = {{true, 1, kDrawShadowsNullCullResultsMessage}, {false, 2, kDrawShadowsInvalidLightMessage},
        {false, -1, kDrawShadowsInvalidLightMessage}, {false, 0, kDrawShadowsInvalidLightMessage}, {false, 1, kDrawShadowsNoCastersMessage}};
    for (const Case& c : cases)
    {
        LogTestCapture capture;
        DrawShadowsRecord record = {c.nullCull ? nullptr : &results, c.light, MakeSplit(Vector4f(0, 0, 0, 0))};
        EXPECT_EQ(nullptr, DrawShadows::Prepare(record, 1, nullptr)) << c.light;
        EXPECT_EQ(std::vector<std::string>{c.message}, capture.ListenedTexts()) << c.light;
    }
    // A failed run: one message for the run, every command a no-op.
    LogTestCapture capture;
    // The two records of light 0 form one run and light 5 another, so three records give two
    // messages.
    const DrawShadowsRecord run[3] = {{&results, 0, MakeSplit(Vector4f(0, 0, 0, 0))}, {&results, 0, MakeSplit(Vector4f(0, 0, 0, 0))},
        {&results, 5, MakeSplit(Vector4f(0, 0, 0, 0))}};
    dynamic_array<ShadowRunEntry> entries(kMemTempAlloc);
    DrawShadows::PrepareRuns(run, 3, nullptr, entries);
    EXPECT_EQ((std::vector<std::string>{kDrawShadowsInvalidLightMessage, kDrawShadowsInvalidLightMessage}), capture.ListenedTexts());
    ASSERT_EQ(3u, entries.size());
    for (const ShadowRunEntry& entry : entries)
        EXPECT_EQ(nullptr, entry.group);
}

namespace
{
// A real cull of a camera, its shadowed directional lights and a mesh drawn for it with a material
// that casts shadows.
class DrawShadowsCull : public ScriptableCullTest
{
protected:
    Shader* MakeDrawnShader(TestShaders& shaders) override { return MakeRenderLoopTestShader(shaders, "Test/SrpCullCaster"); }
};
} // namespace

TEST_F(DrawShadowsCull, RunsOfOneLightShareAGroupAndEachCommandDrawsItsSplit)
{
    Draw(Vector3f(0, 0, 5), true);
    for (int32_t l = 0; l < 2; ++l)
        m_Lights.Add(kLightDirectional, Vector3f(0, 0, 0), 10.0f, AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.0f)).m_Shadows.m_Type = 1;
    ScriptableCullResults* results = ScriptableCullResults::Cull(CameraParameters());
    ASSERT_NE(nullptr, results);
    ASSERT_EQ(2, results->GetVisibleLightCount());

    // Lights 0, 0, 1, 0: three runs, the split masks 1, 2, 1, 1.
    const int32_t lights[4] = {0, 0, 1, 0};
    DrawShadowsRecord records[4];
    for (int32_t r = 0; r < 4; ++r)
        records[r] = DrawShadowsRecord{results, lights[r], MakeSplit(Vector4f(0, 0, 0, 0))};
    JobBatch batch(0, kJobBatchMaxPendingWorkerCount);
    dynamic_array<ShadowRunEntry> entries(kMemTempAlloc);
    {
        LogTestCapture capture;
        DrawShadows::PrepareRuns(records, 4, &batch, entries);
        EXPECT_TRUE(capture.ListenedTexts().empty());
    }
    ASSERT_EQ(4u, entries.size());
    const int32_t positions[4] = {0, 1, 0, 0};
    for (int32_t r = 0; r < 4; ++r)
    {
        EXPECT_NE(nullptr, entries[r].group);
        EXPECT_EQ(positions[r], entries[r].position);
    }
    EXPECT_EQ(entries[0].group, entries[1].group);
    EXPECT_NE(entries[0].group, entries[2].group);
    EXPECT_NE(entries[0].group, entries[3].group);
    ASSERT_NE(nullptr, entries[0].group);
    EXPECT_EQ(2u, entries[0].group->splits.size());
    // Starts the extractions queued by PrepareRuns. They are completed for the groups before any
    // caster job is scheduled, since that job reads the extracted nodes; a second kick then starts
    // the caster jobs.
    batch.KickJobs();
    // Entries 0 and 1 share a group, so it is listed once. Listing it per entry would schedule its
    // caster job twice and release it twice.
    std::vector<ShadowCasterGroup*> groups = {entries[0].group, entries[2].group, entries[3].group};
    for (ShadowCasterGroup* group : groups)
        DrawShadows::CompletePreparation(group);
    for (ShadowCasterGroup* group : groups)
        DrawShadows::ScheduleCasterJob(group, batch);
    batch.KickJobs();

    device.ClearLog();
    for (const ShadowRunEntry& entry : entries)
        DrawShadows::ExecuteGroup(entry.group, GetShadowSplitMask(entry.position));
    EXPECT_EQ(4u, device.CallsStartingWith("DrawBuffers").size()) << "the mesh once per command";
    // PrepareRuns leaves one reference per run with the caller. It is dropped after the last
    // execution and before the cull results the groups were made from are destroyed.
    for (ShadowCasterGroup* group : groups)
        ShadowCasterGroup::Release(group);
    ScriptableCullResults::Destroy(results);
}
