// The line renderer component: its native operations and their messages, defaults, stored form
// (hostile point counts included), bounds for local- and world-space lines, and the per-camera
// preparation that leaves a prepared mark beside the chunk handle.
#include "Runtime/Effects/LineRenderer.h"

#include "Runtime/Effects/LineBuilder.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Looks for the text anywhere in a logged line, so whatever the log puts around the message does
// not matter.
bool Logged(const LogTestCapture& log, const char* text)
{
    for (const std::string& line : log.ListenedTexts())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// Returns a copy, because a later write may move the line to another block and leave a kept
// pointer behind.
std::vector<Vector3f> PointsOf(const LineRenderer& line)
{
    return std::vector<Vector3f>(line.GetPositionData(), line.GetPositionData() + line.GetPositionCount());
}

// Compares exactly, without a tolerance: the values are stored and copied, not computed.
bool Same(const Vector3f& a, const Vector3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
} // namespace

TEST(LineRenderer, NativeOperationsKeepTheirRangesAndSayWhatWentWrong)
{
    SceneObjects objects;
    LineRenderer* line = objects.Make<LineRenderer>();
    line->Reset();
    // The two points Reset leaves, (0,0,0) and (0,0,1), are the starting state that the expected
    // points of the table build on.
    ASSERT_EQ(2, line->GetPositionCount());
    EXPECT_TRUE(Same(Vector3f(0, 0, 1), line->GetPosition(1)));
    EXPECT_TRUE(line->GetUseWorldSpace());
    EXPECT_FALSE(line->GetLoop());

    // One operation on a freshly reset line, with the message it must log and the points it must
    // leave. The lambdas capture nothing, as act is a plain function pointer.
    struct Case
    {
        const char* name;
        void (*act)(LineRenderer&);
        const char* message; // null: nothing logged
        std::vector<Vector3f> points;
    };
    // Refused writes must leave the points as they were: index 2 on a two-point line logs and
    // changes nothing. A negative count is different, since it logs and also empties the line.
    const Case cases[] = {
        {"negative count empties", [](LineRenderer& l) { l.SetPositionCount(-1); }, kLineNegativeCountMessage, {}},
        {"growing adds origins", [](LineRenderer& l) { l.SetPositionCount(3); }, nullptr, {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0)}},
        {"set out of range", [](LineRenderer& l) { l.SetPosition(2, Vector3f(9, 9, 9)); }, kLineSetPositionRangeMessage, {Vector3f(0, 0, 0), Vector3f(0, 0, 1)}},
        {"set negative", [](LineRenderer& l) { l.SetPosition(-1, Vector3f(9, 9, 9)); }, kLineSetPositionRangeMessage, {Vector3f(0, 0, 0), Vector3f(0, 0, 1)}},
        {"set in range", [](LineRenderer& l) { l.SetPosition(1, Vector3f(4, 5, 6)); }, nullptr, {Vector3f(0, 0, 0), Vector3f(4, 5, 6)}},
        {"longer array writes only existing points",
            [](LineRenderer& l) {
                // SetPositions does not grow the line: of three source points on a two-point line
                // the third is dropped and the count stays 2.
                const Vector3f source[3] = {Vector3f(1, 1, 1), Vector3f(2, 2, 2), Vector3f(3, 3, 3)};
                l.SetPositions(source, 3);
            },
            nullptr, {Vector3f(1, 1, 1), Vector3f(2, 2, 2)}},
        {"get out of range", [](LineRenderer& l) { EXPECT_TRUE(Same(Vector3f(0, 0, 0), l.GetPosition(5))); }, kLineGetPositionRangeMessage,
            {Vector3f(0, 0, 0), Vector3f(0, 0, 1)}},
        {"capacity 0 copies nothing",
            [](LineRenderer& l) {
                Vector3f out[1];
                EXPECT_EQ(0, l.GetPositions(out, 0));
            },
            kLineGetPositionsTooSmallMessage, {Vector3f(0, 0, 0), Vector3f(0, 0, 1)}},
    };
    for (const Case& c : cases)
    {
        // Undoes the case before, which may have emptied the line, and runs ahead of the capture
        // so that only the operation's own messages are judged.
        line->Reset();
        LogTestCapture log;
        c.act(*line);
        if (c.message != nullptr)
            EXPECT_TRUE(Logged(log, c.message)) << c.name;
        else
            EXPECT_TRUE(log.ListenedTexts().empty()) << c.name;
        const std::vector<Vector3f> points = PointsOf(*line);
        // Asserts the size first, because the loop below indexes both arrays by it.
        ASSERT_EQ(c.points.size(), points.size()) << c.name;
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_TRUE(Same(c.points[i], points[i])) << c.name << " point " << i;
    }
}

TEST(LineRenderer, WritesCopyPointsAJobStillHolds)
{
    SceneObjects objects;
    LineRenderer* line = objects.Make<LineRenderer>();
    line->Reset();
    LinePositions* held = line->GetPositionBlock();
    // The extra reference plays the part of a scheduled job. With two holders the block is shared,
    // so the next write has to go to a copy.
    held->AddRef();
    line->SetPosition(0, Vector3f(7, 7, 7));
    EXPECT_NE(held, line->GetPositionBlock());
    EXPECT_TRUE(Same(Vector3f(0, 0, 0), held->m_Points[0])) << "the job's block is untouched";
    // The line gave up its reference when it moved to the copy, which leaves the test's own as the
    // only one.
    EXPECT_EQ(1, held->GetRefCount());
    // Gives back the last reference, so held must not be used from here on.
    held->Release();
    // Alone, a write goes in place.
    LinePositions* own = line->GetPositionBlock();
    line->SetPosition(1, Vector3f(1, 2, 3));
    EXPECT_EQ(own, line->GetPositionBlock());
}

TEST(LineRenderer, SimplifyKeepsTheCornersOfAStraightRun)
{
    SceneObjects objects;
    LineRenderer* line = objects.Make<LineRenderer>();
    // The count has to be set first, as SetPositions only fills points that exist.
    line->SetPositionCount(5);
    const Vector3f points[5] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 1, 0), Vector3f(2, 2, 0)};
    line->SetPositions(points, 5);
    // Points 1 and 3 lie exactly on straight runs, at distance 0, and go. The corner (2,0,0) is
    // about 1.41 from the chord between the ends, far above the tolerance of 0.01, and stays.
    line->Simplify(0.01f);
    const std::vector<Vector3f> kept = PointsOf(*line);
    ASSERT_EQ(3u, kept.size());
    EXPECT_TRUE(Same(points[0], kept[0]));
    EXPECT_TRUE(Same(points[2], kept[1]));
    EXPECT_TRUE(Same(points[4], kept[2]));
}

TEST(LineRenderer, StoredFormRoundTripsAndAHostilePointCountReadsNoPoints)
{
    SceneObjects objects;
    LineRenderer* source = objects.Make<LineRenderer>();
    source->Reset();
    source->SetPositionCount(3);
    const Vector3f points[3] = {Vector3f(1.5f, -2, 3), Vector3f(4, 5, 6), Vector3f(-7, 8, 9.25f)};
    source->SetPositions(points, 3);
    // World space and loop are both set against what Reset leaves, so a field that was not read
    // would show up.
    source->SetUseWorldSpace(false);
    source->SetLoop(true);
    source->GetWritableParameters().numCapVertices = 4;
    source->GetWritableParameters().widthMultiplier = 0.5f;
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*source);

    TypeTree tree(kMemTempAlloc);
    GenerateTypeTree(*source, tree, 0);
    // The plain stream holds no names, so the order of these fields is the stored format itself;
    // moving one would break data already written.
    EXPECT_EQ((std::vector<std::string>{"m_Positions", "m_Parameters", "m_UseWorldSpace", "m_Loop"}), LastRootFieldNames(tree, 4));

    // The same bytes are read once by position and once through the tree, and both results must
    // agree with the source.
    LineRenderer* stream = objects.Make<LineRenderer>();
    ReadWithStreamTransfer(*stream, bytes);
    LineRenderer* typed = objects.Make<LineRenderer>();
    ReadWithTypeTree(*typed, tree, bytes);
    for (LineRenderer* read : {stream, typed})
    {
        const std::vector<Vector3f> got = PointsOf(*read);
        ASSERT_EQ(3u, got.size());
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(Same(points[i], got[size_t(i)]));
        EXPECT_FALSE(read->GetUseWorldSpace());
        EXPECT_TRUE(read->GetLoop());
        EXPECT_EQ(4, read->GetParameters().numCapVertices);
        EXPECT_EQ(0.5f, read->GetParameters().widthMultiplier);
    }

    // The count sits right before the first point; a count far past the bytes left reads nothing.
    std::vector<uint8_t> hostile = bytes;
    size_t at = 0;
    // Starts at 4 so that the four count bytes before a candidate are inside the data. The 12
    // bytes are the three floats of the first point, and asking for a 3 in front rules out a
    // chance match.
    for (size_t i = 4; i + 12 <= hostile.size(); ++i)
        if (std::memcmp(hostile.data() + i, &points[0], 12) == 0 && ReadAt<int32_t>(hostile, i - 4) == 3)
        {
            at = i - 4;
            break;
        }
    // Zero stands for not found; without this check the loop below would overwrite the first bytes
    // of the data instead of the count.
    ASSERT_NE(0u, at);
    // Each count fails in its own way: the largest int, one whose byte size wraps (0x15555556 * 12
    // is 2^32 + 8, which leaves 8 in 32 bits), a negative one, and a modest 1000 that needs 12000
    // bytes, more than are left.
    for (int32_t count : {int32_t(0x7FFFFFFF), int32_t(0x15555556), int32_t(-1), int32_t(1000)})
    {
        // Only the count changes between rounds; every other byte stays as written.
        std::memcpy(hostile.data() + at, &count, 4);
        LineRenderer* read = objects.Make<LineRenderer>();
        LogTestCapture log;
        ReadWithStreamTransfer(*read, hostile);
        EXPECT_EQ(0, read->GetPositionCount()) << count;
    }
}

TEST(LineRenderer, BoundsOfLocalAndWorldSpaceLines)
{
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("line");
    gameObject->GetTransform()->SetPosition(Vector3f(10, 0, 0));
    LineRenderer* line = objects.Make<LineRenderer>();
    gameObject->AddComponentInternal(line);
    line->SetPositionCount(2);
    // The box of these points has its centre at (1, 2, 0) and half sizes (1, 2, 0).
    const Vector3f points[2] = {Vector3f(0, 0, 0), Vector3f(2, 4, 0)};
    line->SetPositions(points, 2);
    line->GetWritableParameters().widthMultiplier = 1.0f;

    struct Case
    {
        bool worldSpace;
        Vector3f worldCentre, worldExtent, localCentre;
    };
    // Half the width of 1 is added on each axis, so the extent is (1.5, 2.5, 0.5) both times. A
    // local line is moved by the transform, 1 + 10 = 11 in world x; a world-space line stays at 1
    // and gets its local centre by the inverse, 1 - 10 = -9.
    for (const Case& c : {Case{false, Vector3f(11, 2, 0), Vector3f(1.5f, 2.5f, 0.5f), Vector3f(1, 2, 0)},
             Case{true, Vector3f(1, 2, 0), Vector3f(1.5f, 2.5f, 0.5f), Vector3f(-9, 2, 0)}})
    {
        line->SetUseWorldSpace(c.worldSpace);
        line->UpdateTransformInfo(1);
        const RendererTransformInfo& info = line->PeekTransformInfo();
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(c.worldCentre[k], info.worldAABB.GetCenter()[k], 1e-5f) << c.worldSpace << " " << k;
            EXPECT_NEAR(c.worldExtent[k], info.worldAABB.GetExtent()[k], 1e-5f) << c.worldSpace << " " << k;
            EXPECT_NEAR(c.localCentre[k], info.localAABB.GetCenter()[k], 1e-5f) << c.worldSpace << " " << k;
        }
    }
    // No points: a zero box at the transform's position.
    line->SetPositionCount(0);
    line->UpdateTransformInfo(2);
    EXPECT_NEAR(10.0f, line->PeekTransformInfo().worldAABB.GetCenter().x, 1e-5f);
    EXPECT_EQ(0.0f, line->PeekTransformInfo().worldAABB.GetExtent().x);
}

TEST(LineRenderer, PreparationWithoutADeviceDropsEveryReferenceAndMakesNoNode)
{
    SceneObjects objects;
    LineRenderer* a = objects.Make<LineRenderer>();
    LineRenderer* b = objects.Make<LineRenderer>();
    a->Reset();
    b->Reset();
    // A single point has no segment to draw, so this line stands for one that the preparation has
    // to pass over.
    b->SetPositionCount(1);
    LineRenderer* lines[2] = {a, b};
    LineRenderer::PrepareGeometryJobsFor(lines, 2, Matrix4x4f::identity);
    // Without a device the jobs have already run when the call returns, so their references must
    // be gone by now; a count of 1 is the line's own. A higher count would mean a leaked block,
    // and every later write would copy.
    EXPECT_EQ(1, a->GetPositionBlock()->GetRefCount());
    EXPECT_EQ(1, a->GetParameters().GetRefCount());
    EXPECT_FALSE(a->GetPreparedGeometry().IsPreparedThisFrame()) << "nothing was built";
    EXPECT_FALSE(b->GetPreparedGeometry().IsPreparedThisFrame());
}

TEST(LineRenderer, PreparedMarkLimitsTheDrawToWhatWasBuiltThisFrame)
{
    RibbonPreparedGeometry prepared;
    EXPECT_FALSE(prepared.IsPreparedThisFrame()) << "never prepared";
    // An offset of 48 bytes, ten vertices, unlit. Only the vertex count matters to the checks
    // below.
    prepared.MarkPrepared(48, 10, false);
    EXPECT_TRUE(prepared.IsPreparedThisFrame());
    // DrawableCount takes the smaller number: 14 points' worth against 10 built gives 10, and 6
    // against 10 gives 6.
    EXPECT_EQ(10u, prepared.DrawableCount(14)) << "points added after culling are not drawn";
    EXPECT_EQ(6u, prepared.DrawableCount(6)) << "points removed after culling are not drawn either";
    // The mark holds the frame it was made in, so moving to the next frame makes it stale without
    // anyone clearing it.
    AdvanceDynamicGeometryFrame();
    EXPECT_FALSE(prepared.IsPreparedThisFrame()) << "last frame's chunk is gone";
    // Prepared anew in the current frame first; otherwise the stale mark alone would make the last
    // check pass.
    prepared.MarkPrepared(0, 4, true);
    prepared.MarkSkipped();
    EXPECT_FALSE(prepared.IsPreparedThisFrame()) << "skipped by this camera";
}

namespace
{
// A line renderer stored before "m_UseWorldSpace" was renamed: the same fields with the old name.
struct OldLineLayout
{
    LineRenderer* line;
    bool worldSpace;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The base class fields come first, in the order a line renderer stores them.
        line->Renderer::Transfer(transfer);
        // Filled inside the transfer, so each pass over this layout, for the tree or for the
        // bytes, sees the same two points.
        dynamic_array<Vector3f> points(kMemTempAlloc);
        points.push_back(Vector3f(1, 2, 3));
        points.push_back(Vector3f(4, 5, 6));
        transfer.Transfer(points, "m_Positions");
        transfer.Align();
        LineParameters& parameters = line->GetWritableParameters();
        transfer.Transfer(parameters, "m_Parameters");
        transfer.Align();
        // The only name that differs from the current layout; the reader has to match it to
        // m_UseWorldSpace.
        transfer.Transfer(worldSpace, "m_WorldSpace");
        bool loop = false;
        transfer.Transfer(loop, "m_Loop");
    }
};
} // namespace

TEST(LineRenderer, AStoredWorldSpaceFlagUnderItsOldNameLoads)
{
    LineRenderer::InitializeClass();
    SceneObjects objects;
    for (bool worldSpace : {false, true})
    {
        LineRenderer* writer = objects.Make<LineRenderer>();
        OldLineLayout layout{writer, worldSpace};
        TypeTree tree(kMemTempAlloc);
        const std::vector<uint8_t> bytes = WriteStoredLayout(layout, "LineRenderer", tree);
        LineRenderer* read = objects.Make<LineRenderer>();
        // Set to the opposite beforehand, so a flag that was silently skipped keeps the wrong
        // value and fails the test, for true as well as for false.
        read->SetUseWorldSpace(!worldSpace);
        ReadWithTypeTree(*read, tree, bytes);
        EXPECT_EQ(worldSpace, read->GetUseWorldSpace());
        EXPECT_EQ(2, read->GetPositionCount());
    }
}

namespace
{
// The line's own fields as a stored file lays them out; written in either byte order.
struct LineFieldsLayout
{
    // Borrowed: the test that created the record keeps the reference and releases it.
    LineParameters* parameters;
    std::vector<Vector3f> points;
    bool worldSpace;
    bool loop;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        dynamic_array<Vector3f> stored(kMemTempAlloc);
        for (const Vector3f& point : points)
            stored.push_back(point);
        transfer.Transfer(stored, "m_Positions");
        transfer.Align();
        transfer.Transfer(*parameters, "m_Parameters");
        transfer.Align();
        transfer.Transfer(worldSpace, "m_UseWorldSpace");
        transfer.Transfer(loop, "m_Loop");
    }
};

} // namespace

TEST(LineRenderer, BigEndianStoredLinesReadAsTheirNativeForm)
{
    LineRenderer::InitializeClass();
    SceneObjects objects;
    LineParameters* parameters = LineParameters::Create(kMemRenderer);
    parameters->widthMultiplier = 0.75f;
    parameters->numCapVertices = 4;
    parameters->numCornerVertices = 2;
    parameters->textureMode = 1;
    // Removes the keys the curve starts with, so that the two added below are its first and last
    // and decide the start and end width.
    parameters->widthCurve.GetKeys().clear();
    parameters->widthCurve.AddKey(Keyframe(0.0f, 0.2f, 0.0f, 0.0f));
    parameters->widthCurve.AddKey(Keyframe(1.0f, 0.05f, 0.0f, 0.0f));
    // The keys were also changed through the raw array, so cached curve data is dropped before the
    // curve is used.
    parameters->widthCurve.InvalidateCache();
    const GradientColorKey colors[2] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0.5f, 1, 1), 1.0f}};
    parameters->colorGradient.SetColorKeys(colors, 2);
    LineFieldsLayout layout{parameters, {Vector3f(1.5f, -2, 3), Vector3f(4, 5, 6e7f), Vector3f(-7, 8, 9.25f)}, false, true};
    TypeTree tree(kMemTempAlloc);
    const std::vector<uint8_t> little = WriteStoredLayout(layout, "LineRenderer", tree);
    const std::vector<uint8_t> big = WriteLayoutBytes<StreamWriteTransferSwapped>(layout);
    ASSERT_EQ(little.size(), big.size());
    // Makes sure that the swapped writer really changed the bytes; with equal buffers the swapped
    // case would prove nothing.
    ASSERT_NE(little, big);

    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* bytes;
        uint32_t flags;
    };
    // Both cases use the same tree, and only the flag tells the reader to swap.
    for (const Case& c : {Case{"native", &little, 0u}, Case{"swapped", &big, uint32_t(kSwapEndianOption)}})
    {
        LineRenderer* read = objects.Make<LineRenderer>();
        read->Reset();
        // The opposite of the stored value, so the flag must come from the data; the loop flag
        // likewise differs from what Reset leaves.
        read->SetUseWorldSpace(true);
        ReadWithTypeTree(*read, tree, *c.bytes, c.flags);
        const std::vector<Vector3f> got = PointsOf(*read);
        ASSERT_EQ(layout.points.size(), got.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(Same(layout.points[i], got[i])) << c.name << " point " << i;
        EXPECT_FALSE(read->GetUseWorldSpace()) << c.name;
        EXPECT_TRUE(read->GetLoop()) << c.name;
        const LineParameters& p = read->GetParameters();
        EXPECT_EQ(0.75f, p.widthMultiplier) << c.name;
        EXPECT_EQ(4, p.numCapVertices) << c.name;
        EXPECT_EQ(2, p.numCornerVertices) << c.name;
        EXPECT_EQ(1, p.textureMode) << c.name;
        // The width at an end is the curve's value times the multiplier: 0.2 * 0.75 = 0.15 at the
        // start and 0.05 * 0.75 = 0.0375 at the end.
        EXPECT_FLOAT_EQ(0.2f * 0.75f, p.GetStartWidth()) << c.name;
        EXPECT_FLOAT_EQ(0.05f * 0.75f, p.GetEndWidth()) << c.name;
        EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), p.GetStartColor()) << c.name;
        EXPECT_EQ(ColorRGBAf(0, 0.5f, 1, 1), p.GetEndColor()) << c.name;
    }

    // Read the wrong way round, the point count is far past the bytes left: no points, no crash.
    LineRenderer* misread = objects.Make<LineRenderer>();
    LogTestCapture log;
    // The count 3 stored big-endian reads here as 0x03000000, about 50 million points of 12 bytes
    // each.
    ReadWithTypeTree(*misread, tree, big, 0);
    EXPECT_EQ(0, misread->GetPositionCount());
    // Gives back the reference from Create; the layout only borrowed the record.
    parameters->Release();
}

TEST(LineRenderer, TheRemapPassVisitsTheMaterialsAndLeavesTheLineAlone)
{
    SceneObjects objects;
    LineRenderer* line = objects.Make<LineRenderer>();
    line->Reset();
    line->SetMaterialCount(2);
    // One material with an id and one empty slot, to show that the pass changes the first and
    // keeps zero as zero.
    line->SetMaterial(0, 11);
    line->SetMaterial(1, 0);
    const Vector3f points[2] = {Vector3f(1, 2, 3), Vector3f(4, 5, 6)};
    line->SetPositionCount(2);
    line->SetPositions(points, 2);
    line->GetWritableParameters().widthMultiplier = 3.0f;
    RemapAdd remap;
    PPtrRemapTransfer transfer(0, true);
    transfer.SetGenerateIDFunctor(&remap);
    // Goes through the object's virtual transfer, so the base class's materials are visited along
    // with the line's own fields.
    line->VirtualTransfer(transfer);
    EXPECT_NE(remap.seen.end(), std::find(remap.seen.begin(), remap.seen.end(), 11));
    // The remapped id is written back into the renderer: 11 becomes 1011.
    EXPECT_EQ(1011, line->GetMaterial(0));
    EXPECT_EQ(0, line->GetMaterial(1));
    const std::vector<Vector3f> got = PointsOf(*line);
    ASSERT_EQ(2u, got.size()) << "positions are no references";
    EXPECT_TRUE(Same(points[1], got[1]));
    // The parameters pass through the same transfer, but they hold plain values and must come out
    // unchanged.
    EXPECT_EQ(3.0f, line->GetParameters().widthMultiplier);
}
