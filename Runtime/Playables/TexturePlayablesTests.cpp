// Texture playables on the OpenGL core device (llvmpipe) and on the Vulkan device (lavapipe): trees
// of texture playables evaluated by their graph into real render textures from the temporary pool,
// blended by the writer's "Hidden/Compositing" shader (its GLSL and SPIR-V forms) and read back.
#include "Runtime/Playables/CameraPlayable.h"
#include "Runtime/Playables/DirectorManager.h"
#include "Runtime/Playables/DirectorModule.h"
#include "Runtime/Playables/MaterialEffectPlayable.h"
#include "Runtime/Playables/PlayableConnections.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Playables/TextureMixerPlayable.h"
#include "Runtime/Playables/TexturePlayableOutput.h"

#include "Runtime/Camera/CameraTestSupport.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/GfxDevice/vulkan/LavapipeProgramTestSupport.h"
#include "Runtime/Textures/RenderTexturePool.h"
#include "Runtime/Shaders/Asset/ShaderGLTestSupport.h"
#include "Tools/DataWriter/HiddenShadersTestSupport.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

namespace
{
using namespace hidden_shaders_scene;

// A texture source of a fixed size and colour: its process clears its own texture to the colour.
class SolidTexturePlayable : public TexturePlayable
{
public:
    // The colour is copied, so the caller's array need not outlive the playable.
    SolidTexturePlayable(int32_t width, int32_t height, const float color[4]) : m_Width(width), m_Height(height)
    {
        for (int c = 0; c < 4; ++c)
            m_Color[c] = color[c];
    }
    void ProcessFrame(uintptr_t, const PlayableFrameInfo&, uintptr_t) override
    {
        // The size is the same each frame, so from the second frame on the texture already held is
        // reused unless it was released or destroyed.
        RenderTexture* texture = GetOrCreateRenderTexture(m_Width, m_Height);
        if (texture == nullptr)
            return;
        // The active target is put back afterwards, because this runs in the middle of a tree walk
        // in which other playables bind targets of their own.
        RenderTexture* previous = RenderTexture::GetActive(0);
        RenderTexture::SetActive(texture, 0, -1, 0, 0);
        GetGfxDevice()->Clear(kGfxClearAll, m_Color, 1.0f, 0);
        RenderTexture::SetActive(previous, 0, -1, 0, 0);
    }

private:
    int32_t m_Width;
    int32_t m_Height;
    float m_Color[4];
};

// A source drawn from a stored texture through the plain blit, so that it carries a picture.
class PictureTexturePlayable : public TexturePlayable
{
public:
    // The picture is borrowed: it must exist for as long as the playable is processed.
    PictureTexturePlayable(Texture* picture, int32_t width, int32_t height) : m_Picture(picture), m_Width(width), m_Height(height) {}
    void ProcessFrame(uintptr_t, const PlayableFrameInfo&, uintptr_t) override
    {
        if (RenderTexture* texture = GetOrCreateRenderTexture(m_Width, m_Height))
            BlitCopy(nullptr, m_Picture, texture, 0, Vector2f(1, 1), Vector2f(0, 0), false);
    }

private:
    Texture* m_Picture;
    int32_t m_Width;
    int32_t m_Height;
};

// Pure primaries touch separate channels, so each input's share of a blend can be read directly
// from one channel of the result.
constexpr float kRed[4] = {1, 0, 0, 1};
constexpr float kGreen[4] = {0, 1, 0, 1};
constexpr float kBlue[4] = {0, 0, 1, 1};

// One fixture per device: the checks below run the same on both.
template<class DeviceTest>
class TexturePlayablesOn : public HiddenShadersOn<DeviceTest>
{
protected:
    using Base = HiddenShadersOn<DeviceTest>;
    using Base::device;
    using Base::objects;
    using Base::shaders;
    using Base::Clear;
    using Base::ExpectPixel;
    using Base::MakeMaterial;
    using Base::MakeTarget;
    using Base::MakeTexture;
    using Base::Read;

    void SetUp() override
    {
        Base::SetUp();
        // The base may have skipped the test for want of a device; nothing is made then, and
        // TearDown repeats the same condition.
        if (device == nullptr || ::testing::Test::IsSkipped())
            return;
        // The shader has to be in place before the first mixer is made, because the mixer's
        // constructor looks it up.
        if (WithCompositingShader())
            shaders.Add(MakeCompositingShaderData());
        InstallRenderTexturePoolProvider();
        // A manager that already exists is used but not destroyed in TearDown; m_OwnsPool
        // remembers which case applies.
        if (GetTempBufferManagerPtr() == nullptr)
        {
            CreateTempBufferManager();
            m_OwnsPool = true;
        }
        // Starts from a new director manager, so no graph from an earlier test is evaluated along
        // with this one.
        DestroyDirectorManager();
        CreateDirectorManager();
        m_Graph = GetDirectorManager()->CreateGraph();
    }
    void TearDown() override
    {
        if (device != nullptr && !::testing::Test::IsSkipped())
        {
            // The graph goes first, while the pool still exists, because its playables hand their
            // textures back when they are destroyed.
            GetDirectorManager()->DestroyGraph(m_Graph);
            GetDirectorManager()->ProcessCommands();
            DestroyDirectorManager();
            // A new manager is left behind, so code that runs after this fixture still finds one.
            CreateDirectorManager();
            // The shared material is static and would outlive the fixture. Left in place, it would
            // reach a test without the compositing shader, whose mixers would then find a material
            // and report nothing.
            TextureMixerPlayable::Shutdown();
            // The pool's textures go with the device; the manager itself keeps none when it goes.
            GetTempBufferManager().DestroyAll();
            if (m_OwnsPool)
                DestroyTempBufferManager();
            RemoveRenderTexturePoolProvider();
            for (Object* object : m_SceneObjects)
                objects.push_back(object);
        }
        Base::TearDown();
    }

    // Called from SetUp rather than from a constructor, so the override in the derived fixture
    // takes effect.
    virtual bool WithCompositingShader() const { return true; }
    // Resolves the handle at each use instead of keeping a pointer to the graph.
    PlayableGraph& Graph() { return *m_Graph.Resolve(); }
    template<class T, class... Arguments>
    T& Add(Arguments&&... arguments)
    {
        // The cast to Arguments&& forwards each argument with its value category, as std::forward
        // does.
        T* playable = ::NewPlayable<T>(static_cast<Arguments&&>(arguments)...);
        Graph().AddPlayable(*playable);
        // A mixer starts with its two empty inputs, as the creation call makes it.
        if constexpr (std::is_same_v<T, TextureMixerPlayable>)
            playable->SetInputCount(2);
        return *playable;
    }
    // The output has no source port chosen here, so the tree starts at the source unless the test
    // sets one.
    TexturePlayableOutput& Output(Playable& source, RenderTexture* target)
    {
        TexturePlayableOutput* output = CreateTexturePlayableOutput(Graph(), "output");
        output->SetSourcePlayable(&source);
        output->SetTarget(target);
        return *output;
    }
    // An input of -1 appends a new input to the destination; otherwise the numbered slot must
    // already exist, which is why Add gives mixers two.
    static bool Feed(Playable& source, Playable& destination, int32_t input)
    {
        return PlayableConnections::Connect(&source, -1, &destination, input);
    }
    // Passes the target's own size to Read, so the row width given to ExpectPixel must equal the
    // target's width.
    std::vector<uint8_t> ReadSized(RenderTexture* target) { return Read(target, target->GetWidth(), target->GetHeight()); }

    void CheckTheMixerBlendsTheFirstTwoContributingInputs();
    void CheckTheMixerTakesTheLargestWidthAndHeightOfItsInputs();
    void CheckTheOutputCopiesAtEqualSizeBlitsOtherwiseAndClearsWithoutATexture();
    void CheckADestroyedOutputLeavesItsTargetClearedAndTheTexturesGoBackToThePool();
    void CheckTheMaterialEffectFillsTheMaterialsTexturesInOrderAndDrawsItsPass();
    void CheckTheCameraPlayableCopiesItsCamerasTargetAndFollowsItsSize();
    void CheckNothingConnectsIntoACameraPlayable();
    void CheckEveryMixerReportsAndDrawsOpaqueBlack();

    PlayableGraphHandle m_Graph = PlayableGraphHandle::Null();
    bool m_OwnsPool = false;
    std::vector<Object*> m_SceneObjects;
};

// One source of a mixer case. The colour points at one of the constants above and is not owned.
struct MixerInput
{
    const float* color;
    float weight;
    bool paused;
};

// Besides the pixel, a case names the value expected to remain in "_SecondAlphaParam" after the
// draw.
struct MixerCase
{
    const char* name;
    std::vector<MixerInput> inputs;
    int expected[4];
    float secondAlpha;
};

template<class DeviceTest>
void TexturePlayablesOn<DeviceTest>::CheckTheMixerBlendsTheFirstTwoContributingInputs()
{
    // Each input adds its colour times its weight ("_MainTex" * "_AlphaParam" + "_SecondTex" *
    // "_SecondAlphaParam"); weightless and paused inputs are passed over for the next ones.
    const std::vector<MixerCase> cases = {
        {"two halves", {{kRed, 0.5f, false}, {kGreen, 0.5f, false}}, {128, 128, 0, 255}, 0.5f},
        {"three inputs, the third unused", {{kRed, 1.0f, false}, {kGreen, 0.25f, false}, {kBlue, 1.0f, false}}, {255, 64, 0, 255}, 0.25f},
        {"weightless first", {{kRed, 0.0f, false}, {kGreen, 0.25f, false}, {kBlue, 1.0f, false}}, {0, 64, 255, 255}, 1.0f},
        {"paused first", {{kRed, 1.0f, true}, {kGreen, 1.0f, false}, {kBlue, 1.0f, false}}, {0, 255, 255, 255}, 1.0f},
        // The absent second texture reads the opaque black default at full weight.
        {"one input", {{kRed, 0.5f, false}}, {128, 0, 0, 255}, 1.0f},
    };
    // The expected bytes are weight times 255, rounded: 0.5 gives 127.5, so 128, and 0.25 gives
    // 63.75, so 64. In the case with three inputs alpha sums to 1.25 and is clamped to 255. Each
    // case builds its own tree and removes it at the end.
    for (const MixerCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TextureMixerPlayable& mixer = Add<TextureMixerPlayable>();
        for (size_t i = 0; i < c.inputs.size(); ++i)
        {
            SolidTexturePlayable& source = Add<SolidTexturePlayable>(64, 64, c.inputs[i].color);
            // The first two sources take the mixer's two ready slots; the third is appended and
            // becomes input 2, the index its weight is set on next.
            ASSERT_TRUE(Feed(source, mixer, i < 2 ? int32_t(i) : -1));
            mixer.SetInputWeight(int32_t(i), c.inputs[i].weight);
            // Pausing leaves the weight at 1, so the case shows that the play state alone is
            // enough for the mixer to pass an input over.
            if (c.inputs[i].paused)
                source.Pause();
        }
        RenderTexture* target = MakeTarget(0, 0, 64, 64);
        TexturePlayableOutput& output = Output(mixer, target);
        Graph().Evaluate(0.0);
        const std::vector<uint8_t> pixels = ReadSized(target);
        // Two opposite corners are read, to show that the blend covers the whole target and not
        // only a part of it.
        ExpectPixel(pixels, 0, 0, c.expected, 2, 64);
        ExpectPixel(pixels, 63, 63, c.expected, 2, 64);
        // The shared material keeps no texture; the second alpha is the second input's or 1.
        Material* material = TextureMixerPlayable::GetSharedMaterial();
        // Checked first, since the lines below read through the pointer.
        ASSERT_NE(nullptr, material);
        EXPECT_EQ(nullptr, material->GetTexture(FastPropertyName("_SecondTex").index));
        EXPECT_EQ(nullptr, material->GetTexture(FastPropertyName("_MainTex").index));
        // Blend resets the textures but not the floats, so the value of the last draw can still be
        // read here.
        EXPECT_FLOAT_EQ(c.secondAlpha, material->GetFloat(FastPropertyName("_SecondAlphaParam").index));
        // The output and the playables go before the next case, whose evaluation must see only its
        // own tree.
        Graph().DestroyOutput(output);
        Graph().DestroyAllPlayables();
    }
}

template<class DeviceTest>
void TexturePlayablesOn<DeviceTest>::CheckTheMixerTakesTheLargestWidthAndHeightOfItsInputs()
{
    TextureMixerPlayable& mixer = Add<TextureMixerPlayable>();
    ASSERT_EQ(2, mixer.GetInputCount());
    // The larger width and the larger height come from different inputs, so a mixer that simply
    // took the size of one input would fail.
    ASSERT_TRUE(Feed(Add<SolidTexturePlayable>(256, 128, kRed), mixer, 0));
    ASSERT_TRUE(Feed(Add<SolidTexturePlayable>(128, 256, kGreen), mixer, 1));
    // Both weights are 1, so red and green add up to full yellow wherever both inputs reach.
    mixer.SetInputWeight(0, 1.0f);
    mixer.SetInputWeight(1, 1.0f);
    RenderTexture* target = MakeTarget(0, 0, 256, 256);
    Output(mixer, target);
    Graph().Evaluate(0.0);
    // The mixer's own texture is measured, because the target is 256x256 whatever the mixer chose.
    RenderTexture* mixed = mixer.GetTexture();
    ASSERT_NE(nullptr, mixed);
    EXPECT_EQ(256, mixed->GetWidth());
    EXPECT_EQ(256, mixed->GetHeight());
    // Both inputs are stretched over the whole square.
    const int yellow[4] = {255, 255, 0, 255};
    const std::vector<uint8_t> pixels = ReadSized(target);
    // These points lie outside one input's own size: x 250 is beyond the 128 wide green one, and y
    // 250 beyond the 128 high red one. Without stretching, one of the two colours would be missing
    // there.
    ExpectPixel(pixels, 250, 5, yellow, 2, 256);
    ExpectPixel(pixels, 5, 250, yellow, 2, 256);
}

template<class DeviceTest>
void TexturePlayablesOn<DeviceTest>::CheckTheOutputCopiesAtEqualSizeBlitsOtherwiseAndClearsWithoutATexture()
{
    // A picture red on the left half and green on the right.
    Texture2D* picture = MakeTexture(2, 1, {255, 0, 0, 255, 0, 255, 0, 255});
    struct Case
    {
        const char* name;
        int32_t width, height;
        bool withTexture;
    };
    // The picture is 64x64, so the first target takes the copy path and the 128x32 one the scaled
    // blit. The last case uses a mixer without connected inputs, which never obtains a texture.
    for (const Case& c : {Case{"copy", 64, 64, true}, Case{"blit", 128, 32, true}, Case{"nothing drawn", 64, 64, false}})
    {
        SCOPED_TRACE(c.name);
        Playable& source = c.withTexture ? static_cast<Playable&>(Add<PictureTexturePlayable>(picture, 64, 64))
                                         : static_cast<Playable&>(Add<TextureMixerPlayable>());
        RenderTexture* target = MakeTarget(0, 0, c.width, c.height);
        const float white[4] = {1, 1, 1, 1};
        // The target starts white, a colour none of the cases expects, so an output that did
        // nothing would be noticed.
        Clear(target, white);
        TexturePlayableOutput& output = Output(source, target);
        Graph().Evaluate(0.0);
        const std::vector<uint8_t> pixels = ReadSized(target);
        // The cleared target is expected with alpha 0, unlike the opaque black that texture
        // playables clear their own textures to.
        const int red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255}, clear[4] = {0, 0, 0, 0};
        ExpectPixel(pixels, 1, c.height / 2, c.withTexture ? red : clear, 1, c.width);
        // The scaled blit filters across the middle, so the halves are read a few texels away from it.
        ExpectPixel(pixels, c.width / 2 - 4, c.height - 1, c.withTexture ? red : clear, 1, c.width);
        // Four texels either side of the middle are columns 28 and 36 at width 64, and 60 and 68
        // at width 128. Together with the outer columns they show that left and right were not
        // swapped.
        ExpectPixel(pixels, c.width / 2 + 4, 0, c.withTexture ? green : clear, 1, c.width);
        ExpectPixel(pixels, c.width - 1, c.height - 1, c.withTexture ? green : clear, 1, c.width);
        Graph().DestroyOutput(output);
        Graph().DestroyAllPlayables();
    }
}

template<class DeviceTest>
void TexturePlayablesOn<DeviceTest>::CheckADestroyedOutputLeavesItsTargetClearedAndTheTexturesGoBackToThePool()
{
    SolidTexturePlayable& source = Add<SolidTexturePlayable>(64, 64, kBlue);
    RenderTexture* target = MakeTarget(0, 0, 64, 64);
    TexturePlayableOutput& output = Output(source, target);
    Graph().Evaluate(0.0);
    const int blue[4] = {0, 0, 255, 255}, clear[4] = {0, 0, 0, 0};
    ExpectPixel(ReadSized(target), 10, 10, blue, 1, 64);
    // Only the source's texture counts as in use: the target comes from MakeTarget and is not
    // taken from this pool.
    const size_t inUse = GetTempBufferManager().GetInUseCount();
    EXPECT_EQ(1u, inUse);
    Graph().DestroyOutput(output);
    // Read straight after the destruction, with no evaluation between, so the clearing must come
    // from the output's OnDestroy.
    ExpectPixel(ReadSized(target), 10, 10, clear, 0, 64);
    Graph().DestroyAllPlayables();
    Graph().Evaluate(0.0);
    // The count is read after one more evaluation, by which time the source's texture has to be
    // back in the pool.
    EXPECT_EQ(0u, GetTempBufferManager().GetInUseCount());
}

template<class DeviceTest>
void TexturePlayablesOn<DeviceTest>::CheckTheMaterialEffectFillsTheMaterialsTexturesInOrderAndDrawsItsPass()
{
    // The compositing material as a user material: three texture inputs, two texture properties:
    // the third input is left out.
    Material* material = MakeMaterial(kCompositingShaderDataName);
    // Set by hand because this material belongs to the test and is not the mixer's shared one.
    // With both at 1, the first two inputs add up to yellow.
    material->SetFloat(FastPropertyName("_AlphaParam").index, 1.0f);
    material->SetFloat(FastPropertyName("_SecondAlphaParam").index, 1.0f);
    MaterialEffectPlayable& effect = Add<MaterialEffectPlayable>();
    effect.SetMaterial(material);
    effect.SetPass(0);
    // Each source is appended, so the inputs stand in the order red, green, blue. Blue in the
    // result would turn yellow into white and show that the third input was used.
    for (const float* color : {kRed, kGreen, kBlue})
        ASSERT_TRUE(Feed(Add<SolidTexturePlayable>(32, 32, color), effect, -1));
    RenderTexture* target = MakeTarget(0, 0, 32, 32);
    Output(effect, target);
    Graph().Evaluate(0.0);
    const int yellow[4] = {255, 255, 0, 255};
    ExpectPixel(ReadSized(target), 16, 16, yellow, 2, 32);
    EXPECT_EQ(material, effect.GetMaterial());
    // Null is a valid material here and takes the effect back to having none.
    effect.SetMaterial(nullptr);
    EXPECT_EQ(nullptr, effect.GetMaterial());
}

template<class DeviceTest>
void TexturePlayablesOn<DeviceTest>::CheckTheCameraPlayableCopiesItsCamerasTargetAndFollowsItsSize()
{
    SceneObjects scene;
    Camera* camera = MakeTestCamera(scene);
    RenderTexture* small = MakeTarget(0, 0, 32, 32);
    // The test fills the camera's target itself, so the blue read back later can be traced to this
    // texture.
    Clear(small, kBlue);
    camera->SetTargetTexture(small->GetInstanceID());
    CameraPlayable& playable = Add<CameraPlayable>();
    // A new camera playable has no camera until one is set.
    EXPECT_EQ(nullptr, playable.GetCamera());
    playable.SetCamera(camera);
    EXPECT_EQ(camera, playable.GetCamera());
    EXPECT_EQ(camera->GetInstanceID(), playable.GetCameraInstanceID());
    RenderTexture* target = MakeTarget(0, 0, 32, 32);
    Output(playable, target);
    Graph().Evaluate(0.0);
    RenderTexture* first = playable.GetTexture();
    ASSERT_NE(nullptr, first);
    // The playable took its size from the camera's target; it was given none of its own.
    EXPECT_EQ(32, first->GetWidth());
    const int blue[4] = {0, 0, 255, 255}, green[4] = {0, 255, 0, 255};
    ExpectPixel(ReadSized(target), 3, 3, blue, 1, 32);

    // A target of another size: the old texture goes back to the pool, one of the new size is taken.
    RenderTexture* wide = MakeTarget(0, 0, 64, 32);
    Clear(wide, kGreen);
    camera->SetTargetTexture(wide->GetInstanceID());
    // Taken before the size changes, to be compared after the evaluation.
    const int32_t freeBefore = GetTempBufferManager().GetFreeCount();
    Graph().Evaluate(0.0);
    RenderTexture* second = playable.GetTexture();
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(64, second->GetWidth());
    EXPECT_EQ(32, second->GetHeight());
    // One more free buffer means that the 32x32 texture went back and that the 64x32 one was not
    // served from the free ones.
    EXPECT_EQ(freeBefore + 1, GetTempBufferManager().GetFreeCount());
    // The playable's texture is now 64x32 and the output's target still 32x32, so this picture
    // arrives through the scaled blit.
    ExpectPixel(ReadSized(target), 30, 3, green, 1, 32);

    // No camera: the texture stays as it was.
    playable.SetCamera(nullptr);
    EXPECT_EQ(0, playable.GetCameraInstanceID());
    Graph().Evaluate(0.0);
    // The same texture object is still held, and the output goes on showing its last picture.
    EXPECT_EQ(second, playable.GetTexture());
    ExpectPixel(ReadSized(target), 30, 3, green, 1, 32);
}

template<class DeviceTest>
void TexturePlayablesOn<DeviceTest>::CheckNothingConnectsIntoACameraPlayable()
{
    CameraPlayable& camera = Add<CameraPlayable>();
    SolidTexturePlayable& source = Add<SolidTexturePlayable>(8, 8, kRed);
    // The slot is made by hand, so the refused connection cannot be put down to a missing input.
    camera.SetInputCount(1);
    EXPECT_FALSE(Feed(source, camera, 0));
    EXPECT_EQ(nullptr, camera.GetInputPlayable(0));
    // Accepts a source without output slots as well as one whose first slot is empty: either way
    // no half-made link is left behind.
    EXPECT_EQ(0, source.GetOutputCount() > 0 && source.GetOutputPlayable(0) != nullptr ? 1 : 0);
}

// The same fixture without the compositing shader, for the path in which the shared material
// cannot be made.
template<class DeviceTest>
class TexturePlayablesWithoutCompositingOn : public TexturePlayablesOn<DeviceTest>
{
protected:
    bool WithCompositingShader() const override { return false; }
};

template<class DeviceTest>
void TexturePlayablesOn<DeviceTest>::CheckEveryMixerReportsAndDrawsOpaqueBlack()
{
    // The capture has to be open before the first mixer, because the message is reported from its
    // constructor.
    LogTestCapture capture;
    TextureMixerPlayable& mixer = Add<TextureMixerPlayable>();
    // The second mixer shows that a failed attempt is repeated: two mixers must give exactly two
    // reports.
    Add<TextureMixerPlayable>();
    int reports = 0;
    for (const std::string& text : capture.ListenedTexts())
        reports += text == kCompositingNoMaterialMessage ? 1 : 0;
    EXPECT_EQ(2, reports);
    EXPECT_EQ(nullptr, TextureMixerPlayable::GetSharedMaterial());
    // The input is connected and at full weight, so the mixer does obtain a 16x16 texture and
    // clears it. Blend then returns for want of a material, and red must not appear.
    ASSERT_TRUE(Feed(Add<SolidTexturePlayable>(16, 16, kRed), mixer, 0));
    mixer.SetInputWeight(0, 1.0f);
    RenderTexture* target = MakeTarget(0, 0, 16, 16);
    Output(mixer, target);
    Graph().Evaluate(0.0);
    const int black[4] = {0, 0, 0, 255};
    // The sizes are equal, so the mixer's cleared texture is copied to the target as it is, alpha
    // 255 included.
    ExpectPixel(ReadSized(target), 8, 8, black, 0, 16);
}
using TexturePlayablesGL = TexturePlayablesOn<LlvmpipeShaderTest>;
using VulkanLavapipeTexturePlayables = TexturePlayablesOn<EngineObjectsTestOn<LavapipeProgramTest>>;
using TexturePlayablesWithoutCompositingGL = TexturePlayablesWithoutCompositingOn<LlvmpipeShaderTest>;
using VulkanLavapipeTexturePlayablesWithoutCompositing = TexturePlayablesWithoutCompositingOn<EngineObjectsTestOn<LavapipeProgramTest>>;

// From here on each check is run once per device. The bodies live in the fixture template, so a
// new check needs a member function there and one test for each of the two fixtures.
TEST_F(TexturePlayablesGL, TheMixerBlendsTheFirstTwoContributingInputs)
{
    CheckTheMixerBlendsTheFirstTwoContributingInputs();
}

TEST_F(VulkanLavapipeTexturePlayables, TheMixerBlendsTheFirstTwoContributingInputs)
{
    CheckTheMixerBlendsTheFirstTwoContributingInputs();
}

TEST_F(TexturePlayablesGL, TheMixerTakesTheLargestWidthAndHeightOfItsInputs)
{
    CheckTheMixerTakesTheLargestWidthAndHeightOfItsInputs();
}

TEST_F(VulkanLavapipeTexturePlayables, TheMixerTakesTheLargestWidthAndHeightOfItsInputs)
{
    CheckTheMixerTakesTheLargestWidthAndHeightOfItsInputs();
}

TEST_F(TexturePlayablesGL, TheOutputCopiesAtEqualSizeBlitsOtherwiseAndClearsWithoutATexture)
{
    CheckTheOutputCopiesAtEqualSizeBlitsOtherwiseAndClearsWithoutATexture();
}

TEST_F(VulkanLavapipeTexturePlayables, TheOutputCopiesAtEqualSizeBlitsOtherwiseAndClearsWithoutATexture)
{
    CheckTheOutputCopiesAtEqualSizeBlitsOtherwiseAndClearsWithoutATexture();
}

TEST_F(TexturePlayablesGL, ADestroyedOutputLeavesItsTargetClearedAndTheTexturesGoBackToThePool)
{
    CheckADestroyedOutputLeavesItsTargetClearedAndTheTexturesGoBackToThePool();
}

TEST_F(VulkanLavapipeTexturePlayables, ADestroyedOutputLeavesItsTargetClearedAndTheTexturesGoBackToThePool)
{
    CheckADestroyedOutputLeavesItsTargetClearedAndTheTexturesGoBackToThePool();
}

TEST_F(TexturePlayablesGL, TheMaterialEffectFillsTheMaterialsTexturesInOrderAndDrawsItsPass)
{
    CheckTheMaterialEffectFillsTheMaterialsTexturesInOrderAndDrawsItsPass();
}

TEST_F(VulkanLavapipeTexturePlayables, TheMaterialEffectFillsTheMaterialsTexturesInOrderAndDrawsItsPass)
{
    CheckTheMaterialEffectFillsTheMaterialsTexturesInOrderAndDrawsItsPass();
}

TEST_F(TexturePlayablesGL, TheCameraPlayableCopiesItsCamerasTargetAndFollowsItsSize)
{
    CheckTheCameraPlayableCopiesItsCamerasTargetAndFollowsItsSize();
}

TEST_F(VulkanLavapipeTexturePlayables, TheCameraPlayableCopiesItsCamerasTargetAndFollowsItsSize)
{
    CheckTheCameraPlayableCopiesItsCamerasTargetAndFollowsItsSize();
}

TEST_F(TexturePlayablesGL, NothingConnectsIntoACameraPlayable)
{
    CheckNothingConnectsIntoACameraPlayable();
}

TEST_F(VulkanLavapipeTexturePlayables, NothingConnectsIntoACameraPlayable)
{
    CheckNothingConnectsIntoACameraPlayable();
}

// Needs the fixture without the shader: with it, the mixers would find their material and the
// expected reports would not come.
TEST_F(TexturePlayablesWithoutCompositingGL, EveryMixerReportsAndDrawsOpaqueBlack)
{
    CheckEveryMixerReportsAndDrawsOpaqueBlack();
}

TEST_F(VulkanLavapipeTexturePlayablesWithoutCompositing, EveryMixerReportsAndDrawsOpaqueBlack)
{
    CheckEveryMixerReportsAndDrawsOpaqueBlack();
}
} // namespace
