// Two measures on the body model's default tables: the mass of a bone with everything below it,
// and how near a pose's muscles are to rest, muscles that move more of the body counting more.
#pragma once

#include <cstdint>

struct HumanPose;

// Fills out[] for the bone and its descendants; returns the bone's subtree mass.
float HumanSubtreeMass(int32_t bone, float (&out)[25]);
// 1 with every muscle at 0, 0 with every muscle at range or beyond; range must be positive.
float HumanPoseRestWeight(const HumanPose& pose, float range);
