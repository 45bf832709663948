// The reload of an unreadable mesh whose CPU copy went with its first upload: the persistent store
// reads it again in place from its real data file, and waking it uploads the geometry again.
#include "Runtime/Meshes/Mesh.h"

#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Assets/PlayerPersistentStore.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataWriter/BuiltinMeshes.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Covers the path from a written data file through the persistent store to the recording device.
// Store and device are installed globally, so SetUp puts them in place after the base fixture is
// ready and TearDown removes them before it goes.
class MeshReloadFromFileTest : public FileSystemTestFixture
{
protected:
    void SetUp() override
    {
        FileSystemTestFixture::SetUp();
        EnsureEngineClassesForBuilding();
        // Remembers whether this fixture made the manager, so TearDown leaves an existing one
        // alone.
        m_CreatedReadManager = GetAsyncReadManager() == nullptr;
        if (m_CreatedReadManager)
            InitializeAsyncReadManager();
        m_SavedDevice = GetGfxDevice();
        m_SavedBackend = GetBackendGfxDevice();
        std::memcpy(m_SavedDimensions, GetGraphicsCaps().vertexFormatDimensionMask, sizeof(m_SavedDimensions));
        for (int32_t& mask : GetGraphicsCaps().vertexFormatDimensionMask)
            mask = 0xF;
        SetThreadGfxDevice(&device);
        SetBackendGfxDevice(&device);
        MakeDirectory("Data");
        // The test asks the store for plain "meshes.assets", which is found relative to the
        // current directory.
        SetCurrentDirectory(Path("Data"));
        SetPersistentStore(&store);
    }
    void TearDown() override
    {
        // Goes first, while the store and the recording device are still installed, since deleting
        // the mesh also deletes its device buffers.
        if (loaded != nullptr)
            DeleteObject(loaded);
        SetPersistentStore(nullptr);
        SetThreadGfxDevice(m_SavedDevice);
        SetBackendGfxDevice(m_SavedBackend);
        std::memcpy(GetGraphicsCaps().vertexFormatDimensionMask, m_SavedDimensions, sizeof(m_SavedDimensions));
        DestroyDeferredObjectsAtFrameEnd();
        DestroyDeferredObjectsAtFrameEnd();
        if (m_CreatedReadManager)
            CleanupAsyncReadManager();
        FileSystemTestFixture::TearDown();
    }

    // "meshes.assets" holding an unreadable cube under local id 5.
    void WriteUnreadableCube()
    {
        Mesh cube(kMemBaseObject);
        cube.SetName("Stored cube");
        MakeBuiltinMesh(kBuiltinMeshCube, cube);
        // Set before the transfer so that the stored mesh carries it; this is what makes the
        // loaded mesh drop its CPU copy.
        cube.SetIsReadable(false);
        SerializedFileModel model;
        SerializedFileTypeEntry type;
        type.persistentTypeID = kTypeRecordMesh.persistentTypeID;
        TypeTree tree(kMemTypeTree);
        GenerateTypeTree(cube, tree, kReadWriteFromSerializedFile);
        type.typeTree.emplace(std::move(tree));
        model.types.push_back(std::move(type));
        AddTransferredObject(model, 5, 0, cube);
        // The transferred data is in the model by now, so the cube can be cleaned up before the
        // file is written.
        cube.CleanupBeforeDestroy();
        SerializedFileWriter writer(model);
        ASSERT_TRUE(writer.WriteToPath(Full("Data/meshes.assets"))) << writer.GetError();
    }

    RecordingGfxDevice device;
    PlayerPersistentStore store;
    // Held by the fixture so that TearDown deletes it even when an assertion ends the test early.
    // Null means nothing was loaded.
    Object* loaded = nullptr;

private:
    bool m_CreatedReadManager = false;
    GfxDevice* m_SavedDevice = nullptr;
    GfxDevice* m_SavedBackend = nullptr;
    int32_t m_SavedDimensions[kVertexFormatCount] = {};
};
}

TEST_F(MeshReloadFromFileTest, AnUnreadableMeshIsReadAgainFromItsFileAndUploaded)
{
    WriteUnreadableCube();
    // Local id 5 is the one WriteUnreadableCube stored the cube under.
    const int32_t id = store.InstanceIDForPathAndLocalID(EngineString("meshes.assets"), 5);
    loaded = LoadObjectByInstanceID(id);
    ASSERT_NE(nullptr, loaded);
    // The static_cast below is valid just for a mesh, so the class is checked first.
    ASSERT_TRUE(loaded->IsDerivedFrom(&kTypeRecordMesh));
    Mesh& mesh = *static_cast<Mesh*>(loaded);
    // Loading uploaded it and the unreadable mesh gave up its CPU copy.
    EXPECT_FALSE(mesh.GetIsReadable());
    EXPECT_EQ(nullptr, mesh.GetSharedData().vertexData.GetDataPtr());
    EXPECT_TRUE(mesh.GetSharedData().indexBuffer.empty());
    ASSERT_EQ(2, device.GetBufferCount());
    const uint32_t streamSize = mesh.GetGpuBuffers().vertexBuffers[0].buffer->GetDesc().size;
    // The cube has 24 vertices, four for each of its six faces.
    EXPECT_EQ(24u * mesh.GetGpuBuffers().vertexBuffers[0].stride, streamSize);

    mesh.ReleaseGpuBuffers();
    ASSERT_EQ(0, device.GetBufferCount());
    LogTestCapture capture;
    // With no CPU copy left, the geometry has to come from the file.
    mesh.ReloadToGpu();
    EXPECT_TRUE(capture.listened.empty());
    // Read in place: the same object, which uploaded again (and dropped its copy again).
    EXPECT_EQ(loaded, FindObjectByInstanceID(id));
    EXPECT_STREQ("Stored cube", mesh.GetName());
    EXPECT_EQ(2, device.GetBufferCount());
    ASSERT_NE(nullptr, mesh.GetGpuBuffers().vertexBuffers[0].buffer);
    EXPECT_EQ(streamSize, mesh.GetGpuBuffers().vertexBuffers[0].buffer->GetDesc().size);
    ASSERT_NE(nullptr, mesh.GetGpuBuffers().indexBuffer);
    // Six faces of two triangles need 36 indices of 2 bytes, 72 bytes in all.
    EXPECT_EQ(36u * 2u, mesh.GetGpuBuffers().indexBuffer->GetDesc().size);
    EXPECT_EQ(0, mesh.GetDirtyFlags() & (Mesh::kDirtyVertexData | Mesh::kDirtyIndexData));
}
