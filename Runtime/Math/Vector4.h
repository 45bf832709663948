// Vector4f: the engine's four-float vector value and its four-float constants.
#pragma once

// Four floats with component-wise arithmetic, exact comparison and a dot product. w is treated
// like the other components throughout, with no special meaning for points or directions, and
// default construction leaves all four unset.
struct Vector4f
{
    float x, y, z, w;

    Vector4f() = default;
    constexpr Vector4f(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    // Indexes onward from x, so i must be 0 to 3.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    constexpr bool operator==(const Vector4f& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    constexpr bool operator!=(const Vector4f& v) const { return !(*this == v); }
    constexpr Vector4f operator+(const Vector4f& v) const { return Vector4f(x + v.x, y + v.y, z + v.z, w + v.w); }
    constexpr Vector4f operator-(const Vector4f& v) const { return Vector4f(x - v.x, y - v.y, z - v.z, w - v.w); }
    constexpr Vector4f operator*(float s) const { return Vector4f(x * s, y * s, z * s, w * s); }

    // Defined after the struct, once the type is complete.
    static const Vector4f zero;
    static const Vector4f one;
    static const Vector4f infinity;
};

inline constexpr Vector4f Vector4f::zero{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Vector4f Vector4f::one{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Vector4f Vector4f::infinity{__builtin_inff(), __builtin_inff(), __builtin_inff(), __builtin_inff()};

// Includes w, so two vectors used as 3D directions need w = 0 in at least one of them.
inline constexpr float Dot(const Vector4f& a, const Vector4f& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
