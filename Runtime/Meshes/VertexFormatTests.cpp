/*
 * Checks how vertex layouts become shared formats and how a format finds or builds the device
 * declaration for a set of requested channels. A request is first reduced to a key and looked up
 * in the format's table, and only a miss reaches the declaration provider. Fake providers replace
 * the device, so the tests can count those misses and inspect the layouts passed on. The provider
 * is global state: the fixture and the threaded test install their own and put the previous one
 * back before the replaced tables are freed.
 */
#include "Runtime/Meshes/VertexFormat.h"

#include "Runtime/Scene/DestroyObject.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// A provider that counts its calls per layout and hands out one distinct pointer per call.
struct FakeDeclarations
{
    // The provider is a pair of plain functions without a context argument, so they reach the fake
    // of the running test through this pointer. It has to be set before any lookup.
    static FakeDeclarations* current;
    uint32_t defaultMask = 0;
    bool answerNull = false;
    // One entry for each provider call, so its size is the number of lookups the table could not
    // answer.
    std::vector<VertexChannelLayout> layouts;
    std::vector<bool> onBackend;
    std::array<uint8_t, 4096> storage{};

    static uint32_t DefaultMask() { return current->defaultMask; }
    static VertexDeclaration* Declaration(const VertexChannelLayout& layout, bool backend)
    {
        FakeDeclarations& self = *current;
        // The call is recorded before the null answer, so a refused request counts as well.
        self.layouts.push_back(layout);
        self.onBackend.push_back(backend);
        if (self.answerNull)
            return nullptr;
        // The size is taken after the push, so the first call returns slot 1. The modulo keeps the
        // index in bounds; pointers stay distinct for up to 4096 calls.
        return reinterpret_cast<VertexDeclaration*>(&self.storage[self.layouts.size() % self.storage.size()]);
    }
};
FakeDeclarations* FakeDeclarations::current = nullptr;
const VertexDeclarationProvider kFakeProvider = {FakeDeclarations::DefaultMask, FakeDeclarations::Declaration};

class VertexFormatTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved = GetVertexDeclarationProvider();
        // The fake is in place before the provider that uses it, and TearDown removes them in the
        // reverse order, so that no call through the provider finds a null current.
        FakeDeclarations::current = &fake;
        SetVertexDeclarationProvider(&kFakeProvider);
    }
    void TearDown() override
    {
        SetVertexDeclarationProvider(m_Saved);
        FakeDeclarations::current = nullptr;
        // Replaced tables are freed at the frame end.
        DestroyDeferredObjectsAtFrameEnd();
        DestroyDeferredObjectsAtFrameEnd();
    }

    FakeDeclarations fake;
    VertexFormatRegistry registry;

private:
    const VertexDeclarationProvider* m_Saved = nullptr;
};

VertexChannelLayout PackedLayout(uint32_t mask)
{
    VertexChannelLayout layout = {};
    BuildPackedVertexLayout(mask, kDefaultVertexChannelFormats, layout);
    return layout;
}

constexpr uint32_t Bit(int channel)
{
    return 1u << channel;
}
}

TEST_F(VertexFormatTest, RegistryHandsOutOneNumberedFormatPerLayout)
{
    const VertexChannelLayout a = PackedLayout(Bit(kShaderChannelVertex) | Bit(kShaderChannelNormal));
    VertexFormat* first = registry.FindOrCreateFormat(a);
    ASSERT_NE(nullptr, first);
    // Ids start at 1 and follow creation order. Finding an existing layout uses up no number, so
    // the next new one gets 2.
    EXPECT_EQ(1u, first->GetID());
    EXPECT_EQ(first, registry.FindOrCreateFormat(a));
    EXPECT_EQ(Bit(kShaderChannelVertex) | Bit(kShaderChannelNormal), first->GetAvailableChannels());
    EXPECT_FALSE(first->CreatesOnBackendDevice());

    VertexChannelLayout b = a;
    b.channels[kShaderChannelNormal].offset = 16; // one byte differs
    VertexFormat* second = registry.FindOrCreateFormat(b);
    EXPECT_NE(first, second);
    EXPECT_EQ(2u, second->GetID());
    EXPECT_EQ(2u, registry.GetLastID());
    EXPECT_EQ(2u, registry.GetFormatCount());

    VertexFormat* packed = registry.GetDefaultFormat(Bit(kShaderChannelVertex) | Bit(kShaderChannelNormal));
    EXPECT_EQ(first, packed);
    EXPECT_EQ(0u, first->GetDeclarationBucketCount());
}

TEST_F(VertexFormatTest, StreamCountFollowsTheHighestPresentStream)
{
    struct Case
    {
        std::vector<std::pair<int, uint8_t>> channelStreams;
        uint32_t expected;
    };
    // The count is the highest stream index plus one, not the number of streams in use: streams 0
    // and 2 give 3, and a lone channel in stream 3 gives 4. An empty layout still counts 1.
    const Case cases[] = {{{}, 1}, {{{kShaderChannelVertex, 0}}, 1}, {{{kShaderChannelVertex, 0}, {kShaderChannelTexCoord0, 2}}, 3},
        {{{kShaderChannelTangent, 3}}, 4}};
    for (const Case& c : cases)
    {
        VertexChannelLayout layout = {};
        for (auto [channel, stream] : c.channelStreams)
            layout.channels[channel] = ChannelInfo{stream, 0, kVertexFormatFloat, 3};
        EXPECT_EQ(c.expected, VertexFormat(layout).GetStreamCount());
    }
}

TEST_F(VertexFormatTest, ChannelsTheFormatLacksAndTheDeviceDoesNotDefaultLeaveTheKey)
{
    VertexFormat* format = registry.GetDefaultFormat(Bit(kShaderChannelVertex));
    VertexDeclaration* plain = format->LookUpDeclaration(Bit(kShaderChannelVertex), nullptr, 0);
    ASSERT_NE(nullptr, plain);
    // The format has neither normal nor colour and the fake's default mask is 0, so both bits drop
    // out and this request has the same key as the plain one. The table answers it, and the
    // provider is not asked again.
    EXPECT_EQ(plain, format->LookUpDeclaration(Bit(kShaderChannelVertex) | Bit(kShaderChannelNormal) | Bit(kShaderChannelColor), nullptr, 0));
    EXPECT_EQ(1u, fake.layouts.size());
    EXPECT_EQ(1u, format->GetDeclarationCount());
    EXPECT_EQ(32u, format->GetDeclarationBucketCount());

    // Texcoords stay in the key: a missing one reads a lower texcoord.
    EXPECT_NE(plain, format->LookUpDeclaration(Bit(kShaderChannelVertex) | Bit(kShaderChannelTexCoord1), nullptr, 0));
    EXPECT_EQ(2u, fake.layouts.size());
    // The flag byte and the second format are parts of the key.
    VertexFormat* other = registry.GetDefaultFormat(Bit(kShaderChannelColor));
    format->LookUpDeclaration(Bit(kShaderChannelVertex), nullptr, 1);
    format->LookUpDeclaration(Bit(kShaderChannelVertex), other, 0);
    EXPECT_EQ(4u, fake.layouts.size());
    EXPECT_FALSE(fake.onBackend[0]);
}

TEST_F(VertexFormatTest, MissingTexCoordsReadTheLatestLowerTexCoord)
{
    VertexFormat* format = registry.GetDefaultFormat(Bit(kShaderChannelVertex) | Bit(kShaderChannelTexCoord0));
    // TexCoord2 is asked for while the format holds only TexCoord0, so the declaration points
    // TexCoord2 at the stream, offset and format of TexCoord0.
    format->LookUpDeclaration(Bit(kShaderChannelVertex) | Bit(kShaderChannelTexCoord2), nullptr, 0);
    ASSERT_EQ(1u, fake.layouts.size());
    const VertexChannelLayout& d = fake.layouts[0];
    EXPECT_EQ(format->GetLayout().channels[kShaderChannelTexCoord0], d.channels[kShaderChannelTexCoord2]);
    EXPECT_EQ(format->GetLayout().channels[kShaderChannelVertex], d.channels[kShaderChannelVertex]);
    EXPECT_FALSE(d.channels[kShaderChannelTexCoord0].IsValid()) << "present but not requested";

    // Without a lower texcoord the channel is missing: absent, or a default when the device has one.
    VertexFormat* bare = registry.GetDefaultFormat(Bit(kShaderChannelVertex));
    bare->LookUpDeclaration(Bit(kShaderChannelVertex) | Bit(kShaderChannelTexCoord1), nullptr, 0);
    EXPECT_FALSE(fake.layouts[1].channels[kShaderChannelTexCoord1].IsValid());
    // The next request uses TexCoord3 because the table would answer a repeated TexCoord1 with the
    // earlier declaration, and the new mask would go unseen. The format has one stream, so the
    // default lands in stream 1, at offset 12.
    fake.defaultMask = 0xFF;
    bare->LookUpDeclaration(Bit(kShaderChannelVertex) | Bit(kShaderChannelTexCoord3), nullptr, 0);
    EXPECT_EQ((ChannelInfo{1, 12, kVertexFormatColor, 4}), fake.layouts[2].channels[kShaderChannelTexCoord3]);
}

TEST_F(VertexFormatTest, DefaultStreamsFollowTheFormatsStreamsInOrderOfFirstNeed)
{
    fake.defaultMask = Bit(kShaderChannelNormal) | Bit(kShaderChannelColor) | Bit(kShaderChannelTangent) | Bit(kShaderChannelTexCoord0);
    VertexChannelLayout own = {};
    own.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    // The format's own streams are 0 and 1, so defaults start at 2. TexCoord1 cannot serve the
    // requested TexCoord0, since only a lower texcoord is a substitute; TexCoord0 therefore takes
    // a default.
    own.channels[kShaderChannelTexCoord1] = ChannelInfo{1, 0, kVertexFormatFloat, 2};
    VertexFormat* format = registry.FindOrCreateFormat(own);
    const uint32_t wanted = Bit(kShaderChannelVertex) | Bit(kShaderChannelNormal) | Bit(kShaderChannelColor) |
        Bit(kShaderChannelTexCoord0) | Bit(kShaderChannelTangent);

    struct Expected
    {
        uint8_t flags;
        ChannelInfo normal, color, texcoord0, tangent;
    };
    // Flag 1 moves normal and tangent to a stream of floats: normal takes bytes 0 to 11 and
    // tangent starts at 12. Colour and TexCoord0 keep offsets 8 and 12; only their stream changes,
    // from 2 to 3.
    const Expected cases[] = {
        // One kind-0 stream after the format's two: normal 0, tangent 4, colour 8, others 12.
        {0, {2, 0, kVertexFormatColor, 4}, {2, 8, kVertexFormatColor, 4}, {2, 12, kVertexFormatColor, 4}, {2, 4, kVertexFormatColor, 4}},
        // Normal is needed first, so the kind-1 stream is 2 and the kind-0 stream 3.
        {1, {2, 0, kVertexFormatFloat, 3}, {3, 8, kVertexFormatColor, 4}, {3, 12, kVertexFormatColor, 4}, {2, 12, kVertexFormatFloat, 4}},
    };
    for (const Expected& e : cases)
    {
        const VertexChannelLayout d = format->BuildDeclarationLayout(wanted, nullptr, e.flags);
        EXPECT_EQ(own.channels[kShaderChannelVertex], d.channels[kShaderChannelVertex]);
        EXPECT_EQ(e.normal, d.channels[kShaderChannelNormal]) << int(e.flags);
        EXPECT_EQ(e.color, d.channels[kShaderChannelColor]) << int(e.flags);
        EXPECT_EQ(e.texcoord0, d.channels[kShaderChannelTexCoord0]) << int(e.flags);
        EXPECT_EQ(e.tangent, d.channels[kShaderChannelTangent]) << int(e.flags);
        EXPECT_FALSE(d.channels[kShaderChannelTexCoord1].IsValid());
    }
}

TEST_F(VertexFormatTest, SecondFormatStreamsComeAfterTheOwnAndOverrideItsChannels)
{
    VertexChannelLayout own = {};
    own.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    own.channels[kShaderChannelColor] = ChannelInfo{1, 0, kVertexFormatColor, 4};
    VertexChannelLayout extra = {};
    // Streams of the second format are shifted by the own stream count of 2, so its stream 0
    // becomes 2 and its stream 1 becomes 3. Defaults come last, in stream 4. Colour exists in both
    // formats, and the second one's entry wins, with its offset 4 and Float format.
    extra.channels[kShaderChannelColor] = ChannelInfo{0, 4, kVertexFormatFloat, 4};
    extra.channels[kShaderChannelTexCoord1] = ChannelInfo{1, 0, kVertexFormatFloat16, 2};
    VertexFormat* format = registry.FindOrCreateFormat(own);
    VertexFormat* second = registry.FindOrCreateFormat(extra);
    fake.defaultMask = Bit(kShaderChannelNormal);

    const VertexChannelLayout d = format->BuildDeclarationLayout(
        Bit(kShaderChannelVertex) | Bit(kShaderChannelNormal) | Bit(kShaderChannelColor) | Bit(kShaderChannelTexCoord1), second, 0);
    EXPECT_EQ((ChannelInfo{0, 0, kVertexFormatFloat, 3}), d.channels[kShaderChannelVertex]);
    EXPECT_EQ((ChannelInfo{2, 4, kVertexFormatFloat, 4}), d.channels[kShaderChannelColor]);
    EXPECT_EQ((ChannelInfo{3, 0, kVertexFormatFloat16, 2}), d.channels[kShaderChannelTexCoord1]);
    EXPECT_EQ((ChannelInfo{4, 0, kVertexFormatColor, 4}), d.channels[kShaderChannelNormal]);
}

TEST_F(VertexFormatTest, TheSeventeenthKeyDoublesTheTableAndEarlierDeclarationsStay)
{
    VertexFormat* format = registry.GetDefaultFormat(kShaderChannelAllMask);
    std::vector<VertexDeclaration*> first;
    // Sixteen flag values make sixteen keys, half of the 32 buckets. One more key would pass half
    // full, so it doubles the table.
    for (uint32_t flag = 0; flag < 16; ++flag)
        first.push_back(format->LookUpDeclaration(Bit(kShaderChannelVertex), nullptr, uint8_t(flag)));
    EXPECT_EQ(32u, format->GetDeclarationBucketCount());
    format->LookUpDeclaration(Bit(kShaderChannelVertex), nullptr, 16);
    EXPECT_EQ(64u, format->GetDeclarationBucketCount());
    EXPECT_EQ(17u, format->GetDeclarationCount());
    // Growing must carry the old answers over: each key returns its earlier pointer, and the
    // provider count stays at 17.
    for (uint32_t flag = 0; flag < 16; ++flag)
        EXPECT_EQ(first[flag], format->LookUpDeclaration(Bit(kShaderChannelVertex), nullptr, uint8_t(flag)));
    EXPECT_EQ(17u, fake.layouts.size());
}

TEST_F(VertexFormatTest, NullAnswersStayCachedAndClearingAsksTheDeviceAgain)
{
    VertexFormat* format = registry.GetDefaultFormat(Bit(kShaderChannelVertex));
    fake.answerNull = true;
    EXPECT_EQ(nullptr, format->LookUpDeclaration(Bit(kShaderChannelVertex), nullptr, 0));
    // The table keeps null as an answer, so the second lookup does not ask again; a later success
    // needs the table cleared.
    EXPECT_EQ(nullptr, format->LookUpDeclaration(Bit(kShaderChannelVertex), nullptr, 0));
    EXPECT_EQ(1u, fake.layouts.size());

    fake.answerNull = false;
    registry.ClearAllDeclarations();
    EXPECT_EQ(0u, format->GetDeclarationCount());
    EXPECT_NE(nullptr, format->LookUpDeclaration(Bit(kShaderChannelVertex), nullptr, 0));
    EXPECT_EQ(2u, fake.layouts.size());
    EXPECT_EQ(1u, registry.GetLastID()) << "formats and ids stay";
}

// Callers keep an answer while the generation stands: it is 0 with nothing cached, moves on when
// the table grows or is forgotten, stays while keys are added to or answered from the same
// table, and no two formats share one.
TEST_F(VertexFormatTest, TheDeclarationGenerationMovesExactlyWhenKeptAnswersMayChange)
{
    VertexFormat* format = registry.GetDefaultFormat(kShaderChannelAllMask);
    VertexFormat* other = registry.GetDefaultFormat(Bit(kShaderChannelVertex));
    EXPECT_EQ(0u, format->GetDeclarationGeneration());
    format->LookUpDeclaration(Bit(kShaderChannelVertex), nullptr, 0);
    other->LookUpDeclaration(Bit(kShaderChannelVertex), nullptr, 0);
    const uint32_t first = format->GetDeclarationGeneration();
    EXPECT_NE(0u, first);
    EXPECT_NE(first, other->GetDeclarationGeneration());
    // Flag 0 is already in the table, so the loop adds 15 keys and stops at 16, the most that 32
    // buckets take before growing.
    for (uint32_t flag = 0; flag < 16; ++flag)
        format->LookUpDeclaration(Bit(kShaderChannelVertex), nullptr, uint8_t(flag));
    EXPECT_EQ(first, format->GetDeclarationGeneration()) << "added to and answered from the same table";
    format->LookUpDeclaration(Bit(kShaderChannelVertex), nullptr, 16);
    const uint32_t grown = format->GetDeclarationGeneration();
    EXPECT_NE(first, grown) << "the table doubled";
    format->ClearDeclarations();
    EXPECT_EQ(0u, format->GetDeclarationGeneration());
    // The number after a clear must be new. If an old one came back, a caller still holding an
    // answer from that generation would take it for current.
    format->LookUpDeclaration(Bit(kShaderChannelVertex), nullptr, 0);
    EXPECT_NE(0u, format->GetDeclarationGeneration());
    EXPECT_NE(first, format->GetDeclarationGeneration());
    EXPECT_NE(grown, format->GetDeclarationGeneration());
}

TEST_F(VertexFormatTest, BackendFormatsAskForBackendDeclarations)
{
    // The third argument marks a backend format; it reaches the provider as the second argument of
    // Declaration.
    VertexFormat format(PackedLayout(Bit(kShaderChannelVertex)), 0, true);
    format.LookUpDeclaration(Bit(kShaderChannelVertex), nullptr, 0);
    ASSERT_EQ(1u, fake.onBackend.size());
    EXPECT_TRUE(fake.onBackend[0]);
}

TEST(VertexFormatDefaults, ChannelsNeedingDefaults)
{
    struct Case
    {
        uint32_t required, available, expected;
    };
    // A missing texcoord with no TexCoord0 to fall back on is reported as TexCoord0 (0x08).
    // Required 0x7F with nothing available gives 0x0E: normal, colour and TexCoord0, with the
    // position bit left out.
    const Case cases[] = {
        {0x01, 0x01, 0x00},
        {0x87, 0x01, 0x86},  // normal, colour, tangent
        {0x21, 0x01, 0x08},  // texcoord2 missing without texcoord0: texcoord0
        {0x21, 0x09, 0x00},  // texcoord0 present
        {0x7F, 0x00, 0x0E},
        {0x100, 0x00, 0x00}, // no such channel
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, GetChannelsNeedingDefaults(c.required, c.available)) << std::hex << c.required << " " << c.available;
}

TEST(StaticVertexFormat, HandlesResolveToTheRegistrysPackedFormatsAndClear)
{
    // Registration keeps the address of the handle, so the handle needs static lifetime; a local
    // one would leave a dangling entry in the list.
    static StaticVertexFormat handle;
    const int before = StaticVertexFormat::GetRegisteredCount();
    StaticVertexFormat::Register(handle, Bit(kShaderChannelVertex) | Bit(kShaderChannelColor));
    ASSERT_EQ(before + 1, StaticVertexFormat::GetRegisteredCount());
    EXPECT_EQ(&handle, StaticVertexFormat::GetRegistered(before));
    EXPECT_EQ(nullptr, handle.format);

    StaticVertexFormat::InitializeAll();
    ASSERT_NE(nullptr, GetVertexFormatRegistry());
    EXPECT_EQ(GetVertexFormatRegistry()->GetDefaultFormat(handle.channelMask), handle.format);
    EXPECT_EQ(PackedLayout(handle.channelMask), handle.format->GetLayout());
    for (int i = 0; i < StaticVertexFormat::GetRegisteredCount(); ++i)
        EXPECT_NE(nullptr, StaticVertexFormat::GetRegistered(i)->format);

    StaticVertexFormat::ClearAll();
    for (int i = 0; i < StaticVertexFormat::GetRegisteredCount(); ++i)
        EXPECT_EQ(nullptr, StaticVertexFormat::GetRegistered(i)->format);
    // ClearAll resets the pointers but keeps the registrations. An index equal to the count is out
    // of range and gives null.
    EXPECT_EQ(nullptr, StaticVertexFormat::GetRegistered(StaticVertexFormat::GetRegisteredCount()));
}

namespace
{
// Counts the device calls per requested channel set: on a format with every channel, the
// declaration layout holds exactly the requested channels.
struct CountingDeclarations
{
    // Indexed by channel mask, one slot for each subset of the eight channels. The counters are
    // atomic because several threads may enter Declaration at the same time.
    static std::atomic<int32_t> calls[256];
    static uint8_t storage[256];

    static uint32_t DefaultMask() { return 0; }
    static VertexDeclaration* Declaration(const VertexChannelLayout& layout, bool)
    {
        uint32_t mask = 0;
        for (int i = 0; i < kShaderChannelCount; ++i)
            if (layout.channels[i].dimension != 0)
                mask |= 1u << i;
        calls[mask].fetch_add(1);
        return reinterpret_cast<VertexDeclaration*>(&storage[mask]);
    }
};
std::atomic<int32_t> CountingDeclarations::calls[256];
uint8_t CountingDeclarations::storage[256];
const VertexDeclarationProvider kCountingProvider = {CountingDeclarations::DefaultMask, CountingDeclarations::Declaration};
}

TEST(VertexFormatConcurrency, EightThreadsCreateEachDeclarationOnce)
{
    const VertexDeclarationProvider* saved = GetVertexDeclarationProvider();
    SetVertexDeclarationProvider(&kCountingProvider);
    for (auto& c : CountingDeclarations::calls)
        c.store(0);
    {
        // The inner scope destroys the format before the provider is restored and the replaced
        // tables are freed.
        VertexFormat format(PackedLayout(kShaderChannelAllMask), 1);
        constexpr int kThreads = 8;
        // 255 keys: the table grows from 32 to 512 buckets while the threads probe it.
        std::vector<std::vector<VertexDeclaration*>> seen(kThreads, std::vector<VertexDeclaration*>(256, nullptr));
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            threads.emplace_back([&format, &seen, t] {
                for (int round = 0; round < 4; ++round)
                    for (int i = 0; i < 255; ++i)
                    {
                        // Each thread walks the keys in its own order.
                        const uint32_t mask = uint32_t((i * 7 + t * 37) % 255) + 1;
                        VertexDeclaration* d = format.LookUpDeclaration(mask, nullptr, 0);
                        // The first round stores the answers and later rounds compare with them. A
                        // changed answer is overwritten with an address that belongs to no mask,
                        // so the comparison after the join fails.
                        if (round == 0)
                            seen[t][mask] = d;
                        else if (seen[t][mask] != d)
                            seen[t][mask] = reinterpret_cast<VertexDeclaration*>(uintptr_t(1)); // changed answer
                    }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        for (uint32_t mask = 1; mask < 256; ++mask)
        {
            // Exactly one call for each mask, even when several threads miss the same key at once.
            EXPECT_EQ(1, CountingDeclarations::calls[mask].load()) << mask;
            for (int t = 0; t < kThreads; ++t)
                EXPECT_EQ(reinterpret_cast<VertexDeclaration*>(&CountingDeclarations::storage[mask]), seen[t][mask]) << mask << " thread " << t;
        }
        EXPECT_EQ(255u, format.GetDeclarationCount());
        // With at most half the buckets filled, 256 buckets hold 128 keys, so 255 keys need 512.
        EXPECT_EQ(512u, format.GetDeclarationBucketCount());
    }
    SetVertexDeclarationProvider(saved);
    // The replaced tables are freed only now, after every reader is gone.
    DestroyDeferredObjectsAtFrameEnd();
    DestroyDeferredObjectsAtFrameEnd();
}
