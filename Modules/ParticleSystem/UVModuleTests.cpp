// The texture-sheet module: defaults and the sprite list, the stored form's ranges in both readers,
// the row clamp of the system's check, animated properties, the frame kernels against a scalar
// reference of every curve form and family, and the sprite frame records with the texture they
// hand to the renderer.
#include "Modules/ParticleSystem/UVModule.h"

#include "Modules/ParticleSystem/ParticleBindingTestSupport.h"
#include "Modules/ParticleSystem/ParticleCollisionTestSupport.h"
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteTestSupport.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataWriter/ParticleModuleStoredForms.h"
#include "Tools/DataWriter/ParticleSheetAndTrailStoredForms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace ParticleTest;

namespace
{
// The frame value of one particle written out from the rules, one particle at a time.
float ReferenceCurveValue(const MinMaxCurve& curve, float t, float u)
{
    // Each segment is a cubic with the highest power first. The second one counts time from the
    // split, and the split time itself still belongs to the first.
    const auto polynomial = [](const TwoSegmentPolynomial& form, float x) {
        const float* c = x <= form.splitTime ? form.segment0 : form.segment1;
        const float v = x <= form.splitTime ? x : x - form.splitTime;
        return ((c[0] * v + c[1]) * v + c[2]) * v + c[3];
    };
    // The constant modes return before any curve is touched. Between scalars 0.1 and 0.8, a draw
    // of 0.5 gives 0.45.
    switch (curve.minMaxState)
    {
        case kMinMaxCurveScalar: return curve.scalar;
        case kMinMaxCurveRandomBetweenScalars: return (curve.scalar - curve.minScalar) * u + curve.minScalar;
        default: break;
    }
    if (!curve.GetPolynomialFormsUsable())
    {
        // Raw keys have to be multiplied by the scalar here, whereas the polynomial forms below
        // already contain it.
        const float hi = curve.maxCurve->curve.Evaluate(t) * curve.scalar;
        if (curve.minMaxState != kMinMaxCurveRandomBetweenCurves)
            return hi;
        // The lower curve is scaled by scalar as well; minScalar matters only between two
        // constants.
        const float lo = curve.minCurve->curve.Evaluate(t) * curve.scalar;
        return (hi - lo) * u + lo;
    }
    const float hi = polynomial(curve.maxCurve->polynomial, t);
    if (curve.minMaxState != kMinMaxCurveRandomBetweenCurves)
        return hi;
    const float lo = polynomial(curve.minCurve->polynomial, t);
    return (hi - lo) * u + lo;
}

// Follows the kernel's order of operations step by step, since the comparison is for equality and
// a differently rounded intermediate would fail it.
float ReferenceFrame(const UVModule& module, uint32_t seed, float agePercent)
{
    // The seed offsets are written out as literals instead of using the named constants of the
    // kernel, so changing one of those shows up as a mismatch.
    const float uTime = ParticleRandom01(seed + 0x13740583u);
    const float uStart = ParticleRandom01(seed + 0x56B3DBB0u);
    const float T = ReferenceCurveValue(module.frameOverTime, agePercent * 0.01f, uTime);
    // Time zero for every age: the start frame must not move while a particle lives.
    const float S = ReferenceCurveValue(module.startFrame, 0.0f, uStart);
    const float p = T * module.cycles + S;
    const float f = p - std::floor(p);
    // Rows exist only for the grid with the one-row type; all other settings return the plain
    // fraction.
    if (module.mode != kUVModeTileGrid || module.animationType != kUVAnimationOneRow)
        return f;
    // Kept in the same form as in Update because 1 / tilesY may round to another value.
    const float span = (1.0f / float(module.tilesX * module.tilesY)) * float(module.tilesX);
    float row;
    if (module.randomRow)
        row = std::min(std::floor(float(module.tilesY) * ParticleRandom01(seed + 0xAF502044u)), float(module.tilesY - 1));
    else
        row = float(std::max(0, std::min(module.rowIndex, module.tilesY - 1)));
    const float rowStart = row * span;
    const float rowLength = (rowStart + span) - rowStart;
    // The start raised by whole ulps until it reads back as the row's first tile.
    float lowest = rowStart;
    // Unlike the kernel, which raises the start at most twice, this loop runs until the condition
    // holds, so a row needing more steps would show as a difference. Row 0 never enters it.
    while (lowest * float(module.tilesX * module.tilesY) < row * float(module.tilesX))
        lowest = std::nextafter(lowest, 2.0f);
    return std::max(rowStart + rowLength * f, lowest);
}

// Returns one value per particle, with the padding cut off.
std::vector<float> RunFrames(const UVModule& module, const ParticleSystemParticles& particles)
{
    const size_t padded = (particles.GetParticleCount() + 3) / 4 * 4;
    // The fill of -7 lies outside the frame range, so an entry that Update failed to write can't
    // pass for a frame. For 37 particles the buffer has 40 floats plus 4 spare, and it is never
    // empty.
    std::vector<float> frames(padded + 4, -7.0f);
    module.Update(particles, frames.data());
    frames.resize(particles.GetParticleCount());
    return frames;
}

// Gives both curves of a test the same scalars, 0.8 and 0.1, so that the forms differ only in
// their mode and keys.
void SetForm(MinMaxCurve& curve, MinMaxCurveMode mode, bool keyed)
{
    curve.Reset(mode, 0.8f);
    // Set after Reset, which prepares the whole curve, and before the forms are refreshed.
    curve.minScalar = 0.1f;
    // Keys the two-segment form cannot hold (five segments) take the keyed path.
    std::vector<Keyframe> keys = keyed
        ? std::vector<Keyframe>{Keyframe(0.0f, 0.0f), Keyframe(0.2f, 0.9f), Keyframe(0.4f, 0.1f), Keyframe(0.6f, 0.8f), Keyframe(0.8f, 0.2f), Keyframe(1.0f, 1.0f)}
        : std::vector<Keyframe>{Keyframe(0.0f, 0.2f), Keyframe(1.0f, 0.9f)};
    if (mode == kMinMaxCurveCurve || mode == kMinMaxCurveRandomBetweenCurves)
        SetCurveKeysForMode(curve, keys, -0.15f);
    else
        curve.RefreshPolynomialForms();
}

// A sprite of rect over texture with pivot, as loading makes it.
struct SpriteSet
{
    // Sprites go before the textures they refer to.
    ~SpriteSet()
    {
        for (Sprite* sprite : sprites)
            DestroySpriteTestObject(sprite);
        for (Texture2D* texture : textures)
            DestroySpriteTestObject(texture);
    }
    Texture2D* Texture(int width, int height)
    {
        Texture2D* texture = ProduceSpriteTestObject<Texture2D>();
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(texture->InitTexture(width, height, TextureFormat::kRGBA32, 0, 1, 1, nullptr, 2));
        textures.push_back(texture);
        return texture;
    }
    Sprite* Make(Texture2D* texture, const Rectf& rect, const Vector2f& pivot)
    {
        Sprite* sprite = ProduceSpriteTestObject<Sprite>();
        // A null texture becomes reference 0, which is how the tests get a sprite without a
        // texture.
        sprite->Initialize(texture != nullptr ? texture->GetInstanceID() : 0, rect, pivot, 100.0f, Vector4f(0, 0, 0, 0));
        sprites.push_back(sprite);
        return sprite;
    }
    std::vector<Sprite*> sprites;
    std::vector<Texture2D*> textures;
};

// Returns 0 both when the renderer has no property sheet and when the sheet has no such texture,
// so callers needn't tell the two apart.
uint32_t MainTexOf(const Renderer& renderer)
{
    const PropertySheet* sheet = renderer.GetCustomProperties();
    if (sheet == nullptr)
        return 0;
    const int entry = sheet->FindEntry(PropertyNameToID("_MainTex"), kPropertyKindTexture);
    if (entry < 0)
        return 0;
    // The description packs the value's offset together with other bits, so it is masked before
    // use.
    return sheet->GetTextureValueAt(sheet->GetDescriptionAt(entry) & PropertySheet::kOffsetMask).slot.textureID;
}
} // namespace

TEST(UVModule, DefaultsResetAndTheSpriteList)
{
    UVModule module(kMemParticles);
    EXPECT_FALSE(module.GetEnabled());
    EXPECT_EQ(kMinMaxCurveCurve, module.frameOverTime.GetMode());
    // An exact comparison: the default scalar is the frame limit itself, so clamping a fresh
    // module doesn't change it.
    EXPECT_EQ(0.9999f, module.frameOverTime.scalar);
    EXPECT_EQ(kMinMaxCurveScalar, module.startFrame.GetMode());
    EXPECT_EQ(0.0f, module.startFrame.scalar);
    EXPECT_EQ(-1, module.uvChannelMask);
    EXPECT_TRUE(module.randomRow);
    ASSERT_EQ(size_t(1), module.sprites.size());
    EXPECT_EQ(0, module.sprites[0].sprite);

    struct Case
    {
        const char* what;
        std::vector<int32_t> before;
        int32_t added;
        std::vector<int32_t> after;
    };
    // Together these pin down the placeholder rule: it needs a list of exactly one entry and that
    // entry must be empty. A longer list of empty entries or a single real sprite has to survive.
    const Case cases[] = {
        {"the default placeholder is replaced", {0}, 42, {42}},
        {"an empty list appends", {}, 42, {42}},
        {"two empty entries are kept", {0, 0}, 42, {0, 0, 42}},
        {"a real entry is kept", {7}, 42, {7, 42}},
    };
    for (const Case& c : cases)
    {
        // The list is emptied directly rather than through Reset, which would keep an entry and
        // spoil the case with an empty list.
        module.sprites.resize_uninitialized(0);
        for (int32_t id : c.before)
            module.sprites.push_back(SpriteData{id});
        module.AddSprite(c.added);
        std::vector<int32_t> ids;
        for (const SpriteData& entry : module.sprites)
            ids.push_back(entry.sprite);
        EXPECT_EQ(c.after, ids) << c.what;
    }

    module.sprites.resize_uninitialized(0);
    // Three different ids show which entry survives, not just that one does.
    for (int32_t id : {11, 12, 13})
        module.sprites.push_back(SpriteData{id});
    module.Reset();
    ASSERT_EQ(size_t(1), module.sprites.size());
    EXPECT_EQ(11, module.sprites[0].sprite) << "reset keeps the first sprite only";
}

TEST(UVModuleStoredForm, EveryRangeAppliesInBothReaders)
{
    // References are typed by their class's registered name.
    EnsureEngineClassesNumbered();
    // Nearly every field is set outside its range, some below and some above, so one load
    // exercises both ends of the clamps.
    StoredUVModule stored;
    stored.tilesX = 0;
    stored.tilesY = -4;
    stored.mode = 7;
    stored.animationType = -2;
    stored.cycles = 0.5f;
    stored.flipU = 3.0f;
    stored.flipV = -1.0f;
    stored.rowIndex = 99;
    stored.frameOverTime = MakeConstantStoredCurve(1.0f);
    stored.startFrame = MakeConstantStoredCurve(0.2f);
    // In this mode minScalar takes part in the value, so its lower limit is checked on a curve
    // that uses it.
    stored.startFrame.minMaxState = kMinMaxCurveRandomBetweenScalars;
    stored.startFrame.minScalar = -0.3f;
    // The stream reader goes by position and the type tree reader by field name. Both run the same
    // Transfer, so both must end with the same values.
    for (Reader reader : {Reader::kStream, Reader::kTypeTree})
    {
        SCOPED_TRACE(ReaderName(reader));
        UVModule module(kMemParticles);
        ReadForm(module, MakeParticleStoredForm(stored, false), reader, false);
        // Zero and negative counts both come back as a single tile.
        EXPECT_EQ(1, module.tilesX);
        EXPECT_EQ(1, module.tilesY);
        EXPECT_EQ(kUVModeSpriteList, module.mode);
        EXPECT_EQ(kUVAnimationEntireSheet, module.animationType);
        EXPECT_EQ(1.0f, module.cycles);
        EXPECT_EQ(1.0f, module.flipU);
        EXPECT_EQ(0.0f, module.flipV);
        EXPECT_EQ(99, module.rowIndex) << "loading leaves the row index alone";
        // The stored 1.0 would wrap round to the first frame, so it is cut to the limit.
        EXPECT_EQ(0.9999f, module.frameOverTime.scalar);
        EXPECT_EQ(0.0f, module.startFrame.minScalar);
        // A value already in range is not disturbed by the clamp next to it.
        EXPECT_EQ(0.2f, module.startFrame.scalar);
    }

    stored = StoredUVModule();
    // Far above the minimum of 1, to show that cycles has no upper limit.
    stored.cycles = 12.5f;
    // Leaving fields out works only with the type tree reader, which matches by name and can
    // notice that one is missing. A plain stream would take the following bytes for it.
    stored.writeRandomRow = false;
    stored.writeSprites = false;
    UVModule module(kMemParticles);
    module.randomRow = true;
    ReadForm(module, MakeParticleStoredForm(stored, false), Reader::kTypeTree, false);
    EXPECT_EQ(12.5f, module.cycles);
    EXPECT_TRUE(module.randomRow) << "a missing field keeps its default";

    // The writer writes what it holds and leaves it clamped.
    UVModule written(kMemParticles);
    // Enabled, with a constant time curve at the limit, to agree with what the stored form holds
    // by default; only the cycles then differ on both sides.
    written.SetEnabled(true);
    written.cycles = 0.25f;
    written.frameOverTime.Reset(kMinMaxCurveScalar, 0.9999f);
    StoredUVModule expected;
    expected.cycles = 0.25f;
    // The bytes must contain the unclamped 0.25, because Transfer bounds a field after handing it
    // over. The next check sees the member raised to 1.
    EXPECT_EQ(MakeParticleStoredForm(expected, false).bytes, WriteThroughTransfer(written));
    EXPECT_EQ(1.0f, written.cycles);
}

TEST(UVModuleStoredForm, TheSystemCheckClampsTheRowIndex)
{
    World world;
    ParticleSystem* system = world.MakeSystem("sheet");
    UVModule& uv = system->GetModules().uv;
    // Four rows make 3 the last valid index.
    uv.tilesY = 4;
    // Pairs of the index set and the index expected: above the range, below it, and inside it.
    for (const auto& c : {std::pair<int32_t, int32_t>{99, 3}, {-2, 0}, {2, 2}})
    {
        uv.rowIndex = c.first;
        // Goes through the system on purpose, as the module's own CheckConsistency doesn't touch
        // the row index.
        system->CheckConsistency();
        EXPECT_EQ(c.second, uv.rowIndex) << c.first;
    }
}

TEST(UVModuleBinding, FivePathsAndTheCurveRule)
{
    const BoundModule bound(kParticleBindingUVModule);
    ASSERT_NE(nullptr, bound.binding);
    // The count and the types are checked in table order, since entry i must match index i of the
    // accessors.
    ASSERT_EQ(size_t(5), bound.entries.size());
    EXPECT_EQ(&kTypeRecordBool, bound.entries[0].type);
    for (size_t i = 1; i < 5; ++i)
        EXPECT_EQ(&kTypeRecordFloat, bound.entries[i].type) << i;
    ParticleSystem system(kMemParticles);
    // Each row holds a path, the value written and the value read back. The enabled flag shows the
    // float to bool rule: -0.5 counts as on, while 0.0005 is too close to zero and counts as off.
    bound.ExpectWrites(system, {
        {"UVModule.enabled", -0.5f, 1.0f},
        {"UVModule.enabled", 0.0005f, 0.0f},
        {"UVModule.frameOverTime.scalar", 2.0f, 0.9999f},
        {"UVModule.frameOverTime.minScalar", -1.0f, 0.0f},
        {"UVModule.startFrame.scalar", 0.5f, 0.5f},
        {"UVModule.startFrame.minScalar", 7.0f, 0.9999f},
    });
    EXPECT_TRUE(system.GetModules().uv.frameOverTime.GetPolynomialFormsUsable()) << "the write rebuilt the forms";
    // Index 5 is one past the last path: reading gives 0 and writing changes nothing.
    EXPECT_EQ(0.0f, bound.binding->GetFloatValue(system, 5));
    // The row index is not animated, so an out-of-range value shows whether the ignored write ran
    // any clamping.
    system.GetModules().uv.rowIndex = 99;
    bound.binding->SetFloatValue(system, 5, 1.0f);
    EXPECT_EQ(99, system.GetModules().uv.rowIndex);
}

TEST(UVModuleFrames, EveryKernelMatchesTheScalarReference)
{
    OwnedParticles particles;
    // 37 is not a multiple of four, so there are nine full groups and a last one with a single
    // particle.
    for (int i = 0; i < 37; ++i)
    {
        const size_t p = AddParticle(*particles, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        // The multiplication wraps around in unsigned arithmetic and spreads the seeds over the
        // whole 32-bit range.
        particles->randomSeed[p] = 0x9E3779B9u * uint32_t(i + 1);
        // Ages run from 0 to 97.2 percent, which reaches both segments of a split curve and all
        // keyed segments.
        particles->agePercent[p] = float(i) * 2.7f;
    }
    struct Form
    {
        const char* name;
        MinMaxCurveMode mode;
        bool keyed;
    };
    // One entry for each of the six evaluation kinds. Pairing them for time and start reaches
    // every case of both selection switches.
    const Form forms[] = {
        {"constant", kMinMaxCurveScalar, false},
        {"two constants", kMinMaxCurveRandomBetweenScalars, false},
        {"curve", kMinMaxCurveCurve, false},
        {"two curves", kMinMaxCurveRandomBetweenCurves, false},
        {"keyed curve", kMinMaxCurveCurve, true},
        {"keyed two curves", kMinMaxCurveRandomBetweenCurves, true},
    };
    struct Family
    {
        const char* name;
        int32_t mode;
        int32_t animationType;
        bool randomRow;
        int32_t rowIndex;
    };
    // The first two families use the kernels without rows and the last two those with rows, where
    // random and fixed rows are chosen at run time. Four families with 36 pairs each make 144
    // combinations.
    const Family families[] = {
        {"whole sheet", kUVModeTileGrid, kUVAnimationEntireSheet, true, 0},
        {"sprites ignore the row", kUVModeSpriteList, kUVAnimationOneRow, true, 0},
        {"random row", kUVModeTileGrid, kUVAnimationOneRow, true, 0},
        {"fixed row", kUVModeTileGrid, kUVAnimationOneRow, false, 2},
    };
    for (const Family& family : families)
        for (const Form& time : forms)
            for (const Form& start : forms)
            {
                SCOPED_TRACE(std::string(family.name) + ", time " + time.name + ", start " + start.name);
                UVModule module(kMemParticles);
                module.mode = family.mode;
                module.animationType = family.animationType;
                module.randomRow = family.randomRow;
                module.rowIndex = family.rowIndex;
                // Different counts across and down, so swapping tilesX and tilesY would change the
                // result.
                module.tilesX = 3;
                module.tilesY = 5;
                // A fractional count makes the time curve wrap: the constant 0.8 x 2.5 reaches 2.0
                // before the start frame is added.
                module.cycles = 2.5f;
                SetForm(module.frameOverTime, time.mode, time.keyed);
                SetForm(module.startFrame, start.mode, start.keyed);
                // Guards the test itself: if the keyed curves still fitted the polynomial form,
                // the keyed kernels would never run. Constants are left out because they have no
                // keys.
                ASSERT_EQ(time.keyed, !module.frameOverTime.GetPolynomialFormsUsable() && time.mode != kMinMaxCurveScalar &&
                        time.mode != kMinMaxCurveRandomBetweenScalars);
                const std::vector<float> frames = RunFrames(module, *particles);
                // Equality without a tolerance, so a kernel that rounds one step differently
                // fails.
                for (size_t p = 0; p < frames.size(); ++p)
                    ASSERT_EQ(ReferenceFrame(module, particles->randomSeed[p], particles->agePercent[p]), frames[p]) << "particle " << p;
            }
}

TEST(UVModuleFrames, NamedValues)
{
    OwnedParticles particles;
    const size_t a = AddParticle(*particles, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    const size_t b = AddParticle(*particles, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    // One particle at half its life and one at birth, so a result that depends on age differs
    // between them.
    particles->agePercent[a] = 50.0f;
    particles->agePercent[b] = 0.0f;

    UVModule module(kMemParticles);
    std::vector<float> frames = RunFrames(module, *particles);
    // The default curve gives 0.5 at half the life, scaled by 0.9999.
    EXPECT_FLOAT_EQ(0.49995f, frames[a]) << "defaults at half the life";
    EXPECT_EQ(0.0f, frames[b]);

    module.cycles = 3.0f;
    // 0.5 x 3 + 0.25 is 1.75, whose fraction is 0.75. Both curves are constant, so both particles
    // must agree whatever their age.
    module.frameOverTime.Reset(kMinMaxCurveScalar, 0.5f);
    module.startFrame.Reset(kMinMaxCurveScalar, 0.25f);
    frames = RunFrames(module, *particles);
    EXPECT_EQ(0.75f, frames[a]);
    EXPECT_EQ(0.75f, frames[b]);

    // A curve below 0: -0.25 wraps to 0.75.
    module.cycles = 1.0f;
    module.frameOverTime.Reset(kMinMaxCurveCurve, 1.0f);
    SetCurveKeysForMode(module.frameOverTime, {Keyframe(0.0f, -0.25f), Keyframe(1.0f, -0.25f)}, 0.0f);
    module.startFrame.Reset(kMinMaxCurveScalar, 0.0f);
    frames = RunFrames(module, *particles);
    EXPECT_FLOAT_EQ(0.75f, frames[b]);

    // Just below an integer the difference rounds to exactly 1: the frame index would equal the
    // frame count, which the geometry clamps.
    SetCurveKeysForMode(module.frameOverTime, {Keyframe(0.0f, -1e-9f), Keyframe(1.0f, -1e-9f)}, 0.0f);
    // The floor of -1e-9 is -1, and 1 - 1e-9 has no single-precision value of its own, so it
    // becomes 1.
    frames = RunFrames(module, *particles);
    EXPECT_EQ(1.0f, frames[b]);

    // One fixed row of a 5 x 5 sheet: its tiles only; the index is clamped where it is used.
    module.frameOverTime.Reset(kMinMaxCurveCurve, 0.9999f);
    module.mode = kUVModeTileGrid;
    module.animationType = kUVAnimationOneRow;
    module.randomRow = false;
    module.tilesX = module.tilesY = 5;
    // Row 2's start is 2 x (1/25 x 5), which single precision rounds just below 0.4.
    for (const auto& c : {std::pair<int32_t, float>{2, 0.4f}, {-1, 0.0f}, {7, 0.8f}})
    {
        // Indices -1 and 7 go in without any consistency check, so Update has to bound them to
        // rows 0 and 4 itself.
        module.rowIndex = c.first;
        frames = RunFrames(module, *particles);
        for (float f : frames)
        {
            // The frame times 25 gives the tile, and the tile divided by 5 gives the row. The
            // expected start is turned into a row the same way: 0.4 x 5 + 0.5 is 2.5, hence row 2.
            const int tile = int(std::floor(f * 25.0f));
            EXPECT_EQ(int(c.second * 5.0f + 0.5f), tile / 5) << "row index " << c.first << ", frame " << f;
        }
    }

    // Nothing is written for no particles.
    OwnedParticles none;
    // The -1 fill can't come from a frame, so a single stray write to the first group would show.
    float untouched[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    module.Update(*none, untouched);
    EXPECT_EQ(-1.0f, untouched[0]);
}

TEST(UVModuleFrames, ARandomRowStaysItsOwnForLife)
{
    OwnedParticles particles;
    // Distinct seeds give the particles different row draws; seed 0 is among them.
    for (int i = 0; i < 64; ++i)
        particles->randomSeed[AddParticle(*particles, Vector3f(0, 0, 0), Vector3f(0, 0, 0))] = uint32_t(i) * 7919u;
    UVModule module(kMemParticles);
    module.animationType = kUVAnimationOneRow;
    // Three rows of two tiles, so the frame must move within a row over a life without crossing
    // into the next.
    module.tilesX = 2;
    module.tilesY = 3;
    std::vector<int> rows;
    for (float age : {0.0f, 40.0f, 99.0f})
    {
        for (size_t p = 0; p < particles->GetParticleCount(); ++p)
            particles->agePercent[p] = age;
        const std::vector<float> frames = RunFrames(module, *particles);
        for (size_t p = 0; p < frames.size(); ++p)
        {
            // Each row covers a third of the range, so the frame times 3, rounded down, is the
            // row. A 3 would mean a frame beyond the sheet.
            const int row = int(std::floor(frames[p] * 3.0f));
            ASSERT_LE(row, 2);
            // The first pass, at age 0, records the rows that the two later ages are compared
            // with.
            if (age == 0.0f)
                rows.push_back(row);
            else
                EXPECT_EQ(rows[p], row) << "particle " << p << " at age " << age;
        }
    }
}

TEST(UVModuleSprites, RecordsAndTheRenderersTexture)
{
    World world;
    ParticleSystem* system = world.MakeSystem("sprites");
    ParticleSystemRenderer* renderer = world.objects.Make<ParticleSystemRenderer>();
    UVModule& uv = system->GetModules().uv;
    uv.SetEnabled(true);
    uv.mode = kUVModeSpriteList;
    SpriteSet set;
    // The sides differ, so dividing by the wrong one gives a wrong u or v.
    Texture2D* sheet = set.Texture(128, 64);
    Texture2D* other = set.Texture(32, 32);
    Sprite* first = set.Make(sheet, Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f));
    // Off the origin, not square and with a corner pivot, so each field of its record differs from
    // the first sprite's.
    Sprite* wide = set.Make(sheet, Rectf(32, 16, 64, 16), Vector2f(0.0f, 0.0f));
    Sprite* elsewhere = set.Make(other, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f));
    Sprite* textureless = set.Make(nullptr, Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f));
    // Replaces the list, runs one update and returns a copy of the records, since the next update
    // overwrites them.
    const auto use = [&](std::initializer_list<int32_t> ids) {
        uv.sprites.resize_uninitialized(0);
        for (int32_t id : ids)
            uv.sprites.push_back(SpriteData{id});
        uv.UpdateSpriteData(*renderer);
        return std::vector<SpriteFrameRecord>(uv.GetSpriteFrameRecords().begin(), uv.GetSpriteFrameRecords().end());
    };

    std::vector<SpriteFrameRecord> records = use({0, first->GetInstanceID(), wide->GetInstanceID(), textureless->GetInstanceID()});
    ASSERT_EQ(size_t(2), records.size()) << "empty and textureless entries are skipped";
    EXPECT_EQ(0.0f, records[0].uMin);
    // 32 / 128 is 0.25 across and 32 / 64 is 0.5 down.
    EXPECT_EQ(0.25f, records[0].uMax);
    EXPECT_EQ(0.5f, records[0].vMax);
    EXPECT_EQ(0.0f, records[0].pivotOffsetX);
    EXPECT_EQ(1.0f, records[0].sizeScaleX);
    // The rectangle runs from 32 to 96 of 128 across and from 16 to 32 of 64 down.
    EXPECT_EQ(0.25f, records[1].uMin);
    EXPECT_EQ(0.25f, records[1].vMin);
    EXPECT_EQ(0.75f, records[1].uMax);
    EXPECT_EQ(0.5f, records[1].vMax);
    EXPECT_EQ(0.5f, records[1].pivotOffsetX);
    EXPECT_EQ(0.5f, records[1].pivotOffsetY);
    // Both are measured against the first sprite's width of 32: 64 / 32 and 16 / 32.
    EXPECT_EQ(2.0f, records[1].sizeScaleX);
    EXPECT_EQ(0.5f, records[1].sizeScaleY);
    EXPECT_TRUE(uv.IsSpriteTextureApplied());
    EXPECT_EQ(sheet->GetTextureID(), MainTexOf(*renderer));

    // A frame on another texture shows the first sprite: one texture is bound for all.
    records = use({first->GetInstanceID(), elsewhere->GetInstanceID(), wide->GetInstanceID()});
    ASSERT_EQ(size_t(3), records.size());
    for (const SpriteFrameRecord& record : records)
        EXPECT_EQ(0, std::memcmp(&records[0], &record, sizeof(record)));
    EXPECT_EQ(sheet->GetTextureID(), MainTexOf(*renderer));

    // No usable sprite: the default record, and the texture is taken away again.
    records = use({0, textureless->GetInstanceID(), system->GetInstanceID()});
    ASSERT_EQ(size_t(1), records.size());
    EXPECT_EQ(0.0f, records[0].uMax);
    EXPECT_EQ(1.0f, records[0].sizeScaleX);
    EXPECT_EQ(1.0f, records[0].sizeScaleY);
    EXPECT_FALSE(uv.IsSpriteTextureApplied());
    // The whole property sheet is gone, not just its texture entry.
    EXPECT_EQ(nullptr, renderer->GetCustomProperties());

    // Back to the grid: the sheet goes on the next preparation.
    use({first->GetInstanceID()});
    EXPECT_NE(nullptr, renderer->GetCustomProperties());
    // Changing the mode does nothing to the renderer by itself; the update after it takes the
    // texture away.
    uv.mode = kUVModeTileGrid;
    uv.UpdateSpriteData(*renderer);
    EXPECT_FALSE(uv.IsSpriteTextureApplied());
    EXPECT_EQ(nullptr, renderer->GetCustomProperties());
}
