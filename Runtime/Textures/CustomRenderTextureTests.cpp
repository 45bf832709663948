// Custom render textures over a recording device and test shaders: the setters and their
// rescheduling, the stored form written, read back and cut short, the zone arrays and batches
// with wrap copies and space changes, the double buffer, and the manager's lists, update order,
// periods, dependencies, targets and draws.
#include "Runtime/Textures/CustomRenderTexture.h"
#include "Runtime/Textures/CustomRenderTextureManager.h"

#include "Runtime/Camera/BlitMaterialPass.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Images/RenderSurfaceOwnerMap.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Textures/Texture2DTestSupport.h"
#include "Runtime/Textures/Texture2DTransferTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
    // Runs the real manager over a recording device. Tests make textures through Make, advance
    // frames with RunFrame, and then read the manager's lists or the text of the recorded device
    // calls. The manager is global, so each test gets a fresh one.
    class CustomRenderTextureTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The shader support comes first, as the shader made at the end of the set-up and all
            // test materials come from it.
            m_Shaders = new TestShaders();
            CreateRenderSurfaceOwnerMap();
            // The capabilities are opened up so that the sizes, formats, cubes and volumes used
            // below are not turned down by device limits.
            GraphicsCaps& caps = Device().EditCaps();
            caps.maxRenderTextureSize = 16384;
            caps.npotSupport = 2;
            for (bool& supported : caps.supportsRenderTextureFormat)
                supported = true;
            caps.hasRenderToCubemap = true;
            caps.has3DTextures = caps.has3DRenderTextures = true;
            CreateCustomRenderTextureManager();
            TestShaderRecipe recipe;
            // _Source is the slot through which one texture reads another, _Tint a value to change
            // the material's checksum, and the two passes make 0 and 1 the only valid pass
            // indices.
            recipe.textures = {"_Source"};
            recipe.vectors = {{"_Tint", {1, 1, 1, 1}}};
            recipe.subShaderPasses = {{"P0", "P1"}};
            m_Shader = m_Shaders->MakeShader("Test/Update", recipe);
        }
        void TearDown() override
        {
            // Textures go before the manager, since their destruction takes them out of its lists.
            // The loop counts down without ever letting the unsigned index pass below zero.
            for (size_t i = m_Textures.size(); i-- > 0;)
                DeleteObject(m_Textures[i]);
            DestroyCustomRenderTextureManager();
            delete m_Shaders;
        }

        RecordingGfxDevice& Device() { return *static_cast<RecordingGfxDevice*>(GetGfxDevice()); }
        CustomRenderTextureManager& Manager() { return *GetCustomRenderTextureManager(); }

        // Makes a texture with the given shape and hands it to TearDown for deletion. Settings are
        // applied before OnLoaded, which registers the texture and so queues its at-load update.
        // With load false it stays out of the manager, as the tests that read stored data want.
        CustomRenderTexture* Make(const char* name, int32_t width = 16, int32_t height = 16, int32_t dimension = kTexDim2D, int32_t depth = 1,
            bool load = true)
        {
            CustomRenderTexture* texture = static_cast<CustomRenderTexture*>(ProduceObject(
                &kTypeRecordCustomRenderTexture, &kTypeRecordCustomRenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
            texture->Reset();
            texture->SetName(name);
            texture->SetDimension(dimension);
            texture->SetWidth(width);
            texture->SetHeight(height);
            texture->SetVolumeDepth(depth);
            if (load)
                texture->OnLoaded();
            // A test that deletes a texture itself must also take it out of this list, or TearDown
            // would delete it a second time.
            m_Textures.push_back(texture);
            return texture;
        }

        Material* MakeMaterial(const char* name = "Update") { return m_Shaders->MakeMaterial(m_Shader, name); }

        // Counts recorded calls by their leading text, so "DrawProcedural" counts all draws, while
        // "DrawProcedural(0, 6, 1)" counts only those of a single zone.
        int CountCalls(const char* prefix) const
        {
            const std::vector<std::string>& calls = static_cast<const RecordingGfxDevice*>(GetGfxDevice())->calls;
            return int(std::count_if(calls.begin(), calls.end(), [prefix](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
        }
        // Gives the matching calls in the order they were made, which is what lets
        // SourceDrawnFirst compare positions.
        std::vector<std::string> CallsStartingWith(const char* prefix) const
        {
            std::vector<std::string> out;
            for (const std::string& c : static_cast<const RecordingGfxDevice*>(GetGfxDevice())->calls)
                if (c.rfind(prefix, 0) == 0)
                    out.push_back(c);
            return out;
        }

        // The 16 x 16 source's draws all come before the 32 x 32 reader's.
        bool SourceDrawnFirst() const
        {
            // Each update target sets a viewport of its texture's size, so the size tells which of
            // the two textures a draw belongs to.
            const std::vector<std::string> viewports = CallsStartingWith("SetViewport(0, 0, ");
            const auto lastSource = std::find(viewports.rbegin(), viewports.rend(), "SetViewport(0, 0, 16, 16)");
            const auto firstReader = std::find(viewports.begin(), viewports.end(), "SetViewport(0, 0, 32, 32)");
            // base() of the reverse iterator points one past the last source viewport, so equality
            // with the first reader is still the right order. Both sizes must be present, or the
            // check fails instead of passing on an empty log.
            return lastSource != viewports.rend() && firstReader != viewports.end() && lastSource.base() <= firstReader;
        }

        void RunFrame(float delta = 1.0f / 60.0f)
        {
            // The frame number rises first, so the manager's once-per-frame check never skips this
            // call. The number stays in m_Frame for tests that call Update again within the same
            // frame.
            Manager().Update(false, ++m_Frame, delta);
        }

        TestShaders* m_Shaders = nullptr;
        Shader* m_Shader = nullptr;
        std::vector<CustomRenderTexture*> m_Textures;
        int32_t m_Frame = 0;
    };

    // Builds a zone in the middle of the depth that spans all of it, which suits 2D tests. The
    // default pass of -1 selects the texture's own shader pass.
    UpdateZoneInfo Zone(float x, float y, float sx, float sy, int32_t pass = -1, bool swap = false)
    {
        UpdateZoneInfo zone;
        zone.updateZoneCenter = Vector3f(x, y, 0.5f);
        zone.updateZoneSize = Vector3f(sx, sy, 1.0f);
        zone.passIndex = pass;
        zone.needSwap = swap;
        return zone;
    }
}

TEST_F(CustomRenderTextureTest, DefaultsAndSettersThatChangeNothingDoNotReschedule)
{
    // Checks the defaults first, then that setting a value to what it already is queues no work,
    // and last that a real change does.
    CustomRenderTexture* texture = Make("Probe");
    EXPECT_EQ(0u, texture->GetShaderPass());
    EXPECT_EQ(kCustomRenderTextureOnRequest, texture->GetInitializationMode());
    EXPECT_EQ(kCustomRenderTextureAtLoad, texture->GetUpdateMode());
    EXPECT_EQ(0xFFFFFFFFu, texture->GetCubemapFaceMask());
    EXPECT_TRUE(texture->AreZoneArraysDirty());
    // At load: updated once after registration.
    EXPECT_EQ(1u, Manager().GetPendingUpdates().size());
    EXPECT_TRUE(Manager().GetPendingInitializations().empty());

    // Empties the at-load entry, so that any entry seen after the setters below must come from
    // them.
    RunFrame();
    EXPECT_TRUE(Manager().GetPendingUpdates().empty());
    texture->SetUpdateMode(kCustomRenderTextureAtLoad);
    texture->SetInitializationMode(kCustomRenderTextureOnRequest);
    texture->SetInitializationColor(ColorRGBAf(1, 1, 1, 1));
    texture->SetCubemapFaceMask(0xFFFFFFFFu);
    texture->SetMaterial(PPtr<Material>());
    EXPECT_TRUE(Manager().GetPendingUpdates().empty());
    // A real change reschedules: at load again.
    texture->SetInitializationColor(ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(1u, Manager().GetPendingUpdates().size());

    // A negative period is held at zero.
    texture->SetUpdatePeriod(-3.0f);
    EXPECT_EQ(0.0f, texture->GetUpdatePeriod());
}

TEST_F(CustomRenderTextureTest, ShaderPassIsCheckedAgainstTheMaterial)
{
    // Without a material there is no pass count to check against, so any pass is stored as it is.
    CustomRenderTexture* texture = Make("Probe");
    texture->SetShaderPass(5);
    EXPECT_EQ(5u, texture->GetShaderPass());

    CustomRenderTexture* other = Make("Other");
    Material* material = MakeMaterial("Mat");
    other->SetMaterial(PPtr<Material>(material->GetInstanceID()));
    // The capture starts after the texture and its material are in place, so the comparison with
    // exactly one message also shows that the valid pass 1 logged nothing.
    LogTestCapture capture;
    other->SetShaderPass(1);
    EXPECT_EQ(1u, other->GetShaderPass());
    // The material has passes 0 and 1, so 5 is refused and falls back to 0 with the message.
    other->SetShaderPass(5);
    EXPECT_EQ(0u, other->GetShaderPass());
    EXPECT_EQ((std::vector<std::string>{"Trying to set a non existing pass 5 on material Mat for Custom Render Texture Other. Setting pass to 0 instead."}),
        capture.ListenedTexts());
}

TEST_F(CustomRenderTextureTest, InitializationMaterialClearsTextureAndTint)
{
    // Setting a material that exists resets the other source, both the texture reference and its
    // tint, which returns to white.
    CustomRenderTexture* source = Make("Source");
    CustomRenderTexture* texture = Make("Probe");
    texture->SetInitializationTexture(PPtr<Texture>(source->GetInstanceID()));
    texture->SetInitializationColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    // A reference that names nothing is only stored.
    texture->SetInitializationMaterial(PPtr<Material>(987654));
    EXPECT_EQ(source->GetInstanceID(), texture->GetInitializationTextureReference().GetInstanceID());
    Material* material = MakeMaterial("Init");
    texture->SetInitializationMaterial(PPtr<Material>(material->GetInstanceID()));
    EXPECT_TRUE(texture->GetInitializationTextureReference().IsNull());
    EXPECT_EQ(1.0f, texture->GetInitializationColor().r);
}

TEST_F(CustomRenderTextureTest, StoredFormRoundTripsAndZonesTakeNineWordsEach)
{
    // Sets each custom field to something other than its default, so that a field lost on the way
    // shows up as a default when it is read back.
    CustomRenderTexture* texture = Make("Stored", 64, 32);
    texture->SetInitializationSource(kCustomRenderTextureInitFromMaterial);
    texture->SetInitializationColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    texture->SetUpdateMode(kCustomRenderTextureContinuous);
    texture->SetInitializationMode(kCustomRenderTextureAtLoad);
    texture->SetUpdatePeriod(0.5f);
    texture->SetShaderPass(3);
    texture->SetCubemapFaceMask(0x15);
    texture->SetDoubleBuffered(true);
    texture->SetWrapUpdateZones(true);
    texture->SetUpdateZoneSpace(kCustomRenderTextureZonePixels);
    // Written before the zones are added, so the size difference further down is due to the zones
    // alone.
    const std::vector<uint8_t> withoutZones = WriteWithStreamTransfer(*texture);
    const UpdateZoneInfo zones[3] = {Zone(1, 2, 3, 4, 1, true), Zone(5, 6, 7, 8), Zone(9, 10, 11, 12, 0)};
    texture->SetUpdateZones(zones, 3);
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*texture);
    // Each zone takes 36 bytes: three floats of centre, three of size, the rotation, the pass and
    // the swap flag padded to four bytes.
    EXPECT_EQ(withoutZones.size() + 3 * 36, bytes.size());

    // Not loaded, so reading takes place on a texture the manager does not know.
    CustomRenderTexture* read = Make("Read", 16, 16, kTexDim2D, 1, false);
    // The reader must use up exactly what was written. A field missing on one side would leave the
    // two counts apart.
    EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(*read, bytes));
    EXPECT_STREQ("Stored", read->GetName());
    EXPECT_EQ(64, read->GetWidth());
    EXPECT_EQ(32, read->GetHeight());
    EXPECT_EQ(kCustomRenderTextureInitFromMaterial, read->GetInitializationSource());
    EXPECT_EQ(0.75f, read->GetInitializationColor().b);
    EXPECT_EQ(kCustomRenderTextureContinuous, read->GetUpdateMode());
    EXPECT_EQ(kCustomRenderTextureAtLoad, read->GetInitializationMode());
    EXPECT_EQ(0.5f, read->GetUpdatePeriod());
    EXPECT_EQ(3u, read->GetShaderPass());
    EXPECT_EQ(0x15u, read->GetCubemapFaceMask());
    EXPECT_TRUE(read->IsDoubleBuffered());
    EXPECT_TRUE(read->GetWrapUpdateZones());
    EXPECT_EQ(kCustomRenderTextureZonePixels, read->GetUpdateZoneSpace());
    // The space the zones are currently held in is stored as well, so they are not converted again
    // after loading.
    EXPECT_EQ(kCustomRenderTextureZonePixels, read->GetCurrentUpdateZoneSpace());
    ASSERT_EQ(3u, read->GetUpdateZones().size());
    const UpdateZoneInfo& first = read->GetUpdateZones()[0];
    EXPECT_EQ(Vector3f(1, 2, 0.5f), first.updateZoneCenter);
    EXPECT_EQ(Vector3f(3, 4, 1), first.updateZoneSize);
    EXPECT_EQ(1, first.passIndex);
    EXPECT_TRUE(first.needSwap);
    EXPECT_EQ(0, read->GetUpdateZones()[2].passIndex);
    // Writing the copy again and comparing bytes also covers the fields that have no check of
    // their own above.
    EXPECT_EQ(bytes, WriteWithStreamTransfer(*read));

    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*texture, tree, 0);
    const std::string dump = DumpTree(tree);
    // Pins the order of the fields in the type tree, since the stream form has no names and
    // depends on order alone.
    EXPECT_TRUE(NamesAppearInOrder(dump, {"m_Width", "m_Height", "m_AntiAliasing", "m_DepthFormat", "m_ColorFormat", "m_MipMap",
        "m_GenerateMips", "m_SRGB", "m_UseDynamicScale", "m_BindMS", "m_TextureSettings", "m_Dimension", "m_VolumeDepth", "m_Material",
        "m_InitSource", "m_InitMaterial", "m_InitColor", "m_InitTexture", "m_UpdateMode", "m_InitializationMode", "m_UpdateZoneSpace",
        "m_CurrentUpdateZoneSpace", "m_UpdateZones", "updateZoneCenter", "updateZoneSize", "rotation", "passIndex", "needSwap",
        "m_UpdatePeriod", "m_ShaderPass", "m_CubemapFaceMask", "m_DoubleBuffered", "m_WrapUpdateZones"})) << dump;
    EXPECT_NE(std::string::npos, dump.find("PPtr<Material>")) << dump;
    CustomRenderTexture* viaTree = Make("ViaTree", 16, 16, kTexDim2D, 1, false);
    // Reads the same bytes through the tree, where fields are matched by name, and expects the
    // same result as the direct read.
    ReadWithTypeTree(*viaTree, tree, bytes);
    EXPECT_EQ(bytes, WriteWithStreamTransfer(*viaTree));

    // A render texture alone stores the same list without the custom fields.
    RenderTexture* plain = static_cast<RenderTexture*>(ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
    plain->SetWidth(64);
    plain->SetHeight(32);
    plain->SetName("Stored");
    const std::vector<uint8_t> plainBytes = WriteWithStreamTransfer(*plain);
    // The base class writes a valid shorter form on its own, which its own reader must also use up
    // completely.
    EXPECT_LT(plainBytes.size(), withoutZones.size());
    RenderTexture* plainRead = static_cast<RenderTexture*>(ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
    EXPECT_EQ(plainBytes.size(), ReadWithStreamTransfer(*plainRead, plainBytes));
    EXPECT_EQ(32, plainRead->GetHeight());
    // These two are not in m_Textures, so the test deletes them itself.
    DeleteObject(plain);
    DeleteObject(plainRead);
}

namespace
{
    // A stored custom render texture of another writer, without the zone list and the
    // initialisation mode.
    struct StoredCustomRenderTextureWithoutZones
    {
        // The values differ from the defaults where the test checks them, so a field that was
        // really read can be told from one left at its default. The field names have to match
        // those of the real class, because reading through the tree goes by name.
        EngineString m_Name{kMemTempAlloc};
        int32_t m_ForcedFallbackFormat = 4;
        bool m_DownscaleFallback = false;
        int32_t m_Width = 40;
        int32_t m_Height = 20;
        int32_t m_AntiAliasing = 1;
        int32_t m_DepthFormat = 0;
        int32_t m_ColorFormat = 0;
        bool m_MipMap = false;
        bool m_GenerateMips = true;
        bool m_SRGB = false;
        bool m_UseDynamicScale = false;
        bool m_BindMS = false;
        StoredTextureSettings m_TextureSettings;
        int32_t m_Dimension = 2;
        int32_t m_VolumeDepth = 1;
        PPtr<Material> m_Material;
        int32_t m_InitSource = 0;
        PPtr<Material> m_InitMaterial;
        ColorRGBAf m_InitColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
        PPtr<Texture> m_InitTexture;
        // Read back as the on-request mode, which differs from the at-load default.
        int32_t m_UpdateMode = 2;
        int32_t m_UpdateZoneSpace = 0;
        int32_t m_CurrentUpdateZoneSpace = 0;
        float m_UpdatePeriod = 2.0f;
        uint32_t m_ShaderPass = 1;
        uint32_t m_CubemapFaceMask = 7;
        bool m_DoubleBuffered = false;
        bool m_WrapUpdateZones = true;

        static const char* GetTypeString() { return "CustomRenderTexture"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_Name, "m_Name");
            transfer.Transfer(m_ForcedFallbackFormat, "m_ForcedFallbackFormat");
            transfer.Transfer(m_DownscaleFallback, "m_DownscaleFallback");
            transfer.Align();
            transfer.Transfer(m_Width, "m_Width");
            transfer.Transfer(m_Height, "m_Height");
            transfer.Transfer(m_AntiAliasing, "m_AntiAliasing");
            transfer.Transfer(m_DepthFormat, "m_DepthFormat");
            transfer.Transfer(m_ColorFormat, "m_ColorFormat");
            transfer.Transfer(m_MipMap, "m_MipMap");
            transfer.Transfer(m_GenerateMips, "m_GenerateMips");
            transfer.Transfer(m_SRGB, "m_SRGB");
            transfer.Transfer(m_UseDynamicScale, "m_UseDynamicScale");
            transfer.Transfer(m_BindMS, "m_BindMS");
            transfer.Align();
            transfer.Transfer(m_TextureSettings, "m_TextureSettings");
            transfer.Transfer(m_Dimension, "m_Dimension");
            transfer.Transfer(m_VolumeDepth, "m_VolumeDepth");
            transfer.Transfer(m_Material, "m_Material");
            transfer.Transfer(m_InitSource, "m_InitSource");
            transfer.Transfer(m_InitMaterial, "m_InitMaterial");
            transfer.Transfer(m_InitColor, "m_InitColor");
            transfer.Transfer(m_InitTexture, "m_InitTexture");
            transfer.Transfer(m_UpdateMode, "m_UpdateMode");
            transfer.Transfer(m_UpdateZoneSpace, "m_UpdateZoneSpace");
            transfer.Transfer(m_CurrentUpdateZoneSpace, "m_CurrentUpdateZoneSpace");
            transfer.Transfer(m_UpdatePeriod, "m_UpdatePeriod");
            transfer.Align();
            transfer.Transfer(m_ShaderPass, "m_ShaderPass");
            transfer.Transfer(m_CubemapFaceMask, "m_CubemapFaceMask");
            transfer.Transfer(m_DoubleBuffered, "m_DoubleBuffered");
            transfer.Align();
            transfer.Transfer(m_WrapUpdateZones, "m_WrapUpdateZones");
            transfer.Align();
        }
    };
}

// The meta flags of every node of the render texture and custom render texture lists (the texture
// level and the sampler settings have their own rules), the alignment bits left aside.
TEST_F(CustomRenderTextureTest, StoredTreeNodesCarryTheirMetaFlags)
{
    CustomRenderTexture* texture = Make("Flags", 16, 16);
    const UpdateZoneInfo zone = Zone(1, 2, 3, 4);
    // One zone is enough, as the tree describes the element type of the list and not each element.
    texture->SetUpdateZones(&zone, 1);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*texture, tree, 0);

    const dynamic_array<TypeTreeNode>& nodes = tree.GetNodes();
    std::vector<std::string> path;
    // Set at m_Width and never cleared, so the nodes of the name and the fallback settings before
    // it are passed over.
    bool inPart = false;
    int checked = 0;
    for (const TypeTreeNode& node : nodes)
    {
        const std::string name = tree.GetString(node.m_NameOffset);
        // Cuts the path back to the node's ancestors before its own name is added. When the walk
        // leaves a nested struct, the deeper names drop away, so path[level - 1] is always the
        // parent.
        path.resize(node.m_Level);
        path.push_back(name);
        if (node.m_Level == 1 && name == "m_Width")
            inPart = true;
        // The level test has to come before path[1], which does not exist at the root.
        if (!inPart || node.m_Level == 0 || path[1] == "m_TextureSettings")
            continue;
        const std::string& parent = path[node.m_Level - 1];
        uint32_t expected = 0;
        // The members of a reference are recognised by name and parent together, so fields with
        // the same name elsewhere are held to the ordinary rule.
        if ((name == "m_FileID" || name == "m_PathID") && (parent == "m_Material" || parent == "m_InitMaterial" || parent == "m_InitTexture"))
            expected = 0x800001;
        else if (name == "m_InitColor" || name == "updateZoneCenter" || name == "updateZoneSize")
            expected = 0x200000;
        else if (parent == "m_InitColor")
            expected = 1;
        // The alignment bits are masked out, so only the remaining flags are compared. A node that
        // fits no case above is expected to have none.
        EXPECT_EQ(expected, node.m_MetaFlag & ~uint32_t(kAlignBytesFlag | kAnyChildUsesAlignBytesFlag)) << name << " under " << parent;
        ++checked;
    }
    // m_Width to m_WrapUpdateZones with the references' and the colour's members and one zone.
    EXPECT_GT(checked, 40);
}

TEST_F(CustomRenderTextureTest, FieldsMissingFromAStoredLayoutKeepTheirDefaults)
{
    StoredCustomRenderTextureWithoutZones stored;
    stored.m_Name = "Older";
    TypeTree tree(kMemTypeTree);
    // Fills in the tree and returns the bytes, so the read below sees the data just as another
    // layout would have stored it.
    const std::vector<uint8_t> bytes = WriteStoredLayout(stored, "CustomRenderTexture", tree);
    CustomRenderTexture* read = Make("Read", 16, 16, kTexDim2D, 1, false);
    ReadWithTypeTree(*read, tree, bytes);
    EXPECT_STREQ("Older", read->GetName());
    EXPECT_EQ(40, read->GetWidth());
    // The stored m_GenerateMips has no field of the same kind in the texture; it ends up as a bit
    // in the flags.
    EXPECT_TRUE((read->GetFlags() & kRTFlagAutoGenerateMips) != 0);
    EXPECT_EQ(0.5f, read->GetInitializationColor().g);
    EXPECT_EQ(kCustomRenderTextureOnRequest, read->GetUpdateMode());
    EXPECT_EQ(2.0f, read->GetUpdatePeriod());
    EXPECT_EQ(1u, read->GetShaderPass());
    EXPECT_EQ(7u, read->GetCubemapFaceMask());
    EXPECT_TRUE(read->GetWrapUpdateZones());
    // Not stored: the defaults.
    EXPECT_TRUE(read->GetUpdateZones().empty());
    // The stored update mode must not spill over into the initialisation mode, which keeps its own
    // default.
    EXPECT_EQ(kCustomRenderTextureOnRequest, read->GetInitializationMode());
}

TEST_F(CustomRenderTextureTest, DataCutShortIsRefusedWithDefaults)
{
    CustomRenderTexture* texture = Make("Stored", 64, 32);
    // The mask, the mode and the zones all differ from their defaults, so any value taken from cut
    // data would be noticed below.
    texture->SetCubemapFaceMask(0x3);
    texture->SetUpdateMode(kCustomRenderTextureContinuous);
    const UpdateZoneInfo zones[2] = {Zone(1, 2, 3, 4), Zone(5, 6, 7, 8)};
    texture->SetUpdateZones(zones, 2);
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*texture);
    LogTestCapture capture;
    int refused = 0;
    // The last value is the wrap flag; only its alignment bytes follow.
    const size_t lastValueEnd = bytes.size() - 3;
    // Tries each length from empty data up to one byte short of the last value, so the cut falls
    // inside every field at least once.
    for (size_t cut = 0; cut < lastValueEnd; ++cut)
    {
        SCOPED_TRACE(cut);
        // A fresh texture for each length, so no value can be left over from the read before.
        CustomRenderTexture* read = Make("Read", 16, 16, kTexDim2D, 1, false);
        ReadWithStreamTransfer(*read, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
        // Nothing of what was cut off is taken: the custom settings are the defaults.
        EXPECT_EQ(0xFFFFFFFFu, read->GetCubemapFaceMask());
        EXPECT_EQ(kCustomRenderTextureAtLoad, read->GetUpdateMode());
        EXPECT_TRUE(read->GetUpdateZones().empty());
        ++refused;
        DeleteObject(read);
        // The texture just deleted is the last one Make added, so this keeps TearDown from
        // deleting it again.
        m_Textures.pop_back();
    }
    EXPECT_EQ(int(lastValueEnd), refused);
    const std::vector<std::string> texts = capture.ListenedTexts();
    // Named as far as the name was read.
    const std::string refusal = "' ends before its settings; they are left at their defaults.";
    // Each cut must log exactly one refusal. The length is tested before compare, because the
    // subtraction would wrap round for a text shorter than the ending.
    EXPECT_EQ(lastValueEnd, size_t(std::count_if(texts.begin(), texts.end(), [&refusal](const std::string& text) {
        return text.rfind("The stored data of Custom Render Texture '", 0) == 0 && text.size() > refusal.size() &&
               text.compare(text.size() - refusal.size(), refusal.size(), refusal) == 0;
    })));
    // Cuts inside the name give a shorter name or none, so the full name is only required to turn
    // up at least once.
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), "The stored data of Custom Render Texture 'Stored" + refusal));
}

TEST_F(CustomRenderTextureTest, ZoneBatches)
{
    struct Case
    {
        const char* name;
        std::vector<UpdateZoneInfo> zones;
        uint32_t shaderPass;
        std::vector<std::vector<int32_t>> batches; // pass, count, swap
    };
    // Twenty zones with the same pass, more than the sixteen one batch can take, to force a split
    // by size alone.
    std::vector<UpdateZoneInfo> twenty(20, Zone(0.5f, 0.5f, 0.1f, 0.1f));
    // Every second zone names pass 1 while the rest use the main pass, so no two neighbours can
    // share a batch.
    std::vector<UpdateZoneInfo> alternating;
    for (int i = 0; i < 4; ++i)
        alternating.push_back(Zone(0.5f, 0.5f, 0.1f, 0.1f, i % 2 == 0 ? -1 : 1));
    const Case cases[] = {
        {"no zones", {}, 0, {{-1, 1, 0}}},
        {"twenty zones", twenty, 0, {{-1, 16, 0}, {-1, 4, 0}}},
        {"alternating passes", alternating, 0, {{-1, 1, 0}, {1, 1, 0}, {-1, 1, 0}, {1, 1, 0}}},
        {"the main pass by number", {Zone(0.5f, 0.5f, 0.1f, 0.1f), Zone(0.5f, 0.5f, 0.1f, 0.1f, 2)}, 2, {{-1, 2, 0}}},
        {"a swap starts a batch", {Zone(0.5f, 0.5f, 0.1f, 0.1f), Zone(0.5f, 0.5f, 0.1f, 0.1f, -1, true), Zone(0.5f, 0.5f, 0.1f, 0.1f)}, 0,
            {{-1, 1, 0}, {-1, 2, 1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CustomRenderTexture* texture = Make("Zones");
        texture->SetShaderPass(c.shaderPass);
        texture->SetUpdateZones(c.zones.data(), int32_t(c.zones.size()));
        // Called directly, so the arrays are checked without running a frame.
        texture->RebuildZoneArrays();
        EXPECT_FALSE(texture->AreZoneArraysDirty());
        const auto& batches = texture->GetZoneBatches();
        ASSERT_EQ(c.batches.size(), batches.size());
        for (size_t k = 0; k < batches.size(); ++k)
        {
            EXPECT_EQ(c.batches[k][0], batches[k].pass) << k;
            EXPECT_EQ(c.batches[k][1], batches[k].zoneCount) << k;
            EXPECT_EQ(c.batches[k][2] != 0, batches[k].needSwap) << k;
        }
        // The ids go on across the batch border. Zone 16 is the first of the second batch and
        // still has id 16, not 0.
        if (c.zones.size() == 20)
        {
            EXPECT_EQ(16u, texture->GetZonePrimitiveIDs()[16]);
            EXPECT_EQ(19u, texture->GetZonePrimitiveIDs()[19]);
        }
        // An empty list is treated as one zone with id 0 over the full texture, so the update
        // still draws something.
        if (c.zones.empty())
        {
            EXPECT_EQ(0u, texture->GetZonePrimitiveIDs()[0]);
            EXPECT_EQ(1.0f, texture->GetZoneSizesAndRotations()[0].x);
        }
    }
}

TEST_F(CustomRenderTextureTest, WrapCopiesAndSpaceConversion)
{
    CustomRenderTexture* texture = Make("Wrap", 256, 128);
    texture->SetWrapUpdateZones(true);
    // The first zone reaches from 0.85 to 1.05 in x and so crosses one edge. The second crosses
    // the edges of both x and y.
    const UpdateZoneInfo zones[2] = {Zone(0.95f, 0.5f, 0.2f, 0.2f), Zone(0.95f, 0.95f, 0.2f, 0.2f)};
    texture->SetUpdateZones(zones, 2);
    texture->RebuildZoneArrays();
    const auto& centers = texture->GetZoneCenters();
    // Two entries for the first zone and four for the second, which needs a copy for x, for y and
    // for the corner.
    ASSERT_EQ(6u, centers.size());
    // A copy is the centre moved by a whole texture, 0.95 - 1 = -0.05, so its visible part lands
    // at the opposite edge. Copies follow directly after their own zone.
    const float expected[6][2] = {{0.95f, 0.5f}, {-0.05f, 0.5f}, {0.95f, 0.95f}, {-0.05f, 0.95f}, {0.95f, -0.05f}, {-0.05f, -0.05f}};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_NEAR(expected[i][0], centers[i].x, 1e-6f) << i;
        EXPECT_NEAR(expected[i][1], centers[i].y, 1e-6f) << i;
    }
    // Copies carry the id of the zone they came from, so a shader sees one zone and not several.
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 1, 1, 1, 1}), std::vector<uint32_t>(texture->GetZonePrimitiveIDs().begin(), texture->GetZonePrimitiveIDs().end()));

    CustomRenderTexture* volume = Make("Space", 256, 128, kTexDim3D, 8);
    const UpdateZoneInfo centre = Zone(0.5f, 0.5f, 1, 1);
    volume->SetUpdateZones(&centre, 1);
    volume->SetUpdateZoneSpace(kCustomRenderTextureZonePixels);
    // Each axis is scaled by its own size: 0.5 * 256, 0.5 * 128 and 0.5 * 8. The zones already set
    // are converted along with the space.
    EXPECT_EQ(Vector3f(128, 64, 4), volume->GetUpdateZones()[0].updateZoneCenter);
    volume->SetUpdateZoneSpace(kCustomRenderTextureZoneNormalized);
    // The way back divides by the same sizes, so halves and powers of two return exactly.
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 0.5f), volume->GetUpdateZones()[0].updateZoneCenter);
}

TEST_F(CustomRenderTextureTest, SliceRangeOfAVolumeZone)
{
    CustomRenderTexture* volume = Make("Volume", 8, 8, kTexDim3D, 16);
    // Starts from impossible values, so a call that left them unset would be noticed.
    int32_t first = -1;
    int32_t count = -1;
    CustomRenderTextureManager::GetSliceRange(*volume, first, count);
    EXPECT_EQ(0, first);
    EXPECT_EQ(16, count);
    UpdateZoneInfo zone = Zone(0.5f, 0.5f, 1, 1);
    zone.updateZoneCenter.z = 0.5f;
    zone.updateZoneSize.z = 0.25f;
    volume->SetUpdateZones(&zone, 1);
    CustomRenderTextureManager::GetSliceRange(*volume, first, count);
    // The start is (0.5 - 0.125) * 16 = 6 and the extent 0.25 * 16 = 4.
    EXPECT_EQ(6, first);
    EXPECT_EQ(4, count);

    // Two zones: from the lowest start to the furthest end.
    UpdateZoneInfo two[2] = {zone, zone};
    two[1].updateZoneCenter.z = 0.125f;
    two[1].updateZoneSize.z = 0.125f;
    volume->SetUpdateZones(two, 2);
    CustomRenderTextureManager::GetSliceRange(*volume, first, count);
    // The second zone covers slices 1 and 2, the first 6 to 9. The range runs from 1 up to 10, so
    // it is 9 slices long and includes the gap between them.
    EXPECT_EQ(1, first);
    EXPECT_EQ(9, count);

    // Slices outside the texture are not drawn.
    zone.updateZoneCenter.z = 0.0f;
    zone.updateZoneSize.z = 1.0f;
    volume->SetUpdateZones(&zone, 1);
    CustomRenderTextureManager::GetSliceRange(*volume, first, count);
    // The zone runs from -8 to 8, and only the half inside the volume is left.
    EXPECT_EQ(0, first);
    EXPECT_EQ(8, count);
}

TEST_F(CustomRenderTextureTest, RequestsPeriodsAndOneRunPerFrame)
{
    Material* material = MakeMaterial();
    CustomRenderTexture* onRequest = Make("OnRequest");
    onRequest->SetUpdateMode(kCustomRenderTextureOnRequest);
    onRequest->SetMaterial(PPtr<Material>(material->GetInstanceID()));
    // Draws the at-load update queued by Make, so the log below holds only requested updates.
    RunFrame();
    Device().ClearLog();
    onRequest->Update(3);
    RunFrame();
    // Each of the three requests draws one full-texture zone, which is six vertices.
    EXPECT_EQ(3, CountCalls("DrawProcedural(0, 6, 1)"));
    Device().ClearLog();
    // The frame number is the one already run, so nothing happens. The request made next must
    // survive a second such call and be drawn by the forced one.
    Manager().Update(false, m_Frame, 1.0f / 60.0f);
    onRequest->Update(1);
    Manager().Update(false, m_Frame, 1.0f / 60.0f);
    EXPECT_EQ(0, CountCalls("DrawProcedural"));
    Manager().Update(true, m_Frame, 1.0f / 60.0f);
    EXPECT_EQ(1, CountCalls("DrawProcedural"));

    CustomRenderTexture* continuous = Make("Continuous");
    continuous->SetMaterial(PPtr<Material>(material->GetInstanceID()));
    continuous->SetUpdateMode(kCustomRenderTextureContinuous);
    continuous->SetUpdatePeriod(0.5f);
    // The request is ignored in continuous mode, and the at-load entry from Make went when the
    // mode changed, so the pending list is empty.
    continuous->Update(3);
    EXPECT_TRUE(Manager().GetPendingUpdates().empty());
    std::vector<int> updatedFrames;
    for (int i = 1; i <= 90; ++i)
    {
        Device().ClearLog();
        RunFrame(1.0f / 60.0f);
        // Both textures use the same material, so a draw by either is counted. An update of the
        // continuous texture that also set off the other would break the spacing checked below.
        if (CountCalls("DrawProcedural") > 0)
            updatedFrames.push_back(i);
    }
    // Ninety frames are 1.5 seconds, about three periods of 0.5. The range leaves room for where
    // the first update falls and for rounding.
    ASSERT_GE(updatedFrames.size(), 2u);
    ASSERT_LE(updatedFrames.size(), 4u);
    for (size_t i = 1; i < updatedFrames.size(); ++i)
    {
        // Half a second is 30 frames. Adding up 1/60 in floats may reach the period a frame early
        // or late, hence the margin of one.
        EXPECT_GE(updatedFrames[i] - updatedFrames[i - 1], 29);
        EXPECT_LE(updatedFrames[i] - updatedFrames[i - 1], 31);
    }
}

TEST_F(CustomRenderTextureTest, ReadersUpdateAfterWhatTheyReadAndNoticeItsDestruction)
{
    // The reader is made first on purpose, so plain registration order would draw the two the
    // wrong way round.
    CustomRenderTexture* reader = Make("Reader", 32, 32);
    CustomRenderTexture* source = Make("Source", 16, 16);
    Material* sourceMaterial = MakeMaterial("SourceMaterial");
    Material* readerMaterial = MakeMaterial("ReaderMaterial");
    // This binding is the only link between the two textures. The manager has to find the
    // dependency through the material.
    readerMaterial->SetTexture(PropertyID("_Source"), source);
    source->SetMaterial(PPtr<Material>(sourceMaterial->GetInstanceID()));
    reader->SetMaterial(PPtr<Material>(readerMaterial->GetInstanceID()));
    Device().ClearLog();
    RunFrame();
    // The link is kept at both ends: the reader lists what it reads, and the source lists who
    // reads it.
    EXPECT_EQ((std::vector<int32_t>{source->GetInstanceID()}), std::vector<int32_t>(reader->GetDependencies().begin(), reader->GetDependencies().end()));
    EXPECT_EQ((std::vector<int32_t>{reader->GetInstanceID()}), std::vector<int32_t>(source->GetDependents().begin(), source->GetDependents().end()));
    // Registered reader first, drawn second.
    EXPECT_TRUE(SourceDrawnFirst());

    // Both asked again, in the other order: the order holds.
    reader->Update(1);
    source->Update(1);
    Device().ClearLog();
    RunFrame();
    EXPECT_TRUE(SourceDrawnFirst());

    // The reader's checksums are reset when its source goes: it is rebuilt and updated once.
    std::erase(m_Textures, source);
    DeleteObject(source);
    EXPECT_EQ(0u, reader->GetMaterialChecksum());
    EXPECT_TRUE(reader->GetDependencies().empty());
    Device().ClearLog();
    RunFrame();
    // One draw shows that losing the source counts as a change. The frame after must draw nothing,
    // or the reader would be updating without end.
    EXPECT_EQ(1, CountCalls("DrawProcedural"));
    Device().ClearLog();
    RunFrame();
    EXPECT_EQ(0, CountCalls("DrawProcedural"));
}

TEST_F(CustomRenderTextureTest, ChangedMaterialUpdatesOnceAtTheNextFrame)
{
    Material* material = MakeMaterial();
    CustomRenderTexture* texture = Make("Probe");
    texture->SetMaterial(PPtr<Material>(material->GetInstanceID()));
    // Takes care of the at-load update. The next frame, with an empty log, shows that an unchanged
    // material causes no draw.
    RunFrame();
    Device().ClearLog();
    RunFrame();
    EXPECT_EQ(0, CountCalls("DrawProcedural"));
    const float red[4] = {1, 0, 0, 1};
    // Nobody asks for an update here. The draw in the next frame comes from the changed material
    // alone.
    material->SetVector(PropertyID("_Tint"), red);
    RunFrame();
    EXPECT_EQ(1, CountCalls("DrawProcedural"));
}

TEST_F(CustomRenderTextureTest, CubeTargetsAndTheDoubleBuffer)
{
    Material* material = MakeMaterial();
    CustomRenderTexture* cube = Make("Cube", 8, 8, kTexDimCube);
    cube->SetMaterial(PPtr<Material>(material->GetInstanceID()));
    cube->SetDoubleBuffered(true);
    cube->SetCubemapFaceMask(0x5);
    cube->SetInitializationMode(kCustomRenderTextureAtLoad);
    // The second buffer is not made by the setter but during the next frame, which the check after
    // RunFrame confirms.
    ASSERT_EQ(nullptr, cube->GetDoubleBuffer());
    Device().ClearLog();
    RunFrame();
    ASSERT_NE(nullptr, cube->GetDoubleBuffer());
    EXPECT_STREQ("Cube_2", cube->GetDoubleBuffer()->GetName());
    // Six faces in both buffers, cleared to the initialisation colour.
    EXPECT_EQ(12, CountCalls("Clear(1, 1 1 1 1, 1, 0)"));
    // Faces 0 and 2 drawn, into the double buffer, after its copy into the texture.
    EXPECT_EQ(2, CountCalls("DrawProcedural"));
    // One copy for the whole update and not one for each face, since the single zone asks for no
    // swap.
    EXPECT_EQ(1, CountCalls("CopyTextureFull"));

    // A new size replaces the buffer at the next frame; turning it off releases it.
    const int32_t before = cube->GetDoubleBuffer()->GetInstanceID();
    // Released before the size is changed, so the new size applies to a texture without a surface.
    cube->Release();
    cube->SetWidth(16);
    cube->SetHeight(16);
    RunFrame();
    ASSERT_NE(nullptr, cube->GetDoubleBuffer());
    // A different instance ID proves that a new buffer was made and the old one was not merely
    // resized.
    EXPECT_NE(before, cube->GetDoubleBuffer()->GetInstanceID()) << "replaced";
    EXPECT_EQ(16, cube->GetDoubleBuffer()->GetWidth());
    cube->SetDoubleBuffered(false);
    RunFrame();
    EXPECT_EQ(nullptr, cube->GetDoubleBuffer());
}

// A zone's pass at or beyond the material's pass count is not drawn.
TEST_F(CustomRenderTextureTest, ZonePassBeyondTheMaterialIsSkipped)
{
    Material* material = MakeMaterial();
    CustomRenderTexture* texture = Make("Probe");
    texture->SetMaterial(PPtr<Material>(material->GetInstanceID()));
    // With two passes in the material, the zones ask for the texture's own pass, the missing pass
    // 7 and pass 1. Each is a batch of its own.
    const UpdateZoneInfo zones[3] = {Zone(0.5f, 0.5f, 1, 1), Zone(0.5f, 0.5f, 1, 1, 7), Zone(0.5f, 0.5f, 1, 1, 1)};
    texture->SetUpdateZones(zones, 3);
    Device().ClearLog();
    RunFrame();
    // The zone after the skipped one is still drawn, so the skip passes over one batch and does
    // not end the update.
    EXPECT_EQ(2, CountCalls("DrawProcedural(0, 6, 1)"));
}

// A texture asked for several times in a frame and destroyed before it leaves none of its entries.
TEST_F(CustomRenderTextureTest, DestroyedTextureLeavesNoPendingEntries)
{
    Material* material = MakeMaterial();
    CustomRenderTexture* texture = Make("Gone");
    texture->SetMaterial(PPtr<Material>(material->GetInstanceID()));
    texture->SetUpdateMode(kCustomRenderTextureOnRequest);
    // Once at load, three times asked.
    texture->Update(3);
    // The at-load entry from Make is still there after the change to on-request, and the three
    // requests are added without merging.
    EXPECT_EQ(4u, Manager().GetPendingUpdates().size());
    std::erase(m_Textures, texture);
    DeleteObject(texture);
    // A single leftover entry would be a dangling pointer for the next frame, which is why a frame
    // is run afterwards as well.
    EXPECT_TRUE(Manager().GetPendingUpdates().empty());
    EXPECT_TRUE(Manager().GetTextures().empty());
    Device().ClearLog();
    RunFrame();
    EXPECT_EQ(0, CountCalls("DrawProcedural"));
}

namespace
{
    // What one blit was asked to do, kept so the test can look at it after the frame.
    struct RecordedBlit
    {
        RenderTexture* destination;
        Material* material;
        int32_t pass;
    };
    // Shared by the whole file, because the blit hook is a plain function pointer and cannot carry
    // state of its own. A test clears it before use.
    std::vector<RecordedBlit> s_Blits;
    // Stands in for the real blit and only notes its arguments, so the blits themselves leave no
    // draws in the device log.
    void RecordBlit(Texture*, RenderTexture* destination, int32_t, Material* material, int32_t pass, const Vector2f&, const Vector2f&)
    {
        s_Blits.push_back(RecordedBlit{destination, material, pass});
    }
}

// From a material: its first pass blitted over each target, with the target's parameters set.
TEST_F(CustomRenderTextureTest, InitializationFromAMaterialBlitsItsFirstPass)
{
    s_Blits.clear();
    SetBlitMaterialPassFunction(RecordBlit);
    Material* init = MakeMaterial("Init");
    // Four slices and no double buffer, so exactly four targets have to be initialised.
    CustomRenderTexture* volume = Make("Volume", 8, 8, kTexDim3D, 4);
    volume->SetInitializationSource(kCustomRenderTextureInitFromMaterial);
    volume->SetInitializationMaterial(PPtr<Material>(init->GetInstanceID()));
    volume->Initialize();
    Device().ClearLog();
    RunFrame();
    // Taken out before the first assertion, as a failing ASSERT leaves the test at once and the
    // hook would stay in place for the tests that follow.
    SetBlitMaterialPassFunction(nullptr);
    ASSERT_EQ(4u, s_Blits.size());
    for (const RecordedBlit& blit : s_Blits)
    {
        EXPECT_EQ(volume, blit.destination);
        EXPECT_EQ(init, blit.material);
        EXPECT_EQ(0, blit.pass);
    }
    // The material keeps the values of the last target, so these are the vectors of slice 3: width
    // 8, depth 4, index 3, and 3 / 4 = 0.75 as the position in the volume.
    float info[4];
    init->GetVector(PropertyID("_CustomRenderTextureInfo"), info);
    EXPECT_EQ(8.0f, info[0]);
    EXPECT_EQ(4.0f, info[2]);
    EXPECT_EQ(3.0f, info[3]);
    float parameters[4];
    init->GetVector(PropertyID("CustomRenderTextureParameters"), parameters);
    EXPECT_EQ(0.75f, parameters[1]);
    EXPECT_EQ(1.0f, parameters[2]);
    // A material source replaces the clear and is not drawn on top of one.
    EXPECT_EQ(0, CountCalls("Clear("));
}

TEST_F(CustomRenderTextureTest, DeviceCallbackRecreatesResourcesAndContents)
{
    CustomRenderTexture* texture = Make("Probe");
    // On request for updates as well as initialisation, so after the first frame both pending
    // lists are empty and stay so until something asks.
    texture->SetUpdateMode(kCustomRenderTextureOnRequest);
    RunFrame();
    EXPECT_TRUE(Manager().AreDeviceResourcesCreated());
    EXPECT_NE(nullptr, Manager().GetDepthState());
    EXPECT_TRUE(Manager().GetPendingInitializations().empty());
    // Calls the registered callbacks the way a device would when it asks for its resources again.
    // The manager reaches them through the registration made at its creation.
    GetGfxDeviceResourceCallbacks().Invoke();
    // One entry in each list: the contents are queued to be made again, though neither mode would
    // do so by itself.
    EXPECT_EQ(1u, Manager().GetPendingInitializations().size());
    EXPECT_EQ(1u, Manager().GetPendingUpdates().size());
}
