// Native values a managed finaliser gives up (the native part of AnimationCurve, Gradient,
// RectOffset, MaterialPropertyBlock and CommandBuffer objects) are released on the main thread:
// any call on the main thread, a serialised read or a test may have written them last, and only
// the main thread's own order covers all of those. On the main thread the release runs at once;
// from another thread (the runtime's finaliser thread) it is queued under a lock and run by the
// next main-thread call that makes or releases such a value, or by RunPendingFinalizedReleases.
#pragma once

#include <cstddef>

typedef void (*FinalizedValueReleaseFunction)(void* value);

void ReleaseFinalizedValueOnMainThread(FinalizedValueReleaseFunction release, void* value);
// On the main thread: runs every queued release (nothing elsewhere).
void RunPendingFinalizedReleases();
size_t GetPendingFinalizedReleaseCount();
