// Safety handles of native buffers shared between scripts and jobs: {version word, version}
// pairs that go stale when the buffer is released, with the checks scripts run before access.
#pragma once

#include "Runtime/Utilities/BuildInfo.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

enum : uint32_t
{
    kSafetyReadFlag = 1u,          // reads allowed without comparing versions
    kSafetyWriteFlag = 2u,         // writes allowed without comparing versions
    kSafetyDisposeFlag = 4u,       // the buffer may not be deallocated
    kSafetyFlagsMask = 7u,
    kSafetyVersionStep = 8u,
};

// The link is 8 bytes with 4- and 8-byte pointers alike, so that a pointer to the primary word
// has low bits 0 and a pointer to the secondary word low bits 4.
struct alignas(16) AtomicSafetyNode
{
    union
    {
        AtomicSafetyNode* next;
        uint64_t link;
    };
    std::atomic<uint32_t> primaryVersion;
    std::atomic<uint32_t> secondaryVersion;
};
static_assert(sizeof(AtomicSafetyNode) == 16, "one node is 16 bytes");
static_assert(offsetof(AtomicSafetyNode, primaryVersion) % 8 == 0, "primary word at low bits 0");
static_assert(offsetof(AtomicSafetyNode, secondaryVersion) % 8 == 4, "secondary word at low bits 4");

inline constexpr const char kSafetyHandleReleasedMessage[] = "The Handle has already been released.";
inline constexpr const char kSafetyBufferDeallocatedMessage[] = "The Buffer has been deallocated.";

struct AtomicSafetyHandle
{
    std::atomic<uint32_t>* versionNode;
    uint32_t version;

    static AtomicSafetyHandle Create();
    static void Release(const AtomicSafetyHandle& handle);
    static void EnforceAllBufferJobsHaveCompletedAndRelease(const AtomicSafetyHandle& handle);
    static void ReleaseAndCreate(AtomicSafetyHandle& handle);
    static void UseSecondaryVersion(AtomicSafetyHandle& handle);
    static bool IsSecondaryVersion(const AtomicSafetyHandle& handle);
    static bool IsCurrent(const AtomicSafetyHandle& handle);
    static AtomicSafetyNode* GetNode(const AtomicSafetyHandle& handle);

    // Each check raises the scripting exception on failure; the result tells a caller that is
    // returned to (test double, no runtime) whether the check passed.
    static bool CheckReadAndThrowNoEarlyOut(const AtomicSafetyHandle& handle);
    static bool CheckWriteAndThrowNoEarlyOut(const AtomicSafetyHandle& handle);
    static bool CheckDeallocateAndThrow(const AtomicSafetyHandle& handle);
    static bool CheckWriteAndBumpSecondaryVersion(const AtomicSafetyHandle& handle);
    static void* CheckGetSecondaryDataPointerAndThrow(const AtomicSafetyHandle& handle);
};
#if KAVRI_I386_LAYOUT
static_assert(sizeof(AtomicSafetyHandle) == 8, "a handle is a 32-bit pointer and a version");
#endif

inline constexpr int kSafetyHandlePoolInitialNodes = 256;

void CreateSafetyHandlePool();
void DestroySafetyHandlePool();
// Nodes waiting in the pool (a snapshot; for tests and diagnostics).
int CountFreeSafetyHandleNodes();

// The internal calls offered to scripts, for the binding layer to register.
inline constexpr const char kAtomicSafetyHandleScriptClass[] = "KavriEngine.AtomicSafetyHandle";
struct SafetyHandleInternalCall
{
    const char* name;
    const void* function;
};
extern const SafetyHandleInternalCall kAtomicSafetyHandleInternalCalls[9];
