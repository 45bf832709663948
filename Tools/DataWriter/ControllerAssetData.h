// Controller assets for data files, tests, fuzz corpora and demos: an animator controller whose
// compiled state machines come from the runtime's builders, an override controller and an avatar
// mask, each written through its own Transfer.
#pragma once

#include "Tools/DataWriter/SerializedFileWriter.h"

#include <cstdint>
#include <vector>

class AnimatorController;
class AnimatorOverrideController;
class AvatarMask;

// Fills an empty controller: the name "locomotion", the compiled constant of two layers and two
// state machines (every record kind, parameters of every type), the strings "Base Layer" (1),
// "Idle" (10), "Walk" (11), "Run" (12) and "Speed" (2), the given clips, two behaviour ranges
// over three behaviour ids (71, 72, 73) and the single-threaded flag.
void FillSampleAnimatorController(AnimatorController& controller, const std::vector<int32_t>& clips);
// Two layers' worth of compiled data copied into the controller as one blob; the stored size is
// the blob's.
void AttachSampleControllerConstant(AnimatorController& controller);
// The name "override", the given controller and {original, override} entries.
void FillSampleOverrideController(AnimatorOverrideController& controller, int32_t controllerID, const std::vector<std::pair<int32_t, int32_t>>& entries);
// The name "upper body": the legs and feet goals off, four transform paths with weights.
void FillSampleAvatarMask(AvatarMask& mask);

// The stream bytes of each in the given byte order; instance ids stay as they are unless the
// flags ask for file-relative references.
std::vector<uint8_t> AnimatorControllerBytes(AnimatorController& controller, bool bigEndian, uint32_t flags = 0);
std::vector<uint8_t> AnimatorOverrideControllerBytes(AnimatorOverrideController& controller, bool bigEndian, uint32_t flags = 0);
std::vector<uint8_t> AvatarMaskBytes(AvatarMask& mask, bool bigEndian, uint32_t flags = 0);

void AddAnimatorController(SerializedFileModel& model, int64_t localID, AnimatorController& controller);
void AddAnimatorOverrideController(SerializedFileModel& model, int64_t localID, AnimatorOverrideController& controller);
void AddAvatarMask(SerializedFileModel& model, int64_t localID, AvatarMask& mask);
