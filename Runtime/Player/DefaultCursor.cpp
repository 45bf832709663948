// The cursor images: the default cursor's record and the SDL colour cursors cached per texture.
#include "Runtime/Player/DefaultCursor.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/SDLPlatform.h"
#include "Runtime/Settings/PlayerSettingsProviders.h"

#include <cmath>
#include <cstring>

namespace
{
Texture2D* s_DefaultCursorTexture = nullptr;
Vector2f s_DefaultCursorHotSpot(0.0f, 0.0f);
int s_DefaultCursorChangeCount = 0;
bool s_LastUsedStack = false;

void PlatformShowCursor(bool show) { ShowCursor(show); }
constexpr CursorPlatformFunctions kPlatformFunctions = {CreateRGBASurfaceFrom, FreeSurface, CreateColorCursor, GetCursor, SetCursor, PlatformShowCursor,
    FreeCursor};
CursorPlatformFunctions s_Platform = kPlatformFunctions;
CursorTextureProvider s_Textures = {};

struct CachedCursor
{
    uint32_t textureId;
    CursorRecord record;
};

// The cache is an array kept in texture-id order: few cursors, under a memory label.
struct CursorState
{
    CursorRecord m_Default = {};
    CursorRecord m_Current = {};
    bool m_DefaultIsSystemCursor = false;
    dynamic_array<CachedCursor> m_Cache{kMemDefault};

    CachedCursor* Find(uint32_t key)
    {
        for (CachedCursor& entry : m_Cache)
        {
            if (entry.textureId == key)
                return &entry;
        }
        return nullptr;
    }
    void Store(uint32_t key, const CursorRecord& record)
    {
        size_t position = 0;
        while (position < m_Cache.size() && m_Cache[position].textureId < key)
            ++position;
        m_Cache.insert(m_Cache.begin() + position, CachedCursor{key, record});
    }
    void Remove(CachedCursor* entry) { m_Cache.erase(m_Cache.begin() + (entry - m_Cache.data())); }
};
CursorState* s_State = nullptr;

CursorState& GetState()
{
    if (s_State == nullptr)
        s_State = KAVRI_NEW(CursorState, kMemDefault)();
    return *s_State;
}

bool SameHotspot(const Vector2f& a, const Vector2f& b)
{
    return std::fabs(a.x - b.x) <= 0.000001f && std::fabs(a.y - b.y) <= 0.000001f;
}

constexpr size_t kStackCursorBytes = 2000;
}

void SetCursorTextureProvider(const CursorTextureProvider* provider)
{
    s_Textures = provider != nullptr ? *provider : CursorTextureProvider{};
}

void SetCursorPlatformFunctionsForTests(const CursorPlatformFunctions* functions)
{
    s_Platform = functions != nullptr ? *functions : kPlatformFunctions;
}

CursorRecord CreateCursorRecord(Texture2D* texture, const Vector2f& hotspot, int32_t mode)
{
    if (mode == kCursorModeForceSoftware)
    {
        const int32_t id = texture != nullptr && s_Textures.instanceId != nullptr ? s_Textures.instanceId(texture) : 0;
        return CursorRecord{nullptr, id, hotspot};
    }
    int width = 0;
    int height = 0;
    if (texture != nullptr && s_Textures.glSize != nullptr)
        s_Textures.glSize(texture, width, height);
    const size_t rowBytes = size_t(width) * 4;
    const size_t bytes = rowBytes * size_t(height);
    dynamic_array<uint8_t> image(kMemTexture);
    image.resize_initialized(bytes, 0);
    if (bytes > 0 && s_Textures.extractRGBA32 != nullptr)
        s_Textures.extractRGBA32(texture, image.data(), width, height);
    // Textures keep their bottom row first; the cursor wants the top row first.
    uint8_t stackBuffer[kStackCursorBytes];
    s_LastUsedStack = bytes < kStackCursorBytes;
    uint8_t* rows = s_LastUsedStack ? stackBuffer : static_cast<uint8_t*>(KAVRI_MALLOC(kMemTempAlloc, bytes > 0 ? bytes : 1));
    for (int y = 0; y < height && rows != nullptr; ++y)
        std::memcpy(rows + size_t(y) * rowBytes, image.data() + size_t(height - 1 - y) * rowBytes, rowBytes);
    SDL_Cursor* cursor = nullptr;
    if (rows != nullptr)
    {
        SDL_Surface* surface = s_Platform.createSurface(rows, width, height, int(rowBytes));
        // The hotspot is truncated towards zero, as SDL takes whole pixels.
        cursor = s_Platform.createColorCursor(surface, int(hotspot.x), int(hotspot.y));
        if (surface != nullptr)
            s_Platform.freeSurface(surface);
    }
    if (!s_LastUsedStack)
        KAVRI_FREE(kMemTempAlloc, rows);
    return CursorRecord{cursor, 0, hotspot};
}

void SetCursor(Texture2D* texture, const Vector2f& hotspot, int32_t mode)
{
    CursorState& state = GetState();
    if (texture == nullptr)
    {
        state.m_Current = state.m_Default;
        s_Platform.setCursor(state.m_Default.cursor);
        return;
    }
    const uint32_t key = s_Textures.textureId != nullptr ? s_Textures.textureId(texture) : 0;
    CachedCursor* found = state.Find(key);
    bool reusable = false;
    if (found != nullptr)
    {
        const CursorRecord& entry = found->record;
        if (mode == kCursorModeAuto)
            reusable = entry.cursor != nullptr;
        else if (mode == kCursorModeForceSoftware)
            reusable = entry.textureInstanceId != 0 && s_Textures.findTexture != nullptr && s_Textures.findTexture(entry.textureInstanceId) != nullptr;
        else
            reusable = true;
        reusable = reusable && SameHotspot(entry.hotspot, hotspot);
    }
    if (reusable)
    {
        state.m_Current = found->record;
    }
    else
    {
        if (found != nullptr)
        {
            if (found->record.cursor != nullptr)
                s_Platform.freeCursor(found->record.cursor);
            state.Remove(found);
        }
        // A null cursor from SDL is stored and selected as it is.
        const CursorRecord record = CreateCursorRecord(texture, hotspot, mode);
        state.Store(key, record);
        state.m_Current = record;
    }
    if (mode == kCursorModeAuto)
        s_Platform.setCursor(state.m_Current.cursor);
    else
        s_Platform.showCursor(false);
}

void SetDefaultCursorImage(Texture2D* texture, const Vector2f& hotSpot)
{
    s_DefaultCursorTexture = texture;
    s_DefaultCursorHotSpot = hotSpot;
    ++s_DefaultCursorChangeCount;
    CursorState& state = GetState();
    if (!state.m_DefaultIsSystemCursor && state.m_Default.cursor != nullptr)
        s_Platform.freeCursor(state.m_Default.cursor);
    if (texture != nullptr)
    {
        state.m_Default = CreateCursorRecord(texture, hotSpot, kCursorModeAuto);
        state.m_DefaultIsSystemCursor = false;
    }
    else
    {
        state.m_Default = CursorRecord{s_Platform.getCursor(), 0, Vector2f(0.0f, 0.0f)};
        state.m_DefaultIsSystemCursor = true;
    }
    state.m_Current = state.m_Default;
    s_Platform.setCursor(state.m_Current.cursor);
}

Texture2D* GetDefaultCursorTexture()
{
    return s_DefaultCursorTexture;
}

Vector2f GetDefaultCursorHotSpot()
{
    return s_DefaultCursorHotSpot;
}

int GetDefaultCursorChangeCount()
{
    return s_DefaultCursorChangeCount;
}

Texture2D* GetCursorTexture()
{
    const CursorState& state = GetState();
    if (state.m_Current.textureInstanceId == 0 || s_Textures.findTexture == nullptr)
        return nullptr;
    return s_Textures.findTexture(state.m_Current.textureInstanceId);
}

Vector2f GetCursorHotspot()
{
    return GetState().m_Current.hotspot;
}

SDL_Cursor* GetCurrentHardwareCursor()
{
    return GetState().m_Current.cursor;
}

void CleanupCursors()
{
    CursorState& state = GetState();
    if (!state.m_DefaultIsSystemCursor && state.m_Default.cursor != nullptr)
        s_Platform.freeCursor(state.m_Default.cursor);
    for (const CachedCursor& entry : state.m_Cache)
    {
        if (entry.record.cursor != nullptr)
            s_Platform.freeCursor(entry.record.cursor);
    }
    KAVRI_DELETE(s_State, kMemDefault);
    s_State = nullptr;
}

bool LastCursorUsedStackBuffer()
{
    return s_LastUsedStack;
}

// The player settings hand their choice on through their provider.
static const bool s_CursorProviderInstalled = (SetDefaultCursorProvider(SetDefaultCursorImage), true);
