// Clip information as scripts receive it: the 8-byte AnimatorClipInfo {clip instance id, weight},
// built from the native {instance id, weight} entries as new arrays or into a caller's list.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>

struct AnimatorClipInfoEntry;

struct ManagedAnimatorClipInfo
{
    int32_t clipInstanceID;
    float weight;
};
static_assert(sizeof(ManagedAnimatorClipInfo) == 8, "the managed record's size");

// Keeps the id only when it resolves to a live clip (loaded when needed); 0 otherwise.
ManagedAnimatorClipInfo ClipInfoToScripting(const AnimatorClipInfoEntry& entry);
// A new managed AnimatorClipInfo[] holding every entry; null without the class.
MonoArray* ClipInfosToNewManagedArray(const dynamic_array<AnimatorClipInfoEntry>& entries);
// Fills a managed List<AnimatorClipInfo> (its items, size and version fields): a new element array
// only when the list's is shorter, the count set to the result's length and the version advanced.
// A null list is left alone.
void ClipInfosIntoManagedList(const dynamic_array<AnimatorClipInfoEntry>& entries, MonoObject* list);
