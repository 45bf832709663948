// Collider outlines in the integer space of the polygon clipper, and the clipper's union and
// cleaning over them. The clipper throws on input it cannot take; every call into it lives in
// ColliderClipper.cpp, which catches that and answers with an empty result.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

// One unit of the world is this many integer units.
inline constexpr float kClipperScale = 10000000.0f;
inline constexpr float kClipperInverseScale = 1e-7f;
// The clipper's range: a coordinate beyond it (in integer units) is refused.
inline constexpr int64_t kClipperRange = 0x3FFFFFFFFFFFFFFFLL;
// World coordinates up to this convert into the clipper's range.
inline constexpr float kClipperWorldReach = 4.6e11f;
// The clean distance of merged outlines, in integer units.
inline constexpr double kClipperCleanDistance = 1.415;

struct ClipperIntPoint
{
    int64_t X;
    int64_t Y;
    bool operator==(const ClipperIntPoint& other) const { return X == other.X && Y == other.Y; }

    // Stored as "IntPoint" {"X", "Y" SInt64}.
    static const char* GetTypeString() { return "IntPoint"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(X, "X");
        transfer.Transfer(Y, "Y");
    }
};
typedef dynamic_array<ClipperIntPoint> ClipperPath;
typedef dynamic_array<ClipperPath> ClipperPaths;

enum ClipperFillRule : int32_t
{
    kClipperFillEvenOdd = 0,
    kClipperFillNonZero = 1,
};

// One set of closed paths handed to a union, as subject or as clip paths.
struct ClipperUnionInput
{
    const ClipperPaths* paths;
    bool isClip;
};

// The union of all inputs' closed paths under the fill rule, written to out (emptied first). False,
// with out empty, when the clipper refuses the input.
bool UniteClipperPaths(const ClipperUnionInput* inputs, size_t inputCount, ClipperFillRule fill, ClipperPaths& out);
// Removes points closer than the distance to their neighbours, and paths left too small.
bool CleanClipperPolygons(ClipperPaths& paths, double distance);
