// AnimationClip objects for data files, tests, fuzz corpora and demos: a small clip with one curve
// of each kind, two events, one binding and a muscle clip, and clips written through the clip's
// own Transfer.
#pragma once

#include "Tools/DataWriter/SerializedFileWriter.h"

#include <cstdint>
#include <vector>

class AnimationClip;

// Fills an empty clip: the name "walk", 24 samples a second, wrap mode 2, bounds, a rotation
// curve on "Hips/Spine", a position curve on "Hips", a float curve "m_Weight", an object curve
// "m_Sprite" (instance id 42), the events "Land" (0.25) and "Step" (0.5), one binding and a
// looping muscle clip from 0 to 0.75.
void FillSampleAnimationClip(AnimationClip& clip);
// A clip with curveCount rotation, position and float curves of keyCount keys each (compressed
// when asked) and its muscle clip, for loading benchmarks.
void FillLargeAnimationClip(AnimationClip& clip, int curveCount, int keyCount, bool compressed);
// The clip's stream bytes in the given byte order; instance ids stay as they are unless the flags
// ask for file-relative references.
std::vector<uint8_t> AnimationClipBytes(AnimationClip& clip, bool bigEndian, uint32_t flags = 0);
// The type entry of AnimationClip (added once; its index).
int32_t AddAnimationClipType(SerializedFileModel& model);
void AddAnimationClip(SerializedFileModel& model, int64_t localID, AnimationClip& clip);
