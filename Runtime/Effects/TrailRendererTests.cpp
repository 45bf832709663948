// Trail recording against a stepped game clock: distance and expiry, ring growth and its layout,
// a NaN lifetime, autodestruct, the stored form, and geometry jobs that keep the ring they were
// prepared with.
#include "Runtime/Effects/TrailRenderer.h"

#include "Runtime/Effects/LineBuilder.h"
#include "Runtime/Graphics/RendererTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/TimeManagerClocks.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Scripts times and positions into TrailRenderer objects and compares the recorded points, ring
// indices, stored bytes and reference counts with worked values. The tests make their objects
// through SceneObjects, set the time, feed positions, then read the result back through Xs or the
// getters. The clock overwrites the time in the shared TimeManagerClocks and its destructor puts
// the saved copy back, so point ages depend on the test's own times and nothing carries over to
// the next test. The storage tests write either a live trail or a hand-built layout struct and
// read the bytes into other trails.
class SteppedClock
{
public:
    // The copy is taken in the initialiser list, before Set(0.0) overwrites the time; in the other
    // order the destructor would restore 0.
    SteppedClock() : m_Saved(GetTimeManagerClocks()) { Set(0.0); }
    ~SteppedClock() { GetTimeManagerClocks() = m_Saved; }
    void Set(double time) { GetTimeManagerClocks().currentTime = time; }

private:
    TimeManagerClocks m_Saved;
};

// Returns the x of the live points, oldest first. The buffer is sized from GetPositionCount
// because GetPositions fills no more than the given capacity.
std::vector<float> Xs(const TrailRenderer& trail)
{
    std::vector<Vector3f> out(size_t(trail.GetPositionCount()));
    trail.GetPositions(out.data(), int(out.size()));
    std::vector<float> xs;
    for (const Vector3f& p : out)
        xs.push_back(p.x);
    return xs;
}
} // namespace

TEST(TrailRenderer, RecordsByDistanceAndExpiresStrictlyAfterItsLifetime)
{
    SceneObjects objects;
    SteppedClock clock;
    TrailRenderer* trail = objects.Make<TrailRenderer>();
    trail->Reset();
    // The values Reset leaves are checked first, since the setters below replace them.
    EXPECT_EQ(5.0f, trail->GetTime());
    EXPECT_EQ(0.1f, trail->GetMinVertexDistance());
    trail->SetTime(1.0f);
    trail->SetMinVertexDistance(0.5f);

    // The rows run in order on one trail, so each depends on those before it. The expected list is
    // the whole trail after the row's move, not just what the row added.
    struct Step
    {
        double time;
        float x;
        std::vector<float> expected;
    };
    // These times are exact in binary, so the point from 0.0 is exactly 1.0 old in the fourth row
    // and the boundary is not blurred by rounding. At 1.25 that point is 1.25 old and goes, while
    // the one from 0.5 is 0.75 old and stays.
    const Step steps[] = {
        {0.0, 0.0f, {0.0f}},
        {0.25, 0.4f, {0.0f}},             // within the minimum distance: not recorded
        {0.5, 1.0f, {0.0f, 1.0f}},
        {1.0, 2.0f, {0.0f, 1.0f, 2.0f}},  // exactly one second old: kept
        {1.25, 3.0f, {1.0f, 2.0f, 3.0f}}, // older than one second: gone
        {3.0, 3.0f, {}},                  // no move, all expired
        {3.5, 4.0f, {4.0f}},
    };
    for (const Step& s : steps)
    {
        // The clock moves before the call because the move is stamped and older points are aged by
        // the current time.
        clock.Set(s.time);
        trail->RecordMove(Vector3f(s.x, 0, 0));
        EXPECT_EQ(s.expected, Xs(*trail)) << "at " << s.time;
    }
    // Bounds: the move that found the trail empty, grown by the new point.
    EXPECT_EQ(3.0f, trail->GetPointBoundsMin().x);
    // A minimum of 3 rather than 0 shows that the box no longer covers the expired points at 0, 1
    // and 2.
    EXPECT_EQ(4.0f, trail->GetPointBoundsMax().x);
}

TEST(TrailRenderer, TheRingGrowsByOneSlotWhenFullAndReusesExpiredSlots)
{
    SceneObjects objects;
    SteppedClock clock;
    TrailRenderer* trail = objects.Make<TrailRenderer>();
    trail->Reset();
    trail->SetTime(2.5f);
    trail->SetMinVertexDistance(0.0f);
    struct Layout
    {
        // Storage is the slot count, head the slot of the newest point and tail the slot of the
        // oldest. Head may be below tail once the ring has wrapped.
        size_t storage;
        uint32_t head, tail;
    };
    std::vector<Layout> layouts;
    for (int i = 0; i < 6; ++i)
    {
        clock.Set(double(i));
        trail->AddPosition(Vector3f(float(i), 0, 0));
        // Expiry runs after the new point has its slot. At time 3 the point from time 0 still
        // fills the ring of 3, so the ring grows to 4 before that point is dropped; expiring first
        // would free its slot and give other layouts.
        trail->RemoveExpiredPoints(false);
        layouts.push_back({trail->GetPointBlock()->m_Storage.size(), trail->GetHeadIndex(), trail->GetTailIndex()});
    }
    // Lifetime 2.5: from the fourth point on three stay live, so the ring stops growing at 4 slots.
    const Layout expected[] = {{1, 0, 0}, {2, 1, 0}, {3, 2, 0}, {4, 3, 1}, {4, 0, 2}, {4, 1, 3}};
    for (size_t i = 0; i < layouts.size(); ++i)
    {
        EXPECT_EQ(expected[i].storage, layouts[i].storage) << i;
        EXPECT_EQ(expected[i].head, layouts[i].head) << i;
        EXPECT_EQ(expected[i].tail, layouts[i].tail) << i;
    }
    EXPECT_EQ((std::vector<float>{3.0f, 4.0f, 5.0f}), Xs(*trail));
    // A full ring that wrapped is unrolled oldest first when it grows.
    trail->SetTime(100.0f);
    clock.Set(6.0);
    // Slot 2 is the only free one, so this point fills the ring of 4 and the next one forces the
    // growth to 5. The long lifetime set above keeps expiry out of the picture.
    trail->AddPosition(Vector3f(6, 0, 0));
    trail->AddPosition(Vector3f(7, 0, 0));
    EXPECT_EQ(5u, trail->GetPointBlock()->m_Storage.size());
    EXPECT_EQ(0u, trail->GetTailIndex());
    EXPECT_EQ((std::vector<float>{3.0f, 4.0f, 5.0f, 6.0f, 7.0f}), Xs(*trail));
    {
        LogTestCapture log;
        // Five points are live, so index 5 is one past the end: the call returns a zero position
        // and logs instead of reading a slot.
        EXPECT_EQ(0.0f, trail->GetPosition(5).x);
        Vector3f two[2];
        // A buffer that is too small receives the oldest points that fit, and the result is the
        // number written, not the number live. Together with the call above this leaves two log
        // entries.
        EXPECT_EQ(2, trail->GetPositions(two, 2));
        EXPECT_EQ(3.0f, two[0].x);
        EXPECT_EQ(2u, log.ListenedTexts().size());
    }
    trail->Clear();
    EXPECT_EQ(0, trail->GetPositionCount());
    // Clear gives up the slots too, so the next point starts again from an empty ring.
    EXPECT_EQ(0u, trail->GetPointBlock()->m_Storage.size());
}

TEST(TrailRenderer, ANaNLifetimeNeverExpiresAndDoesNotCrash)
{
    SceneObjects objects;
    SteppedClock clock;
    TrailRenderer* trail = objects.Make<TrailRenderer>();
    trail->Reset();
    // Ordered comparisons with NaN are false, so an age is never found to be greater than this
    // lifetime.
    trail->SetTime(std::numeric_limits<float>::quiet_NaN());
    for (int i = 0; i < 50; ++i)
    {
        // The points end up as much as 4900 seconds old, far beyond the default lifetime of 5.
        // Each move is 1 unit long, above the default minimum distance of 0.1, so all 50 are
        // recorded.
        clock.Set(double(i) * 100.0);
        trail->RecordMove(Vector3f(float(i), 0, 0));
    }
    EXPECT_EQ(50, trail->GetPositionCount());
}

TEST(TrailRenderer, AnEmptiedTrailAsksForItsGameObjectToGoOnlyWhenAllowedAndArmed)
{
    SceneObjects objects;
    SteppedClock clock;
    GameObject* gameObject = objects.MakeGameObject("trail");
    TrailRenderer* trail = objects.Make<TrailRenderer>();
    // The trail needs an owner here because the request checked at the end names the game object,
    // not the component.
    gameObject->AddComponentInternal(trail);
    trail->Reset();
    trail->SetTime(1.0f);
    trail->SetAutodestruct(true);
    // Never held a point: not armed.
    trail->RemoveExpiredPoints(true);
    trail->AddPosition(Vector3f(0, 0, 0));
    // The point is of age 0, so the trail is not empty and there is nothing to ask for even though
    // destruction is allowed.
    trail->RemoveExpiredPoints(true);
    clock.Set(5.0);
    // Recording moves never destroys.
    trail->RecordMove(Vector3f(1, 0, 0));
    EXPECT_EQ(1, trail->GetPositionCount()) << "the old point went, the move was recorded";
    // The point recorded at 5.0 is now 5 seconds old against a lifetime of 1. The call below
    // empties the trail, but its false argument forbids the request.
    clock.Set(10.0);
    trail->RemoveExpiredPoints(false);
    EXPECT_EQ(0, trail->GetPositionCount());
    EXPECT_EQ(nullptr, GetDelayedCallManager()) << "no request was possible, and none was tried";

    // Allowed, armed and in play mode: the destruction is requested, due at once.
    DelayedCallManager* manager = KAVRI_NEW(DelayedCallManager, kMemManager)(kMemManager);
    Object::AssignInstanceID(manager);
    SetManagerByIndex(kManagerDelayedCallManager, manager);
    // The trail is already empty, so the request does not depend on a point expiring during this
    // very call.
    trail->RemoveExpiredPoints(true);
    EXPECT_EQ(1, manager->GetCallCount());
    EXPECT_TRUE(manager->HasDelayedCall(gameObject->GetInstanceID(), DestroyDelayedCallback, nullptr, nullptr));
    // The table entry is cleared before the manager is deleted; otherwise the table would keep a
    // pointer to a destroyed object.
    SetManagerByIndex(kManagerDelayedCallManager, nullptr);
    DeleteObject(manager);
}

TEST(TrailRenderer, StoredFormRoundTripsWithoutPoints)
{
    SceneObjects objects;
    SteppedClock clock;
    TrailRenderer* source = objects.Make<TrailRenderer>();
    source->Reset();
    source->SetTime(2.5f);
    source->SetMinVertexDistance(0.25f);
    source->SetAutodestruct(true);
    source->GetWritableParameters().numCornerVertices = 3;
    // A point is present when the trail is written, which gives the zero counts checked after
    // reading their meaning.
    source->AddPosition(Vector3f(1, 2, 3));
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*source);
    TypeTree tree(kMemTempAlloc);
    GenerateTypeTree(*source, tree, 0);
    // Only the last four root fields are compared, because the fields of the Renderer base come
    // before the trail's own.
    EXPECT_EQ((std::vector<std::string>{"m_Time", "m_Parameters", "m_MinVertexDistance", "m_Autodestruct"}), LastRootFieldNames(tree, 4));
    TrailRenderer* stream = objects.Make<TrailRenderer>();
    // Read without the type tree: the fields must be consumed in exactly the order they were
    // written.
    ReadWithStreamTransfer(*stream, bytes);
    TrailRenderer* typed = objects.Make<TrailRenderer>();
    // Read through the type tree generated from the source, the second path that has to give the
    // same values.
    ReadWithTypeTree(*typed, tree, bytes);
    for (TrailRenderer* read : {stream, typed})
    {
        EXPECT_EQ(2.5f, read->GetTime());
        EXPECT_EQ(0.25f, read->GetMinVertexDistance());
        EXPECT_TRUE(read->GetAutodestruct());
        EXPECT_EQ(3, read->GetParameters().numCornerVertices);
        EXPECT_EQ(0, read->GetPositionCount()) << "points are never stored";
    }
}

TEST(TrailRenderer, GeometryJobsKeepTheRingTheyWerePreparedWith)
{
    SceneObjects objects;
    SteppedClock clock;
    GameObject* gameObject = objects.MakeGameObject("trail");
    TrailRenderer* trail = objects.Make<TrailRenderer>();
    gameObject->AddComponentInternal(trail);
    trail->Reset();
    trail->SetMinVertexDistance(0.0f);
    for (int i = 0; i < 4; ++i)
        trail->AddPosition(Vector3f(float(i), 0, 0));
    TrailPoints* before = trail->GetPointBlock();
    before->AddRef(); // what a job in flight holds
    // The block now has two owners, so the trail must not write into it: it moves to a copy of its
    // own and drops its reference to the old one.
    trail->AddPosition(Vector3f(9, 0, 0));
    EXPECT_NE(before, trail->GetPointBlock()) << "recording copied the shared ring";
    // The old block still has its four slots, so a reader holding it sees no growth or new point.
    EXPECT_EQ(4u, before->m_Storage.size());
    // The one reference left is the test's own, and the Release below gives it up.
    EXPECT_EQ(1, before->GetRefCount());
    before->Release();

    // Without a device the preparation runs its jobs at once and drops every reference.
    TrailRenderer* trails[1] = {trail};
    TrailRenderer::PrepareGeometryJobsFor(trails, 1, Matrix4x4f::identity);
    // A count of 1 is the trail's own reference; anything higher would mean a job had kept one,
    // and the next recorded point would copy the ring again.
    EXPECT_EQ(1, trail->GetPointBlock()->GetRefCount());
    EXPECT_EQ(1, trail->GetParameters().GetRefCount());
    // Five points were recorded, but the geometry is sized for six positions, one more than the
    // ring holds.
    EXPECT_EQ(GetLineRendererVertexCount(6, trail->GetParameters(), false), trail->GetCurrentVertexCount());
}

namespace
{
// Writes a colour as one 32-bit word at version 2. GetTypeString supplies the type name that goes
// into the type tree, so it must match what the reader looks for.
struct PackedColor
{
    uint32_t rgba = 0;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(rgba, "rgba");
    }
};

struct DeprecatedColors
{
    PackedColor colors[5];
    static const char* GetTypeString() { return "DeprecatedColors"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The five colours are separate named fields, not an array, and the brackets are part of
        // each name.
        static const char* const kNames[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
        for (int k = 0; k < 5; ++k)
            transfer.Transfer(colors[k], kNames[k]);
    }
};

// Copies the bytes in memory order, so r is in the first byte on any host. On a little-endian one
// Bytes(1, 2, 3, 4) gives 0x04030201.
uint32_t Bytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    const uint8_t bytes[4] = {r, g, b, a};
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    return word;
}

// A trail stored at version 1: widths and five packed colours instead of the parameter record.
struct TrailVersionOneLayout
{
    // Supplies only the Renderer base fields; the trail's own settings are written from the values
    // below.
    TrailRenderer* trail;
    float startWidth, endWidth;
    DeprecatedColors colors;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The qualified call runs the base part alone. An unqualified one would write the trail's
        // current fields as well.
        trail->Renderer::Transfer(transfer);
        // This version number is what marks the data for conversion when it is read.
        transfer.SetVersion(1);
        // The fixed values 3.0 here and 0.5 below differ from the defaults of 5 and 0.1, so a
        // field that was not read would show.
        float time = 3.0f;
        transfer.Transfer(time, "m_Time");
        transfer.Transfer(startWidth, "m_StartWidth");
        transfer.Transfer(endWidth, "m_EndWidth");
        transfer.Transfer(colors, "m_Colors");
        float minVertexDistance = 0.5f;
        transfer.Transfer(minVertexDistance, "m_MinVertexDistance");
        bool autodestruct = true;
        transfer.Transfer(autodestruct, "m_Autodestruct");
    }
};
} // namespace

TEST(TrailRenderer, VersionOneTrailsAreRebuiltFromTheirWidthsAndFiveColours)
{
    SceneObjects objects;
    struct Case
    {
        float start, end, multiplier, key0, key1;
    };
    // In the first case the larger width, 2.0, becomes the multiplier and the keys are divided by
    // it: 0.5 / 2 = 0.25 and 2 / 2 = 1. In the second both widths are below 1, so the multiplier
    // stays 1 and the keys are the widths themselves.
    for (const Case& c : {Case{0.5f, 2.0f, 2.0f, 0.25f, 1.0f}, Case{0.2f, 0.4f, 1.0f, 0.2f, 0.4f}})
    {
        TrailVersionOneLayout layout{objects.Make<TrailRenderer>(), c.start, c.end, {}};
        // Red rises 0, 50, 100, 150, 200 while alpha falls 255, 245, 235, 225, 215, so swapped
        // channels or a wrong key order would be noticed.
        for (int k = 0; k < 5; ++k)
            layout.colors.colors[k].rgba = Bytes(uint8_t(k * 50), 0, 255, uint8_t(255 - k * 10));
        TypeTree tree(kMemTempAlloc);
        const std::vector<uint8_t> bytes = WriteStoredLayout(layout, "TrailRenderer", tree);
        TrailRenderer* read = objects.Make<TrailRenderer>();
        read->Reset();
        ReadWithTypeTree(*read, tree, bytes);
        const LineParameters& p = read->GetParameters();
        EXPECT_EQ(3.0f, read->GetTime());
        EXPECT_EQ(0.5f, read->GetMinVertexDistance());
        EXPECT_TRUE(read->GetAutodestruct());
        EXPECT_EQ(c.multiplier, p.widthMultiplier) << c.start;
        // The key counts are asserted, not just expected, because the lines after them index the
        // keys.
        ASSERT_EQ(2, p.widthCurve.GetKeyCount());
        EXPECT_FLOAT_EQ(c.key0, p.widthCurve.GetKey(0).value);
        EXPECT_FLOAT_EQ(c.key1, p.widthCurve.GetKey(1).value);
        ASSERT_EQ(5, p.colorGradient.m_NumColorKeys);
        ASSERT_EQ(5, p.colorGradient.m_NumAlphaKeys);
        for (int k = 0; k < 5; ++k)
        {
            EXPECT_FLOAT_EQ(k * 50 / 255.0f, p.colorGradient.m_Keys[k].r) << k;
            EXPECT_FLOAT_EQ((255 - k * 10) / 255.0f, p.colorGradient.m_Keys[k].a) << k;
            // The five colours are spread evenly over the gradient at 0, 0.25, 0.5, 0.75 and 1,
            // compared in the gradient's quantized form.
            EXPECT_EQ(Gradient::QuantizeTime(k * 0.25f), p.colorGradient.m_ColorTimes[k]);
        }
    }
}

TEST(TrailRenderer, ATransformMovedNativelyIsRecordedThroughTheTrailsChangeSystem)
{
    // The test program initialises classes before the scene services exist: again, now.
    if (TrailRenderer::GetTransformSystem() < 0)
        TrailRenderer::InitializeClass();
    ASSERT_GE(TrailRenderer::GetTransformSystem(), 0);
    // Declared before the scene objects so that it is destroyed after them.
    ScopedSceneRendererTable table;
    SceneObjects objects;
    SteppedClock clock;
    GameObject* gameObject = objects.MakeGameObject("trail", nullptr, false);
    TrailRenderer* trail = objects.Make<TrailRenderer>();
    gameObject->AddComponentInternal(trail);
    trail->Reset();
    trail->SetMinVertexDistance(0.0f);
    // Activation comes after the trail is attached and reset, so the trail enters the scene fully
    // set up.
    gameObject->Activate();
    ASSERT_TRUE(trail->IsInScene());
    // Handles changes still pending from the setup, so the baseline count below is not raised by
    // them later.
    TrailRenderer::RecordAllTransformChanges();
    const int before = trail->GetPositionCount();
    for (int i = 1; i <= 3; ++i)
    {
        clock.Set(0.1 * i);
        gameObject->GetTransform()->SetPosition(Vector3f(float(i), 0, 0));
        // Each move gets its own pass, so every position is seen and the count can rise by one per
        // step.
        TrailRenderer::RecordAllTransformChanges();
    }
    EXPECT_EQ(before + 3, trail->GetPositionCount());
    EXPECT_EQ(3.0f, trail->GetPosition(trail->GetPositionCount() - 1).x);
    // Out of the scene nothing is recorded.
    gameObject->Deactivate(0);
    // This move would add a fourth point at 9 if the trail still followed its transform.
    gameObject->GetTransform()->SetPosition(Vector3f(9, 0, 0));
    TrailRenderer::RecordAllTransformChanges();
    EXPECT_EQ(before + 3, trail->GetPositionCount());
}

namespace
{
// The trail's own fields at version 2 as a stored file lays them out; written in either byte order.
struct TrailFieldsLayout
{
    // Points at parameters owned by the test; the layout neither adds nor releases a reference.
    LineParameters* parameters;
    float time;
    float minVertexDistance;
    bool autodestruct;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(time, "m_Time");
        transfer.Transfer(*parameters, "m_Parameters");
        // The padding after the parameter record is part of the layout and has to precede the next
        // float.
        transfer.Align();
        transfer.Transfer(minVertexDistance, "m_MinVertexDistance");
        transfer.Transfer(autodestruct, "m_Autodestruct");
    }
};

} // namespace

TEST(TrailRenderer, BigEndianStoredTrailsReadAsTheirNativeForm)
{
    SceneObjects objects;
    SteppedClock clock;
    LineParameters* parameters = LineParameters::Create(kMemRenderer);
    parameters->widthMultiplier = 2.0f;
    parameters->numCornerVertices = 3;
    parameters->alignment = 1;
    // The curve's existing keys are removed first, so the two added below are the only ones.
    parameters->widthCurve.GetKeys().clear();
    parameters->widthCurve.AddKey(Keyframe(0.0f, 1.0f, 0.0f, 0.0f));
    parameters->widthCurve.AddKey(Keyframe(1.0f, 0.25f, 0.0f, 0.0f));
    // The keys were changed directly through GetKeys, so anything cached from the old ones must be
    // dropped.
    parameters->widthCurve.InvalidateCache();
    const GradientColorKey colors[2] = {{ColorRGBAf(0, 1, 0, 1), 0.0f}, {ColorRGBAf(1, 1, 0, 1), 1.0f}};
    parameters->colorGradient.SetColorKeys(colors, 2);
    TrailFieldsLayout layout{parameters, 2.5f, 0.125f, true};
    TypeTree tree(kMemTempAlloc);
    // Also fills the type tree, which then serves for reading both byte orders.
    const std::vector<uint8_t> little = WriteStoredLayout(layout, "TrailRenderer", tree);
    const std::vector<uint8_t> big = WriteLayoutBytes<StreamWriteTransferSwapped>(layout);
    ASSERT_EQ(little.size(), big.size());
    // Swapping reorders bytes within values and adds none, so the sizes match; the difference in
    // content proves that a swap took place.
    ASSERT_NE(little, big);

    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* bytes;
        uint32_t flags;
    };
    for (const Case& c : {Case{"native", &little, 0u}, Case{"swapped", &big, uint32_t(kSwapEndianOption)}})
    {
        TrailRenderer* read = objects.Make<TrailRenderer>();
        read->Reset();
        ReadWithTypeTree(*read, tree, *c.bytes, c.flags);
        EXPECT_EQ(2.5f, read->GetTime()) << c.name;
        EXPECT_EQ(0.125f, read->GetMinVertexDistance()) << c.name;
        EXPECT_TRUE(read->GetAutodestruct()) << c.name;
        const LineParameters& p = read->GetParameters();
        EXPECT_EQ(2.0f, p.widthMultiplier) << c.name;
        EXPECT_EQ(3, p.numCornerVertices) << c.name;
        EXPECT_EQ(1, p.alignment) << c.name;
        // Widths are key value times multiplier: 1.0 * 2 at the start and 0.25 * 2 = 0.5 at the
        // end.
        EXPECT_FLOAT_EQ(2.0f, p.GetStartWidth()) << c.name;
        EXPECT_FLOAT_EQ(0.5f, p.GetEndWidth()) << c.name;
        EXPECT_EQ(ColorRGBAf(0, 1, 0, 1), p.GetStartColor()) << c.name;
        EXPECT_EQ(ColorRGBAf(1, 1, 0, 1), p.GetEndColor()) << c.name;
    }
    // Gives up the reference that Create returned.
    parameters->Release();
}

TEST(TrailRenderer, TheRemapPassVisitsTheMaterialsAndKeepsTheRecordedPoints)
{
    SceneObjects objects;
    SteppedClock clock;
    TrailRenderer* trail = objects.Make<TrailRenderer>();
    trail->Reset();
    trail->SetMaterialCount(1);
    trail->SetMaterial(0, 21);
    trail->SetTime(4.0f);
    trail->AddPosition(Vector3f(1, 2, 3));
    trail->AddPosition(Vector3f(1, 2, 5));
    // Notes each id it is handed in seen and answers with the id plus 1000, so material 21 must
    // come back as 1021.
    RemapAdd remap;
    PPtrRemapTransfer transfer(0, true);
    transfer.SetGenerateIDFunctor(&remap);
    trail->VirtualTransfer(transfer);
    EXPECT_NE(remap.seen.end(), std::find(remap.seen.begin(), remap.seen.end(), 21));
    EXPECT_EQ(1021, trail->GetMaterial(0));
    // The transfer runs on a live trail, so it must change references in place without resetting
    // points or settings.
    EXPECT_EQ(2, trail->GetPositionCount()) << "the recorded points are no references";
    EXPECT_EQ(4.0f, trail->GetTime());
}
