/*
 * Checks which source answers a shader property lookup (the local sheet, the global sheet, the
 * built-in block or a default) and what location and count come back with the value. The fixture
 * points the process-wide providers at this file's statics before a test and detaches them
 * afterwards, so the tests share one block, one set of default slots and one clock. A test fills
 * the sheets or the block, runs a lookup and compares either the returned address or the data
 * behind it. The last two tests go past lookup: one resolves a texture for a sampler, the other
 * writes time vectors into the same block.
 */
#include "Runtime/Shaders/ShaderPropertyLookup.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

namespace
{
    // Lives at file level because the provider is a plain function with no access to the fixture.
    // SetUp resets it, so tests may write to it freely.
    BuiltinShaderParamValues s_Block;
    BuiltinShaderParamValues* TestBlock() { return &s_Block; }

    // Separate slots let a test tell by address alone which default was chosen. SetUp does not
    // reset them, so a field set in one test is still set in the next.
    TextureSlot s_DefaultSlots[8];
    TextureSlot s_EnvironmentSlot;
    // The mask keeps the index within the eight slots: 4 gives slot 4, and 8 would wrap to slot 0.
    // The environment flag is tested first, so the dimension has no effect when it is set.
    const TextureSlot* TestDefaultSlot(int32_t dimension, bool environment) { return environment ? &s_EnvironmentSlot : &s_DefaultSlots[dimension & 7]; }
    // The ID carries the dimension, so an expected value can be worked out by hand: dimension 2
    // gives 902, as the sampler test expects.
    uint32_t TestDefaultID(int32_t dimension) { return 900u + uint32_t(dimension); }
    const DefaultTextureProvider kTestTextures = {TestDefaultSlot, TestDefaultID};

    // Handed out by value at the time of the call, so a test must assign s_Time before it calls
    // SetShaderTimeParams.
    ShaderTimeSource s_Time;
    ShaderTimeSource TestTime() { return s_Time; }

    // A device block, default textures and clocks of the test's own.
    class ShaderPropertyLookup : public ::testing::Test
    {
    protected:
        // The current block provider has to be read before it is replaced, or TearDown would have
        // nothing to restore. Assigning a fresh block also clears the dirty flag and values left
        // by an earlier test.
        void SetUp() override
        {
            m_SavedProvider = GetBuiltinShaderParamValuesProvider();
            s_Block = BuiltinShaderParamValues{};
            SetBuiltinShaderParamValuesProvider(TestBlock);
            SetDefaultTextureProvider(&kTestTextures);
            SetShaderTimeSourceProvider(TestTime);
        }
        // Puts back the saved block provider; the other two were not saved, so they are set to
        // null instead. Without this, later tests in the same program would go on using this
        // file's statics.
        void TearDown() override
        {
            SetBuiltinShaderParamValuesProvider(m_SavedProvider);
            SetDefaultTextureProvider(nullptr);
            SetShaderTimeSourceProvider(nullptr);
        }
        static int32_t Id(const char* name) { return PropertyNameToID(name); }
        // Stores a complete slot under the name, so a second call with the same name replaces the
        // first texture together with its default. A texture of 0 means the slot is empty, and a
        // defaultName of -1 means it names no default.
        static void SetTexture(PropertySheet& sheet, int32_t name, uint32_t texture, int32_t dimension, int32_t defaultName = -1, int32_t multisampled = 0)
        {
            const int entry = sheet.FindOrAddArrayEntry(name, kPropertyKindTexture, 1, 0);
            TextureSlot slot;
            slot.textureID = texture;
            slot.dimension = dimension;
            slot.multisampled = multisampled;
            slot.defaultTextureProperty = defaultName;
            // Copying bytes works whatever the alignment of the sheet's value storage, which a
            // write through a cast pointer would depend on.
            std::memcpy(sheet.GetValueAt(entry), &slot, sizeof(slot));
        }
        // The index counts floats, not vectors or rows: 3 is the last component of a vector and 15
        // the last element of a matrix.
        static float FloatAt(const PropertyValueRef& ref, int i = 0) { return static_cast<const float*>(ref.value)[i]; }

        // gtest builds a new fixture object for each test, so both sheets start empty without any
        // clearing in SetUp.
        PropertySheet m_Local{kMemShader};
        PropertySheet m_Global{kMemShader};
        BuiltinShaderParamValuesProvider m_SavedProvider = nullptr;
    };
}

TEST_F(ShaderPropertyLookup, LocalBeforeGlobalThenDefaultAndUnset)
{
    const int32_t both = Id("_LookupBoth"), onlyGlobal = Id("_LookupGlobal"), nowhere = Id("_LookupNowhere");
    m_Local.SetFloat(both, 1.5f);
    m_Global.SetFloat(both, 7.0f);
    m_Global.SetFloat(onlyGlobal, 3.0f);
    const float v[4] = {1, 2, 3, 4};
    // The name now has a float in both sheets but a vector in the global one alone. A search that
    // ignored the kind would stop at the local float.
    m_Global.SetVector(both, v);

    PropertyValueRef ref = LookupShaderFloat(&m_Local, &m_Global, both);
    EXPECT_EQ(kPropertySourceLocal, ref.source);
    EXPECT_EQ(1.5f, FloatAt(ref));
    // For a sheet value the location is the offset held in the entry's description, which is why
    // the mask is applied; it is not the entry's index.
    EXPECT_EQ(int32_t(m_Local.GetDescriptionAt(m_Local.FindEntry(both, kPropertyKindFloat)) & PropertySheet::kOffsetMask), ref.location);
    EXPECT_EQ(1, ref.count);

    ref = LookupShaderFloat(&m_Local, &m_Global, onlyGlobal);
    EXPECT_EQ(kPropertySourceGlobal, ref.source);
    EXPECT_EQ(3.0f, FloatAt(ref));
    // Each kind searches only its own section.
    ref = LookupShaderVector(&m_Local, &m_Global, both);
    EXPECT_EQ(kPropertySourceGlobal, ref.source);
    EXPECT_EQ(4.0f, FloatAt(ref, 3));

    // The lookups run while the table is being built and are checked later, so the default values
    // they point to must outlive the call that returned them.
    struct Case { PropertyValueRef ref; PropertyValueSource source; float first; float last; };
    // The source separates two kinds of miss: a valid id with no value gives Default, and id -1
    // gives Unset. The value is the same either way, zero or the identity matrix. Null sheets are
    // accepted and simply skipped.
    const Case cases[] = {
        {LookupShaderFloat(&m_Local, nullptr, nowhere), kPropertySourceDefault, 0, 0},
        {LookupShaderVector(nullptr, nullptr, nowhere), kPropertySourceDefault, 0, 0},
        {LookupShaderMatrix(&m_Local, &m_Global, nowhere), kPropertySourceDefault, 1, 1},
        {LookupShaderMatrix(&m_Local, &m_Global, -1), kPropertySourceUnset, 1, 1},
        {LookupShaderFloat(&m_Local, &m_Global, -1), kPropertySourceUnset, 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.source, c.ref.source);
        EXPECT_EQ(-1, c.ref.location);
        EXPECT_EQ(1, c.ref.count);
        EXPECT_EQ(c.first, FloatAt(c.ref));
        // Element 15 exists in the matrix rows alone. The float and vector rows keep last at 0, so
        // the test does not read past their values.
        if (c.last == 1)
            EXPECT_EQ(1.0f, FloatAt(c.ref, 15)) << "the default matrix is the identity";
    }
}

TEST_F(ShaderPropertyLookup, BuiltinNamesReadTheDeviceBlockNeverTheSheets)
{
    const int32_t time = Id("_Time");
    // An assertion rather than an expectation, because the rest of the test means nothing if this
    // name has an untagged id.
    ASSERT_NE(0u, uint32_t(time) & kBuiltinTagMask);
    // A sheet entry under the built-in's id is ignored.
    m_Local.SetVector(time, std::array<float, 4>{9, 9, 9, 9}.data());
    s_Block.vectors[kShaderVecTime] = Vector4f(1, 2, 3, 4);
    PropertyValueRef ref = LookupShaderVector(&m_Local, &m_Global, time);
    EXPECT_EQ(kPropertySourceBuiltin, ref.source);
    // Comparing addresses shows that the lookup points into the block instead of copying, so later
    // writes to the block are visible through the reference.
    EXPECT_EQ(&s_Block.vectors[kShaderVecTime], ref.value);
    // For a built-in, the location is its index in the block's table, not an offset as it is for
    // sheet values.
    EXPECT_EQ(kShaderVecTime, ref.location);
    EXPECT_EQ(1, ref.count);
    // Whatever kind is asked, a tagged id gives its own kind's value.
    EXPECT_EQ(&s_Block.vectors[kShaderVecTime], LookupShaderMatrix(&m_Local, nullptr, time).value);

    // The count is not fixed at 1 for built-ins: this name reports eight vectors, and a caller may
    // have to read that many from the pointer.
    ref = LookupShaderVector(nullptr, nullptr, Id("kavri_LightColor0"));
    EXPECT_EQ(8, ref.count);
    ref = LookupShaderFloat(nullptr, nullptr, Id("kavri_MatrixVP"));
    EXPECT_EQ(&s_Block.matrices[kShaderMatMatrixVP], ref.value);
    EXPECT_EQ(kPropertySourceBuiltin, ref.source);
    ref = LookupShaderFloat(nullptr, nullptr, Id("white"));
    EXPECT_EQ(&s_Block.textures[kShaderTexWhite], ref.value);
    // An index past the tables (data of another engine build) is not read.
    ref = LookupShaderVector(nullptr, nullptr, int32_t(kBuiltinVectorTag | 500));
    EXPECT_EQ(kPropertySourceDefault, ref.source);
}

TEST_F(ShaderPropertyLookup, TexturesFallBackThroughDefaultsAndDimensions)
{
    const int32_t mainTex = Id("_LookupMainTex"), white = Id("white");
    s_Block.textures[kShaderTexWhite].textureID = 77;
    s_Block.textures[kShaderTexWhite].dimension = 2;
    s_DefaultSlots[2].dimension = 2;

    // No texture, default "white": the device's white slot.
    SetTexture(m_Local, mainTex, 0, 2, white);
    // The global sheet holds a usable 2D texture here, so the built-in result shows that the local
    // entry's named default is tried before the global sheet.
    SetTexture(m_Global, mainTex, 55, 2);
    PropertyValueRef ref = LookupShaderTexture(&m_Local, &m_Global, mainTex, 2, false);
    EXPECT_EQ(kPropertySourceBuiltin, ref.source);
    EXPECT_EQ(&s_Block.textures[kShaderTexWhite], ref.value);
    EXPECT_EQ(kShaderTexWhite, ref.location);
    // A cube requested where white is 2D: the global sheet, which holds a 2D texture, neither;
    // the default slot of the dimension ends it.
    ref = LookupShaderTexture(&m_Local, &m_Global, mainTex, 4, false);
    EXPECT_EQ(kPropertySourceDefault, ref.source);
    EXPECT_EQ(&s_DefaultSlots[4], ref.value);
    // The search fails in the same way as the one above; the environment flag changes nothing but
    // the slot used at the end.
    EXPECT_EQ(&s_EnvironmentSlot, LookupShaderTexture(&m_Local, &m_Global, mainTex, 4, true).value);

    // Without a default the global sheet is tried next; dimension 1 accepts any.
    SetTexture(m_Local, mainTex, 0, 2, -1);
    ref = LookupShaderTexture(&m_Local, &m_Global, mainTex, 1, false);
    EXPECT_EQ(kPropertySourceGlobal, ref.source);
    EXPECT_EQ(55u, static_cast<const TextureSlot*>(ref.value)->textureID);
    // The local entry now has a texture and the requested dimension 3, so it ends the search
    // before the global sheet is reached.
    SetTexture(m_Local, mainTex, 12, 3);
    ref = LookupShaderTexture(&m_Local, &m_Global, mainTex, 3, false);
    EXPECT_EQ(kPropertySourceLocal, ref.source);
    EXPECT_EQ(int32_t(m_Local.GetDescriptionAt(m_Local.FindEntry(mainTex, kPropertyKindTexture)) & PropertySheet::kOffsetMask), ref.location);

    // A built-in texture id takes the device slot first, and falls to the sheets when it is empty.
    EXPECT_EQ(kPropertySourceBuiltin, LookupShaderTexture(&m_Local, nullptr, white, 2, false).source);
    // The slot keeps its dimension of 2, so the zero ID alone makes the lookup pass over it.
    s_Block.textures[kShaderTexWhite].textureID = 0;
    SetTexture(m_Local, white, 31, 2);
    EXPECT_EQ(kPropertySourceLocal, LookupShaderTexture(&m_Local, nullptr, white, 2, false).source);
    // -1 finds nothing.
    EXPECT_EQ(kPropertySourceDefault, LookupShaderTexture(&m_Local, &m_Global, -1, 2, false).source);
}

// A buffer handle of 0 counts as absent even though the sheet has an entry for it. With local 0
// and global 42 the result is 42; with local 5 the local one wins again.
TEST_F(ShaderPropertyLookup, BuffersHoldingZeroLetTheGlobalOneThrough)
{
    const int32_t buffer = Id("_LookupBuffer");
    m_Local.SetBuffer(buffer, 0);
    m_Global.SetBuffer(buffer, 42);
    PropertyValueRef ref = LookupShaderBuffer(&m_Local, &m_Global, buffer);
    EXPECT_EQ(kPropertySourceGlobal, ref.source);
    EXPECT_EQ(42u, *static_cast<const uint32_t*>(ref.value));
    m_Local.SetBuffer(buffer, 5);
    EXPECT_EQ(kPropertySourceLocal, LookupShaderBuffer(&m_Local, &m_Global, buffer).source);
    m_Global.SetBuffer(buffer, 0);
    m_Local.SetBuffer(buffer, 0);
    // Both sheets still have entries, yet the source is Default. The value pointer remains
    // readable and gives 0, so a caller needs no null check.
    ref = LookupShaderBuffer(&m_Local, &m_Global, buffer);
    EXPECT_EQ(kPropertySourceDefault, ref.source);
    EXPECT_EQ(0u, *static_cast<const uint32_t*>(ref.value));
    EXPECT_EQ(kPropertySourceUnset, LookupShaderBuffer(&m_Local, &m_Global, -1).source);
}

TEST_F(ShaderPropertyLookup, SamplerMultisamplingMismatchBindsTheDefaultWithAnError)
{
    // A null message means that nothing may be logged for the row. An expectedID of 902 is the
    // default for dimension 2, 900 + 2.
    struct Case { uint32_t texture; int32_t textureMS; bool samplerMS; int32_t expectedID; const char* message; };
    // The first two rows agree on multisampling and keep texture 40. The third has no texture and
    // takes the default silently, since an empty slot is not an error. The last two disagree, one
    // in each direction, and each has its own message.
    const Case cases[] = {
        {40, 0, false, 40, nullptr},
        {40, 1, true, 40, nullptr},
        {0, 0, false, 902, nullptr},
        {40, 1, false, 902, "A multisampled texture being bound to a non-multisampled sampler. Disabling in order to avoid undefined behavior. Please use Texture2DMS in the shader."},
        {40, 0, true, 902, "A non-multisampled texture being bound to a multisampled sampler. Disabling in order to avoid undefined behavior. Please enable the bindMS flag on the texture."},
    };
    for (const Case& c : cases)
    {
        TextureSlot slot;
        slot.textureID = c.texture;
        slot.dimension = 2;
        slot.multisampled = c.textureMS;
        SamplerTextureBinding binding;
        // Created inside the loop and before the call, so the message count below covers this row
        // alone.
        LogTestCapture capture;
        // Unit and sampler index are given different numbers so that swapping them would show.
        ResolveSamplerTexture(&slot, 3, 5, c.samplerMS, binding);
        EXPECT_EQ(3u, binding.textureUnit);
        EXPECT_EQ(5u, binding.samplerIndex);
        // Reports the texture's own flag, even in the rows where the default texture was bound in
        // its place.
        EXPECT_EQ(c.textureMS, binding.multisampled);
        EXPECT_EQ(c.expectedID, binding.textureID);
        if (c.message == nullptr)
            EXPECT_TRUE(capture.printed.empty());
        else
        {
            // Must stop the test on failure, because the next lines index the first message and
            // the list could be empty.
            ASSERT_EQ(1u, capture.printed.size());
            EXPECT_EQ(kLogTypeError, capture.printed[0].logType);
            EXPECT_NE(std::string::npos, capture.printed[0].text.find(c.message));
        }
    }
}

TEST_F(ShaderPropertyLookup, TimeParamsFromTheArgumentOrTheTimeManager)
{
    // The first two numbers add up to a time of 12, which the expected vector holds as t/20, t, 2t
    // and 3t: 0.6, 12, 24 and 36.
    s_Time = ShaderTimeSource{10.0, 2.0, 0.0f, 0.5f};
    // A negative argument asks for the time source's clock instead of giving a time.
    SetShaderTimeParams(-1.0f);
    const Vector4f& t = s_Block.vectors[kShaderVecTime];
    EXPECT_FLOAT_EQ(0.6f, t.x);
    EXPECT_FLOAT_EQ(12.0f, t.y);
    EXPECT_FLOAT_EQ(24.0f, t.z);
    EXPECT_FLOAT_EQ(36.0f, t.w);
    const Vector4f& dt = s_Block.vectors[kShaderVecDeltaTime];
    EXPECT_FLOAT_EQ(0.005f, dt.x) << "a delta time of 0 is clamped";
    // The second and fourth components are the reciprocals of the ones before them: 1/0.005 is 200
    // and 1/0.2 is 5. The clamp on the first keeps its division finite.
    EXPECT_FLOAT_EQ(200.0f, dt.y);
    EXPECT_FLOAT_EQ(0.2f, dt.z);
    EXPECT_FLOAT_EQ(5.0f, dt.w);
    EXPECT_EQ(1, s_Block.dirty);

    // Cleared by hand so that the check at the end shows the second call raising it again.
    s_Block.dirty = 0;
    // Here 8 is the time itself, although s_Time still adds up to 12.
    SetShaderTimeParams(8.0f);
    EXPECT_FLOAT_EQ(8.0f, s_Block.vectors[kShaderVecTime].y);
    // The sine and cosine vectors hold slowed copies of the time: for t = 8, x uses t/8 = 1, z
    // uses t/2 = 4 and w uses t = 8.
    EXPECT_FLOAT_EQ(std::sin(1.0f), s_Block.vectors[kShaderVecSinTime].x);
    EXPECT_FLOAT_EQ(std::sin(8.0f), s_Block.vectors[kShaderVecSinTime].w);
    EXPECT_FLOAT_EQ(std::cos(4.0f), s_Block.vectors[kShaderVecCosTime].z);
    // These components are wrapped at pi: x is t and w is 4t, so 8 and 32 before the wrap.
    EXPECT_FLOAT_EQ(std::fmod(8.0f, 3.1415927f), s_Block.vectors[kShaderVecPiTime].x);
    EXPECT_FLOAT_EQ(std::fmod(32.0f, 3.1415927f), s_Block.vectors[kShaderVecPiTime].w);
    EXPECT_EQ(1, s_Block.dirty);
    // NaN counts as negative.
    SetShaderTimeParams(std::nanf(""));
    // 12 is the time source's clock again; a NaN that was let through, or the 8 of the previous
    // call, would fail here.
    EXPECT_FLOAT_EQ(12.0f, s_Block.vectors[kShaderVecTime].y);
}
