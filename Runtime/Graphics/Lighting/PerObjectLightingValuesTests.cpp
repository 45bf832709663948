/*
 * Checks how per-object lighting values reach the built-in shader parameter block, the keywords of
 * a pass context and a batch renderer's recorder. The fixture works on the current parameter
 * block, which it does not own, so the tests first set the slots and vectors they depend on. Setup
 * calls are judged by that block and the keywords, Record calls also by the ids and vectors a
 * recording fake collects. Log output goes through a hook, so a dimension mismatch can be checked
 * by its text, and silence can be checked as well.
 */
#include "Runtime/Graphics/Lighting/PerObjectLightingValues.h"

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/ProbeVolumeLookup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Storage outside the fixture, because the log hook is a plain function without an object. SetUp
// empties it before each test.
std::vector<std::string> s_Messages;
void CaptureLog(const EngineString& text, int, const char*, int, unsigned, int, int, int)
{
    s_Messages.emplace_back(text.c_str());
}

// Fake batch renderer that logs flush and reserve calls as text and keeps appended values in call
// order. Index i of ids matches index i of vectors only until a matrix is appended, since a matrix
// adds an id but no vector.
class RecordingValueRecorder : public PerObjectValueRecorder
{
public:
    RecordingValueRecorder() : sheet(kMemTempAlloc) {}
    bool HasPendingObjects() const override { return pending; }
    void Flush() override
    {
        log.push_back("flush");
        // Cleared so that a caller asking again after the flush finds nothing left to draw.
        pending = false;
    }
    void ReservePerObjectValues(int32_t count) override { log.push_back("reserve " + std::to_string(count)); }
    void AppendPerObjectVector(int32_t nameID, const Vector4f& value) override
    {
        ids.push_back(nameID);
        vectors.push_back(value);
    }
    void AppendPerObjectMatrix(int32_t nameID, const Matrix4x4f&) override { ids.push_back(nameID); }
    PropertySheet& GetPropertySheet() override { return sheet; }

    bool pending = false;
    std::vector<std::string> log;
    std::vector<int32_t> ids;
    std::vector<Vector4f> vectors;
    PropertySheet sheet;
};

class PerObjectLightingValuesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Messages.clear();
        SetLogListenerHook(CaptureLog);
        values = &GetCurrentBuiltinShaderParamValues();
        // The block outlives a test, so an expected dimension left over from elsewhere would make
        // unrelated binds log errors here.
        for (TextureSlot& slot : values->textures)
            slot.expectedDimension = kTexDimAny;
        // A recognisable id: wherever the white texture is the fallback, the slot shows 900.
        values->textures[kShaderTexWhite].textureID = 900;
        light = SharedLightData::Create(kMemTempAlloc);
        light->Reset();
        light->m_Type = kLightPoint;
        // Entry 0 has all three textures, while entry 1 has 0 as its third, the shadow mask, which
        // makes it the case for the white fallback. With a single dynamic entry, dynamic index 1
        // is already past the end.
        lighting.m_Lightmaps.push_back(StaticLightmapEntry{11, 12, 13});
        lighting.m_Lightmaps.push_back(StaticLightmapEntry{21, 22, 0});
        lighting.m_DynamicLightmaps.push_back(DynamicLightmapEntry{31, 32, 0});
    }
    void TearDown() override
    {
        light->Release();
        // Without this, later tests in the same process would go on writing into s_Messages.
        ClearLogListenerHook(CaptureLog);
    }
    // Writes the bake result straight into the light. Every type but kLightBakeRealtime counts as
    // baked, and a channel of -1 means that no occlusion channel was assigned.
    void Bake(int32_t type, int32_t mixedMode, int32_t channel)
    {
        light->m_BakingOutput.isBaked = type != kLightBakeRealtime;
        light->m_BakingOutput.lightmapBakeMode.lightmapBakeType = type;
        light->m_BakingOutput.lightmapBakeMode.mixedLightingMode = mixedMode;
        light->m_BakingOutput.occlusionMaskChannel = channel;
    }
    // The keywords stay in state from one case to the next, so an expected false after a case that
    // had the keyword on shows that the call also clears it.
    bool On(uint32_t keyword) const { return state.keywords.IsEnabled(keyword); }

    BuiltinShaderParamValues* values = nullptr;
    SharedLightData* light = nullptr;
    SharedLightmapSettingsData lighting;
    ShaderPassContext state;
};

// A mismatch is only reported, never refused: with 3D expected and 2D bound, one error is logged,
// yet the slot ends up with texture 77 and dimension 2D. An expected kTexDimAny accepts whatever
// is bound.
TEST_F(PerObjectLightingValuesTest, DimensionCheckReportsAMismatchAndKeepsTheBinding)
{
    struct Case
    {
        int32_t expected;
        int32_t bound;
        const char* message;
    };
    const Case cases[] = {
        {kTexDim3D, kTexDim2D, "Error assigning 2D texture to 3D texture property 'kavri_ProbeVolumeSH': Dimensions must match"},
        {kTexDimCube, kTexDim3D, "Error assigning 3D texture to cubemap texture property 'kavri_ProbeVolumeSH': Dimensions must match"},
        {kTexDim2D, kTexDimNone, "Error assigning NONE texture to 2D texture property 'kavri_ProbeVolumeSH': Dimensions must match"},
        {kTexDimAny, kTexDim2D, nullptr},
        {kTexDimAny, kTexDimCubeArray, nullptr},
        {kTexDim3D, kTexDim3D, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bound);
        s_Messages.clear();
        TextureSlot& slot = values->textures[kShaderTexProbeVolumeSH];
        slot.expectedDimension = c.expected;
        // Non-zero leftovers of a previous binding, which the bind has to reset to 0.
        slot.vrUsage = 5;
        slot.multisampled = 1;
        // Lowered so that the 1 checked below can only come from this bind.
        values->dirty = 0;
        BindBuiltinTexture(*values, kShaderTexProbeVolumeSH, 77, c.bound);
        EXPECT_EQ(77u, slot.textureID);
        EXPECT_EQ(c.bound, slot.dimension);
        EXPECT_EQ(0, slot.vrUsage);
        EXPECT_EQ(0, slot.multisampled);
        EXPECT_EQ(1, values->dirty);
        if (c.message == nullptr)
            EXPECT_TRUE(s_Messages.empty());
        else
        {
            ASSERT_EQ(1u, s_Messages.size());
            // The logged text ends in a newline that the table leaves out.
            EXPECT_EQ(std::string(c.message) + "\n", s_Messages[0]);
        }
    }
    // The last case leaves 3D expected in the shared block. SetUp reopens the slot for this
    // fixture, but other users of the block do not run SetUp.
    values->textures[kShaderTexProbeVolumeSH].expectedDimension = kTexDimAny;
}

TEST_F(PerObjectLightingValuesTest, LightmapKeywordsAndTexturesByIndex)
{
    struct Case
    {
        uint16_t staticIndex;
        uint16_t dynamicIndex;
        int32_t mode;
        int32_t lightmapsMode;
        bool lightmapOn;
        bool dynamicOn;
        bool combined;
    };
    // Indices 0xFFFE and 0xFFFF both leave their keyword off, while dynamic index 3 turns its
    // keyword on although the table has one entry: the index value decides, not the table size.
    // Combined directionality takes at least one lightmap, mode 6 and lightmaps mode 1 together;
    // with both indices at 0, mode 2 or lightmaps mode 0 is enough to keep it off.
    const Case cases[] = {
        {0xFFFE, 3, 6, 1, false, true, true},
        {0xFFFF, 0xFFFE, 6, 1, false, false, false},
        {1, 0xFFFF, 6, 1, true, false, true},
        {0, 0, 2, 1, true, true, false},
        {0, 0, 6, 0, true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.staticIndex);
        lighting.m_Mode = c.mode;
        lighting.m_LightmapsMode = c.lightmapsMode;
        values->textures[kShaderTexDynamicDirectionality].textureID = 0;
        SetupLightmaps(lighting, RendererLightmapIndices{c.staticIndex, c.dynamicIndex}, state);
        EXPECT_EQ(c.lightmapOn, On(kKeywordLightmapOn));
        EXPECT_EQ(c.dynamicOn, On(kKeywordDynamicLightmapOn));
        EXPECT_EQ(c.combined, On(kKeywordDirLightmapCombined));
        // 22 belongs to the second entry, so this shows that the index picks the entry rather than
        // the first one being used.
        if (c.staticIndex == 1)
            EXPECT_EQ(22u, values->textures[kShaderTexLightmapInd].textureID);
    }
    // Dynamic index 3 lies past the one entry: a zero entry binds texture 0.
    lighting.m_LightmapsMode = 1;
    // m_Mode is still 6 from the last case, so with lightmaps mode back at 1 this call and the
    // next run with combined directionality.
    SetupLightmaps(lighting, RendererLightmapIndices{0xFFFE, 3}, state);
    EXPECT_EQ(0u, values->textures[kShaderTexDynamicLightmap].textureID);
    SetupLightmaps(lighting, RendererLightmapIndices{0, 0}, state);
    EXPECT_EQ(11u, values->textures[kShaderTexLightmap].textureID);
    EXPECT_EQ(31u, values->textures[kShaderTexDynamicLightmap].textureID);
    EXPECT_EQ(32u, values->textures[kShaderTexDynamicDirectionality].textureID);
    EXPECT_EQ(2, values->textures[kShaderTexLightmap].dimension);
    EXPECT_TRUE(s_Messages.empty());
}

TEST_F(PerObjectLightingValuesTest, ShadowMaskKeywordsSelectorAndTextureByBakeState)
{
    struct Case
    {
        int32_t bakeType;
        int32_t mixedMode;
        int32_t channel;
        bool mixingFlag;
        Vector4f selector;
        bool shadowMask;
        bool mixing;
        uint16_t staticIndex;
        uint32_t texture;
    };
    // The shadow mask keyword appears in mixed mode 2 only, and there the channel makes the
    // selector one-hot: channel 2 gives (0, 0, 1, 0). Elsewhere the selector is (1, 0, 0, 0), even
    // for the realtime light with channel 2. Mixing is on for the baked light and for mixed mode 1
    // although their flag is false; in mixed mode 2 it follows the flag.
    const Case cases[] = {
        // Realtime: no shadow mask, no mixing.
        {kLightBakeRealtime, 0, 2, true, Vector4f(1, 0, 0, 0), false, false, 0, 900},
        // Fully baked lights mix even though drawn.
        {kLightBakeBaked, 0, -1, false, Vector4f(1, 0, 0, 0), false, true, 0, 900},
        {kLightBakeMixed, 1, -1, false, Vector4f(1, 0, 0, 0), false, true, 0, 900},
        {kLightBakeMixed, 0, -1, false, Vector4f(1, 0, 0, 0), false, false, 0, 900},
        {kLightBakeMixed, 2, 2, true, Vector4f(0, 0, 1, 0), true, true, 0, 13},
        {kLightBakeMixed, 2, 3, false, Vector4f(0, 0, 0, 1), true, false, 0, 13},
        // The lightmap has no shadow mask: the white texture.
        {kLightBakeMixed, 2, 0, false, Vector4f(1, 0, 0, 0), true, false, 1, 900},
    };
    for (const Case& c : cases)
    {
        // Packs bake type and mixed mode into one number. The last three cases share it, so they
        // have to be told apart by the failing values.
        SCOPED_TRACE(c.bakeType * 10 + c.mixedMode);
        Bake(c.bakeType, c.mixedMode, c.channel);
        // 9 is no valid selector component, so a call that leaves the selector unwritten fails the
        // checks.
        values->vectors[kShaderVecOcclusionMaskSelector] = Vector4f(9, 9, 9, 9);
        // With the dynamic index at 0xFFFF the static index alone picks the mask: entry 0 gives
        // 13, entry 1 holds 0 and gives the white 900.
        SetupLightShadowMask(c.mixingFlag, *light, lighting, RendererLightmapIndices{c.staticIndex, 0xFFFF}, state);
        const Vector4f& selector = values->vectors[kShaderVecOcclusionMaskSelector];
        EXPECT_EQ(c.selector.x, selector.x);
        EXPECT_EQ(c.selector.z, selector.z);
        EXPECT_EQ(c.selector.w, selector.w);
        EXPECT_EQ(c.shadowMask, On(kKeywordShadowsShadowmask));
        EXPECT_EQ(c.mixing, On(kKeywordLightmapShadowMixing));
        EXPECT_EQ(c.texture, values->textures[kShaderTexShadowMask].textureID);
    }
    // The last case left the keyword on, so this shows that false turns it off, and that the white
    // texture is bound even though entry 0 has mask 13.
    SetupShadowMaskTexture(false, lighting, RendererLightmapIndices{0, 0}, state);
    EXPECT_FALSE(On(kKeywordShadowsShadowmask));
    EXPECT_EQ(900u, values->textures[kShaderTexShadowMask].textureID);
}

TEST_F(PerObjectLightingValuesTest, ProbeVolumeResetAndRecordedValues)
{
    ProbeVolumeTracking tracking;
    // The 4 and 5 are caller words that the reset just stores. 0xFFFF in currentVolume stands for
    // no volume.
    ResetProbeVolumeParams(tracking, 4, 5);
    EXPECT_EQ(0xFFFF, tracking.currentVolume);
    EXPECT_EQ(6, tracking.kind);
    EXPECT_EQ(5u, tracking.callerWords[1]);
    EXPECT_TRUE(std::isinf(values->vectors[kShaderVecProbeVolumeMin].x));
    // isinf accepts both signs; the minimum corner of an unbounded box has to be minus infinity.
    EXPECT_LT(values->vectors[kShaderVecProbeVolumeMin].x, 0.0f);
    EXPECT_EQ(1.0f, values->vectors[kShaderVecProbeVolumeParams].y);
    EXPECT_EQ(3, values->textures[kShaderTexProbeVolumeSH].dimension);

    ProbeVolumeData record;
    GetDefaultProbeVolumeData(record);
    EXPECT_EQ(1, record.useDefault);
    EXPECT_TRUE(std::isinf(record.extents.y));
    // Everything but the transform is overridden, so the record keeps the default identity matrix.
    record.volumeTexture = 61;
    record.secondVolumeTexture = 62;
    record.center = Vector3f(1, 2, 3);
    record.extents = Vector3f(2, 4, 8);
    record.parameter = 0.5f;
    record.useDefault = 0;
    RecordingValueRecorder recorder;
    recorder.pending = true;
    // Pending objects have to be drawn before the values change, hence the flush. No reserve is
    // expected in the log.
    RecordProbeVolumeParams(recorder, record, 4, true);
    EXPECT_EQ((std::vector<std::string>{"flush"}), recorder.log);
    ASSERT_EQ(3u, recorder.vectors.size());
    EXPECT_EQ(int32_t(kBuiltinVectorTag | kShaderVecProbeVolumeMin), recorder.ids[0]);
    // The extents are half sizes: minimum x is 1 - 2 = -1, and the size factors are 1 / (2 * 2) =
    // 0.25 in x and 1 / (2 * 8) = 0.0625 in z.
    EXPECT_EQ(-1.0f, recorder.vectors[0].x);
    EXPECT_EQ(0.25f, recorder.vectors[1].x);
    EXPECT_EQ(0.0625f, recorder.vectors[1].z);
    EXPECT_EQ(1.0f, recorder.vectors[2].x);
    EXPECT_EQ(0.0f, recorder.vectors[2].y);
    EXPECT_EQ(0.5f, recorder.vectors[2].z);
    // The argument 4 leads to the second volume texture, 62; the call with 0 further down binds
    // the first, 61.
    EXPECT_EQ(62u, values->textures[kShaderTexProbeVolumeSH].textureID);
    // The texture must also be in the recorder's own sheet. FindEntry returns a position, so 0
    // already counts as found.
    EXPECT_GE(recorder.sheet.FindEntry(int32_t(kBuiltinTextureTag | kShaderTexProbeVolumeSH), kPropertyKindTexture), 0);

    // Without the volume, or with flat extents, the size factors are 1.
    RecordingValueRecorder idle;
    record.extents = Vector3f(0, 0, 0);
    RecordProbeVolumeParams(idle, record, 0, true);
    // Nothing was pending in this recorder, so no flush may appear.
    EXPECT_TRUE(idle.log.empty());
    EXPECT_EQ(1.0f, idle.vectors[1].y);
    EXPECT_EQ(61u, values->textures[kShaderTexProbeVolumeSH].textureID);
}

TEST_F(PerObjectLightingValuesTest, ReflectionProbeBoxesAndBlendFactor)
{
    ReflectionProbeBlend blend = {};
    blend.probes[0] = {Vector3f(1, 1, 1), Vector3f(2, 2, 2), 71, Vector4f(3, 0, 0, 0), Vector4f(5, 6, 7, 1)};
    blend.probes[1] = {Vector3f(0, 0, 0), Vector3f(1, 1, 1), 72, Vector4f(4, 0, 0, 0), Vector4f(0, 0, 0, 0)};
    blend.blendFactor = 0.25f;
    // The blend is written to as well: the last argument, 9, ends up in its caller words.
    SetupReflectionProbes(blend, 8, 9);
    // Box corners are centre plus and minus extents: probe 0 at 1 with extents 2 spans -1 to 3.
    EXPECT_EQ(3.0f, values->vectors[kShaderVecSpecCube0BoxMax].x);
    EXPECT_EQ(1.0f, values->vectors[kShaderVecSpecCube0BoxMax].w);
    EXPECT_EQ(-1.0f, values->vectors[kShaderVecSpecCube0BoxMin].x);
    // The w of probe 0's minimum corner carries the blend factor; the same component of probe 1 is
    // a plain 1.
    EXPECT_EQ(0.25f, values->vectors[kShaderVecSpecCube0BoxMin].w);
    EXPECT_EQ(1.0f, values->vectors[kShaderVecSpecCube1BoxMin].w);
    EXPECT_EQ(4.0f, values->vectors[kShaderVecSpecCube1HDR].x);
    EXPECT_EQ(72u, values->textures[kShaderTexSpecCube1].textureID);
    EXPECT_EQ(4, values->textures[kShaderTexSpecCube1].dimension);
    EXPECT_EQ(9u, blend.callerWords[1]);

    RecordingValueRecorder recorder;
    RecordReflectionProbes(recorder, blend);
    // Four vectors per probe, probe 0 first, with the position last in each group. Index 3
    // therefore holds probe 0's position, x 5, and index 7 is the id of probe 1's position.
    ASSERT_EQ(8u, recorder.vectors.size());
    EXPECT_EQ(int32_t(kBuiltinVectorTag | kShaderVecSpecCube1ProbePosition), recorder.ids[7]);
    EXPECT_EQ(5.0f, recorder.vectors[3].x);
}
}
