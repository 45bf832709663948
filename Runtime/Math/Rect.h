// Rectf: an axis-aligned 2D rectangle given by its corner and size.
#pragma once

// Stores a corner and a size and derives the far edges on demand, so changing x or y moves the
// rectangle without resizing it.
struct Rectf
{
    float x, y, width, height;

    Rectf() = default;
    constexpr Rectf(float inX, float inY, float inWidth, float inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

    constexpr float GetXMax() const { return x + width; }
    constexpr float GetYMax() const { return y + height; }
    // Half-open: with x = 0 and width = 10, px = 0 is inside and px = 10 is not.
    constexpr bool Contains(float px, float py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    constexpr bool operator==(const Rectf& r) const { return x == r.x && y == r.y && width == r.width && height == r.height; }
};
