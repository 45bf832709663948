// The curve bindings of every clip of a controller merged into one layout of animated values: a
// slot per distinct value in a value array, per clip the map from slot to the clip curve that feeds
// it, and the Transform values that no clip varies (kept as constants, after the varying ones).
// Everything lives in the allocator the caller passes.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Objects/AnimationBinding.h"

#include <cstdint>

class AnimationAllocator;
class AnimationClip;
struct AnimationSet;
struct ValueArrayConstant;

// A Transform value of the set: the path hash and the attribute code.
struct AnimationSetTransformBinding
{
    uint32_t path;
    uint32_t attribute;
};

struct AnimationSetBindings
{
    uint32_t floatBindingCount = 0;
    GenericBinding* floatBindings = nullptr;
    uint32_t intBindingCount = 0;
    GenericBinding* intBindings = nullptr;
    uint32_t pptrBindingCount = 0;
    GenericBinding* pptrBindings = nullptr;
    // The varying Transform bindings come first.
    uint32_t animatedTransformCount = 0;
    uint32_t transformBindingCount = 0;
    AnimationSetTransformBinding* transformBindings = nullptr;
    // 3 floats per constant position, Euler or scale binding, 4 per rotation.
    uint32_t constantValueCount = 0;
    float* constantValues = nullptr;
    // Per clip of the table, how many leading curves the evaluation computes.
    uint32_t* clipCurveCounts = nullptr;
    AnimationSet* clipBindings = nullptr;
};

// The clips behind the ids (0 and ids of no clip give null entries), then CreateAnimationSetBindings.
AnimationSetBindings* BuildAnimationSetBindings(const dynamic_array<int32_t>& clipIDs, AnimationAllocator& allocator);
AnimationSetBindings* CreateAnimationSetBindings(AnimationClip* const* clips, uint32_t clipCount, AnimationAllocator& allocator);
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, AnimationAllocator& allocator);

// Per controller parameter (in the order of its value constant), the float value of the set whose
// curve animates that float parameter on the Animator itself, or -1. indices holds one entry per
// parameter.
void FindParameterCurves(const ValueArrayConstant& parameters, const AnimationSetBindings& bindings, int32_t* indices);
