// What the player settings ask of the areas above them; those areas install the answers at start-up.
#pragma once

class Texture2D;
struct Vector2f;

// Whether the main graphics device exists (installed by Runtime/GfxDevice/GfxDeviceRegistry.cpp).
// Without one there is no device, so a load does not apply the default cursor.
typedef bool (*GfxDevicePresenceProvider)();
void SetGfxDevicePresenceProvider(GfxDevicePresenceProvider provider);

// Where the chosen default cursor goes, a null texture meaning the system cursor (installed by
// Runtime/Player/DefaultCursor.cpp). Without one the choice goes nowhere.
typedef void (*DefaultCursorProvider)(Texture2D* texture, const Vector2f& hotSpot);
void SetDefaultCursorProvider(DefaultCursorProvider provider);
