// SpriteAtlasManager: binds sprites to atlases late, by tag. Scripts register atlases; a sprite
// whose tags name no registered atlas waits under them, and once per frame (player-loop slot 36)
// the scripts are asked for every newly wanted tag. Main thread only; atlases and sprites are
// referred to by instance id.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Containers/HashMap.h"

#include <cstdint>

class Sprite;
class SpriteAtlas;

inline constexpr char kSpriteAtlasManyMatchesMessage[] = "Sprite {0} matches more than one atlases ({1}). Default to first atlas.";
inline constexpr char kSpriteAtlasUnlistenedMessage[] = "SpriteAtlasManager.atlasRequested wasn't listened to while {0} requested.";
inline constexpr char kSpriteAtlasListenerExceptionPrefix[] = "Sprite Atlas : Exception triggering SpriteAtlasManager.atlasRequested callback.";

class SpriteAtlasManager
{
public:
    // How a tag is asked for: true when a listener took the request; a throw sets exception.
    typedef bool (*RequestFunction)(const EngineString& tag, void** exception);

    SpriteAtlasManager();
    virtual ~SpriteAtlasManager();

    void Register(int32_t atlasInstanceID);
    SpriteAtlas* FindAtlasForSprite(Sprite& sprite);
    void RecordAtlasRequest(Sprite& sprite);
    void PurgeUnloadedAtlases();
    void DispatchAtlasRequests();
    void Update();

    bool GetRecordRequests() const { return m_RecordRequests; }
    void SetRecordRequests(bool record) { m_RecordRequests = record; }
    bool AreRequestsPending() const { return m_RequestsPending; }
    const dynamic_array<EngineString>& GetRequestedTags() const { return m_RequestedTags; }
    // The atlases registered under a tag, ascending; null when none.
    const dynamic_array<int32_t>* GetAtlases(const EngineString& tag) const;
    bool IsWaiting(const EngineString& tag) const { return m_PendingSpritesByTag.Find(tag) != nullptr; }
    // Tests replace the managed call.
    void SetRequestFunction(RequestFunction function) { m_Request = function; }

private:
    HashMap<EngineString, dynamic_array<int32_t>> m_AtlasesByTag;
    HashMap<EngineString, dynamic_array<int32_t>> m_PendingSpritesByTag;
    dynamic_array<EngineString> m_RequestedTags;
    bool m_RequestsPending = false;
    bool m_PurgeNeeded = false;
    bool m_RecordRequests = true;
    RequestFunction m_Request;
};

// Present between the runtime's initialisation and its cleanup.
SpriteAtlasManager* GetSpriteAtlasManager();
// The player-loop callback of slot 36.
void SpriteAtlasManagerUpdate();
