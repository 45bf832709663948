// The rect transform operations scripts' user-interface code calls: whether a screen point falls
// inside a rectangle, and the snapping of a point or a rectangle to a pixel-perfect canvas's grid.
#pragma once

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

class Camera;
class Canvas;
class RectTransform;
class Transform;

bool RectangleContainsScreenPoint(const Vector2f& point, RectTransform* rect, Camera* camera);
Vector2f PixelAdjustPoint(const Vector2f& point, Transform* elementTransform, Canvas* canvas);
Rectf PixelAdjustRect(RectTransform* rect, Canvas* canvas);
// 0 inside the quad or on an edge, else the distance to the nearest edge (x and y only).
float PointToQuadDistance2D(const Vector2f corners[4], const Vector2f& point);
