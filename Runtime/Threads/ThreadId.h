// The platform id of a thread (a POSIX thread handle, 32 bits on the product's target).
#pragma once

#include <sys/types.h>

typedef pthread_t ThreadId;
