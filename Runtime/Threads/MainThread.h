// The main thread's identity: recorded once at the runtime start, read without a lock.
#pragma once

#include "Runtime/Threads/ThreadId.h"

// Zero until recorded.
ThreadId GetMainThreadID();
void SetMainThreadID(ThreadId id);
bool CurrentThreadIsMainThread();
