// The clamps of the 2D physics values: a value outside the range (or not a number, which stored
// data can hold) becomes the nearer bound, NaN the lower one.
#pragma once

inline float ClampPhysics2DValue(float value, float low, float high)
{
    return value >= low ? (value <= high ? value : high) : low;
}
