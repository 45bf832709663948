// The record of the default mouse cursor; the window layer builds the image from it when it shows
// the cursor.
#include "Runtime/Player/DefaultCursor.h"

#include "Runtime/Settings/PlayerSettingsProviders.h"

static Texture2D* s_DefaultCursorTexture = nullptr;
static Vector2f s_DefaultCursorHotSpot(0.0f, 0.0f);
static int s_DefaultCursorChangeCount = 0;

void SetDefaultCursorImage(Texture2D* texture, const Vector2f& hotSpot)
{
    s_DefaultCursorTexture = texture;
    s_DefaultCursorHotSpot = hotSpot;
    ++s_DefaultCursorChangeCount;
}

Texture2D* GetDefaultCursorTexture()
{
    return s_DefaultCursorTexture;
}

Vector2f GetDefaultCursorHotSpot()
{
    return s_DefaultCursorHotSpot;
}

// The player settings hand their choice on through their provider.
static const bool s_CursorProviderInstalled = (SetDefaultCursorProvider(SetDefaultCursorImage), true);

int GetDefaultCursorChangeCount()
{
    return s_DefaultCursorChangeCount;
}
