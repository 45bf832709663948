// Test helper only: a strict reader of the profiler byte stream (capture file header, block
// framing, per-stream block order and every message kind), reporting each fault it finds.
#pragma once

#include "Runtime/Profiler/ProfilerStreamFormat.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

// Checks a captured byte string in two passes and keeps what it read for tests to query. Parse
// first walks the block framing and files each block under its thread id; a fault that stops this
// walk ends the parse before messages are read. ParseStream then joins the payloads of one thread
// and reads them as a run of messages and metadata values through a bounds-checked Cursor. Faults
// are collected as text, and Parse succeeds just when there are none. Results are added to the
// members without clearing them, so a parser takes one Parse call.
struct ParsedProfilerBlock
{
    uint32_t index;
    uint64_t threadId;
    std::string payload;
    size_t fileOffset;
};

struct ParsedProfilerMessage
{
    // Stays 0 for metadata values, which is also the number of the capture state kind, so test tag
    // first.
    uint16_t kind = 0;
    // Metadata values: their tag (0 for messages with a kind).
    uint8_t tag = 0;
    // Fields in the order read, widened to 64 bits; float and double values are kept as their raw
    // bits.
    std::vector<uint64_t> numbers;
    std::vector<std::string> texts;
    // Offsets in the stream's concatenated payload and the blocks they lie in.
    size_t begin = 0;
    size_t end = 0;
    size_t firstBlock = 0;
    size_t lastBlock = 0;
};

struct ParsedProfilerStream
{
    std::vector<ParsedProfilerBlock> blocks;
    std::vector<ParsedProfilerMessage> messages;
    // Start of each block's payload within the joined payload, parallel to blocks: payloads of 10
    // and 5 bytes give 0 and 10.
    std::vector<size_t> blockStarts;

    size_t CountKind(uint16_t kind) const
    {
        size_t count = 0;
        for (const ParsedProfilerMessage& message : messages)
            count += message.tag == 0 && message.kind == kind ? 1 : 0;
        return count;
    }
    std::vector<const ParsedProfilerMessage*> OfKind(uint16_t kind) const
    {
        std::vector<const ParsedProfilerMessage*> found;
        for (const ParsedProfilerMessage& message : messages)
            if (message.tag == 0 && message.kind == kind)
                found.push_back(&message);
        return found;
    }
};

class ProfilerStreamParser
{
public:
    // What follows the shared fields of a sample: nothing, a 32-bit value, or a count byte and
    // that many tagged metadata values.
    enum SampleVariant
    {
        kPlainSample,
        kSampleWithValue,
        kSampleWithMetadata,
    };

    bool hasFileHeader = true;
    ProfilerFileHeader header = {};
    // Blocks in file order.
    std::vector<ParsedProfilerBlock> blocks;
    std::map<uint64_t, ParsedProfilerStream> streams;
    std::vector<std::string> faults;
    // After a dropped frame a stream's indexes jump: then they only have to increase.
    bool allowDroppedBlocks = false;
    // Kinds that are sample events and which form each takes; 36 and 37 are plain samples.
    std::map<uint16_t, SampleVariant> sampleKinds = {{kProfilerMessageBeginSample, kPlainSample}, {kProfilerMessageEndSample, kPlainSample}};

    bool Parse(const std::string& bytes)
    {
        size_t offset = 0;
        if (hasFileHeader)
        {
            if (bytes.size() < sizeof(ProfilerFileHeader))
                return Fault("file shorter than its header");
            memcpy(&header, bytes.data(), sizeof(header));
            offset = sizeof(header);
        }
        while (offset < bytes.size())
        {
            // An empty block still takes 20 + 8 = 28 bytes, so with fewer left the fixed header
            // reads below could run off the end.
            if (bytes.size() - offset < kProfilerBlockOverhead)
                return Fault("truncated block at " + std::to_string(offset));
            ParsedProfilerBlock block;
            block.fileOffset = offset;
            uint32_t headMagic = Read32(bytes, offset);
            block.index = Read32(bytes, offset + 4);
            block.threadId = Read64(bytes, offset + 8);
            uint32_t payloadSize = Read32(bytes, offset + 16);
            if (headMagic != kProfilerBlockHeadMagic)
                return Fault("bad head magic at " + std::to_string(offset));
            // Widened to 64 bits because a 32-bit sum could wrap: 0xFFFFFFFF + 28 would become 27
            // and pass.
            if (uint64_t(payloadSize) + kProfilerBlockOverhead > bytes.size() - offset)
                return Fault("payload runs past the end at " + std::to_string(offset));
            block.payload = bytes.substr(offset + 20, payloadSize);
            // A block at offset 36 with 10 payload bytes has its payload at 56, its foot at 66 and
            // the next block at 74.
            size_t foot = offset + 20 + payloadSize;
            if (Read32(bytes, foot) != block.index + 1)
                Fault("next index is not index + 1 at " + std::to_string(offset));
            if (Read32(bytes, foot + 4) != kProfilerBlockFootMagic)
                return Fault("bad foot magic at " + std::to_string(offset));
            blocks.push_back(block);
            streams[block.threadId].blocks.push_back(block);
            offset = foot + 8;
        }
        for (auto& pair : streams)
            ParseStream(pair.first, pair.second);
        return faults.empty();
    }

    // The one control stream; an empty one when the bytes held none, so that checks fail cleanly.
    const ParsedProfilerStream* ControlStream() const
    {
        static const ParsedProfilerStream kNone;
        const ParsedProfilerStream* control = Stream(kProfilerControlStreamThreadId);
        return control != nullptr ? control : &kNone;
    }
    const ParsedProfilerStream* Stream(uint64_t threadId) const
    {
        auto found = streams.find(threadId);
        return found != streams.end() ? &found->second : nullptr;
    }

private:
    static uint16_t Read16(const std::string& bytes, size_t offset)
    {
        uint16_t value;
        // Copied rather than read through a cast pointer, because fields in the stream are not
        // aligned.
        memcpy(&value, bytes.data() + offset, 2);
        return value;
    }
    static uint32_t Read32(const std::string& bytes, size_t offset)
    {
        uint32_t value;
        memcpy(&value, bytes.data() + offset, 4);
        return value;
    }
    static uint64_t Read64(const std::string& bytes, size_t offset)
    {
        uint64_t value;
        memcpy(&value, bytes.data() + offset, 8);
        return value;
    }
    bool Fault(const std::string& text)
    {
        faults.push_back(text);
        return false;
    }

    // Reads forward through one joined payload. After the first short read ok stays false, and
    // further reads give 0 or an empty string without moving, so callers can read several fields
    // and test ok once. The string is held by reference and must outlive the cursor.
    struct Cursor
    {
        const std::string& data;
        size_t position;
        bool ok;
        bool Need(size_t count)
        {
            // The position moves just after a successful check and so stays within the size; the
            // subtraction cannot wrap, even when count is huge.
            if (data.size() - position < count)
                ok = false;
            return ok;
        }
        uint64_t U8() { return Need(1) ? uint8_t(data[position++]) : 0; }
        uint64_t U16()
        {
            if (!Need(2))
                return 0;
            position += 2;
            return Read16(data, position - 2);
        }
        uint64_t U32()
        {
            if (!Need(4))
                return 0;
            position += 4;
            return Read32(data, position - 4);
        }
        uint64_t U64()
        {
            if (!Need(8))
                return 0;
            position += 8;
            return Read64(data, position - 8);
        }
        std::string Bytes(uint64_t count)
        {
            if (!Need(count))
                return std::string();
            position += count;
            return data.substr(position - count, count);
        }
    };

    void ParseStream(uint64_t threadId, ParsedProfilerStream& stream)
    {
        std::string all;
        for (size_t i = 0; i < stream.blocks.size(); ++i)
        {
            // Normally a block's index must equal its place, starting at 0. With dropped blocks
            // allowed, 3, 4, 9 passes while 3, 4, 4 is a fault.
            bool inOrder = allowDroppedBlocks ? i == 0 || stream.blocks[i].index > stream.blocks[i - 1].index : stream.blocks[i].index == i;
            if (!inOrder)
                Fault("stream " + std::to_string(threadId) + " block " + std::to_string(i) + " has index " + std::to_string(stream.blocks[i].index));
            stream.blockStarts.push_back(all.size());
            // Joined so that a string or blob split over blocks is read in one piece.
            all += stream.blocks[i].payload;
        }
        Cursor cursor{all, 0, true};
        // Metadata values still to come for the last sample; while it is not zero, the next byte
        // is a tag and not the start of a message kind.
        uint32_t metadataExpected = 0;
        while (cursor.position < all.size() && cursor.ok)
        {
            ParsedProfilerMessage message;
            message.begin = cursor.position;
            bool mayContinue = false;
            if (metadataExpected != 0)
            {
                --metadataExpected;
                message.tag = uint8_t(cursor.U8());
                switch (message.tag)
                {
                    case kProfilerMetadataInt32:
                    case kProfilerMetadataUInt32:
                    case kProfilerMetadataFloat: message.numbers.push_back(cursor.U32()); break;
                    case kProfilerMetadataInt64:
                    case kProfilerMetadataUInt64:
                    case kProfilerMetadataDouble: message.numbers.push_back(cursor.U64()); break;
                    case kProfilerMetadataString:
                    case kProfilerMetadataString16:
                    case kProfilerMetadataBlob:
                    {
                        uint64_t count = cursor.U32();
                        message.numbers.push_back(count);
                        message.texts.push_back(cursor.Bytes(count));
                        mayContinue = true;
                        break;
                    }
                    default: Fault("unknown metadata tag " + std::to_string(message.tag)); return;
                }
            }
            else
            {
                message.kind = uint16_t(cursor.U16());
                // Looked up before ParseKind, so a kind listed in sampleKinds is read as a sample
                // even if ParseKind has a case for it.
                auto sample = sampleKinds.find(message.kind);
                if (sample != sampleKinds.end())
                {
                    // With the kind, a plain sample takes 2 + 1 + 4 + 8 = 15 bytes.
                    message.numbers.push_back(cursor.U8());
                    message.numbers.push_back(cursor.U32());
                    message.numbers.push_back(cursor.U64());
                    if (sample->second == kSampleWithValue)
                        message.numbers.push_back(cursor.U32());
                    else if (sample->second == kSampleWithMetadata)
                    {
                        message.numbers.push_back(cursor.U8());
                        metadataExpected = uint32_t(message.numbers.back());
                    }
                }
                else if (!ParseKind(cursor, message))
                    return;
            }
            if (!cursor.ok)
            {
                Fault("stream " + std::to_string(threadId) + " ends inside a message of kind " + std::to_string(message.kind));
                return;
            }
            message.end = cursor.position;
            message.firstBlock = BlockOf(stream, message.begin);
            // The end is one past the message, so its last byte decides: a message ending at 10
            // does not touch a block that starts at 10.
            message.lastBlock = BlockOf(stream, message.end - 1);
            if (!mayContinue && message.firstBlock != message.lastBlock)
                Fault("message of kind " + std::to_string(message.kind) + " crosses a block boundary");
            // A frame boundary takes 2 + 4 + 8 = 14 bytes, so its block's payload must have just
            // that size.
            if (message.tag == 0 && message.kind == kProfilerMessageFrameBoundary
                && stream.blocks[message.firstBlock].payload.size() != message.end - message.begin)
                Fault("frame boundary is not alone in its block");
            stream.messages.push_back(message);
        }
    }

    // Finds the last non-empty block that starts at or before offset. An empty block shares its
    // start with the block after it: sizes 10, 0 and 5 give starts 0, 10 and 10, and offset 10
    // lies in block 2.
    static size_t BlockOf(const ParsedProfilerStream& stream, size_t offset)
    {
        size_t block = 0;
        for (size_t i = 0; i < stream.blockStarts.size(); ++i)
            if (stream.blockStarts[i] <= offset && stream.blocks[i].payload.size() != 0)
                block = i;
        return block;
    }

    // Reads the fields after the kind and returns false just for an unknown kind. A short read
    // still returns true, as ParseStream tests cursor.ok afterwards.
    bool ParseKind(Cursor& cursor, ParsedProfilerMessage& message)
    {
        switch (message.kind)
        {
            case kProfilerMessageCaptureState:
                // Braces evaluate their items from left to right, so the reads follow the stream's
                // order.
                message.numbers = {cursor.U32(), cursor.U64(), cursor.U32()};
                return true;
            case kProfilerMessageMarkerInfo:
            {
                // The marker's name becomes texts[0]; descriptor i, counted from 0, then adds
                // numbers[4 + i] and texts[1 + i].
                message.numbers = {cursor.U32(), cursor.U16(), cursor.U16()};
                message.texts.push_back(cursor.Bytes(cursor.U32()));
                uint64_t count = cursor.U8();
                message.numbers.push_back(count);
                for (uint64_t i = 0; i < count && cursor.ok; ++i)
                {
                    message.numbers.push_back(cursor.U16());
                    message.texts.push_back(cursor.Bytes(cursor.U32()));
                }
                return true;
            }
            case kProfilerMessagePairList:
            {
                message.numbers.push_back(cursor.U32());
                uint64_t count = cursor.U8();
                message.numbers.push_back(count);
                // A count of 3 means 3 pairs, so 6 words are read; as the count is one byte, 510
                // words are the most.
                for (uint64_t i = 0; i < 2 * count && cursor.ok; ++i)
                    message.numbers.push_back(cursor.U32());
                return true;
            }
            case kProfilerMessageWordArray:
            {
                uint64_t count = cursor.U32();
                message.numbers.push_back(count);
                // Testing ok stops a damaged count of up to 4294967295 from filling numbers with
                // zeros after the data has run out.
                for (uint64_t i = 0; i < count && cursor.ok; ++i)
                    message.numbers.push_back(cursor.U32());
                return true;
            }
            case kProfilerMessageKind5Record:
                for (int part = 0; part < 3 && cursor.ok; ++part)
                {
                    uint64_t words = cursor.U32();
                    message.numbers.push_back(words);
                    // The first three parts give their length in 4-byte words, so 3 means 12
                    // bytes; the last part below counts in bytes.
                    message.texts.push_back(cursor.Bytes(4 * words));
                }
                message.numbers.push_back(cursor.U32());
                message.texts.push_back(cursor.Bytes(message.numbers.back()));
                return true;
            case kProfilerMessageKind6Record:
            case kProfilerMessageKind7Record:
                for (int part = 0; part < (message.kind == kProfilerMessageKind6Record ? 2 : 3) && cursor.ok; ++part)
                {
                    message.numbers.push_back(cursor.U32());
                    message.texts.push_back(cursor.Bytes(message.numbers.back()));
                }
                return true;
            case kProfilerMessageThreadInfo:
                message.numbers = {cursor.U64(), cursor.U32()};
                message.texts.push_back(cursor.Bytes(cursor.U32()));
                message.texts.push_back(cursor.Bytes(cursor.U32()));
                return true;
            case kProfilerMessageFrameBoundary:
                message.numbers = {cursor.U32(), cursor.U64()};
                return true;
            case kProfilerMessageAllocationSize:
            case kProfilerMessageGPUSampleId:
                message.numbers = {cursor.U32()};
                return true;
            case kProfilerMessageGPUSampleResult:
                message.numbers = {cursor.U32(), cursor.U32(), cursor.U8()};
                return true;
            default:
                // An unknown kind has no known length, so ParseStream gives up on the rest of this
                // stream; other streams are still read.
                return Fault("unknown message kind " + std::to_string(message.kind));
        }
    }
};
