// The scripts' human pose handler ("KavriEngine.HumanPoseHandler"): the managed object's first
// field holds the native handler, which is followed only while HumanPoseHandler::IsLive says it
// is one.
#pragma once

extern const char* const kHumanPoseHandlerCallNames[];
extern const void* const kHumanPoseHandlerCallFunctions[];
