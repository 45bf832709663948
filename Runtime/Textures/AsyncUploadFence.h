// The handle of one queued asynchronous upload: complete once the request's version moved on.
#pragma once

#include "Runtime/Utilities/BuildInfo.h"

#include <cstdint>

struct AsyncUploadRequest;

struct AsyncUploadFence
{
    AsyncUploadRequest* request = nullptr;
    uint32_t version = 0;
};
#if KAVRI_I386_LAYOUT
static_assert(sizeof(AsyncUploadFence) == 8, "a fence is two 32-bit words");
#endif
