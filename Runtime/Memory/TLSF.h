// Two-level segregated fit pools: constant-time allocation and free inside one block of memory
// whose control structure sits at its start. Used by the dynamic heap allocator for its pools.
#pragma once

#include "Runtime/Utilities/BuildInfo.h"

#include <cstddef>

typedef void* tlsf_t;

// Block sizes are multiples of the pointer size, so that the links in a free block's header stay
// aligned: 4 bytes on the 32-bit product, 8 on the host build.
inline constexpr int kTlsfAlignSizeLog2 = KAVRI_POINTER_SIZE == 8 ? 3 : 2;
inline constexpr size_t kTlsfAlignSize = size_t(1) << kTlsfAlignSizeLog2;
// Size classes: 32 lists per power of two, from 128 (32-bit) or 256 (64-bit) bytes up to 2^30.
inline constexpr int kTlsfSecondLevelCount = 32;
inline constexpr int kTlsfFirstLevelCount = 30 - (5 + kTlsfAlignSizeLog2) + 1;
inline constexpr size_t kTlsfBlockSizeMin = 3 * sizeof(void*);
inline constexpr size_t kTlsfBlockSizeMax = size_t(1) << 30;
// Bytes a used block costs beyond its payload.
inline constexpr size_t kTlsfBlockOverhead = sizeof(size_t);
// Overhead of one pool: the control structure (null block, bitmaps, list heads) plus the headers
// of the first and the sentinel block. 3,196 bytes on the 32-bit product.
inline constexpr size_t kTlsfPoolOverhead = 4 * sizeof(void*) + (4 * (1 + kTlsfFirstLevelCount) + sizeof(void*) - 1) / sizeof(void*) * sizeof(void*) + kTlsfFirstLevelCount * kTlsfSecondLevelCount * sizeof(void*) + 2 * kTlsfBlockOverhead;
// The smallest pool holds one minimal block.
inline constexpr size_t kTlsfPoolSizeMin = kTlsfPoolOverhead + kTlsfBlockSizeMin;
// The largest pool size the size message reports (64 bytes below the limit actually applied).
inline constexpr size_t kTlsfPoolSizeReportedMax = kTlsfBlockSizeMax + kTlsfPoolOverhead - 64;

// Lays a pool over the memory: null (with a message on the standard output) when the size is
// outside kTlsfPoolSizeMin .. 2^30 + kTlsfPoolOverhead bytes.
tlsf_t tlsf_create(void* memory, size_t bytes);
// The pool's memory belongs to the caller; nothing to release.
void tlsf_destroy(tlsf_t tlsf);

// Null when no free block fits; alignment is a power of two.
void* tlsf_memalign(tlsf_t tlsf, size_t alignment, size_t size);
void* tlsf_malloc(tlsf_t tlsf, size_t size);
void tlsf_free(tlsf_t tlsf, void* pointer);
// Size 0 frees and answers null; a null pointer allocates. On failure the old block is untouched.
void* tlsf_realloc_aligned(tlsf_t tlsf, void* pointer, size_t alignment, size_t size);
// Usable bytes of a used block; 0 for null.
size_t tlsf_block_size(const void* pointer);

// Checks the free lists against the bitmaps and the block flags; 0 when consistent, else the
// negative number of problems found.
int tlsf_check(tlsf_t tlsf);
typedef void (*tlsf_walker)(void* pointer, size_t size, int used, void* user);
// Visits every block of the pool in address order; 0 when the physical links are consistent.
int tlsf_walk_pool(tlsf_t tlsf, tlsf_walker walker, void* user);
