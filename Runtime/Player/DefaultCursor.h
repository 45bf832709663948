// The mouse cursor images: the default cursor the player settings choose (the record they reach
// through SetDefaultCursorImage) and the cursors scripts set, as SDL colour cursors cached per
// texture, or a software cursor the engine draws itself.
#pragma once

#include "Runtime/Math/Vector2.h"

#include <cstdint>

class Texture2D;
struct SDL_Cursor;
struct SDL_Surface;

// A null texture selects the system's default cursor. The cursor images' SetDefaultCursor.
void SetDefaultCursorImage(Texture2D* texture, const Vector2f& hotSpot);
inline void SetDefaultCursor(Texture2D* texture, const Vector2f& hotSpot)
{
    SetDefaultCursorImage(texture, hotSpot);
}
// What the last call chose (null: the system cursor), and how many calls there were.
Texture2D* GetDefaultCursorTexture();
Vector2f GetDefaultCursorHotSpot();
int GetDefaultCursorChangeCount();

enum CursorMode : int32_t
{
    kCursorModeAuto = 0,
    kCursorModeForceSoftware = 1,
};

struct CursorRecord
{
    SDL_Cursor* cursor;
    int32_t textureInstanceId;
    Vector2f hotspot;
};

// What cursors need of textures until the texture classes land: the texture id that keys the
// cache, the instance id, the GL size, the pixels as RGBA32 rows bottom row first (as the
// texture stores them), and whether an instance id still names a live texture.
struct CursorTextureProvider
{
    uint32_t (*textureId)(Texture2D* texture);
    int32_t (*instanceId)(Texture2D* texture);
    void (*glSize)(Texture2D* texture, int& width, int& height);
    void (*extractRGBA32)(Texture2D* texture, uint8_t* pixels, int width, int height);
    Texture2D* (*findTexture)(int32_t instanceId);
};
void SetCursorTextureProvider(const CursorTextureProvider* provider);

// The SDL calls the cursor code makes (the platform layer's by default); tests count them.
struct CursorPlatformFunctions
{
    SDL_Surface* (*createSurface)(void* pixels, int width, int height, int pitch);
    void (*freeSurface)(SDL_Surface* surface);
    SDL_Cursor* (*createColorCursor)(SDL_Surface* surface, int hotX, int hotY);
    SDL_Cursor* (*getCursor)();
    void (*setCursor)(SDL_Cursor* cursor);
    void (*showCursor)(bool show);
    void (*freeCursor)(SDL_Cursor* cursor);
};
void SetCursorPlatformFunctionsForTests(const CursorPlatformFunctions* functions);

// "KavriEngine.Cursor::INTERNAL_CALL_SetCursor".
void SetCursor(Texture2D* texture, const Vector2f& hotspot, int32_t mode);
CursorRecord CreateCursorRecord(Texture2D* texture, const Vector2f& hotspot, int32_t mode);
// The software cursor's texture (null for a hardware cursor) and the current hotspot.
Texture2D* GetCursorTexture();
Vector2f GetCursorHotspot();
SDL_Cursor* GetCurrentHardwareCursor();
// Frees every cursor and the state; a later call starts afresh.
void CleanupCursors();
// Whether the last record built used a stack buffer (tests).
bool LastCursorUsedStackBuffer();
