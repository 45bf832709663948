// Test support for scenes of particle systems: a scene file written into a folder of its own and
// loaded through the player's persistent store as a scene load does (objects under ids of their
// own, registered and woken together), its particle systems at hand, everything unloaded after.
#pragma once

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Assets/PlayerPersistentStore.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ParticleTest
{
// The scene file in a folder of its own, loaded through the player's store.
class LoadedParticleScene
{
public:
    // writeLevel writes the scene file "level0" (and whatever it needs) into the folder it is given.
    explicit LoadedParticleScene(const std::function<bool(const std::string& folder)>& writeLevel)
    {
        m_CreatedFileSystem = !HasFileSystem();
        if (m_CreatedFileSystem)
            CreateFileSystem();
        m_SavedDirectory = GetCurrentDirectory().c_str();
        EXPECT_TRUE(m_Folder.Create("kavri-particle-scene-"));
        m_CreatedReadManager = GetAsyncReadManager() == nullptr;
        if (m_CreatedReadManager)
            InitializeAsyncReadManager();
        SetCurrentDirectory(EngineString(m_Folder.Path().c_str()));
        EXPECT_TRUE(writeLevel(m_Folder.Path()));
        m_Previous = &GetPersistentStore();
        SetPersistentStore(&m_Store);
        // As a scene load does: the file's objects read under ids of their own (scene objects, not
        // assets), then registered and woken together.
        const EngineString path("level0");
        dynamic_array<int64_t> localIDs(kMemTempAlloc);
        m_Store.CollectLocalIDs(path, localIDs);
        dynamic_array<int32_t> ids(kMemTempAlloc);
        ids.resize_initialized(localIDs.size(), 0);
        EXPECT_FALSE(m_Store.LoadFileObjects(path, localIDs.data(), ids.data(), int(ids.size()), true, nullptr));
        AwakeFromLoadQueue queue(kMemTempAlloc);
        m_Store.ExtractPendingObjects(ids.data(), int(ids.size()), queue);
        queue.RegisterAllInInstanceIDMap();
        queue.AwakeAllFromLoad();
        for (size_t i = 0; i < ids.size(); ++i)
        {
            Object* object = FindOrLoadPPtrTarget(ids[i]);
            if (object != nullptr && object->Is<ParticleSystem>())
                loaded.push_back(static_cast<ParticleSystem*>(object));
            if (object != nullptr)
                m_Objects.push_back(object);
        }
    }
    ~LoadedParticleScene()
    {
        // Components first, then their game objects.
        for (Object* object : m_Objects)
            if (object->Is<ParticleSystem>())
                ParticleSystem::WaitForPendingUpdate(*static_cast<ParticleSystem*>(object), true);
        for (size_t i = m_Objects.size(); i-- > 0;)
            if (m_Objects[i]->Is<Component>())
                static_cast<Component*>(m_Objects[i])->SetGameObjectInternal(nullptr);
        for (size_t i = m_Objects.size(); i-- > 0;)
            DeleteObject(m_Objects[i]);
        m_Store.UnloadAllStreams();
        SetPersistentStore(m_Previous);
        if (m_CreatedReadManager)
            CleanupAsyncReadManager();
        SetCurrentDirectory(EngineString(m_SavedDirectory.c_str()));
        EXPECT_TRUE(m_Folder.Remove());
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }

    std::vector<ParticleSystem*> loaded;
    // Every object of the scene file, as loaded.
    const std::vector<Object*>& GetObjects() const { return m_Objects; }

private:
    PlayerPersistentStore m_Store;
    std::vector<Object*> m_Objects;
    PersistentStore* m_Previous = nullptr;
    TemporaryFolder m_Folder;
    std::string m_SavedDirectory;
    bool m_CreatedFileSystem = false;
    bool m_CreatedReadManager = false;
};

} // namespace ParticleTest
