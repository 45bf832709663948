// The shared line parameter record: a width written into a record the renderer alone holds goes
// in place; into a shared one, into a private copy that leaves the other holders' values alone.
#include "Runtime/Effects/LineParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

// Checks the record's contract: copy on write, reference counts across threads, the accessors and
// their limits, and the stored form including version 1 data. The first tests call Create and
// balance AddRef and Release by hand, while the later ones use ParametersHolder, which owns one
// reference and gives the transfer helpers a parent object to walk. Old data is produced by
// OldHolder, which writes the version 1 layout under the same type names, and is then read back
// into the current record.
TEST(LineParameters, AnUnsharedRecordIsWrittenInPlaceAndAnyValueIsKept)
{
    LineParameters* parameters = LineParameters::Create(kMemRenderer);
    LineParameters* const original = parameters;
    const float values[] = {2.5f, -1.0f, 0.0f, std::numeric_limits<float>::infinity()};
    for (float value : values)
    {
        SetLineParametersWidthMultiplier(parameters, value);
        EXPECT_EQ(original, parameters) << "no copy for the only holder";
        EXPECT_EQ(value, GetLineParametersWidthMultiplier(parameters));
    }
    // NaN is tested apart from the loop because it compares unequal to itself, so EXPECT_EQ could
    // not confirm it.
    SetLineParametersWidthMultiplier(parameters, std::nanf(""));
    EXPECT_TRUE(std::isnan(GetLineParametersWidthMultiplier(parameters)));
    EXPECT_EQ(1, parameters->GetRefCount());
    parameters->Release();
}

TEST(LineParameters, ASharedRecordIsCopiedWholeAndTheOtherHolderKeepsItsValues)
{
    struct Case
    {
        int keys;
    };
    // No keys, one key and several: the empty case must not allocate a buffer, the others must get
    // one of their own.
    const Case cases[] = {{0}, {1}, {3}};
    for (const Case& c : cases)
    {
        LineParameters* shared = LineParameters::Create(kMemRenderer);
        shared->widthMultiplier = 4.0f;
        // From an empty curve (the default has one key) so that the label can change.
        shared->widthCurve.GetKeys().clear_dealloc();
        // The keys get a label other than the record's, so that the checks below can tell which of
        // the two the copy took.
        shared->widthCurve.GetKeys().set_memory_label(kMemDefault);
        for (int i = 0; i < c.keys; ++i)
            shared->widthCurve.AddKey(Keyframe(float(i), float(i) * 2.0f));
        // From here on the fields get values that differ from the defaults, so a field forgotten
        // by the copy constructor would show up as its default.
        shared->widthCurve.SetRotationOrder(3);
        shared->colorGradient.SetConstantColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
        shared->numCornerVertices = 2;
        shared->numCapVertices = 5;
        shared->alignment = 1;
        shared->textureMode = 3;
        shared->generateLightingData = true;
        // The frame's geometry work holds the second reference.
        shared->AddRef();
        // From here held plays the renderer's pointer and shared the job's; both name one record
        // with a count of 2 until the write.
        LineParameters* held = shared;

        SetLineParametersWidthMultiplier(held, 0.75f);
        // An assert rather than an expect: if no copy was made, the checks below would compare a
        // record with itself.
        ASSERT_NE(shared, held) << c.keys;
        EXPECT_EQ(1, held->GetRefCount());
        EXPECT_EQ(1, shared->GetRefCount()) << "the renderer's reference on the old record is dropped";
        EXPECT_EQ(0.75f, held->widthMultiplier);
        EXPECT_EQ(4.0f, shared->widthMultiplier) << "the job keeps the width it started with";

        EXPECT_EQ(kMemRenderer.identifier, held->m_Label.identifier);
        const AnimationCurve::KeyframeContainer& keys = held->widthCurve.GetKeys();
        EXPECT_EQ(kMemDefault.identifier, keys.get_memory_label().identifier) << "the keys' label comes along";
        EXPECT_EQ(size_t(c.keys), keys.size());
        // Capacity equal to size shows that the copy allocates for the keys alone, without the
        // spare room that growth by AddKey can leave.
        EXPECT_EQ(size_t(c.keys), keys.capacity()) << "a buffer of exactly the keys";
        EXPECT_EQ(c.keys == 0, keys.data() == nullptr);
        if (c.keys != 0)
            EXPECT_NE(shared->widthCurve.GetKeys().data(), keys.data()) << "a buffer of its own";
        for (int i = 0; i < c.keys; ++i)
            EXPECT_EQ(float(i) * 2.0f, keys[size_t(i)].value);
        EXPECT_EQ(3, held->widthCurve.GetRotationOrder());
        EXPECT_EQ(0.25f, held->colorGradient.m_Keys[0].g);
        EXPECT_EQ(1, held->colorGradient.m_NumColorKeys);
        EXPECT_EQ(2, held->numCornerVertices);
        EXPECT_EQ(5, held->numCapVertices);
        EXPECT_EQ(1, held->alignment);
        EXPECT_EQ(3, held->textureMode);
        EXPECT_TRUE(held->generateLightingData);

        // The next write finds the copy unshared.
        LineParameters* const copy = held;
        // The count of the copy is 1, so MakePrivate returns it unchanged and the pointer must
        // stay the same.
        SetLineParametersWidthMultiplier(held, 9.0f);
        EXPECT_EQ(copy, held);
        EXPECT_EQ(9.0f, GetLineParametersWidthMultiplier(held));
        // After the split each record has one reference left, so each needs its own Release.
        shared->Release();
        held->Release();
    }
}

TEST(LineParameters, TheGeometryWorksReferenceMayGoOnAnotherThreadWhileTheRendererWrites)
{
    // Repeated because the outcome depends on timing. If the job releases first, the write sees a
    // count of 1 and goes in place; if it releases later, the write makes a copy and one of the
    // two threads frees the old record.
    for (int round = 0; round < 200; ++round)
    {
        LineParameters* held = LineParameters::Create(kMemRenderer);
        // The default curve already has a key at time 0, and the key count of 1 expected below
        // shows that a second key at that time is not added.
        held->widthCurve.AddKey(Keyframe(0.0f, 1.0f));
        held->AddRef();
        // The job gets its own copy of the pointer, since the write below may replace held while
        // the thread is running.
        LineParameters* const jobsRecord = held;
        std::thread job([jobsRecord]() { jobsRecord->Release(); });
        SetLineParametersWidthMultiplier(held, float(round));
        // Joined before the checks, so the job's reference is gone whichever way the race went.
        job.join();
        // Whoever dropped the last reference on the old record freed it; the renderer's is its own.
        EXPECT_EQ(1, held->GetRefCount());
        EXPECT_EQ(float(round), GetLineParametersWidthMultiplier(held));
        EXPECT_EQ(1, held->widthCurve.GetKeyCount());
        held->Release();
    }
}

#include "Runtime/Testing/TransferBytes.h"

namespace
{
// Owns one reference for its lifetime. Copying is deleted because two holders of the same pointer
// would release that one reference twice.
struct ParametersHolder
{
    LineParameters* parameters = LineParameters::Create(kMemRenderer);
    ParametersHolder() = default;
    ParametersHolder(const ParametersHolder&) = delete;
    ~ParametersHolder() { parameters->Release(); }
    static const char* GetTypeString() { return "Holder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The record is passed by reference, so a read fills the existing record in place and its
        // reference count is untouched.
        transfer.Transfer(*parameters, "m_Parameters");
    }
};

// Stores a colour as one 32-bit field, the form that the version 1 branch of
// LineParameters::Transfer reads through TransferPackedColorRGBA32.
struct PackedColor
{
    uint32_t rgba = 0;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rgba, "rgba");
    }
};

// The older record: two widths and two packed colours.
struct OldParameters
{
    float startWidth = 1.0f;
    float endWidth = 1.0f;
    PackedColor startColor;
    PackedColor endColor;
    // The type name of the current record, so the old layout stands in its place in the type tree.
    static const char* GetTypeString() { return "LineParameters"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // This version number is what sends the later read into the upgrade branch, which runs for
        // stored versions up to 1.
        transfer.SetVersion(1);
        transfer.Transfer(startWidth, "startWidth");
        transfer.Transfer(endWidth, "endWidth");
        transfer.Transfer(startColor, "m_StartColor");
        transfer.Transfer(endColor, "m_EndColor");
    }
};

struct OldHolder
{
    OldParameters parameters;
    static const char* GetTypeString() { return "Holder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(parameters, "m_Parameters");
    }
};

uint32_t Bytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    // Red goes into the lowest byte and alpha into the highest: (255, 0, 0, 128) becomes
    // 0x800000FF.
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}
} // namespace

TEST(LineParameters, DefaultsAndConsistency)
{
    ParametersHolder holder;
    const LineParameters& p = *holder.parameters;
    ASSERT_EQ(1, p.widthCurve.GetKeyCount());
    EXPECT_EQ(0.0f, p.widthCurve.GetKey(0).time);
    EXPECT_EQ(1.0f, p.widthCurve.GetKey(0).value);
    EXPECT_EQ(WrapClamp, p.widthCurve.m_PreInfinity);
    EXPECT_EQ(WrapClamp, p.widthCurve.m_PostInfinity);
    EXPECT_EQ(2, p.colorGradient.m_NumColorKeys);
    EXPECT_EQ(1.0f, p.colorGradient.m_Keys[1].r);
    // The first row is below or above each range, the second sits on the limits and must stay
    // unchanged, and the third has a NaN width, which becomes 0, with counts one step outside, so
    // -1 gives 0 and 91 gives 90.
    const struct
    {
        float width;
        int corners, caps;
        float widthAfter;
        int cornersAfter, capsAfter;
    } cases[] = {{-1.0f, 200, -4, 0.0f, 90, 0}, {2.0f, 90, 0, 2.0f, 90, 0}, {std::nanf(""), -1, 91, 0.0f, 0, 90}};
    for (const auto& c : cases)
    {
        holder.parameters->widthMultiplier = c.width;
        holder.parameters->numCornerVertices = c.corners;
        holder.parameters->numCapVertices = c.caps;
        holder.parameters->CheckConsistency();
        EXPECT_EQ(c.widthAfter, p.widthMultiplier);
        EXPECT_EQ(c.cornersAfter, p.numCornerVertices);
        EXPECT_EQ(c.capsAfter, p.numCapVertices);
    }
}

TEST(LineParameters, WidthAndColourAccessors)
{
    ParametersHolder holder;
    LineParameters& p = *holder.parameters;
    p.widthMultiplier = 2.0f;
    // The setter divides by the multiplier: 1 / 2 stores a key value of 0.5.
    p.SetEndWidth(1.0f); // one key: the end is added at time 1
    ASSERT_EQ(2, p.widthCurve.GetKeyCount());
    EXPECT_EQ(0.5f, p.widthCurve.GetKey(1).value);
    // Stores 3 / 2 = 1.5 in the first key. The end key keeps 0.5, which still reads back as 0.5 *
    // 2 = 1.
    p.SetStartWidth(3.0f);
    EXPECT_EQ(3.0f, p.GetStartWidth());
    EXPECT_EQ(1.0f, p.GetEndWidth());
    // With two keys present the last one is overwritten with 4 / 2 = 2, so the key count stays at
    // 2.
    p.SetEndWidth(4.0f);
    EXPECT_EQ(2, p.widthCurve.GetKeyCount());
    EXPECT_EQ(4.0f, p.GetEndWidth());
    // The default gradient has two keys of each kind, so this writes slot 1 and leaves the start
    // colour in slot 0 white.
    p.SetEndColor(ColorRGBAf(0.0f, 0.5f, 1.0f, 0.25f));
    EXPECT_EQ(0.5f, p.GetEndColor().g);
    EXPECT_EQ(0.25f, p.GetEndColor().a);
    EXPECT_EQ(1.0f, p.GetStartColor().g);
    p.widthMultiplier = 0.0f;
    p.SetStartWidth(1.0f);
    EXPECT_TRUE(std::isinf(p.widthCurve.GetKey(0).value)) << "a division like any other";
}

TEST(LineParameters, StoredFormRoundTripsInEveryTransfer)
{
    ParametersHolder source;
    LineParameters& p = *source.parameters;
    p.widthMultiplier = 0.75f;
    // The second key, after the default one at time 0; its two slopes differ, so swapped slopes
    // would be noticed.
    p.widthCurve.AddKey(Keyframe(1.0f, 0.25f, -1.0f, 2.0f));
    p.colorGradient.m_Keys[0] = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    p.numCornerVertices = 3;
    p.numCapVertices = 5;
    p.alignment = 1;
    p.textureMode = 3;
    p.generateLightingData = true;
    const std::vector<uint8_t> bytes = WriteThroughTransfer(source);
    // width, curve (4 + 2 keys + 12), gradient 168, four ints, the flag aligned.
    EXPECT_EQ(4u + 4 + 32 + 12 + 168 + 16 + 4, bytes.size());
    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, source, "Base");
    // Node 0 is the holder and node 1 its first field, the record, which must carry version 2 so
    // that later reads skip the upgrade.
    EXPECT_EQ(2, tree.GetNodes()[1].m_Version);

    ParametersHolder stream;
    ReadThroughTransfer(stream, bytes);
    ParametersHolder typed;
    ReadThroughTypeTree(typed, tree, "Base", bytes);
    // The plain stream read follows the field order alone while the other goes by the type tree;
    // both have to give the same record.
    for (const ParametersHolder* read : {&stream, &typed})
    {
        const LineParameters& r = *read->parameters;
        EXPECT_EQ(0.75f, r.widthMultiplier);
        ASSERT_EQ(2, r.widthCurve.GetKeyCount());
        EXPECT_EQ(2.0f, r.widthCurve.GetKey(1).outSlope);
        EXPECT_EQ(0.3f, r.colorGradient.m_Keys[0].b);
        EXPECT_EQ(3, r.numCornerVertices);
        EXPECT_EQ(5, r.numCapVertices);
        EXPECT_EQ(1, r.alignment);
        EXPECT_EQ(3, r.textureMode);
        EXPECT_TRUE(r.generateLightingData);
    }
}

TEST(LineParameters, VersionOneRecordsAreUpgradedInBothByteOrders)
{
    const struct
    {
        float start, end;
        float multiplier, key0, key1;
    } widths[] = {{0.5f, 2.0f, 2.0f, 0.25f, 1.0f}, {0.2f, 0.4f, 1.0f, 0.2f, 0.4f}, {3.0f, 3.0f, 3.0f, 1.0f, 1.0f}};
    for (const auto& w : widths)
        for (uint32_t flags : {0u, uint32_t(kSwapEndianOption)})
        {
            OldHolder old;
            old.parameters.startWidth = w.start;
            old.parameters.endWidth = w.end;
            old.parameters.startColor.rgba = Bytes(255, 0, 0, 128);
            old.parameters.endColor.rgba = Bytes(0, 51, 255, 255);
            TypeTree tree(kMemTempAlloc);
            // The tree describes the old layout, so the read below learns from it that the stored
            // version is 1.
            BuildTypeTreeOf(tree, old, "Base");
            std::vector<uint8_t> bytes = WriteThroughTransfer(old);
            // Imitates data written in the other byte order: the two widths are the first eight
            // bytes, and each is reversed on its own.
            if (flags != 0)
            {
                // Widths are reversed; the packed colours keep their byte order.
                std::reverse(bytes.begin(), bytes.begin() + 4);
                std::reverse(bytes.begin() + 4, bytes.begin() + 8);
            }
            ParametersHolder read;
            // The current fields that the old data lacks are not found by name, so the widths and
            // colours checked below come from UpgradeFromStartAndEnd.
            ReadThroughTypeTree(read, tree, "Base", bytes, flags);
            const LineParameters& p = *read.parameters;
            EXPECT_EQ(w.multiplier, p.widthMultiplier) << w.start << " " << flags;
            ASSERT_EQ(2, p.widthCurve.GetKeyCount());
            EXPECT_FLOAT_EQ(w.key0, p.widthCurve.GetKey(0).value);
            EXPECT_FLOAT_EQ(w.key1, p.widthCurve.GetKey(1).value);
            EXPECT_EQ(1.0f, p.widthCurve.GetKey(1).time);
            EXPECT_EQ(1.0f, p.colorGradient.m_Keys[0].r);
            EXPECT_EQ(0.0f, p.colorGradient.m_Keys[0].g);
            // Alpha travels through the alpha keys, apart from the colour keys, so it is checked
            // on its own.
            EXPECT_EQ(128.0f / 255.0f, p.colorGradient.m_Keys[0].a);
            EXPECT_EQ(51.0f / 255.0f, p.colorGradient.m_Keys[1].g);
            EXPECT_EQ(1.0f, p.colorGradient.m_Keys[1].a);
            // Key times are held as 16-bit fractions, so time 1 is stored as 65535.
            EXPECT_EQ(65535, p.colorGradient.m_ColorTimes[1]);
        }
}
