// Sample avatars for tests, fuzz seeds and demo data, built by the runtime's own records and
// handed to the avatar as the avatar builder does: a generic rig and a small humanoid whose hips,
// left upper leg and left thumb carry axes of each decomposition type.
#pragma once

#include <cstdint>
#include <vector>

class Avatar;

// Axes types of the human nodes in order: hips, left upper leg, left lower leg, left thumb.
void FillSampleHumanAvatar(Avatar& avatar, const uint32_t (&axesTypes)[4]);
// A chain of three nodes with the middle one as root-motion bone and no human.
void FillSampleGenericAvatar(Avatar& avatar);

std::vector<uint8_t> AvatarBytes(Avatar& avatar, bool bigEndian, uint32_t flags = 0);
