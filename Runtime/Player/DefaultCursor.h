// The default mouse cursor: the texture and hot spot last chosen, or the system cursor.
#pragma once

#include "Runtime/Math/Vector2.h"

class Texture2D;

// A null texture selects the system's default cursor.
void SetDefaultCursorImage(Texture2D* texture, const Vector2f& hotSpot);
// What the last call chose (null: the system cursor), and how many calls there were.
Texture2D* GetDefaultCursorTexture();
Vector2f GetDefaultCursorHotSpot();
int GetDefaultCursorChangeCount();
