// Constants of the four-wide vector math: the rotation-order sign table used when Euler angles
// become quaternions, and the conversion and mask constants of half floats, colour packing and
// comparisons. One read-only definition, each vector 16-byte aligned for a single aligned load.
#pragma once

#include <cstdint>

struct alignas(16) VectorMathFloat4
{
    float v[4];
};

struct alignas(16) VectorMathMask4
{
    uint32_t v[4];
};

// Two sign vectors per rotation order k (entries 2k and 2k + 1): with the half-angle sines s and
// cosines c, the quaternion is (sx cy cz, sx cy sz, cx cy sz, cx cy cz) * entry 2k
// + (cx sy sz, cx sy cz, sx sy cz, sx sy sz) * entry 2k + 1.
inline constexpr VectorMathFloat4 RotationOrderSignTable[12] = {
    {{1, 1, 1, 1}}, {{-1, 1, -1, 1}},  // XYZ
    {{1, 1, 1, 1}}, {{1, 1, -1, -1}},  // XZY
    {{1, -1, 1, 1}}, {{-1, 1, 1, 1}},  // YZX
    {{1, 1, 1, 1}}, {{-1, 1, 1, -1}},  // YXZ
    {{1, -1, 1, 1}}, {{1, 1, -1, 1}},  // ZXY
    {{1, -1, 1, 1}}, {{1, 1, 1, -1}},  // ZYX
};

struct VectorMathConstants
{
    VectorMathFloat4 luminanceWeights;      // Rec. 709 luminance of a linear colour
    VectorMathFloat4 sixteen;
    VectorMathFloat4 fifteenFourteenths;
    VectorMathFloat4 oneFourteenth;
    VectorMathMask4 elementBits;            // turns a four-element mask into a 4-bit number
    VectorMathMask4 byteMask0;              // the bytes of packed 8-bit colours
    VectorMathMask4 byteMask1;
    VectorMathMask4 byteMask2;
    VectorMathMask4 byteMask3;
    VectorMathFloat4 zero;
    VectorMathFloat4 xAxis;
    VectorMathFloat4 yAxis;
    VectorMathFloat4 zTwo;
    VectorMathFloat4 zMinusOneWOne;
    VectorMathFloat4 zMinusOne;
    VectorMathFloat4 wAxis;
    VectorMathFloat4 thirtyTwo;
    VectorMathFloat4 oneThirtyFirst;
    VectorMathFloat4 xyzOnes;
    VectorMathFloat4 minusOne127th;
    VectorMathMask4 xyzMask;
    VectorMathMask4 xMask;
    VectorMathMask4 yMask;
    VectorMathFloat4 twoPower40;
    // Half-float conversion: exponent masks, sign bit, rebias and denormal limits.
    VectorMathMask4 halfExponentMaskShifted;   // 0x7C000000
    VectorMathMask4 halfSignBit;               // 0x00008000
    VectorMathMask4 halfMantissaRebias;        // 0x0F800000
    VectorMathMask4 floatMinNormal;            // 0x00800000
    VectorMathMask4 halfExponentRebias;        // 0x38000000
    VectorMathMask4 halfRoundingBit;           // 0x00001000
    VectorMathMask4 halfDenormalLimit;         // 0x38800000
    VectorMathMask4 halfExponentMask;          // 0x00007C00
    VectorMathMask4 halfMinNormal;             // 0x00000400
    VectorMathMask4 halfMagnitudeMask;         // 0x00007FFF
    VectorMathMask4 signMask;                  // 0x80000000
    VectorMathFloat4 smallEpsilon;             // 1e-35
    VectorMathFloat4 epsilon;                  // 0.001
    uint8_t hasVectorPath;                     // the vectorised code path is available
};

inline constexpr VectorMathFloat4 kVectorMathSplat(float value) { return {{value, value, value, value}}; }
inline constexpr VectorMathMask4 kVectorMathSplatMask(uint32_t value) { return {{value, value, value, value}}; }

inline constexpr VectorMathConstants kVectorMathConstants = {
    {{0.2126f, 0.7152f, 0.0722f, 0.0f}},
    kVectorMathSplat(16.0f),
    kVectorMathSplat(1.0714285f),
    kVectorMathSplat(0.071428575f),
    {{1, 2, 4, 8}},
    {{0xFF000000u, 0xFF000000u, 0xFF000000u, 0}},
    kVectorMathSplatMask(0x00FF0000u),
    kVectorMathSplatMask(0x0000FF00u),
    kVectorMathSplatMask(0x000000FFu),
    kVectorMathSplat(0.0f),
    {{1, 0, 0, 0}},
    {{0, 1, 0, 0}},
    {{0, 0, 2, 0}},
    {{0, 0, -1, 1}},
    {{0, 0, -1, 0}},
    {{0, 0, 0, 1}},
    kVectorMathSplat(32.0f),
    kVectorMathSplat(0.032258064f),
    {{1, 1, 1, 0}},
    {{-0.007874016f, -0.007874016f, -0.007874016f, 0.0f}},
    {{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0}},
    {{0xFFFFFFFFu, 0, 0, 0}},
    {{0, 0xFFFFFFFFu, 0, 0}},
    kVectorMathSplat(1.0995116e12f),
    kVectorMathSplatMask(0x7C000000u),
    kVectorMathSplatMask(0x00008000u),
    kVectorMathSplatMask(0x0F800000u),
    kVectorMathSplatMask(0x00800000u),
    kVectorMathSplatMask(0x38000000u),
    kVectorMathSplatMask(0x00001000u),
    kVectorMathSplatMask(0x38800000u),
    kVectorMathSplatMask(0x00007C00u),
    kVectorMathSplatMask(0x00000400u),
    kVectorMathSplatMask(0x00007FFFu),
    kVectorMathSplatMask(0x80000000u),
    kVectorMathSplat(1e-35f),
    kVectorMathSplat(0.001f),
    1,
};
