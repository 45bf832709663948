// The fixed layout of the profiler byte stream: the capture file header, block framing, message
// kinds and metadata tags. Every integer is little-endian and nothing is aligned.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kProfilerFileMagic = 0x4B334450; // "PD3K"
inline constexpr uint32_t kProfilerFileVersion = 0x20170327;
inline constexpr uint32_t kProfilerBlockHeadMagic = 0xB10C7EAD;
inline constexpr uint32_t kProfilerBlockFootMagic = 0xB10CF007;
inline constexpr uint32_t kProfilerBlockHeaderSize = 20;
inline constexpr uint32_t kProfilerBlockFooterSize = 8;
inline constexpr uint32_t kProfilerBlockOverhead = kProfilerBlockHeaderSize + kProfilerBlockFooterSize;
// The thread id of an output's control stream.
inline constexpr uint64_t kProfilerControlStreamThreadId = ~uint64_t(0);

// Time stamps are microseconds; times the ratio they become nanoseconds.
struct ProfilerTimeRatio
{
    uint64_t numerator;
    uint64_t denominator;
    ProfilerTimeRatio() : numerator(1000), denominator(1) {}
};

#pragma pack(push, 4)
struct ProfilerFileHeader
{
    uint32_t magic;
    uint8_t firstByte;
    uint8_t secondByte;
    uint16_t reserved;
    uint32_t version;
    uint64_t timeRatioNumerator;
    uint64_t timeRatioDenominator;
    uint64_t mainThreadId;
};
#pragma pack(pop)
static_assert(sizeof(ProfilerFileHeader) == 36, "the capture file header is 36 bytes");
static_assert(offsetof(ProfilerFileHeader, version) == 8 && offsetof(ProfilerFileHeader, timeRatioNumerator) == 12
        && offsetof(ProfilerFileHeader, timeRatioDenominator) == 20 && offsetof(ProfilerFileHeader, mainThreadId) == 28,
    "capture file header offsets");

enum ProfilerMessageKind : uint16_t
{
    kProfilerMessageCaptureState = 0,
    kProfilerMessageMarkerInfo = 1,
    kProfilerMessagePairList = 3,
    kProfilerMessageWordArray = 4,
    kProfilerMessageKind5Record = 5,
    kProfilerMessageKind6Record = 6,
    kProfilerMessageKind7Record = 7,
    kProfilerMessageThreadInfo = 33,
    kProfilerMessageFrameBoundary = 34,
    kProfilerMessageBeginSample = 36,
    kProfilerMessageEndSample = 37,
    kProfilerMessageAllocationSize = 52,
    kProfilerMessageGPUSampleId = 53,
    kProfilerMessageGPUSampleResult = 55,
};

enum ProfilerMetadataTag : uint8_t
{
    kProfilerMetadataInt32 = 2,
    kProfilerMetadataUInt32 = 3,
    kProfilerMetadataInt64 = 4,
    kProfilerMetadataUInt64 = 5,
    kProfilerMetadataFloat = 6,
    kProfilerMetadataDouble = 7,
    kProfilerMetadataString = 8,
    kProfilerMetadataString16 = 9,
    kProfilerMetadataBlob = 11,
};

// A GPU sample result that the device could not give.
inline constexpr uint32_t kProfilerNoGPUResult = 0xFFFFFFFF;
