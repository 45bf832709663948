// The texture base over the recording device: defaults and ids, settings that must and must not
// reach the device, the anisotropy policies, the master texture limit, the id registry, the
// device-format table and the 2D chain upload with its limits.
#include "Runtime/Textures/Texture.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Images/CrunchTestWriter.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderGlobalProperties.h"
#include "Runtime/Shaders/ShaderGlobalTextures.h"
#include "Runtime/Textures/SpriteGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
    // Checks the texture base class against a device that records its calls as text, so behaviour
    // is judged by comparing recorded lines with expected strings. The fixture installs that
    // device in both device slots, fixes two device capabilities and creates textures through the
    // object system. The usual pattern is to create a texture, clear the recorded calls, act, then
    // read the lines that start with a given prefix. Filtering policies, the master limit,
    // capabilities and listeners are process-wide, so whatever a test changes must be put back
    // before the next one runs.
    TypeRecord g_TestTextureType;

    // The smallest concrete texture: a size, a dimension and a log of unloads and reloads.
    class TestTexture : public Texture
    {
    public:
        TestTexture(MemLabel label, ObjectCreationMode mode) : Texture(label, mode) {}
        static const TypeRecord* GetTypeRecord() { return &g_TestTextureType; }
        const TypeRecord* GetType() const override { return &g_TestTextureType; }
        int32_t GetWidth() const override { return width; }
        int32_t GetHeight() const override { return height; }
        int32_t GetDimension() const override { return 2; }
        // The force flag goes into the logged text so that a test can tell a forced unload from a
        // plain one. The shared log also shows that the unload came before the reload.
        void UnloadFromDevice(bool force) override { events.push_back(force ? "unload(force)" : "unload"); }
        void ReloadToDevice() override { events.push_back("reload"); }
        void SetMips(int32_t count) { SetMipCount(count); }

        // A power of two by default, so a texture is not clamped for its size until a test sets an
        // odd width such as 100.
        int32_t width = 64;
        int32_t height = 64;
        std::vector<std::string> events;
    };

    // The anisotropy of a recorded SetTextureParams line: its seventh argument.
    int AnisoField(const std::string& line)
    {
        unsigned id;
        // Only aniso has a starting value. If the line ends before the seventh field, sscanf
        // leaves it alone and -1 comes back, which matches no expected level.
        int dimension, filter, u, v, w, aniso = -1;
        std::sscanf(line.c_str(), "SetTextureParams(%u, %d, %d, %d, %d, %d, %d", &id, &dimension, &filter, &u, &v, &w, &aniso);
        return aniso;
    }

    Object* ProduceTestTexture(MemLabel label, ObjectCreationMode mode) { return KAVRI_NEW(TestTexture, label)(label, mode); }

    // Runs from every SetUp, but the type registry outlives a single test, so each of the two
    // registrations is guarded and takes effect at most once here.
    void EnsureTestTextureType()
    {
        // GameObject stands in for the whole set of core classes: if it is known, something in
        // this process has registered them already and doing it again is skipped.
        if (FindTypeByName("GameObject") == nullptr)
        {
            RegisterCoreClasses();
            GetTypeRegistry()->AssignRuntimeTypeIndices();
        }
        static bool registered = false;
        if (registered)
            return;
        registered = true;
        TypeRegistrationDesc desc = {};
        // Puts the type under Texture's record. The factory below is what builds the object that
        // ProduceObject hands to NewTexture.
        desc.init.base = &kTypeRecordTexture;
        desc.init.factory = ProduceTestTexture;
        desc.init.className = "TestTexture";
        desc.init.persistentTypeID = 900101;
        desc.type = &g_TestTextureType;
        GetTypeRegistry()->Register(desc);
        // The indices are assigned a second time because this type did not exist when the core
        // classes got theirs.
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }

    class TextureTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            EnsureTestTextureType();
            SetGfxDevice(&m_Device);
            SetBackendGfxDevice(&m_Device);
            GraphicsCaps& caps = GetGraphicsCaps();
            // Slot 0 holds npotSupport and slot 1 maxTextureSize; TearDown reads them back in the
            // same order.
            m_SavedCaps[0] = caps.npotSupport;
            m_SavedCaps[1] = caps.maxTextureSize;
            // With these values, sizes such as 64 or 256 are neither clamped nor reduced. Tests of
            // those paths lower one of the two themselves, and TearDown undoes it.
            caps.npotSupport = 2;
            caps.maxTextureSize = 16384;
        }
        void TearDown() override
        {
            // Textures go first, while the device is still installed, because destroying one sends
            // FreeTextureID to it. The device pointers are nulled last, since m_Device dies with
            // the fixture and would otherwise be left dangling.
            for (TestTexture* texture : m_Textures)
                DeleteObject(texture);
            {
                LogTestCapture quiet;
                // Back to the initial limits of 9 and 16 and to mode 1. The true in the next call
                // forces the mode through even if it is already 1.
                Texture::SetGlobalAnisotropicFilteringLimits(9, 16);
                Texture::SetAnisotropicFilteringMode(1, true);
            }
            // With false as the second argument the limit is stored without a reload.
            Texture::SetMasterTextureLimit(0, false);
            GraphicsCaps& caps = GetGraphicsCaps();
            caps.npotSupport = m_SavedCaps[0];
            caps.maxTextureSize = m_SavedCaps[1];
            SetBackendGfxDevice(nullptr);
            SetGfxDevice(nullptr);
        }

        // The fixture owns what this returns. A test that destroys a texture itself must first
        // take the pointer out of m_Textures, or TearDown would delete it a second time.
        TestTexture* NewTexture()
        {
            TestTexture* texture = static_cast<TestTexture*>(
                ProduceObject(&kTypeRecordTexture, &g_TestTextureType, 0, kMemTexture, kCreateObjectDefault));
            m_Textures.push_back(texture);
            return texture;
        }

        std::vector<std::string> Params() { return m_Device.CallsStartingWith("SetTextureParams"); }

        RecordingGfxDevice m_Device;
        std::vector<TestTexture*> m_Textures;
        int32_t m_SavedCaps[2] = {};
    };
}

TEST_F(TextureTest, NewTexturesHaveTheDefaultsAndADeviceID)
{
    TestTexture* texture = NewTexture();
    const GLTextureSettings& s = texture->GetSettings();
    EXPECT_EQ(1, s.m_FilterMode);
    EXPECT_EQ(1, s.m_Aniso);
    EXPECT_EQ(0.0f, s.m_MipBias);
    EXPECT_EQ(0, s.m_WrapU + s.m_WrapV + s.m_WrapW);
    // Starting at 0 shows that GetTexelSize really wrote the 1.0 values expected below.
    float x = 0, y = 0;
    texture->GetTexelSize(x, y);
    EXPECT_EQ(1.0f, x);
    EXPECT_EQ(1.0f, y);
    EXPECT_EQ(1, texture->GetMipmapCount());
    EXPECT_FALSE(texture->HasMipMap());
    EXPECT_EQ(4, texture->GetForcedFallbackFormat());
    EXPECT_FALSE(texture->GetDownscaleFallback());
    EXPECT_EQ(0, texture->GetColorSpace());
    EXPECT_EQ(0, texture->GetLightmapFormat());
    EXPECT_EQ(2, texture->GetSamplerKind());
    EXPECT_NE(0u, texture->GetTextureID());
    // The second texture is created while the first is still alive, so the two ids must differ.
    EXPECT_NE(texture->GetTextureID(), NewTexture()->GetTextureID());
}

// Each row: a setter call on a fresh texture and whether the device hears of it.
TEST_F(TextureTest, SettingsReachTheDeviceOnlyOnARealChange)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(Texture&);
        bool applies;
    };
    // The "same" rows pass the values a new texture already has: filter 1, aniso 1, bias 0, wrap 0
    // and colour space 0. The two "stored" rows do change a value, yet expect no call, which is
    // how those setters differ from SetLightmapFormat and SetColorSpace.
    const Case cases[] = {
        {"same filter", [](Texture& t) { t.SetFilterMode(1); }, false},
        {"new filter", [](Texture& t) { t.SetFilterMode(0); }, true},
        {"same aniso", [](Texture& t) { t.SetAnisoLevel(1); }, false},
        {"new aniso", [](Texture& t) { t.SetAnisoLevel(4); }, true},
        {"same bias", [](Texture& t) { t.SetMipMapBias(0.0f); }, false},
        {"new bias", [](Texture& t) { t.SetMipMapBias(0.5f); }, true},
        {"NaN bias", [](Texture& t) { t.SetMipMapBias(std::nanf("")); }, true},
        {"same wrap U", [](Texture& t) { t.SetWrapModeU(0); }, false},
        {"new wrap V", [](Texture& t) { t.SetWrapModeV(1); }, true},
        {"new wrap W", [](Texture& t) { t.SetWrapModeW(2); }, true},
        {"same wrap", [](Texture& t) { t.SetWrapMode(0); }, false},
        {"new wrap", [](Texture& t) { t.SetWrapMode(1); }, true},
        {"same colour space", [](Texture& t) { t.SetColorSpace(0); }, false},
        {"new colour space", [](Texture& t) { t.SetColorSpace(1); }, true},
        {"new usage mode", [](Texture& t) { t.SetLightmapFormat(2); }, true},
        {"stored usage mode", [](Texture& t) { t.SetStoredLightmapFormat(3); }, false},
        {"stored colour space", [](Texture& t) { t.SetStoredColorSpace(1); }, false},
    };
    for (const Case& c : cases)
    {
        // A fresh texture for each row keeps one row's change from turning the next row's "same"
        // value into a new one. Clearing the calls afterwards drops whatever creation recorded.
        TestTexture* texture = NewTexture();
        m_Device.calls.clear();
        c.change(*texture);
        EXPECT_EQ(c.applies ? 1u : 0u, Params().size()) << c.name;
    }

    // A NaN bias stays "different" every time.
    TestTexture* texture = NewTexture();
    // These calls leave NaN as the stored bias, so the measured call compares NaN with NaN. NaN is
    // unequal even to itself, hence one more device call.
    texture->SetMipMapBias(std::nanf(""));
    texture->SetMipMapBias(std::nanf(""));
    m_Device.calls.clear();
    texture->SetMipMapBias(std::nanf(""));
    EXPECT_EQ(1u, Params().size());
}

TEST_F(TextureTest, SetWrapModeChangesAllThreeAxesAndAppliesOnce)
{
    TestTexture* texture = NewTexture();
    // U and V already hold 1 and only W is still 0. A test of U alone would find nothing to do, so
    // the single expected call shows that W is compared too.
    texture->GetSettingsForWriting().m_WrapU = 1;
    texture->GetSettingsForWriting().m_WrapV = 1;
    m_Device.calls.clear();
    texture->SetWrapMode(1);
    const std::vector<std::string> params = Params();
    ASSERT_EQ(1u, params.size());
    const std::string id = std::to_string(texture->GetTextureID());
    // The fields start with id, dimension 2, filter 1, then the three wrap modes and the
    // anisotropy; all three wraps must read 1.
    EXPECT_EQ("SetTextureParams(" + id + ", 2, 1, 1, 1, 1, 1, 0, 0, 0, 2)", params[0]);
    EXPECT_EQ(1, texture->GetWrapMode());
}

TEST_F(TextureTest, ApplySettingsBuildsTheRecordFromTheTexture)
{
    GetGraphicsCaps().npotSupport = 1;
    TestTexture* texture = NewTexture();
    // 100 x 64 is not a power of two. The stored wrap modes are still 0, so the 1s in the expected
    // line come from ApplySettings and not from the settings.
    texture->width = 100;
    texture->SetMips(1);
    texture->GetSettingsForWriting().m_FilterMode = 2;
    m_Device.calls.clear();
    texture->ApplySettings();
    const std::string id = std::to_string(texture->GetTextureID());
    // Non-power-of-two on a partly supporting device: clamp; trilinear without mips: bilinear.
    ASSERT_EQ(1u, Params().size());
    EXPECT_EQ("SetTextureParams(" + id + ", 2, 1, 1, 1, 1, 1, 0, 0, 0, 2)", Params()[0]);

    // The stored settings are not touched between the two halves. That the second line shows
    // filter 2 and wrap 0 proves that the earlier corrections went only into the record sent to
    // the device.
    GetGraphicsCaps().npotSupport = 2;
    texture->width = 64;
    // Seven levels are the full chain of 64 x 64 (64, 32, 16, 8, 4, 2, 1). Filter 2 is now kept,
    // and the ninth field turns from 0 to 1.
    texture->SetMips(7);
    m_Device.calls.clear();
    texture->ApplySettings();
    EXPECT_EQ("SetTextureParams(" + id + ", 2, 2, 0, 0, 0, 1, 0, 1, 0, 2)", Params()[0]);
}

TEST_F(TextureTest, AnisotropicModesAndLimitsReachEveryTexture)
{
    // Three textures for three outcomes: plain keeps aniso 1 and filter 1 and follows the mode,
    // while none (aniso 0) and point (filter 0) must send 1 in every mode.
    TestTexture* plain = NewTexture();
    TestTexture* none = NewTexture();
    none->GetSettingsForWriting().m_Aniso = 0;
    TestTexture* point = NewTexture();
    point->GetSettingsForWriting().m_FilterMode = 0;

    struct Case
    {
        int32_t mode;
        int32_t plainAniso;
    };
    // Mode 1 is in force when the test starts, so beginning with 2 makes each row a real change;
    // an unforced repeat would send nothing. In mode 2 the lower limit of 9 replaces plain's own
    // level of 1.
    const Case cases[] = {{2, 9}, {0, 1}, {1, 1}};
    for (const Case& c : cases)
    {
        m_Device.calls.clear();
        Texture::SetAnisotropicFilteringMode(c.mode);
        EXPECT_EQ(c.mode, Texture::GetAnisotropicFilteringMode());
        for (TestTexture* texture : {plain, none, point})
        {
            // The comma ends the id, so that the prefix for id 1 does not also match id 12.
            const std::string prefix = "SetTextureParams(" + std::to_string(texture->GetTextureID()) + ",";
            const std::vector<std::string> sent = m_Device.CallsStartingWith(prefix.c_str());
            ASSERT_EQ(1u, sent.size()) << c.mode;
            EXPECT_EQ(texture == plain ? c.plainAniso : 1, AnisoField(sent[0])) << sent[0];
        }
    }
    // Same mode without force: nothing.
    m_Device.calls.clear();
    Texture::SetAnisotropicFilteringMode(1);
    EXPECT_TRUE(Params().empty());
    // The initial limits are 9 and 16: (-1, -1) changes nothing.
    Texture::SetGlobalAnisotropicFilteringLimits(-1, -1);
    EXPECT_TRUE(Params().empty());
    Texture::SetGlobalAnisotropicFilteringLimits(4, 8);
    // One line for each of the three live textures. The count relies on earlier tests having
    // deleted theirs.
    EXPECT_EQ(3u, Params().size());
}

TEST_F(TextureTest, MasterTextureLimitReloadsTexturesThatCanReload)
{
    TestTexture* texture = NewTexture();
    // A reload needs both a changed limit and true as the second argument. Here 2 is only stored,
    // the repeat with true changes nothing, and going to 1 with true unloads and then reloads.
    Texture::SetMasterTextureLimit(2, false);
    EXPECT_EQ(2, Texture::GetMasterTextureLimit());
    EXPECT_TRUE(texture->events.empty());
    Texture::SetMasterTextureLimit(2, true);
    EXPECT_TRUE(texture->events.empty());
    Texture::SetMasterTextureLimit(1, true);
    EXPECT_EQ((std::vector<std::string>{"unload", "reload"}), texture->events);

    texture->events.clear();
    // The arguments ask for unload, reload and force, in that order. No change of the limit is
    // needed on this path.
    Texture::ReloadAllTextures(true, true, true);
    EXPECT_EQ((std::vector<std::string>{"unload(force)", "reload"}), texture->events);
}

namespace
{
    // At namespace scope so that the callbacks, which capture nothing, can write to it.
    std::vector<std::string> s_ReloadNotices;
    const TextureReloadListeners kRecordingListeners = {
        [](bool unloaded, bool reloaded) { s_ReloadNotices.push_back("procedural(" + std::to_string(unloaded) + ", " + std::to_string(reloaded) + ")"); }};

    // A loaded sprite whose refresh flags the sprite code would set.
    class TestSprite : public Object
    {
    public:
        explicit TestSprite(MemLabel label) : Object(label) {}
        const TypeRecord* GetType() const override { return &kTypeRecordSprite; }
    };
}

TEST_F(TextureTest, ReloadsTellTheProceduralMaterialsAndFlagTheSprites)
{
    s_ReloadNotices.clear();
    // The sprite is made directly and not through ProduceObject, so its instance id and
    // registration are given by hand before a reload can come across it.
    TestSprite* sprite = KAVRI_NEW(TestSprite, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(sprite);
    Object::CacheTypeIndexAndRegister(sprite);
    SetSpriteRefreshFlagsProvider([](Object& flagged) {
        s_ReloadNotices.push_back(flagged.GetType() == &kTypeRecordSprite ? "sprites" : "another object");
    });
    SetTextureReloadListeners(&kRecordingListeners);
    Texture::SetMasterTextureLimit(1, false);
    Texture::SetMasterTextureLimit(1, true);
    EXPECT_TRUE(s_ReloadNotices.empty()) << "no reload, no notice";
    // The limit goes from 1 to 2 with reloading on, so the listener hears of both steps first and
    // the sprite is flagged after it.
    Texture::SetMasterTextureLimit(2, true);
    EXPECT_EQ((std::vector<std::string>{"procedural(1, 1)", "sprites"}), s_ReloadNotices);
    s_ReloadNotices.clear();
    // An unload without a reload reaches the listener as (1, 0) and still flags the sprites.
    Texture::ReloadAllTextures(true, false, false);
    EXPECT_EQ((std::vector<std::string>{"procedural(1, 0)", "sprites"}), s_ReloadNotices);
    SetTextureReloadListeners(nullptr);
    s_ReloadNotices.clear();
    Texture::ReloadAllTextures(true, true, false);
    EXPECT_EQ((std::vector<std::string>{"sprites"}), s_ReloadNotices) << "sprites are flagged without listeners";
    // Both hooks are process-wide. The listeners were removed above and the provider goes here, so
    // nothing in a later test calls back into this one.
    SetSpriteRefreshFlagsProvider(nullptr);
    DeleteObject(sprite);
    s_ReloadNotices.clear();
    Texture::ReloadAllTextures(true, true, false);
    EXPECT_TRUE(s_ReloadNotices.empty());
}

TEST_F(TextureTest, RegistryMapsIDsBackUntilTheTextureIsDestroyed)
{
    TestTexture* texture = NewTexture();
    TestTexture* other = NewTexture();
    const TextureID id = texture->GetTextureID();
    // A texture has its id from creation, but the registry does not know the pair until
    // RegisterTextureID is called.
    EXPECT_EQ(nullptr, Texture::FindTextureByID(id));
    Texture::RegisterTextureID(id, texture);
    Texture::RegisterTextureID(id, other); // keeps the first
    Texture::RegisterTextureID(other->GetTextureID(), other);
    EXPECT_EQ(texture, Texture::FindTextureByID(id));
    EXPECT_EQ(other, Texture::FindTextureByID(other->GetTextureID()));

    // texture was created first, so it is the front entry; other stays with the fixture.
    m_Textures.erase(m_Textures.begin());
    DeleteObject(texture);
    EXPECT_EQ(nullptr, Texture::FindTextureByID(id));
    EXPECT_EQ(other, Texture::FindTextureByID(other->GetTextureID()));
}

TEST_F(TextureTest, DestroyingATextureClearsTheGlobalPropertiesNamingIt)
{
    TestTexture* texture = NewTexture();
    TestTexture* other = NewTexture();
    m_Textures.erase(m_Textures.begin());
    const TextureID id = texture->GetTextureID();
    PropertySheet& global = GetGlobalPropertySheet();
    // Two properties name the doomed texture, under different dimensions, so clearing must not
    // stop at the first match. The third names another texture and must survive.
    global.SetTextureProperty(PropertyNameToID("_DestroyedTexA"), id, 2, 0);
    global.SetTextureProperty(PropertyNameToID("_DestroyedTexB"), id, 4, 0);
    global.SetTextureProperty(PropertyNameToID("_KeptTex"), other->GetTextureID(), 2, 0);
    // The same id is also set through SetGlobalTexture, which is read back by GetGlobalTexture and
    // not from the sheet.
    FastPropertyName fetched;
    fetched.InitFromName("_DestroyedTexFetch");
    SetGlobalTexture(fetched, id, 2);

    DeleteObject(texture);
    EXPECT_EQ(0u, GetSheetTextureID(global, PropertyNameToID("_DestroyedTexA")));
    EXPECT_EQ(0u, GetSheetTextureID(global, PropertyNameToID("_DestroyedTexB")));
    EXPECT_EQ(other->GetTextureID(), GetSheetTextureID(global, PropertyNameToID("_KeptTex")));
    // Starts at 99 so that the 0 expected below must have been written by the lookup.
    uint32_t fetchedID = 99;
    int32_t dimension = 0;
    // The entry itself survives: the lookup still succeeds and keeps dimension 2, and only the id
    // drops to 0.
    ASSERT_TRUE(GetGlobalTexture(fetched, fetchedID, dimension));
    EXPECT_EQ(0u, fetchedID);
    EXPECT_EQ(2, dimension);
    // The sheet and the global textures outlive the fixture, so the names set here are removed by
    // hand.
    global.Clear(false);
    ClearGlobalTextures();
}

TEST_F(TextureTest, ReleasingTheLastUsageDestroysTheTexture)
{
    TestTexture* texture = NewTexture();
    m_Textures.pop_back();
    // Taken now because the pointer may not be followed after the last release; from then on only
    // the id can tell whether the object exists.
    const int32_t instanceID = texture->GetInstanceID();
    texture->AddUsage();
    texture->AddUsage();
    // One of two usages is given back, so the object must still be found. The second release
    // brings the count to zero and destroys it.
    texture->ReleaseUsage();
    EXPECT_EQ(texture, FindObjectByInstanceID(instanceID));
    texture->ReleaseUsage();
    EXPECT_EQ(nullptr, FindObjectByInstanceID(instanceID));
}

// Needs no fixture, as the lookup takes just a format and a column.
TEST(TextureFormatToDeviceFormat, ColumnsAndFallbacks)
{
    struct Case
    {
        int32_t format;
        int32_t column;
        int32_t expected;
    };
    // The column matters: format 4 gives 8 in column 0 and 4 in column 1, and format 28 gives 94
    // and 93. Formats 38, 66 and -1 give 0 in column 0, so a caller can pass an unknown or
    // negative format and get 0.
    const Case cases[] = {
        {0, 0, 0}, {4, 0, 8}, {4, 1, 4}, {1, 1, 61}, {10, 1, 93}, {28, 0, 94}, {28, 1, 93}, {34, 1, 118},
        {38, 0, 0}, {47, 1, 122}, {65, 1, 122}, {63, 1, 5}, {66, 0, 0}, {-1, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, TextureFormatToDeviceFormat(c.format, c.column)) << c.format << "/" << c.column;
}

// Rows: (size, mips, master limit, already reduced, device limit) -> the upload the device gets.
TEST_F(TextureTest, UploadWithLimitsSkipsLevelsByTheMasterLimitAndTheDeviceSize)
{
    // The third number of an expected line is the byte count left after skipping. A 256 x 256
    // chain of nine levels has 349524 bytes; a limit of 2 drops 262144 and 65536, leaving 21844
    // bytes in seven levels from 64 x 64 down.
    struct Case
    {
        int32_t size;
        int32_t mips;
        // Skipping for this limit stops at 8 x 8 in these rows: size 16 loses one level of the two
        // asked for, and size 8 loses none of three.
        int32_t limit;
        // True counts one level as gone already. With a limit of 2 only the 262144-byte top level
        // is skipped, leaving 87380 bytes from 128 x 128 down.
        bool reduced;
        // Applied even when the master limit is 0: 256 is over 64, so two levels go. With a single
        // level there is nothing smaller to fall back on, which gives the placeholder row.
        int32_t maxSize;
        const char* expected;
    };
    // RGBA32 (format 4, device format 8): 4 bytes a texel.
    const Case cases[] = {
        {256, 9, 0, false, 16384, "UploadTexture2D(7, 2, 349524, 256, 256, 8, 9, 0)"},
        {256, 9, 2, false, 16384, "UploadTexture2D(7, 2, 21844, 64, 64, 8, 7, 0)"},
        {256, 9, 2, true, 16384, "UploadTexture2D(7, 2, 87380, 128, 128, 8, 8, 0)"},
        {16, 5, 2, false, 16384, "UploadTexture2D(7, 2, 340, 8, 8, 8, 4, 0)"},
        {8, 4, 3, false, 16384, "UploadTexture2D(7, 2, 340, 8, 8, 8, 4, 0)"},
        {256, 9, 0, false, 64, "UploadTexture2D(7, 2, 21844, 64, 64, 8, 7, 0)"},
        // Still too large on the last level: a 1 x 1 placeholder of format 5.
        {256, 1, 0, false, 64, "UploadTexture2D(7, 2, 4, 1, 1, 85, 1, 0)"},
    };
    // Sized for the largest chain and shared by all rows. Its contents do not matter, since the
    // recorded line holds sizes and not texels.
    std::vector<uint8_t> data(349524);
    for (const Case& c : cases)
    {
        GetGraphicsCaps().maxTextureSize = c.maxSize;
        m_Device.calls.clear();
        TextureUploadRecord record;
        record.textureID = 7;
        record.data = data.data();
        // Full chains at 4 bytes a texel: 16 x 16 is 1024 + 256 + 64 + 16 + 4 = 1364, and 8 x 8 is
        // 340. The last value is the single 256 x 256 level.
        record.dataSize = c.mips == 9 ? 349524 : c.mips == 5 ? 1364 : c.mips == 4 ? 340 : 262144;
        record.width = record.height = c.size;
        record.mipCount = c.mips;
        record.format = 4;
        record.masterTextureLimit = c.limit;
        record.alreadyReduced = c.reduced;
        record.device = &m_Device;
        // The placeholder row must succeed as well; an oversized texture is not reported as a
        // failure.
        EXPECT_TRUE(Texture::UploadTexture2DWithLimits(record)) << c.expected;
        const std::vector<std::string> uploads = m_Device.CallsStartingWith("UploadTexture2D(");
        ASSERT_EQ(1u, uploads.size()) << c.expected;
        EXPECT_EQ(c.expected, uploads[0]);
    }
}

TEST_F(TextureTest, UploadWithLimitsRefusesDataSmallerThanTheSkippedLevels)
{
    std::vector<uint8_t> data(1000);
    TextureUploadRecord record;
    record.textureID = 7;
    record.data = data.data();
    record.dataSize = 1000; // the top 256 x 256 level alone is 262144 bytes
    record.width = record.height = 256;
    record.mipCount = 9;
    record.format = 4;
    // Skipping two levels would move the start 262144 + 65536 = 327680 bytes in, far past the 1000
    // given. The call must fail before any upload and log exactly one error.
    record.masterTextureLimit = 2;
    record.device = &m_Device;
    LogTestCapture capture;
    EXPECT_FALSE(Texture::UploadTexture2DWithLimits(record));
    EXPECT_TRUE(m_Device.CallsStartingWith("UploadTexture2D(").empty());
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ(unsigned(kLogModeError), capture.listened[0].mode);
}

TEST_F(TextureTest, CrunchedDataIsUnpackedBeforeTheUploadAndDamagedDataIsRefused)
{
    // An 8 x 8 DXT1 file with its whole chain (32 + 8 + 8 + 8 bytes once unpacked).
    crunch_test::File file = crunch_test::File::Of(cCRNFmtDXT1, 8, 8, 4, 1);
    file.colorEndpoints = {0xF81F07E0u, 0x001FF800u};
    file.colorSelectors = {{0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 2, 2, 0, 3, 0, 3}};
    file.FillBlocks([](uint32_t level, uint32_t, uint32_t x, uint32_t y, crunch_test::Block& b) {
        // Alternates between the two endpoint entries in a checkerboard that flips from level to
        // level. The selector index stays 0 because the file has just one selector entry.
        b.color = (level + x + y) % 2;
        b.colorSelector = 0;
    });
    const crunch_test::Output crunched = crunch_test::Write(file);
    TextureUploadRecord record;
    record.textureID = 7;
    record.data = crunched.bytes.data();
    record.dataSize = int64_t(crunched.bytes.size());
    record.width = record.height = 8;
    record.mipCount = 4;
    // The record names the format the data has once unpacked. 28 becomes 94, as in column 0 of the
    // format table test.
    record.format = 28;
    record.uploadFlags = 3;
    record.device = &m_Device;
    LogTestCapture capture;
    EXPECT_TRUE(Texture::UploadTexture2DWithLimits(record));
    EXPECT_TRUE(capture.listened.empty());
    // Uploaded as DXT1 (device format 94), with bit 0 of the flags cleared.
    EXPECT_EQ((std::vector<std::string>{"UploadTexture2D(7, 2, 56, 8, 8, 94, 4, 2)"}), m_Device.CallsStartingWith("UploadTexture2D("));

    m_Device.calls.clear();
    // The vector is zero-filled, so these 64 bytes are not a Crunch file and unpacking has to
    // fail.
    std::vector<uint8_t> damaged(64);
    record.data = damaged.data();
    record.dataSize = 64;
    EXPECT_FALSE(Texture::UploadTexture2DWithLimits(record));
    ASSERT_FALSE(capture.listened.empty());
    EXPECT_EQ("Failed to decompress Crunch texture data (size 8x8 format 28 mips 4)\n", capture.listened.back().text);
    // Null data must fail silently: the number of log entries is kept here and compared after the
    // call.
    const size_t reports = capture.listened.size();
    record.data = nullptr;
    EXPECT_FALSE(Texture::UploadTexture2DWithLimits(record));
    EXPECT_EQ(reports, capture.listened.size());
    EXPECT_TRUE(m_Device.CallsStartingWith("UploadTexture2D(").empty());
}

TEST_F(TextureTest, NamesReachTheDeviceOnlyWhenTheyChange)
{
    TestTexture* texture = NewTexture();
    m_Device.calls.clear();
    texture->SetName("Bricks");
    // The repeated name adds no device call, so only one line is expected below.
    texture->SetName("Bricks");
    const std::string id = std::to_string(texture->GetTextureID());
    EXPECT_EQ((std::vector<std::string>{"SetTextureName(" + id + ", Bricks)"}), m_Device.CallsStartingWith("SetTextureName"));
    EXPECT_STREQ("Bricks", texture->GetName());
}

TEST_F(TextureTest, ResetAndConsistencyKeepTheSettingsInRange)
{
    TestTexture* texture = NewTexture();
    // The two stored setters put in values other than 0, so that the zeros after Reset are its
    // work.
    texture->SetStoredColorSpace(1);
    texture->SetStoredLightmapFormat(3);
    texture->Reset();
    EXPECT_EQ(0, texture->GetColorSpace());
    EXPECT_EQ(0, texture->GetLightmapFormat());

    // s refers to the texture's own settings, so the checks after CheckConsistency read the
    // corrected values. Each one moves to the nearest end of its range: filter 7 to 2, wrap -2 to
    // 0 and wrap 9 to 3.
    GLTextureSettings& s = texture->GetSettingsForWriting();
    s.m_FilterMode = 7;
    s.m_WrapU = -2;
    s.m_WrapW = 9;
    texture->CheckConsistency();
    EXPECT_EQ(2, s.m_FilterMode);
    EXPECT_EQ(0, s.m_WrapU);
    EXPECT_EQ(3, s.m_WrapW);
}

TEST_F(TextureTest, DestroyingATextureReturnsItsIDToTheDevice)
{
    TestTexture* texture = NewTexture();
    // Taken from the fixture before the deletion below, and the id is read while the object still
    // exists. The device must then get that id back exactly once.
    m_Textures.pop_back();
    const TextureID id = texture->GetTextureID();
    m_Device.calls.clear();
    DeleteObject(texture);
    EXPECT_EQ((std::vector<std::string>{"FreeTextureID(" + std::to_string(id) + ")"}), m_Device.CallsStartingWith("FreeTextureID"));
}
