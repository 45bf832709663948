// The stored forms of the four occlusion classes: byte layouts, round trips through the binary and
// type-tree readers, truncated and oversized input, old settings that kept the data themselves, and
// data without a baked or without a module.
#include "Runtime/Camera/Occlusion/OcclusionArea.h"
#include "Runtime/Camera/Occlusion/OcclusionCullingData.h"
#include "Runtime/Camera/Occlusion/OcclusionCullingModule.h"
#include "Runtime/Camera/Occlusion/OcclusionCullingSettings.h"
#include "Runtime/Camera/Occlusion/OcclusionPortal.h"

#include "Runtime/Graphics/RendererTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Settings/SettingsSerializeTraits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
    // Data written before the baked was stored: the name and scene table only.
    struct ScenesOnly
    {
        dynamic_array<OcclusionScene> scenes{kMemTempAlloc};
        EngineString name{kMemTempAlloc};
        template<class T>
        void Transfer(T& transfer)
        {
            // The order of these calls sets the stored layout, not the order of the members.
            // "m_PVSData" is absent, so a reader that goes by the tree finds no field for the
            // baked bytes.
            transfer.Transfer(name, "m_Name");
            transfer.Transfer(scenes, "m_Scenes");
        }
    };

    // Settings of version 1, which kept the baked bytes themselves.
    struct VersionOne
    {
        dynamic_array<uint8_t> pvs{kMemTempAlloc};
        GUID guid;
        // No version is set here, so the root node gets version 1, which the test asserts. That is
        // what sends the settings' type-tree read into its branch for old data.
        template<class T>
        void Transfer(T& transfer)
        {
            transfer.Transfer(pvs, "m_PVSData");
            transfer.Transfer(guid, "m_SceneGUID");
        }
    };

    // Five bytes is not a multiple of four, so the layouts below also cover the padding: 4 for the
    // count, 5 of data, 3 of pad.
    const uint8_t kBakedBytes[] = {9, 8, 7, 6, 5};

    // Installed before the test's objects and removed after them, so their data goes back to the module.
    struct ScopedOcclusionModule
    {
        ScopedOcclusionModule() { InstallOcclusionCullingModule(); }
        ~ScopedOcclusionModule() { UninstallOcclusionCullingModule(); }
    };

    class OcclusionTransferTest : public ::testing::Test
    {
    public:

        OcclusionCullingData* MakeData()
        {
            OcclusionCullingData* data = m_Objects.Make<OcclusionCullingData>();
            data->SetName("Baked");
            // The module makes the baked data from these bytes, so it must be installed by now;
            // without one the object holds no baked data.
            data->SetPVSData(kBakedBytes, sizeof(kBakedBytes));
            OcclusionScene a, b;
            // The two scenes split shared index ranges without a gap: renderers 0 to 2 and portals
            // 0 for the first, renderers 3 to 4 and portals 1 to 2 for the second. The renderer
            // total is therefore 3 + 2 = 5.
            a.indexRenderers = 0, a.sizeRenderers = 3, a.indexPortals = 0, a.sizePortals = 1, a.scene = GUID(1, 2, 3, 4);
            b.indexRenderers = 3, b.sizeRenderers = 2, b.indexPortals = 1, b.sizePortals = 2, b.scene = GUID(5, 6, 7, 8);
            data->GetScenes().push_back(a);
            data->GetScenes().push_back(b);
            return data;
        }
        OcclusionCullingSettings* MakeSettings()
        {
            OcclusionCullingSettings* settings = m_Objects.Make<OcclusionCullingSettings>();
            settings->SetSceneGUID(GUID(0xA, 0xB, 0xC, 0xD));
            // The references are plain instance IDs with no objects made for them here. Each has a
            // different value, so a test can tell from a number which field it came from.
            settings->SetOcclusionCullingData(41);
            settings->GetStaticRenderers().push_back(PPtr<Renderer>(51));
            settings->GetStaticRenderers().push_back(PPtr<Renderer>(52));
            settings->GetPortals().push_back(PPtr<OcclusionPortal>(61));
            return settings;
        }
        OcclusionPortal* MakePortal()
        {
            OcclusionPortal* portal = m_Objects.Make<OcclusionPortal>();
            // Closed, moved and resized: each stored field differs from what the constructor sets,
            // so a field lost in a round trip shows. The portal index is still -1, so nothing is
            // pushed to the renderer table.
            portal->SetOpen(false);
            portal->SetCenter(Vector3f(1, 2, 3));
            portal->SetSize(Vector3f(4, 5, 6));
            return portal;
        }
        OcclusionArea* MakeArea()
        {
            OcclusionArea* area = m_Objects.Make<OcclusionArea>();
            area->SetSize(Vector3f(2, 3, 4));
            area->SetCenter(Vector3f(-1, -2, -3));
            area->SetViewVolume(false);
            return area;
        }

        // Members are destroyed in reverse order of declaration, so the module has to stay above
        // m_Objects to outlive the objects that hold its baked data.
        ScopedOcclusionModule m_Module;
        SceneObjects m_Objects;
        ScopedSceneRendererTable m_Table;
        LogTestCapture m_Log;
    };

    struct ClassCase
    {
        const char* name;
        std::function<Object*(OcclusionTransferTest&)> make;
        // Makes a default object to read into, so whatever it holds afterwards came from the
        // stored bytes.
        std::function<Object*(OcclusionTransferTest&)> makeEmpty;
        // The full stored size in bytes, padding included.
        size_t size;
    };
}

TEST_F(OcclusionTransferTest, BinaryLayouts)
{
    // m_GameObject (12), then the byte, pad and six floats.
    const std::vector<uint8_t> portal = WriteWithStreamTransfer(*MakePortal());
    ASSERT_EQ(12u + 4 + 24, portal.size());
    EXPECT_EQ(0, portal[12]);
    // The centre starts at 16, after the flag and three bytes of pad; the last float of the size
    // sits at 16 + 5 * 4 = 36.
    EXPECT_EQ(1.0f, ReadAt<float>(portal, 16));
    EXPECT_EQ(6.0f, ReadAt<float>(portal, 36));

    // Six floats (size first), the byte, pad.
    const std::vector<uint8_t> area = WriteWithStreamTransfer(*MakeArea());
    ASSERT_EQ(12u + 24 + 4, area.size());
    EXPECT_EQ(2.0f, ReadAt<float>(area, 12));
    // The size fills 12 to 23, so the centre starts at 24 and the flag follows at 36. Portals
    // store the flag first and the centre before the size, so the two classes cannot share
    // offsets.
    EXPECT_EQ(-1.0f, ReadAt<float>(area, 24));
    EXPECT_EQ(0, area[36]);

    // The name "Baked" (4 + 5 + pad 3), the baked bytes (4 + 5 + pad 3), two scenes of 32 bytes.
    const std::vector<uint8_t> data = WriteWithStreamTransfer(*MakeData());
    ASSERT_EQ(12u + 12 + 4 + 64, data.size());
    // The name's length is at 12, behind its object header in neither case: see the sum above,
    // where the name and the baked bytes take 12 bytes each.
    EXPECT_EQ(5, ReadAt<int32_t>(data, 12));
    EXPECT_EQ(0, memcmp(kBakedBytes, data.data() + 16, sizeof(kBakedBytes)));
    EXPECT_EQ(2, ReadAt<int32_t>(data, 24));
    // The second scene starts 32 bytes after the first, at 60, with its indexRenderers of 3. Its
    // four integers take 16 bytes, so the last word of its GUID, 8, lies 28 bytes further in, at
    // 88.
    EXPECT_EQ(3, ReadAt<int32_t>(data, 28 + 32));
    EXPECT_EQ(8u, ReadAt<uint32_t>(data, 28 + 60));

    // GUID, data reference (12), renderers (4 + 24), portals (4 + 12).
    const std::vector<uint8_t> settings = WriteWithStreamTransfer(*MakeSettings());
    ASSERT_EQ(16u + 12 + 28 + 16, settings.size());
    // The GUID is stored as four words, so its last one, 0xD, is at 12.
    EXPECT_EQ(0xDu, ReadAt<uint32_t>(settings, 12));
    EXPECT_EQ(41, ReadAt<int32_t>(settings, 16));
    EXPECT_EQ(2, ReadAt<int32_t>(settings, 28));
    // A stored reference takes 12 bytes. The renderer count is at 28 and the first renderer at 32,
    // which puts the second at 44, the portal count at 56 and the only portal at 60.
    EXPECT_EQ(52, ReadAt<int32_t>(settings, 44));
    EXPECT_EQ(61, ReadAt<int32_t>(settings, 60));
}

TEST_F(OcclusionTransferTest, EveryClassRoundTripsAndRefusesTruncatedInput)
{
    // The order matters: the loop below treats index 2 as the data and index 3 as the settings
    // when it casts, so a new case belongs at the end.
    const ClassCase cases[] = {
        {"portal", [](OcclusionTransferTest& t) -> Object* { return t.MakePortal(); },
            [](OcclusionTransferTest& t) -> Object* { return t.m_Objects.Make<OcclusionPortal>(); }, 40},
        {"area", [](OcclusionTransferTest& t) -> Object* { return t.MakeArea(); },
            [](OcclusionTransferTest& t) -> Object* { return t.m_Objects.Make<OcclusionArea>(); }, 40},
        {"data", [](OcclusionTransferTest& t) -> Object* { return t.MakeData(); },
            [](OcclusionTransferTest& t) -> Object* { return t.m_Objects.Make<OcclusionCullingData>(); }, 92},
        {"settings", [](OcclusionTransferTest& t) -> Object* { return t.MakeSettings(); },
            [](OcclusionTransferTest& t) -> Object* { return t.m_Objects.Make<OcclusionCullingSettings>(); }, 72},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const ClassCase& c = cases[i];
        Object* source = c.make(*this);
        const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*source);
        ASSERT_EQ(c.size, bytes.size()) << c.name;

        Object* copy = c.makeEmpty(*this);
        // The reader must consume exactly what was written; a shorter or longer read means that
        // the two directions disagree on the layout.
        EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(*copy, bytes)) << c.name;
        // Writing the copy again and comparing bytes checks all stored fields at once, with no
        // comparison written per class.
        EXPECT_EQ(bytes, WriteWithStreamTransfer(*copy)) << c.name;

        TypeTree tree(kMemTempAlloc);
        GenerateTypeTree(*source, tree, 0);
        Object* fromTree = c.makeEmpty(*this);
        // The same bytes are read once more, this time guided by the tree made from the source
        // object, which must give the same result as the binary reader.
        ReadWithTypeTree(*fromTree, tree, bytes);
        EXPECT_EQ(bytes, WriteWithStreamTransfer(*fromTree)) << c.name << "\n" << DumpTree(tree);

        // Every shorter prefix reads without reaching past its end; what it cannot hold stays empty.
        for (size_t length = 0; length < bytes.size(); ++length)
        {
            // A fresh object for each length keeps values from a longer or shorter prefix out of
            // the checks.
            Object* truncated = c.makeEmpty(*this);
            const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + long(length));
            ReadWithStreamTransfer(*truncated, prefix);
            if (i == 2)
            {
                OcclusionCullingData& data = static_cast<OcclusionCullingData&>(*truncated);
                // A scene takes 32 bytes, so the array may not outgrow the input: a prefix of 60
                // bytes allows one scene at most, as two would need 64.
                EXPECT_LE(data.GetScenes().size() * 32, length) << length;
                // Baked data is all or nothing: a prefix that cuts the five bytes short must leave
                // null, not a smaller block.
                if (data.GetBakedData() != nullptr)
                    EXPECT_EQ(sizeof(kBakedBytes), GetOcclusionCullingModule()->GetOcclusionDataSize(data.GetBakedData()));
            }
            // The same bound for references of 12 bytes each: a count that was read whole must not
            // size the array beyond what the prefix could hold.
            if (i == 3)
                EXPECT_LE(static_cast<OcclusionCullingSettings&>(*truncated).GetStaticRenderers().size() * 12, length) << length;
        }
    }
}

TEST_F(OcclusionTransferTest, TypeTreesNameTheStoredFields)
{
    const struct
    {
        std::function<Object*(OcclusionTransferTest&)> make;
        // The direct children of the root in stored order. The comparison is of whole lists, so a
        // renamed, added or reordered field fails.
        std::vector<std::string> fields;
    } cases[] = {
        {[](OcclusionTransferTest& t) -> Object* { return t.MakePortal(); }, {"m_GameObject", "m_Open", "m_Center", "m_Size"}},
        {[](OcclusionTransferTest& t) -> Object* { return t.MakeArea(); }, {"m_GameObject", "m_Size", "m_Center", "m_IsViewVolume"}},
        {[](OcclusionTransferTest& t) -> Object* { return t.MakeData(); }, {"m_Name", "m_PVSData", "m_Scenes"}},
        {[](OcclusionTransferTest& t) -> Object* { return t.MakeSettings(); },
            {"m_SceneGUID", "m_OcclusionCullingData", "m_StaticRenderers", "m_Portals"}},
    };
    for (const auto& c : cases)
    {
        TypeTree tree(kMemTempAlloc);
        GenerateTypeTree(*c.make(*this), tree, 0);
        std::vector<std::string> names;
        // Only siblings at the top level are visited; fields nested inside a GUID or an array do
        // not appear in the list.
        for (TypeTreeIterator node = TypeTreeFirstChild(tree.Root()); !node.IsNull(); node = TypeTreeNextSibling(node))
            names.push_back(TypeTreeFieldName(node));
        EXPECT_EQ(c.fields, names);
    }
    TypeTree settings(kMemTempAlloc);
    GenerateTypeTree(*MakeSettings(), settings, 0);
    // The version set in the settings' Transfer must reach the root node, because later type-tree
    // reads decide by it whether the data is old.
    EXPECT_EQ(2, TypeTreeNodeAt(settings.Root())->m_Version);
    const std::string text = DumpTree(settings);
    EXPECT_NE(std::string::npos, text.find("PPtr<OcclusionCullingData>"));
    EXPECT_NE(std::string::npos, text.find("PPtr<OcclusionPortal>"));
    TypeTree data(kMemTempAlloc);
    GenerateTypeTree(*MakeData(), data, 0);
    EXPECT_NE(std::string::npos, DumpTree(data).find("OcclusionScene"));
    // This field belongs to the array's element type, so it is looked for in the dump of the whole
    // tree and not among the root's children.
    EXPECT_NE(std::string::npos, DumpTree(data).find("sizePortals"));
}

TEST_F(OcclusionTransferTest, DataReadsReplaceOrKeepTheBakedData)
{
    OcclusionCullingData* data = MakeData();
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*data);

    // An empty byte vector releases the baked; writing then gives a count of 0.
    OcclusionCullingData* empty = m_Objects.Make<OcclusionCullingData>();
    std::vector<uint8_t> emptyBytes = WriteWithStreamTransfer(*empty);
    ReadWithStreamTransfer(*data, emptyBytes);
    EXPECT_EQ(nullptr, data->GetBakedData());
    // The name is empty now and takes only its count of 4 bytes, so the baked byte count has moved
    // from offset 12 to 4.
    EXPECT_EQ(0, ReadAt<int32_t>(WriteWithStreamTransfer(*data), 4));

    // A tree without "m_PVSData" keeps the baked it has.
    ReadWithStreamTransfer(*data, bytes);
    // Read back from the full bytes, since the step before left no baked data. The handle is kept
    // to show below that the same block stays, not an equal copy.
    BakedOcclusionData* baked = data->GetBakedData();
    ASSERT_NE(nullptr, baked);
    ScenesOnly layout;
    layout.scenes.push_back(OcclusionScene());
    layout.scenes[0].sizeRenderers = 9;
    TypeTree tree(kMemTempAlloc);
    const std::vector<uint8_t> olderBytes = WriteStoredLayout(layout, "OcclusionCullingData", tree);
    ReadWithTypeTree(*data, tree, olderBytes);
    EXPECT_EQ(baked, data->GetBakedData());
    ASSERT_EQ(1u, data->GetScenes().size());
    // The single scene with 9 renderers replaces the earlier two; had it been added to them, the
    // total would be 5 + 9 = 14.
    EXPECT_EQ(9, data->GetTotalRendererCount());

    // A byte count past the data is corruption: no baked, nothing allocated for it.
    std::vector<uint8_t> huge = bytes;
    const int32_t count = 0x7FFFFFF0;
    // Offset 12 holds the baked byte count, after the 12 bytes of the name. Only the count
    // changes, so the claim is far larger than the bytes that follow it.
    memcpy(huge.data() + 12, &count, 4);
    ReadWithStreamTransfer(*data, huge);
    // The object held valid baked data before this read, so null also shows that a corrupt count
    // releases the old block.
    EXPECT_EQ(nullptr, data->GetBakedData());
}

TEST_F(OcclusionTransferTest, WithoutAModuleDataHasNoBakedDataAndWritesNoBytes)
{
    // The fixture installed a module and will uninstall it again at the end, so uninstalling has
    // to tolerate that none is left.
    UninstallOcclusionCullingModule();
    OcclusionCullingData* data = MakeData();
    EXPECT_EQ(nullptr, data->GetBakedData());
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*data);
    // The count after the name is 0 although MakeData passed five bytes: with no module there was
    // nothing to hold them.
    EXPECT_EQ(0, ReadAt<int32_t>(bytes, 12));
    OcclusionCullingData* copy = m_Objects.Make<OcclusionCullingData>();
    ReadWithStreamTransfer(*copy, bytes);
    EXPECT_EQ(2u, copy->GetScenes().size());
    // The scene table does not depend on the module, so both scenes and their 3 + 2 renderers
    // survive the round trip.
    EXPECT_EQ(5, copy->GetTotalRendererCount());
}

TEST_F(OcclusionTransferTest, OldSettingsDropTheirBytesAndReportOnlyNonEmptyOnes)
{
    const struct
    {
        size_t byteCount;
        bool reported;
    } cases[] = {{0, false}, {3, true}};
    for (const auto& c : cases)
    {
        VersionOne layout;
        // The fill value plays no part; only whether the array is empty decides if the message is
        // logged.
        layout.pvs.resize_initialized(c.byteCount, 7);
        layout.guid = GUID(4, 3, 2, 1);
        TypeTree tree(kMemTempAlloc);
        const std::vector<uint8_t> bytes = WriteStoredLayout(layout, "OcclusionCullingSettings", tree);
        ASSERT_EQ(1, TypeTreeNodeAt(tree.Root())->m_Version);
        // Clears what was logged so far, so a message from an earlier case cannot count for this
        // one.
        m_Log.printed.clear();
        OcclusionCullingSettings* settings = m_Objects.Make<OcclusionCullingSettings>();
        ReadWithTypeTree(*settings, tree, bytes);
        // The GUID has the same name in both versions and is matched by it, although the old form
        // stores it after the bytes and the current form stores it first.
        EXPECT_EQ(GUID(4, 3, 2, 1), settings->GetSceneGUID());
        EXPECT_EQ(c.reported, m_Log.AllPrinted().find(kOcclusionDataOutOfDateMessage) != std::string::npos) << c.byteCount;
        // The old form has no data reference, so the one in the new object stays unset and
        // resolves to nothing, with or without old bytes.
        EXPECT_FALSE(settings->HasOcclusionData());
    }
}

TEST_F(OcclusionTransferTest, SettingsRemapEveryReference)
{
    OcclusionCullingSettings* settings = MakeSettings();
    RemapAdd remap;
    PPtrRemapTransfer transfer(0, true);
    transfer.SetGenerateIDFunctor(&remap);
    settings->VirtualTransfer(transfer);
    // The references are visited in the order of the Transfer calls: the data, both renderers,
    // then the portal.
    EXPECT_EQ((std::vector<int32_t>{41, 51, 52, 61}), remap.seen);
    // The functor answers with the ID plus 1000, and the transfer writes the answer back into the
    // object: 41 becomes 1041 and 61 becomes 1061.
    EXPECT_EQ(1041, settings->GetOcclusionCullingDataID());
    EXPECT_EQ(1061, settings->GetPortals()[0].GetInstanceID());
}
