// Test support: a tilemap on a game object (under a grid when asked) with a recorder of its
// messages, and native tile assets whose callbacks the test describes (calls are logged in order).
#pragma once

#include "Modules/Grid/Grid.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Modules/Tilemap/TilemapRenderer.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Scene/SceneTestObjects.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// One record type serves both kinds of message; the fields that do not belong to a kind are stored
// as zero.
struct TilemapMessageRecord
{
    std::string name;
    int32_t value;       // "OnTilemapChanged"
    int3_storage cell;   // the tile messages
    uint32_t flags;
};

// Shared by the whole process, because the message handlers are static functions without a scene
// to write to. Each new TilemapScene empties it, so only one scene should be in use at a time.
inline std::vector<TilemapMessageRecord>& TilemapMessages()
{
    static std::vector<TilemapMessageRecord> messages;
    return messages;
}

// A tile asset: the answers of its callbacks. Every call is logged as "<call> <asset> x,y".
struct FakeTileAsset
{
    // An instance ID, as MakeSprite returns it; 0 stands for no sprite.
    int32_t sprite = 0;
    ColorRGBAf color{1, 1, 1, 1};
    int32_t flags = 0;
    int32_t colliderType = 0;
    // When false, GetTileData is still logged but returns false without touching the data.
    bool hasTileData = true;
    std::vector<int3_storage> refreshNeighbours; // offsets refreshed besides the cell itself
    // Runs inside the GetTileData callback, so a test can change the tilemap while it is asking
    // for a tile.
    std::function<void(Tilemap&, const int3_storage&)> duringGetTileData;
    // Instance IDs of the frames in order; an empty list makes the animation callback return
    // false.
    std::vector<int32_t> animation;
    float animationSpeed = 1.0f;
    float animationStart = 0.0f;
};

// Keyed by the asset's instance ID, the same number the tilemap passes to the callbacks.
inline std::map<int32_t, FakeTileAsset>& FakeTileAssets()
{
    static std::map<int32_t, FakeTileAsset> assets;
    return assets;
}

inline std::vector<std::string>& FakeTileCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

// Leaves out z: (1, 2, 5) gives "1,2", so cells that differ only in z look the same in the logs.
inline std::string CellText(const int3_storage& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

inline bool FakeRefreshTile(int32_t asset, const int3_storage& position, Tilemap& tilemap)
{
    // Logged before the lookup, so a call for an unknown asset shows up as well.
    FakeTileCalls().push_back("RefreshTile " + std::to_string(asset) + " " + CellText(position));
    auto it = FakeTileAssets().find(asset);
    if (it == FakeTileAssets().end())
        return false;
    // Copied because the refreshes below call back into the tilemap, and the loop must not depend
    // on an entry of the shared map that may change meanwhile. The cell itself goes first, then
    // the offsets: (1, 2, 0) with offset (-1, 0, 0) also refreshes (0, 2, 0).
    const std::vector<int3_storage> neighbours = it->second.refreshNeighbours;
    tilemap.RefreshTile(position);
    for (const int3_storage& offset : neighbours)
        tilemap.RefreshTile(int3_storage{position.x + offset.x, position.y + offset.y, position.z + offset.z});
    return true;
}

inline bool FakeGetTileData(int32_t asset, const int3_storage& position, Tilemap& tilemap, TileData& data)
{
    FakeTileCalls().push_back("GetTileData " + std::to_string(asset) + " " + CellText(position));
    auto it = FakeTileAssets().find(asset);
    if (it == FakeTileAssets().end() || !it->second.hasTileData)
        return false;
    // A full copy, since the hook may replace this very entry, including the function being run.
    // The answers given below are therefore those from before the hook.
    const FakeTileAsset copy = it->second;
    if (copy.duringGetTileData)
        copy.duringGetTileData(tilemap, position);
    // Only these four values are answered; whatever else the data holds stays as the caller filled
    // it.
    data.m_Sprite = PPtr<Sprite>(copy.sprite);
    data.m_Color = copy.color;
    data.m_Flags = copy.flags;
    data.m_ColliderType = copy.colliderType;
    return true;
}

// Succeeds for any asset, even one without an entry in FakeTileAssets.
inline bool FakeStartUp(int32_t asset, const int3_storage& position, Tilemap&, int32_t)
{
    FakeTileCalls().push_back("StartUp " + std::to_string(asset) + " " + CellText(position));
    return true;
}

// Adds nothing to FakeTileCalls, so expected call lists contain only RefreshTile, GetTileData and
// StartUp.
inline bool FakeGetTileAnimationData(int32_t asset, const int3_storage&, Tilemap&, TileAnimationParams& params)
{
    auto it = FakeTileAssets().find(asset);
    if (it == FakeTileAssets().end() || it->second.animation.empty())
        return false;
    for (int32_t sprite : it->second.animation)
        params.m_AnimatedSprites.push_back(PPtr<Sprite>(sprite));
    params.m_AnimationSpeed = it->second.animationSpeed;
    params.m_AnimationStartTime = it->second.animationStart;
    return true;
}

inline const TilemapTileCallbacks kFakeTileCallbacks = {FakeRefreshTile, FakeGetTileData, FakeStartUp, FakeGetTileAnimationData};

class TilemapScene
{
public:
    explicit TilemapScene(bool withGrid = true)
    {
        EnsureEngineClassesNumbered();
        MessageHandlers* table = GetMessageHandlers();
        // The handler table outlives the scenes, so it is initialized once per process; later
        // scenes only clear and refill it.
        static bool initialized = false;
        if (!initialized)
        {
            table->Initialize(&kTypeRecordObject, GetTypeRegistry());
            initialized = true;
        }
        table->ClearMessageHandlers();
        // The recording functions are tied to MeshFilter, so a message is recorded when a
        // component of that class receives it. Table building comes after these registrations and
        // the two InitializeClass calls.
        table->RegisterMessageHandler(&kTypeRecordMeshFilter, kTilemapChanged, &RecordChanged, nullptr);
        table->RegisterMessageHandler(&kTypeRecordMeshFilter, kTilemapTilePreChange, &RecordTile, nullptr);
        table->RegisterMessageHandler(&kTypeRecordMeshFilter, kTilemapTileChanged, &RecordTile, nullptr);
        Tilemap::InitializeClass();
        TilemapRenderer::InitializeClass();
        table->BuildMessageHandlerTable();
        TilemapMessages().clear();
        FakeTileAssets().clear();
        FakeTileCalls().clear();
        // Remembered for the destructor. The fakes are in place before any tilemap exists, so no
        // tile of the scene reaches other callbacks.
        m_PreviousCallbacks = GetTilemapTileCallbacks();
        SetTilemapTileCallbacks(&kFakeTileCallbacks);

        if (withGrid)
        {
            gridObject = objects.MakeGameObject("Grid");
            grid = objects.Make<Grid>();
            grid->Reset();
            gridObject->AddComponentInternal(grid);
        }
        // Without a grid, gridObject is still null here and the tilemap's object gets no parent.
        tilemapObject = objects.MakeGameObject("Tilemap", gridObject);
        tilemap = objects.Make<Tilemap>();
        tilemapObject->AddComponentInternal(tilemap);
        objects.AddRecorder(tilemapObject, "recorder");
        tilemap->RefreshGrid();
        // Emptied a second time, so that messages sent while the scene was put together do not
        // count in a test.
        TilemapMessages().clear();
    }
    // The body runs before the objects member is destroyed, so the scene's objects still exist
    // during the class cleanup. The logs are left alone until the next scene starts.
    ~TilemapScene()
    {
        SetTilemapTileCallbacks(m_PreviousCallbacks);
        TilemapRenderer::CleanupClass();
        Tilemap::CleanupClass();
        GetMessageHandlers()->ClearMessageHandlers();
        GetMessageHandlers()->BuildMessageHandlerTable();
    }

    // A tile asset (any live object stands for one here) with the given answers.
    int32_t MakeAsset(const FakeTileAsset& answers = FakeTileAsset())
    {
        // A sprite serves as the asset because only its instance ID matters to the fake callbacks.
        Sprite* object = objects.Make<Sprite>();
        FakeTileAssets()[object->GetInstanceID()] = answers;
        return object->GetInstanceID();
    }
    int32_t MakeSprite() { return objects.Make<Sprite>()->GetInstanceID(); }

    std::vector<int32_t> ChangedValues() const
    {
        std::vector<int32_t> values;
        for (const TilemapMessageRecord& record : TilemapMessages())
            if (record.name == "OnTilemapChanged")
                values.push_back(record.value);
        return values;
    }
    std::vector<std::string> TileMessageTexts() const
    {
        std::vector<std::string> texts;
        for (const TilemapMessageRecord& record : TilemapMessages())
            if (record.name != "OnTilemapChanged")
            {
                // Eight hex digits and the terminator fit easily; flags 18 are written as "12",
                // without a prefix.
                char flags[16];
                snprintf(flags, sizeof(flags), "%x", record.flags);
                texts.push_back(record.name + " " + CellText(record.cell) + " " + flags);
            }
        return texts;
    }

    SceneObjects objects;
    GameObject* gridObject = nullptr;
    Grid* grid = nullptr;
    GameObject* tilemapObject = nullptr;
    Tilemap* tilemap = nullptr;

private:
    const TilemapTileCallbacks* m_PreviousCallbacks = nullptr;
    // Here the message data is the value itself, while RecordTile gets a pointer in the same
    // field.
    static void RecordChanged(Object*, int messageID, MessageData* data)
    {
        TilemapMessages().push_back({GetMessageIdentifier(messageID)->messageName, int32_t(data->data), int3_storage{0, 0, 0}, 0});
    }
    static void RecordTile(Object*, int messageID, MessageData* data)
    {
        // Position and flags are copied out, so no record keeps a pointer to the sender's data.
        // The message name tells the two tile messages apart, as both arrive here.
        const TileChangeInfo* info = reinterpret_cast<const TileChangeInfo*>(data->data);
        TilemapMessages().push_back({GetMessageIdentifier(messageID)->messageName, 0, info->position, info->changeFlags});
    }
};
