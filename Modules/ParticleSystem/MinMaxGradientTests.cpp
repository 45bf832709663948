// MinMaxGradient: 8-bit colours of every mode, the four-wide gradient routines against the
// gradient's own evaluation, the 8-bit blend, the sampled forms, and the stored form through both
// readers, version 1 and damaged data included.
#include "Modules/ParticleSystem/MinMaxGradient.h"

#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

using namespace ParticleTest;

namespace
{
// Passed to each MinMaxGradient built below, as its constructor demands a memory label.
const MemLabel kLabel = kMemParticles;

// The channels are bytes, which std::to_string promotes to int, so a failed comparison prints
// numbers such as 128,255,0,255 rather than characters.
std::string Text(ColorRGBA8 c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}

// The mode is assigned after SetKeys, so the requested one stands whatever SetKeys leaves there. A
// gradient's alpha comes from the alpha keys, so the alpha inside a colour key such as kBlack does
// not show in the result.
Gradient MakeGradient(std::initializer_list<GradientColorKey> colors, std::initializer_list<GradientAlphaKey> alphas, GradientMode mode)
{
    Gradient gradient;
    gradient.SetKeys(colors.begin(), uint32_t(colors.size()), alphas.begin(), uint32_t(alphas.size()));
    gradient.m_Mode = mode;
    return gradient;
}

const ColorRGBAf kRed(1.0f, 0.0f, 0.0f, 1.0f);
const ColorRGBAf kGreen(0.0f, 1.0f, 0.0f, 1.0f);
const ColorRGBAf kBlue(0.0f, 0.0f, 1.0f, 1.0f);
// Alpha is 0 too, so a blend from this to kWhite moves all four channels alike and one number
// describes the whole result.
const ColorRGBAf kBlack(0.0f, 0.0f, 0.0f, 0.0f);
const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// Compares all the key slots, those past the key counts included, and compares exactly, so a round
// trip has to preserve unused slots as well.
bool SameGradient(const Gradient& a, const Gradient& b)
{
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        if (a.m_Keys[i] != b.m_Keys[i] || a.m_ColorTimes[i] != b.m_ColorTimes[i] || a.m_AlphaTimes[i] != b.m_AlphaTimes[i])
            return false;
    return a.m_Mode == b.m_Mode && a.m_NumColorKeys == b.m_NumColorKeys && a.m_NumAlphaKeys == b.m_NumAlphaKeys;
}

// Red at 0, blue at 32768, green at 65535, stepping.
Gradient SteppedRedBlueGreen()
{
    Gradient gradient = MakeGradient({{kRed, 0.0f}, {kBlue, 0.5f}, {kGreen, 1.0f}}, {{1.0f, 0.0f}, {1.0f, 1.0f}}, kGradientModeFixed);
    // Pinned so that the step does not depend on how 0.5 is rounded to 16 bits: 0.5 * 65535 is
    // 32767.5. Stepping takes the first key whose time is not below the input, so 0.5 gives blue
    // and 0.6, about 39321, gives green.
    gradient.m_ColorTimes[1] = 32768;
    return gradient;
}
} // namespace

TEST(MinMaxGradient, EachModeGivesItsColour)
{
    // One input and its colour. setUp receives a freshly constructed gradient, and expected must
    // come out of both the single and the four-wide evaluation.
    struct Case
    {
        const char* name;
        std::function<void(MinMaxGradient&)> setUp;
        float t, r;
        ColorRGBA8 expected;
    };
    // Worked values: 0.5 * 255 + 0.5 truncates to 128. Between black and white, r = 0.5 gives the
    // weight 127 and (255 * 127 + 128) / 256 = 127; r = 1 gives the weight 255 and (255 * 255 +
    // 128) / 256 = 254, so white itself is not reached.
    const Case cases[] = {
        {"fresh", [](MinMaxGradient&) {}, 0.3f, 0.9f, ColorRGBA8(255, 255, 255, 255)},
        {"one colour clamps", [](MinMaxGradient& g) { g.maxColor = ColorRGBAf(0.5f, 1.2f, -0.1f, 1.0f); }, 0.0f, 0.0f, ColorRGBA8(128, 255, 0, 255)},
        {"black to white at r 0", [](MinMaxGradient& g) { g.SetMode(kMinMaxGradientRandomBetweenColors); g.minColor = kBlack; }, 0.5f, 0.0f,
            ColorRGBA8(0, 0, 0, 0)},
        {"black to white at r 0.5", [](MinMaxGradient& g) { g.SetMode(kMinMaxGradientRandomBetweenColors); g.minColor = kBlack; }, 0.5f, 0.5f,
            ColorRGBA8(127, 127, 127, 127)},
        {"black to white at r 1", [](MinMaxGradient& g) { g.SetMode(kMinMaxGradientRandomBetweenColors); g.minColor = kBlack; }, 0.5f, 1.0f,
            ColorRGBA8(254, 254, 254, 254)},
        {"blended gradient at 0.5", [](MinMaxGradient& g) {
             // SetMode has to come first: it makes the gradient that the next statement writes
             // through, and a fresh MinMaxGradient has null pointers.
             g.SetMode(kMinMaxGradientOneGradient);
             *g.maxGradient = MakeGradient({{kBlack, 0.0f}, {kWhite, 1.0f}}, {{1.0f, 0.0f}, {1.0f, 1.0f}}, kGradientModeBlend);
         }, 0.5f, 0.0f, ColorRGBA8(128, 128, 128, 255)},
        {"stepped at 0", [](MinMaxGradient& g) { g.SetMode(kMinMaxGradientOneGradient); *g.maxGradient = SteppedRedBlueGreen(); }, 0.0f, 0.0f, ColorRGBA8(255, 0, 0, 255)},
        {"stepped at 0.5", [](MinMaxGradient& g) { g.SetMode(kMinMaxGradientOneGradient); *g.maxGradient = SteppedRedBlueGreen(); }, 0.5f, 0.0f, ColorRGBA8(0, 0, 255, 255)},
        {"stepped at 0.6", [](MinMaxGradient& g) { g.SetMode(kMinMaxGradientOneGradient); *g.maxGradient = SteppedRedBlueGreen(); }, 0.6f, 0.0f, ColorRGBA8(0, 255, 0, 255)},
        {"below 0 is the first key", [](MinMaxGradient& g) { g.SetMode(kMinMaxGradientOneGradient); *g.maxGradient = SteppedRedBlueGreen(); }, -3.0f, 0.0f,
            ColorRGBA8(255, 0, 0, 255)},
        {"above 1 is the last key", [](MinMaxGradient& g) {
             g.SetMode(kMinMaxGradientOneGradient);
             *g.maxGradient = MakeGradient({{kBlack, 0.0f}, {kBlue, 1.0f}}, {{1.0f, 0.0f}, {1.0f, 1.0f}}, kGradientModeBlend);
         }, 7.0f, 0.0f, ColorRGBA8(0, 0, 255, 255)},
        {"one colour key reads white", [](MinMaxGradient& g) {
             // The count is written directly to get a gradient with a single colour key. With
             // fewer than two colour keys the colour is white, so the red in slot 0 must not
             // appear.
             g.SetMode(kMinMaxGradientOneGradient);
             g.maxGradient->m_Keys[0] = kRed;
             g.maxGradient->m_NumColorKeys = 1;
         }, 0.5f, 0.0f, ColorRGBA8(255, 255, 255, 255)},
        {"random from gradient ignores t", [](MinMaxGradient& g) { g.SetMode(kMinMaxGradientRandomFromGradient); *g.maxGradient = SteppedRedBlueGreen(); }, 0.0f, 0.6f,
            ColorRGBA8(0, 255, 0, 255)},
        {"random between gradients", [](MinMaxGradient& g) {
             // The max gradient stays the default, opaque white, while the min one is zero in all
             // channels. With r = 1 this is the same 0 to 255 blend as above, hence 254.
             g.SetMode(kMinMaxGradientRandomBetweenGradients);
             *g.minGradient = MakeGradient({{kBlack, 0.0f}, {kBlack, 1.0f}}, {{0.0f, 0.0f}, {0.0f, 1.0f}}, kGradientModeBlend);
         }, 0.5f, 1.0f, ColorRGBA8(254, 254, 254, 254)},
        {"mode beyond the known ones is one colour", [](MinMaxGradient& g) { g.maxColor = kBlue; g.minMaxState = 9; }, 0.5f, 0.5f, ColorRGBA8(0, 0, 255, 255)},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        MinMaxGradient gradient(kLabel);
        test.setUp(gradient);
        EXPECT_EQ(Text(test.expected), Text(gradient.Evaluate(test.t, test.r)));
        // All four lanes get the same input, so a lane that differs from the single evaluation
        // shows up by itself.
        const float t[4] = {test.t, test.t, test.t, test.t};
        const float r[4] = {test.r, test.r, test.r, test.r};
        ColorRGBA8 four[4];
        gradient.Evaluate4(t, r, four);
        for (const ColorRGBA8& c : four)
            EXPECT_EQ(Text(test.expected), Text(c));
    }
}

TEST(MinMaxGradient, GradientsExistOnlyForTheGradientModes)
{
    MinMaxGradient gradient(kLabel);
    EXPECT_EQ(nullptr, gradient.maxGradient);
    gradient.SetMode(kMinMaxGradientRandomBetweenColors);
    EXPECT_EQ(nullptr, gradient.maxGradient);
    gradient.SetMode(kMinMaxGradientRandomFromGradient);
    ASSERT_NE(nullptr, gradient.maxGradient);
    EXPECT_EQ(nullptr, gradient.minGradient);
    // Gradients made on demand must lie on a 16-byte boundary.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(gradient.maxGradient) % 16);
    gradient.SetMode(kMinMaxGradientRandomBetweenGradients);
    ASSERT_NE(nullptr, gradient.minGradient);

    // Reset keeps the gradients but makes them default; SetMode keeps colours and gradients.
    *gradient.maxGradient = SteppedRedBlueGreen();
    // Red differs from the constructor's white, so the checks below can tell a kept colour from a
    // reset one.
    gradient.minColor = kRed;
    gradient.SetMode(kMinMaxGradientOneColor);
    EXPECT_EQ(kRed, gradient.minColor);
    // Three keys, where the default gradient has two: leaving the gradient modes neither destroyed
    // the gradient nor reset it.
    EXPECT_EQ(3, gradient.maxGradient->m_NumColorKeys);
    gradient.Reset(kMinMaxGradientOneColor);
    ASSERT_NE(nullptr, gradient.maxGradient);
    EXPECT_EQ(2, gradient.maxGradient->m_NumColorKeys);
    EXPECT_EQ(kWhite, gradient.minColor);
}

TEST(MinMaxGradient, FourWideRoutinesMatchTheGradientsOwnEvaluation)
{
    // The fixed seed repeats the same trials on each run, so the trial number in a failure message
    // is enough to find the case again.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Reaches past both ends of 0..1 so that the clamping of inputs is compared too.
    std::uniform_real_distribution<float> input(-0.2f, 1.2f);
    for (int trial = 0; trial < 300; ++trial)
    {
        GradientColorKey colors[8];
        GradientAlphaKey alphas[8];
        // Both counts run from 2 to 8, the alpha count moving on after seven trials: trial 10 has
        // 5 colour and 3 alpha keys. 49 trials cover each pair of counts, and as 49 is odd the
        // next 49 repeat them in the other mode.
        const int colorCount = 2 + trial % 7;
        const int alphaCount = 2 + (trial / 7) % 7;
        // Times are drawn in no order, so SetKeys is handed unsorted keys.
        for (int i = 0; i < colorCount; ++i)
            colors[i] = {ColorRGBAf(unit(random), unit(random), unit(random), 1.0f), unit(random)};
        for (int i = 0; i < alphaCount; ++i)
            alphas[i] = {unit(random), unit(random)};
        Gradient gradient;
        gradient.SetKeys(colors, uint32_t(colorCount), alphas, uint32_t(alphaCount));
        gradient.m_Mode = trial % 2 == 0 ? kGradientModeBlend : kGradientModeFixed;
        for (int round = 0; round < 8; ++round)
        {
            float t[4];
            for (float& value : t)
                value = input(random);
            if (round == 0)
            {
                // On the keys themselves.
                t[0] = 0.0f;
                // Inputs exactly on a key are where a wrong comparison picks the neighbouring
                // segment. Key times are 16-bit, so dividing by 65535 gives the matching input;
                // index 1 is in use because there are at least two keys of each kind.
                t[1] = 1.0f;
                t[2] = float(gradient.m_ColorTimes[1]) / 65535.0f;
                t[3] = float(gradient.m_AlphaTimes[1]) / 65535.0f;
            }
            ColorRGBA8 out[4];
            if (gradient.m_Mode == kGradientModeBlend)
                GradientEvaluateBlend4(gradient, t, out);
            else
                GradientEvaluateFixed4(gradient, t, out);
            for (int i = 0; i < 4; ++i)
            {
                // The single evaluation, converted to 8 bits, is the reference. There is no
                // tolerance: the four-wide routines must agree to the last bit of each channel.
                const ColorRGBA8 expected = ToColorRGBA8(gradient.Evaluate(t[i]));
                EXPECT_EQ(Text(expected), Text(out[i])) << trial << " at " << t[i];
            }
        }
    }
}

TEST(MinMaxGradient, TheEightBitBlendFollowsItsRuleForEveryChannelPair)
{
    // One weight per lane, giving w = 0, 94, 254 and 255. 0.999 * 255 is 254.745, so rounding
    // instead of truncating would be caught there.
    const float weights[4] = {0.0f, 0.37f, 0.999f, 1.0f};
    for (int lo = 0; lo < 256; ++lo)
    {
        for (int hi = 0; hi < 256; ++hi)
        {
            ColorRGBA8 low[4], high[4], out[4];
            for (int i = 0; i < 4; ++i)
            {
                // Green and alpha run opposite to red and blue, so a single call handles positive
                // and negative differences side by side.
                low[i] = ColorRGBA8(uint8_t(lo), uint8_t(hi), uint8_t(lo), uint8_t(hi));
                high[i] = ColorRGBA8(uint8_t(hi), uint8_t(lo), uint8_t(hi), uint8_t(lo));
            }
            LerpColorRGBA8x4(low, high, weights, out);
            for (int i = 0; i < 4; ++i)
            {
                const int w = int(255.0f * weights[i]);
                // The shift must round down for negative differences too. From 10 to 0 at w = 94
                // it is (-940 + 128) >> 8 = -4, giving 6; dividing toward zero would give 7.
                const int expected = (lo + (((hi - lo) * w + 128) >> 8)) & 0xFF;
                const int reversed = (hi + (((lo - hi) * w + 128) >> 8)) & 0xFF;
                ASSERT_EQ(expected, out[i].r) << lo << " to " << hi << " at " << weights[i];
                ASSERT_EQ(reversed, out[i].g) << hi << " to " << lo << " at " << weights[i];
            }
        }
    }
}

TEST(MinMaxGradient, TwoGradientsBlendTheSteppedMinToTheBlendedMax)
{
    MinMaxGradient gradient(kLabel);
    gradient.SetMode(kMinMaxGradientRandomBetweenGradients);
    *gradient.minGradient = SteppedRedBlueGreen();
    *gradient.maxGradient = MakeGradient({{kBlack, 0.0f}, {kWhite, 1.0f}}, {{0.0f, 0.0f}, {1.0f, 1.0f}}, kGradientModeBlend);
    // Lane 2 traced: at 0.6 the stepped min is 0,255,0,255 and the blended max 153 in all
    // channels. r = 0.25 gives w = 63, so red is (153 * 63 + 128) / 256 = 38 and green 255 - 25 =
    // 230.
    const float t[4] = {0.0f, 0.3f, 0.6f, 1.0f};
    const float r[4] = {0.0f, 0.5f, 0.25f, 1.0f};
    ColorRGBA8 out[4], lo[4], hi[4], blended[4], general[4];
    gradient.EvaluateTwoGradients4(t, r, out);
    GradientEvaluateFixed4(*gradient.minGradient, t, lo);
    GradientEvaluateBlend4(*gradient.maxGradient, t, hi);
    LerpColorRGBA8x4(lo, hi, r, blended);
    // Evaluate4 has to reach the same result from the mode and the two gradients' own modes,
    // without the caller choosing the routine.
    gradient.Evaluate4(t, r, general);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(Text(blended[i]), Text(out[i]));
        EXPECT_EQ(Text(blended[i]), Text(general[i]));
    }
}

TEST(MinMaxGradient, TheSampledFormsAreTheBakedGradients)
{
    MinMaxGradient gradient(kLabel);
    gradient.SetMode(kMinMaxGradientRandomBetweenGradients);
    *gradient.maxGradient = SteppedRedBlueGreen();
    BakedGradient slots[2];
    // Both sides of the memcmp start from the same fill, so bytes that baking leaves alone, such
    // as padding, compare equal and a difference means different baked data.
    std::memset(slots, 0xAB, sizeof(slots));
    gradient.BuildFastGradients(slots);
    BakedGradient max, min;
    std::memset(&max, 0xAB, sizeof(max));
    std::memset(&min, 0xAB, sizeof(min));
    BakeGradient(*gradient.maxGradient, &max);
    BakeGradient(*gradient.minGradient, &min);
    EXPECT_EQ(0, std::memcmp(&max, &slots[0], sizeof(max)));
    EXPECT_EQ(0, std::memcmp(&min, &slots[1], sizeof(min)));

    // The colour modes write nothing.
    BakedGradient untouched[2];
    // The fill acts as a marker: each byte must survive the call, as a fresh MinMaxGradient is in
    // the one-colour mode.
    std::memset(untouched, 0xCD, sizeof(untouched));
    MinMaxGradient colors(kLabel);
    colors.BuildFastGradients(untouched);
    for (size_t i = 0; i < sizeof(untouched); ++i)
        ASSERT_EQ(0xCD, reinterpret_cast<const uint8_t*>(untouched)[i]);
}

TEST(MinMaxGradient, StoredFormsRoundTripThroughBothReaders)
{
    StoredMinMaxGradient stored;
    stored.minMaxState = kMinMaxGradientRandomBetweenGradients;
    stored.minColor = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    stored.maxColor = ColorRGBAf(0.5f, 0.6f, 0.7f, 0.8f);
    stored.maxGradient = SteppedRedBlueGreen();
    stored.minGradient = MakeGradient({{kBlack, 0.0f}, {kWhite, 1.0f}}, {{0.0f, 0.0f}, {1.0f, 1.0f}}, kGradientModeBlend);
    // Same data under a mode that uses the max gradient alone, so the stored min gradient has to
    // be read past without being kept.
    StoredMinMaxGradient oneGradient = stored;
    oneGradient.minMaxState = kMinMaxGradientOneGradient;
    for (StoredMinMaxGradient* source : {&stored, &oneGradient})
    {
        for (Reader reader : {Reader::kStream, Reader::kTypeTree})
        {
            for (bool bigEndian : {false, true})
            {
                SCOPED_TRACE(testing::Message() << "mode " << source->minMaxState << ", " << ReaderName(reader) << (bigEndian ? ", big-endian" : ""));
                MinMaxGradient gradient(kLabel);
                ReadForm(gradient, MakeParticleStoredForm(*source, bigEndian), reader, bigEndian);
                EXPECT_EQ(source->minMaxState, gradient.minMaxState);
                EXPECT_EQ(stored.minColor, gradient.minColor);
                EXPECT_EQ(stored.maxColor, gradient.maxColor);
                ASSERT_NE(nullptr, gradient.maxGradient);
                EXPECT_TRUE(SameGradient(stored.maxGradient, *gradient.maxGradient));
                // An unused slot is read and dropped.
                EXPECT_EQ(source->minMaxState == kMinMaxGradientRandomBetweenGradients, gradient.minGradient != nullptr);
                // Written again, the bytes are the stored ones (an unused slot's data was dropped).
                if (!bigEndian && source->minMaxState == kMinMaxGradientRandomBetweenGradients)
                {
                    // Limited to the mode that keeps both gradients, because the other writes a
                    // default min gradient in place of the dropped one, and to little-endian
                    // input, the order of the form compared here.
                    EXPECT_EQ(MakeParticleStoredForm(*source, false).bytes, WriteThroughTransfer(gradient));
                }
            }
        }
    }
    // A colour mode writes default gradients in both slots.
    MinMaxGradient colors(kLabel);
    StoredMinMaxGradient defaults;
    EXPECT_EQ(MakeParticleStoredForm(defaults, false).bytes, WriteThroughTransfer(colors));
}

TEST(MinMaxGradient, VersionOneColoursAreStoredBytes)
{
    StoredMinMaxGradient stored;
    stored.version = 1;
    stored.minMaxState = kMinMaxGradientRandomBetweenColors;
    // The stored bytes 00 00 FF 80 in either byte order.
    for (bool bigEndian : {false, true})
    {
        // The word differs per byte order so that the bytes in the data stay the same. They are
        // channels in the order r, g, b, a, giving blue 255 and alpha 128; swapping them as a
        // 32-bit number would reverse the channels.
        stored.minColorWord.rgba = bigEndian ? 0x0000FF80u : 0x80FF0000u;
        MinMaxGradient gradient(kLabel);
        ReadForm(gradient, MakeParticleStoredForm(stored, bigEndian), Reader::kTypeTree, bigEndian);
        EXPECT_EQ(ColorRGBAf(0.0f, 0.0f, 1.0f, 128.0f / 255.0f), gradient.minColor) << (bigEndian ? "big-endian" : "little-endian");
        EXPECT_EQ(kWhite, gradient.maxColor);
    }
    // A version-1 colour that is not stored reads as white.
    ParticleStoredForm form = MakeParticleStoredForm(stored, false);
    // Renaming the node keeps the bytes and the layout but hides the field from a reader that
    // looks it up by name.
    for (uint32_t position = 0; position < uint32_t(form.tree.GetNodes().size()); ++position)
    {
        TypeTreeIterator node{&form.tree, position};
        if (std::strcmp(TypeTreeFieldName(node), "minColor") == 0)
            form.tree.SetNodeName(node, "gone");
    }
    MinMaxGradient gradient(kLabel);
    // Starts as black because the constructor already sets white; otherwise a read that left the
    // colour alone would pass as well.
    gradient.minColor = kBlack;
    ReadForm(gradient, form, Reader::kTypeTree, false);
    EXPECT_EQ(kWhite, gradient.minColor);
}

TEST(MinMaxGradient, DamagedDataGivesTheReadersErrorAndAUsableGradient)
{
    StoredMinMaxGradient stored;
    stored.minMaxState = kMinMaxGradientRandomBetweenGradients;
    const ParticleStoredForm whole = MakeParticleStoredForm(stored, false);
    // The cuts fall inside the mode, right after minColor (4 + 16), right before the max
    // gradient's key counts (4 + 32 + 164), and four bytes short of the end.
    for (size_t keep : {size_t(1), size_t(20), size_t(200), whole.bytes.size() - 4})
    {
        ParticleStoredForm cut{TypeTree(kMemTempAlloc), std::vector<uint8_t>(whole.bytes.begin(), whole.bytes.begin() + ptrdiff_t(keep))};
        // The tree describes the whole form, so the type tree reader expects more than the cut
        // bytes hold.
        BuildTypeTreeOf(cut.tree, stored, "Base");
        for (Reader reader : {Reader::kStream, Reader::kTypeTree})
        {
            SCOPED_TRACE(testing::Message() << keep << ", " << ReaderName(reader));
            // Must exist before the read to catch the error it logs.
            LogTestCapture capture;
            MinMaxGradient gradient(kLabel);
            ReadForm(gradient, cut, reader, false);
            EXPECT_TRUE(Reported(capture, "is corrupted!"));
            // The colour is not checked; the call has to get through with whatever the broken read
            // left behind.
            gradient.Evaluate(0.5f, 0.5f);
        }
    }
    // Key counts past the eight slots are held to eight.
    std::vector<uint8_t> bytes = whole.bytes;
    // minMaxState and its padding, two colours, then the max gradient's keys, times and mode.
    bytes[4 + 32 + 164] = 200;
    MinMaxGradient gradient(kLabel);
    ReadThroughTransfer(gradient, bytes);
    ASSERT_NE(nullptr, gradient.maxGradient);
    // A count of 200 left as read would send the key search below past the end of the arrays.
    EXPECT_EQ(Gradient::kMaxKeys, gradient.maxGradient->m_NumColorKeys);
    gradient.Evaluate(0.5f, 0.5f);
}

TEST(MinMaxGradient, TheRemapKindMakesTheUsedGradients)
{
    MinMaxGradient gradient(kLabel);
    // Written directly instead of through SetMode, which would make the gradients itself. Both
    // pointers are still null here, so finding them set afterwards proves that Transfer made them.
    gradient.minMaxState = kMinMaxGradientRandomBetweenGradients;
    PPtrRemapTransfer remap(0, true);
    gradient.Transfer(remap);
    EXPECT_NE(nullptr, gradient.maxGradient);
    EXPECT_NE(nullptr, gradient.minGradient);
}
