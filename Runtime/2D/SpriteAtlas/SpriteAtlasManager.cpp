// The sprite atlas manager: registration by tag, the atlas lookup of sprites, the recorded
// requests and their per-frame dispatch to the scripts; installs the sprites' atlas seam and
// player-loop slot 36.
#include "Runtime/2D/SpriteAtlas/SpriteAtlasManager.h"

#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingInvokers.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// Matches sprites with atlases by tag, whichever of the two appears first. A sprite without a live
// atlas is looked up through the provider; if none of its tags leads to one, its id waits under
// each tag and new tags are queued. Once per frame the update drops dead atlas ids and then asks
// the scripts for the queued tags. Registering an atlas, possibly from inside such a request,
// binds the sprites waiting under its tag. Both tables hold instance ids and not pointers, so an
// id is resolved anew at each use.
SpriteAtlasManager* s_Manager = nullptr;
// The label the manager and its tables live under.
constexpr MemLabel kSpriteAtlasLabel = kMemSprites;

template<class T>
T* Resolve(int32_t id, const TypeRecord* type)
{
    // Id 0 stands for no object. It, an id that finds nothing and an object of another type all
    // give null, so callers need a single check.
    if (id == 0)
        return nullptr;
    Object* object = FindOrLoadObject(id);
    return object != nullptr && object->IsDerivedFrom(type) ? static_cast<T*>(object) : nullptr;
}

bool RequestThroughScripts(const EngineString& tag, void** exception)
{
    // The out value is written on every call, also with null, so the caller can test it whatever
    // the result was.
    MonoObject* thrown = nullptr;
    const bool taken = InvokeSpriteAtlasManagerRequestAtlas(tag, &thrown);
    *exception = thrown;
    return taken;
}

// Bytes as unsigned values over the common length, a proper prefix first.
bool TagLess(const EngineString& a, const EngineString& b)
{
    // For "ui" and "ui2" the first 2 bytes are equal, so the lengths decide and "ui" comes first.
    const size_t common = std::min(a.size(), b.size());
    const int order = std::memcmp(a.c_str(), b.c_str(), common);
    return order != 0 ? order < 0 : a.size() < b.size();
}

bool TagEqual(const EngineString& a, const EngineString& b)
{
    return a.size() == b.size() && std::memcmp(a.c_str(), b.c_str(), a.size()) == 0;
}

void SortUnique(dynamic_array<int32_t>& ids)
{
    // std::unique removes only neighbouring duplicates, so sorting comes first: 7, 3, 7 becomes 3,
    // 7, 7 and then 3, 7.
    std::stable_sort(ids.begin(), ids.end());
    ids.resize_uninitialized(size_t(std::unique(ids.begin(), ids.end()) - ids.begin()));
}

void RefreshSpriteFromAtlas(Sprite& sprite)
{
    // A sprite whose atlas still resolves keeps it; only one with no atlas, or one that went away,
    // is searched for again.
    if (Resolve<SpriteAtlas>(sprite.m_SpriteAtlas, &kTypeRecordSpriteAtlas) != nullptr || s_Manager == nullptr)
        return;
    // When nothing is found there is nothing more to do here, because the search itself has
    // recorded the request.
    if (SpriteAtlas* atlas = s_Manager->FindAtlasForSprite(sprite))
        sprite.BindToAtlas(atlas->GetInstanceID(), atlas->FindRenderData(sprite));
}
const SpriteAtlasProvider kAtlasProvider = {RefreshSpriteFromAtlas};

void CreateSpriteAtlasManager(void*)
{
    // An existing manager is kept, with its registrations, while the provider and the loop slot
    // are installed again.
    if (s_Manager == nullptr)
    {
        void* memory = KAVRI_MALLOC_ALIGNED(kSpriteAtlasLabel, sizeof(SpriteAtlasManager), 16);
        s_Manager = new (memory) SpriteAtlasManager();
    }
    SetSpriteAtlasProvider(&kAtlasProvider);
    PlayerLoopSlot(kPlayerLoopSpriteAtlasRequests) = SpriteAtlasManagerUpdate;
}

void DestroySpriteAtlasManager(void*)
{
    // The slot is cleared only while it still holds this callback, so another one installed there
    // survives.
    if (PlayerLoopSlot(kPlayerLoopSpriteAtlasRequests) == SpriteAtlasManagerUpdate)
        PlayerLoopSlot(kPlayerLoopSpriteAtlasRequests) = nullptr;
    SetSpriteAtlasProvider(nullptr);
    if (s_Manager == nullptr)
        return;
    // The manager was built by placement new in aligned memory, so it is destroyed explicitly and
    // then freed under the same label.
    s_Manager->~SpriteAtlasManager();
    KAVRI_FREE(kSpriteAtlasLabel, s_Manager);
    s_Manager = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_SpriteAtlasManagerLifetime(CreateSpriteAtlasManager, DestroySpriteAtlasManager, 0);
}

SpriteAtlasManager* GetSpriteAtlasManager() { return s_Manager; }

void SpriteAtlasManagerUpdate()
{
    if (s_Manager != nullptr)
        s_Manager->Update();
}

SpriteAtlasManager::SpriteAtlasManager()
    : m_AtlasesByTag(kSpriteAtlasLabel), m_PendingSpritesByTag(kSpriteAtlasLabel), m_RequestedTags(kSpriteAtlasLabel), m_Request(RequestThroughScripts)
{
}

SpriteAtlasManager::~SpriteAtlasManager() = default;

const dynamic_array<int32_t>* SpriteAtlasManager::GetAtlases(const EngineString& tag) const
{
    const auto* slot = m_AtlasesByTag.Find(tag);
    return slot != nullptr ? &slot->value : nullptr;
}

void SpriteAtlasManager::Register(int32_t atlasInstanceID)
{
    SpriteAtlas* atlas = Resolve<SpriteAtlas>(atlasInstanceID, &kTypeRecordSpriteAtlas);
    if (atlas == nullptr)
        return;
    const EngineString tag = atlas->GetTag();
    bool inserted = false;
    auto* slot = m_AtlasesByTag.Insert(tag, &inserted);
    if (inserted)
        slot->value = dynamic_array<int32_t>(kSpriteAtlasLabel);
    slot->value.push_back(atlasInstanceID);
    // Each list stays ascending and free of duplicates, so registering an atlas twice leaves one
    // entry.
    SortUnique(slot->value);

    // The waiting ids leave the map before any binds: binding may load sprites that wait anew,
    // which may grow the map under a walk.
    auto* pending = m_PendingSpritesByTag.Find(tag);
    if (pending == nullptr)
        return;
    dynamic_array<int32_t> waiting(std::move(pending->value));
    m_PendingSpritesByTag.Erase(pending);
    // Ids of sprites that no longer exist resolve to null and are passed over.
    for (int32_t id : waiting)
        if (Sprite* sprite = Resolve<Sprite>(id, &kTypeRecordSprite))
            sprite->BindToAtlas(atlasInstanceID, atlas->FindRenderData(*sprite));
}

SpriteAtlas* SpriteAtlasManager::FindAtlasForSprite(Sprite& sprite)
{
    dynamic_array<int32_t> candidates(kMemTempAlloc);
    for (const EngineString& tag : sprite.m_AtlasTags)
    {
        const auto* slot = m_AtlasesByTag.Find(tag);
        if (slot == nullptr)
            continue;
        for (int32_t id : slot->value)
        {
            // A dead id is only noted here. Removing it now would change the list being walked, so
            // the next Update does it.
            if (Resolve<SpriteAtlas>(id, &kTypeRecordSpriteAtlas) == nullptr)
                m_PurgeNeeded = true;
            else
                candidates.push_back(id);
        }
    }
    if (candidates.empty())
    {
        RecordAtlasRequest(sprite);
        return nullptr;
    }
    // An atlas reached through two tags must count once, and the lowest id must come first: 42,
    // 17, 42 becomes 17, 42, which warns and returns 17.
    SortUnique(candidates);
    if (candidates.size() > 1)
    {
        EngineString list(kMemTempAlloc);
        for (int32_t id : candidates)
        {
            // No null check is needed, as every candidate resolved in the loop above.
            list += Resolve<SpriteAtlas>(id, &kTypeRecordSpriteAtlas)->GetTag();
            list += ",";
        }
        const EngineString message = FormatPositional(kSpriteAtlasManyMatchesMessage, sprite.GetName(), list.c_str(), static_cast<const char*>(nullptr));
        ReportLogEntry(message.c_str(), 0, "", 113, kLogModeWarning);
    }
    return Resolve<SpriteAtlas>(candidates[0], &kTypeRecordSpriteAtlas);
}

void SpriteAtlasManager::RecordAtlasRequest(Sprite& sprite)
{
    if (!m_RecordRequests)
        return;
    for (const EngineString& tag : sprite.m_AtlasTags)
    {
        bool inserted = false;
        auto* slot = m_PendingSpritesByTag.Insert(tag, &inserted);
        // The tag already has waiting sprites, so this one joins them without a new request. Only
        // the first sprite to wait under a tag queues it.
        if (!inserted)
        {
            slot->value.push_back(sprite.GetInstanceID());
            continue;
        }
        slot->value = dynamic_array<int32_t>(kMemDynamicArray);
        slot->value.push_back(sprite.GetInstanceID());
        const EngineString* found = std::lower_bound(m_RequestedTags.begin(), m_RequestedTags.end(), tag, TagLess);
        if (found == m_RequestedTags.end() || !TagEqual(*found, tag))
            m_RequestedTags.push_back(tag);
        m_RequestsPending = true;
    }
}

void SpriteAtlasManager::PurgeUnloadedAtlases()
{
    // Emptied tags are gathered first and erased after the walk, since erasing inside it would
    // change the table under the iteration.
    dynamic_array<EngineString> emptied(kMemTempAlloc);
    for (auto& slot : m_AtlasesByTag)
    {
        dynamic_array<int32_t>& ids = slot.value;
        // The list is compacted in place: with 4, 9, 12 and 9 gone, 12 moves to position 1 and the
        // size becomes 2. The order is kept, so the list stays ascending.
        size_t kept = 0;
        for (int32_t id : ids)
            if (Resolve<SpriteAtlas>(id, &kTypeRecordSpriteAtlas) != nullptr)
                ids[kept++] = id;
        ids.resize_uninitialized(kept);
        if (kept == 0)
            emptied.push_back(slot.key);
    }
    for (const EngineString& tag : emptied)
        m_AtlasesByTag.Erase(tag);
}

void SpriteAtlasManager::DispatchAtlasRequests()
{
    if (m_RequestedTags.empty())
        return;
    // Sorting brings equal tags together for std::unique and fixes the order in which the scripts
    // are asked.
    std::stable_sort(m_RequestedTags.begin(), m_RequestedTags.end(), TagLess);
    m_RequestedTags.erase(std::unique(m_RequestedTags.begin(), m_RequestedTags.end(), TagEqual), m_RequestedTags.end());
    // By position over a copy: listeners may queue new tags while they run.
    const dynamic_array<EngineString> asked(m_RequestedTags);
    for (size_t i = 0; i < asked.size(); ++i)
    {
        void* exception = nullptr;
        const bool taken = m_Request != nullptr && m_Request(asked[i], &exception);
        // A throwing listener ends the pass. The queue is kept but the pending flag is cleared, so
        // the same tags are not retried every frame; the next newly queued tag sets the flag and
        // sends them all.
        if (exception != nullptr)
        {
            LogManagedException(exception, 0, kSpriteAtlasListenerExceptionPrefix, true);
            m_RequestsPending = false;
            return;
        }
        // An unanswered request ends the pass in the same way, which gives one warning and not one
        // for each tag.
        if (!taken)
        {
            const EngineString message = FormatPositional(kSpriteAtlasUnlistenedMessage, asked[i].c_str(), static_cast<const char*>(nullptr));
            ReportLogEntry(message.c_str(), 0, "", 211, kLogModeWarning);
            m_RequestsPending = false;
            return;
        }
    }
    // Tags queued during the pass wait for the next one.
    dynamic_array<EngineString> later(kSpriteAtlasLabel);
    // New tags are appended behind the ones asked, so with 2 asked and 1 added meanwhile, only
    // index 2 is carried over.
    for (size_t i = asked.size(); i < m_RequestedTags.size(); ++i)
        later.push_back(m_RequestedTags[i]);
    m_RequestedTags = later;
    m_RequestsPending = !m_RequestedTags.empty();
}

void SpriteAtlasManager::Update()
{
    // The purge runs before the dispatch, so listeners run against tables already rid of dead ids.
    if (m_PurgeNeeded)
    {
        PurgeUnloadedAtlases();
        m_PurgeNeeded = false;
    }
    if (m_RequestsPending)
        DispatchAtlasRequests();
}
