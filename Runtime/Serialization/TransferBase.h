// What every transfer kind shares: the options of a whole transfer, the per-field meta flags, and
// the base that holds a transfer's options and user data and says whether it reads or writes.
#pragma once

#include <cstdint>

// Options of a whole transfer (the transfer's flags).
enum TransferOptions : uint32_t
{
    kNoTransferOptions = 0,
    // References are stored as file-relative {m_FileID, m_PathID} instead of instance ids.
    kReadWriteFromSerializedFile = 1u << 0,
    // With kIgnoreIndexMask on a node, the type-tree builder leaves that node unnumbered.
    kHonourIgnoreIndexOption = 1u << 5,
    // The transfer reads an object of an opened data file (set by the file on its load options).
    kReadingSerializedFileOption = 1u << 8,
    // The stored data is big-endian.
    kSwapEndianOption = 1u << 9,
    // The runtime tree of a class is built to be compared with a stored one.
    kCompareTypeTreeOption = 1u << 13,
    // Copies and comparisons through serialized data: components leave out their game object.
    kSerializeForCopyOption = 1u << 14,
    // The object is read on the loading thread.
    kLoadingThreadOption = 1u << 23,
    // One of the built-in resource files; such files, and any file opened with the option, are
    // accepted without type trees whatever engine version wrote them.
    kBuiltinResourcesOption = 1u << 24,
    kSkipVersionCheckOption = kBuiltinResourcesOption,
};

// Per-field meta flags, stored in type trees and handed to reference functors.
enum TransferMetaFlags : uint32_t
{
    kNoTransferFlags = 0,
    kHideInEditorMask = 1u << 0,
    kNotEditableMask = 1u << 4,
    // Reference collection follows only references carrying this flag.
    kStrongPPtrMask = 1u << 6,
    // A byte that the JSON forms write and read as true or false.
    kTreatIntegerValueAsBoolean = 1u << 8,
    kIgnoreIndexMask = 1u << 12,
    // The data is aligned to 4 bytes after this field.
    kAlignBytesFlag = 1u << 14,
    // Some field inside this one aligns (its size cannot be computed by adding sizes).
    kAnyChildUsesAlignBytesFlag = 1u << 15,
    // A small value (vector, colour, rectangle) kept as one compact object.
    kCompactValueFlag = 1u << 21,
    // The bits of a mask.
    kMaskBitsFlag = 1u << 22,
    // The numbers inside an object reference.
    kReferenceMemberFlag = 1u << 23,
    // A 64-bit integer that the JSON forms write and read as hexadecimal text.
    kTransferInt64AsHex = 1u << 24,
    // A long text held whole (a text asset's contents).
    kLongTextFlag = 1u << 26,

    // Both members of a reference carry these in stored trees.
    kReferenceMemberMetaFlags = kReferenceMemberFlag | kHideInEditorMask,
    // Mask fields.
    kMaskMetaFlags = kMaskBitsFlag | kHideInEditorMask,
};

// The direction of a transfer kind: reading stored data into fields, writing fields out, or
// visiting them without stored data (type trees, reference remapping).
enum class TransferDirection
{
    kReads,
    kWrites,
    kVisits,
};

template<TransferDirection kDirection>
class TransferBase
{
public:
    static constexpr bool IsReading() { return kDirection == TransferDirection::kReads; }
    static constexpr bool IsWriting() { return kDirection == TransferDirection::kWrites; }

    // The transfer's TransferOptions.
    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags) { m_Flags = flags; }
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* userData) { m_UserData = userData; }
    bool NeedsInstanceIDRemapping() const { return (m_Flags & kReadWriteFromSerializedFile) != 0; }

protected:
    explicit TransferBase(uint32_t flags = 0) : m_Flags(flags) {}
    ~TransferBase() = default;

    uint32_t m_Flags;
    void* m_UserData = nullptr;
};
