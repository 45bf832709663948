// Shared vertex formats: one numbered VertexFormat per 32-byte channel layout, handed out by the
// one VertexFormatRegistry, each caching the device declarations drawn with it; the static
// handles that subsystems resolve at graphics start-up; and the default-stream rules for channels
// a shader reads but the vertex data lacks.
#pragma once

#include "Runtime/Meshes/VertexChannels.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <cstdint>

struct VertexDeclaration;
struct VertexDeclarationTable;

// The device side of declarations, installed by the meshes' device code: the capability mask of
// channels the device can feed from its default buffers, and the device's declaration for a
// layout (on the backend device, or the calling thread's). Without a provider no channel has a
// default and every declaration is null.
struct VertexDeclarationProvider
{
    uint32_t (*getDefaultChannelMask)();
    VertexDeclaration* (*getVertexDeclaration)(const VertexChannelLayout& layout, bool onBackendDevice);
};
void SetVertexDeclarationProvider(const VertexDeclarationProvider* provider);
const VertexDeclarationProvider* GetVertexDeclarationProvider();
// The provider's default channel mask, 0 without one.
uint32_t GetVertexDeclarationDefaultChannelMask();

// The 64-bit key of one cached declaration.
inline uint64_t MakeVertexDeclarationKey(uint32_t channelMask, uint32_t secondFormatID, uint8_t flags)
{
    return uint64_t(channelMask | (uint32_t(flags) << 24)) | (uint64_t(secondFormatID) << 32);
}

class VertexFormat
{
public:
    // A format outside the registry (id 0) serves code that only reads its layout.
    explicit VertexFormat(const VertexChannelLayout& layout, uint32_t id = 0, bool onBackendDevice = false);
    ~VertexFormat();
    VertexFormat(const VertexFormat&) = delete;
    VertexFormat& operator=(const VertexFormat&) = delete;

    uint32_t GetID() const { return m_ID; }
    const VertexChannelLayout& GetLayout() const { return m_Layout; }
    uint32_t GetAvailableChannels() const { return m_Channels; }
    bool CreatesOnBackendDevice() const { return m_OnBackendDevice != 0; }
    // The layout restricted to the channels of the mask (the others absent).
    VertexChannelLayout GetLayoutForChannels(uint32_t channelMask) const;
    // 1 + the highest stream of a present channel (1 without channels).
    uint32_t GetStreamCount() const;

    // The declaration to draw the requested channels with, optionally together with the streams
    // of a second format. Any thread: look-ups take no lock, insertions take the format's mutex.
    VertexDeclaration* LookUpDeclaration(uint32_t channelMask, const VertexFormat* second, uint8_t flags);
    // The 32-byte layout the device is asked for (own streams, then the second format's, then the
    // default streams), and the device's answer for it.
    VertexChannelLayout BuildDeclarationLayout(uint32_t channelMask, const VertexFormat* second, uint8_t flags) const;
    VertexDeclaration* CreateDeclaration(uint32_t channelMask, const VertexFormat* second, uint8_t flags);

    // Forgets every cached declaration (the device's became invalid).
    void ClearDeclarations();
    // The generation of the cached declarations: it moves on whenever they are replaced or
    // forgotten, or an answer was not cached, and is unique process-wide. An answer taken under
    // a generation other than 0 (none cached) stays the look-up's answer for the same key until
    // the generation moves.
    uint32_t GetDeclarationGeneration() const;
    // Buckets of the current table (0 before the first insertion) and keys inserted into it.
    uint32_t GetDeclarationBucketCount() const;
    uint32_t GetDeclarationCount() const { return m_DeclarationCount; }

private:
    uint32_t m_ID;
    uint32_t m_Channels;
    VertexChannelLayout m_Layout;
    std::atomic<VertexDeclarationTable*> m_Table;
    uint32_t m_DeclarationCount;
    Mutex m_Mutex;
    uint32_t m_OnBackendDevice;
};
#if KAVRI_I386_LAYOUT
static_assert(sizeof(VertexFormat) == 76, "the shared vertex format record");
#endif

class VertexFormatRegistry
{
public:
    VertexFormatRegistry();
    ~VertexFormatRegistry();
    VertexFormatRegistry(const VertexFormatRegistry&) = delete;
    VertexFormatRegistry& operator=(const VertexFormatRegistry&) = delete;

    // The format of exactly this layout, created on first request and kept until shutdown.
    VertexFormat* FindOrCreateFormat(const VertexChannelLayout& layout);
    // The single-stream packed layout of the mask in the default channel formats.
    VertexFormat* GetDefaultFormat(uint32_t channelMask);
    void ClearAllDeclarations();
    uint32_t GetLastID() const { return m_LastID; }
    size_t GetFormatCount() const;

private:
    struct FormatMap;
    FormatMap* m_Formats;
    uint32_t m_LastID;
};

// Null before the runtime initialisers run and after cleanup.
VertexFormatRegistry* GetVertexFormatRegistry();

// A fixed layout a subsystem needs from graphics start-up on, kept in static storage and
// registered from a static initialiser; the format is resolved by InitializeAll.
struct StaticVertexFormat
{
    uint32_t channelMask;
    VertexFormat* format;

    static constexpr int kMaxHandles = 24;

    static void Register(StaticVertexFormat& handle, uint32_t channelMask);
    static void InitializeAll();
    static void ClearAll();
    static int GetRegisteredCount();
    static StaticVertexFormat* GetRegistered(int index);
};

// Which missing channels read from the kind-0 default stream: normal, colour and tangent, plus
// texcoord0 when a texcoord is wanted and texcoord0 is absent.
uint32_t GetChannelsNeedingDefaults(uint32_t requiredChannels, uint32_t availableChannels);
