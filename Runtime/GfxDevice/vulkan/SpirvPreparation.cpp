// SPIR-V preparation: stage decoding, the instancing array patch, the push-constant rewrite and
// the descriptor-set move.
#include "Runtime/GfxDevice/vulkan/SpirvPreparation.h"

#include "Runtime/GfxDevice/vulkan/SmolvCodec.h"

#include <cstring>
#include <initializer_list>

namespace
{
// Instructions start at word 5. Of the header words before it, the functions here use only word 3,
// the id bound.
constexpr size_t kHeaderWords = 5;
// No shader stage comes near this; a damaged size word must not become a huge allocation.
constexpr size_t kMaxDecodedStageSize = size_t(64) << 20;

enum : uint32_t
{
    kOpName = 5,
    kOpTypeInt = 21,
    kOpTypeFloat = 22,
    kOpTypeVector = 23,
    kOpTypeMatrix = 24,
    kOpTypeArray = 28,
    kOpTypeStruct = 30,
    kOpTypePointer = 32,
    kOpConstant = 43,
    kOpFunction = 54,
    kOpVariable = 59,
    kOpAccessChain = 65,
    kOpDecorate = 71,
    kOpMemberDecorate = 72,
};
enum : uint32_t
{
    kDecorationBufferBlock = 3,
    kDecorationBinding = 33,
    kDecorationDescriptorSet = 34,
    kDecorationOffset = 35,
};
constexpr uint32_t kStorageClassUniform = 2;
constexpr uint32_t kStorageClassPushConstant = 9;
constexpr char kInstancingPrefix[] = "KavriInstancing";

// Assembles the value byte by byte, so p needs no alignment and the result does not depend on the
// host's byte order.
uint32_t ReadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Every id is defined by an instruction of at least two words, so an honest bound stays near the
// module's size; the per-id tables are sized by it.
bool HasPlausibleBound(const dynamic_array<uint32_t>& words)
{
    // The size test comes first because words[3] exists only in a complete header. A module of 100
    // words may declare a bound of up to 1424.
    return words.size() >= kHeaderWords && words[3] <= words.size() * 4 + 1024;
}

uint32_t Op(uint32_t first)
{
    return first & 0xFFFF;
}

// The count includes the first word itself, so 0 is never valid; the walks below reject it because
// they would not advance.
uint32_t WordCount(uint32_t first)
{
    return first >> 16;
}

// Opens a gap of count words before index at, which may equal the size. The source must not lie
// inside words, since resizing can move the storage. Word indices from at upwards are stale
// afterwards, so callers use theirs first.
void InsertWords(dynamic_array<uint32_t>& words, size_t at, const uint32_t* insert, size_t count)
{
    const size_t old = words.size();
    words.resize_uninitialized(old + count);
    // The old and new ranges can overlap, which memmove allows and memcpy does not.
    std::memmove(words.data() + at + count, words.data() + at, (old - at) * sizeof(uint32_t));
    std::memcpy(words.data() + at, insert, count * sizeof(uint32_t));
}

// An oversized type sticks at the maximum instead of wrapping to a small number that would pass
// the push constant limit.
uint32_t SaturatingMul(uint32_t a, uint32_t b)
{
    const uint64_t product = uint64_t(a) * b;
    return product > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(product);
}

uint32_t SaturatingAdd(uint32_t a, uint32_t b)
{
    const uint64_t sum = uint64_t(a) + b;
    return sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(sum);
}

// 20 becomes 32 and 32 stays 32. Above 0xFFFFFFF0, adding 15 would wrap, so the result saturates.
uint32_t RoundUp16(uint32_t size)
{
    return size > 0xFFFFFFF0u ? 0xFFFFFFFFu : (size + 15) & ~15u;
}
}

// Refusing the table entry or the decoded size leaves words as it was, while a failed decode
// empties it. Callers should therefore pass an empty array and take an empty one as failure.
void DecodeStageSpirv(const void* blob, size_t blobSize, int stage, dynamic_array<uint32_t>& words)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(blob);
    // The stage's table entry must lie inside the blob (compared without overflow).
    if (bytes == nullptr || stage < 0 || blobSize < 12 || size_t(stage) > (blobSize - 12) / 8)
        return;
    // The table follows four leading bytes, with an offset and a size of four bytes each per
    // stage. Stage 1 is at byte 12 and needs a blob of at least 20 bytes.
    const size_t entry = 4 + 8 * size_t(stage);
    const uint32_t offset = ReadLE32(bytes + entry);
    const uint32_t size = ReadLE32(bytes + entry + 4);
    // The offset is compared first, so blobSize - offset cannot wrap in the last test.
    if (offset == 0 || size == 0 || offset > blobSize || size > blobSize - offset)
        return;
    const size_t decodedSize = SmolvGetDecodedSize(bytes + offset, size);
    if (decodedSize == 0 || decodedSize > kMaxDecodedStageSize)
        return;
    words.resize_uninitialized(decodedSize / 4);
    // The capacity is given in whole words. A declared size that is no multiple of four was
    // rounded down above, so the decoder gets less room than it asks for.
    if (!SmolvDecode(bytes + offset, size, words.data(), words.size() * 4))
        words.clear();
}

// Searches for structs whose name starts with the prefix and whose only member is an array of two
// structs. All matching arrays get one new length constant, and the index of its value word is
// returned, so a later write to that word resizes them together. Returns -1 when nothing matches
// or the module is malformed.
int32_t PatchInstancingArraySize(dynamic_array<uint32_t>& words)
{
    if (!HasPlausibleBound(words))
        return -1;
    const uint32_t bound = words[3];
    const uint32_t newId = bound;
    // The raised bound remains even if the search ends with -1. The local bound keeps the old
    // value, so the checks below accept only ids the module declared itself.
    words[3] = bound + 1;

    struct IdEntry
    {
        // 0 can mean none because word 0 is the header's magic number and no instruction starts
        // there.
        uint32_t definition;  // word index of the defining instruction, 0 for none
        uint32_t name;        // word index of its OpName, 0 for none
    };
    dynamic_array<IdEntry> ids(kMemTempAlloc);
    ids.resize_initialized(bound, IdEntry{0, 0});
    dynamic_array<uint32_t> lengthOperands(kMemTempAlloc);
    size_t insertAt = 0;
    uint32_t intType = 0;

    const size_t count = words.size();
    // The definition of an id by one of the recorded opcodes, or 0.
    auto defined = [&](uint32_t id, uint32_t opcode) -> uint32_t {
        // Does not check id itself: callers pass only ids already compared with the bound.
        const uint32_t at = ids[id].definition;
        return at != 0 && Op(words[at]) == opcode ? at : 0;
    };
    for (size_t at = kHeaderWords; at < count;)
    {
        const uint32_t wordCount = WordCount(words[at]);
        const uint32_t op = Op(words[at]);
        // at is below count here, so the subtraction cannot wrap, and the whole instruction is
        // known to lie inside the module.
        if (wordCount == 0 || wordCount > count - at)
            return -1;
        // OpConstant names its type first and its result second; the other recorded instructions
        // start with the id they define or name.
        const size_t resultIndex = op == kOpConstant ? 2 : 1;
        const bool recorded = op == kOpTypeInt || op == kOpTypeArray || op == kOpTypeStruct || op == kOpConstant;
        if (op == kOpName || recorded)
        {
            if (wordCount <= resultIndex || words[at + resultIndex] >= bound)
                return -1;
            IdEntry& entry = ids[words[at + resultIndex]];
            (op == kOpName ? entry.name : entry.definition) = uint32_t(at);
        }
        // Checks the element and length ids now, because the struct branch later looks them up
        // without a test.
        if (op == kOpTypeArray && wordCount >= 4 && (words[at + 2] >= bound || words[at + 3] >= bound))
            return -1;
        // Three words mean exactly one member. One pass is enough because SPIR-V puts names before
        // types, and the array and its length before the struct that uses them.
        if (op == kOpTypeStruct && wordCount == 3)
        {
            const uint32_t member = words[at + 2];
            if (member >= bound)
                return -1;
            const uint32_t nameAt = ids[words[at + 1]].name;
            const size_t prefixLength = sizeof(kInstancingPrefix) - 1;
            // The string starts behind two words. The 15-character prefix needs four string words,
            // (6 - 2) * 4 = 16 bytes, so shorter names are ruled out before memcmp could read past
            // the instruction.
            const bool named = nameAt != 0 && (WordCount(words[nameAt]) - 2) * 4 >= prefixLength &&
                std::memcmp(&words[nameAt + 2], kInstancingPrefix, prefixLength) == 0;
            const uint32_t arrayAt = named ? defined(member, kOpTypeArray) : 0;
            if (arrayAt != 0 && WordCount(words[arrayAt]) == 4 && defined(words[arrayAt + 2], kOpTypeStruct) != 0)
            {
                const uint32_t lengthAt = defined(words[arrayAt + 3], kOpConstant);
                // Only a single-word constant of value 2 counts as the length to replace; arrays
                // of another length keep theirs.
                if (lengthAt != 0 && WordCount(words[lengthAt]) == 4 && words[lengthAt + 3] == 2 && words[lengthAt + 1] < bound)
                {
                    const uint32_t typeAt = defined(words[lengthAt + 1], kOpTypeInt);
                    if (typeAt != 0 && WordCount(words[typeAt]) == 4 && words[typeAt + 2] == 32 && words[typeAt + 3] == 0)
                    {
                        // Notes the position only. The operands are rewritten after the walk, once
                        // all matches are known.
                        lengthOperands.push_back(arrayAt + 3);
                        if (insertAt == 0)
                        {
                            // The first matching array is the earliest user of the new constant,
                            // so inserting right before it defines the constant ahead of all its
                            // uses. The integer type is defined earlier still.
                            insertAt = arrayAt;
                            intType = words[lengthAt + 1];
                        }
                    }
                }
            }
        }
        at += wordCount;
    }
    if (lengthOperands.empty())
        return -1;
    // Must happen before the insertion, which shifts the noted positions. The old constant is left
    // alone, so its other users still see 2.
    for (uint32_t operand : lengthOperands)
        words[operand] = newId;
    // The first word holds a count of 4 and opcode 43, OpConstant; type, result id and value
    // follow.
    const uint32_t constant[4] = {0x0004002B, intType, newId, 2};
    InsertWords(words, insertAt, constant, 4);
    // The value is the fourth word of the inserted instruction.
    return int32_t(insertAt + 3);
}

// Converts the first uniform block that fits into the push constant limit, in one pass that relies
// on SPIR-V's order of decorations, types, variables and functions. On success it returns the
// block's packed set and binding and sets outSize to the padded size; otherwise it returns -1 with
// outSize 0.
int32_t ConvertUniformBufferToPushConstants(dynamic_array<uint32_t>& words, uint32_t maxPushConstantSize, uint32_t& outSize)
{
    outSize = 0;
    if (!HasPlausibleBound(words))
        return -1;
    const uint32_t bound = words[3];

    struct IdEntry
    {
        // Sharing one field lets an array read its element size and its element count from the
        // same table.
        uint32_t size;          // byte size of a type, or a constant's value
        uint32_t pointer;       // word index of the OpTypePointer defining the id, 0 for none
        uint32_t bindingAt;     // word indices of the Binding and DescriptorSet decorations
        uint32_t setAt;
        int16_t binding;
        int16_t set;
        uint32_t lastOffsetMember;  // 1 + the highest member index with an Offset, 0 for none
        uint32_t lastOffset;
        uint32_t replacement;   // the push-constant pointer type made for this pointer type
        bool bufferBlock;
    };
    dynamic_array<IdEntry> ids(kMemTempAlloc);
    ids.resize_initialized(bound, IdEntry{0, 0, 0, 0, -1, -1, 0, 0, 0, false});
    dynamic_array<uint32_t> newPointers(kMemTempAlloc);
    // The rewrite works on a copy, so a module found malformed halfway stays untouched.
    dynamic_array<uint32_t> work(kMemTempAlloc);
    work.assign(words.begin(), words.end());
    uint32_t nextId = bound;
    uint32_t converted = 0;
    uint32_t convertedSize = 0;
    int32_t bindingWord = -1;
    size_t insertAt = 0;

    const size_t count = work.size();
    for (size_t at = kHeaderWords; at < count;)
    {
        uint32_t* w = &work[at];
        const uint32_t wordCount = WordCount(w[0]);
        const uint32_t op = Op(w[0]);
        if (wordCount == 0 || wordCount > count - at)
            return -1;
        // Operand i as an id, false (give up) when missing or beyond the bound.
        auto id = [&](uint32_t index, uint32_t& out) -> bool {
            if (index >= wordCount)
                return false;
            out = w[index];
            return out < bound;
        };
        uint32_t result = 0, a = 0, b = 0;
        switch (op)
        {
            case kOpTypeInt:
            case kOpTypeFloat:
                if (!id(1, result) || wordCount < 3)
                    return -1;
                // The width is given in bits: 32 gives 4 bytes.
                ids[result].size = w[2] / 8;
                break;
            case kOpTypeVector:
            case kOpTypeMatrix:
            {
                if (!id(1, result) || !id(2, a) || wordCount < 4)
                    return -1;
                // Three components take the room of four: a vector of three floats counts as 16
                // bytes, and a matrix of three such columns as 4 * 16 = 64.
                const uint32_t n = w[3] == 3 ? 4 : w[3];
                ids[result].size = SaturatingMul(n, ids[a].size);
                break;
            }
            case kOpTypeArray:
                if (!id(1, result) || !id(2, a) || !id(3, b))
                    return -1;
                // Array elements are spaced in steps of 16 bytes, so three floats take 48. The
                // length operand is a constant's id, whose size field holds its value.
                ids[result].size = SaturatingMul(RoundUp16(ids[a].size), ids[b].size);
                break;
            case kOpTypeStruct:
                if (!id(1, result))
                    return -1;
                if (wordCount >= 3)
                {
                    // Operands 2 to wordCount - 1 are the members, so four words mean that the
                    // last index is 1.
                    const uint32_t lastMember = wordCount - 3;
                    if (!id(2 + lastMember, a))
                        return -1;
                    const IdEntry& entry = ids[result];
                    // A struct ends where its last member ends: offset 64 plus a 16-byte vector
                    // gives 80. The recorded offset counts only if it belongs to that very member;
                    // otherwise 0 is used.
                    const uint32_t offset = entry.lastOffsetMember == lastMember + 1 ? entry.lastOffset : 0;
                    ids[result].size = SaturatingAdd(offset, ids[a].size);
                }
                break;
            case kOpTypePointer:
                if (!id(1, result) || !id(3, a))
                    return -1;
                // The index stays valid throughout the loop, because work changes size only
                // afterwards.
                ids[result].pointer = uint32_t(at);
                break;
            case kOpConstant:
                if (!id(1, a) || !id(2, result) || wordCount < 4)
                    return -1;
                ids[result].size = w[3];
                break;
            case kOpDecorate:
                if (!id(1, result) || wordCount < 3)
                    return -1;
                if ((w[2] == kDecorationBinding || w[2] == kDecorationDescriptorSet) && wordCount >= 4)
                {
                    IdEntry& entry = ids[result];
                    (w[2] == kDecorationBinding ? entry.binding : entry.set) = int16_t(w[3]);
                    (w[2] == kDecorationBinding ? entry.bindingAt : entry.setAt) = uint32_t(at);
                }
                else if (w[2] == kDecorationBufferBlock)
                    ids[result].bufferBlock = true;
                break;
            case kOpMemberDecorate:
                if (!id(1, result) || wordCount < 4)
                    return -1;
                // Excluding the highest index keeps the + 1 below from wrapping to 0, which means
                // no offset.
                if (w[3] == kDecorationOffset && wordCount >= 5 && w[2] < 0xFFFFFFFFu)
                {
                    IdEntry& entry = ids[result];
                    if (w[2] + 1 >= entry.lastOffsetMember)
                    {
                        entry.lastOffsetMember = w[2] + 1;
                        entry.lastOffset = w[4];
                    }
                }
                break;
            case kOpVariable:
                if (!id(1, a) || !id(2, result) || wordCount < 4)
                    return -1;
                // Once a variable is converted, later ones stay uniform buffers, so at most one
                // block moves.
                if (w[3] == kStorageClassUniform && converted == 0 && ids[a].pointer != 0)
                {
                    uint32_t* pointer = &work[ids[a].pointer];
                    const uint32_t pointee = pointer[3];
                    const uint32_t size = ids[pointee].size;
                    // Storage buffers of SPIR-V 1.0 are Uniform blocks too: they stay buffers.
                    if (!ids[pointee].bufferBlock && size != 0 && RoundUp16(size) <= maxPushConstantSize)
                    {
                        // The variable and its pointer type must name the same storage class, so
                        // both change. A size of 0, meaning unknown, never gets here, and the
                        // limit is compared with the padded size: 120 bytes need 128.
                        w[3] = kStorageClassPushConstant;
                        pointer[2] = kStorageClassPushConstant;
                        converted = result;
                        convertedSize = RoundUp16(size);
                        const IdEntry& entry = ids[result];
                        // The set goes into bits 16 to 22 and the binding into the low 16 bits:
                        // set 1, binding 3 gives 0x38010003. The top bit stays clear, so the
                        // result cannot be mistaken for -1.
                        bindingWord = int32_t(0x38000000u | (uint32_t(entry.set) & 0x7f) << 16 | uint16_t(entry.binding));
                    }
                }
                break;
            case kOpFunction:
                // Module-level variables come before all functions, so no candidate can follow.
                if (converted == 0)
                    return -1;
                // Before the first function: the new pointer types serve access chains in all of them.
                if (insertAt == 0)
                    insertAt = at;
                break;
            case kOpAccessChain:
                if (!id(1, a) || !id(2, result) || !id(3, b))
                    return -1;
                // The result of an access chain must point into the storage class of its base, so
                // chains into the converted block need a push constant pointer type.
                if (converted != 0 && b == converted)
                {
                    const uint32_t pointerAt = ids[a].pointer;
                    if (pointerAt == 0)
                        return -1;
                    if (work[pointerAt + 2] != kStorageClassPushConstant)
                    {
                        // One new type per old pointer type, reused by later chains. The old type
                        // is kept, since chains into other uniform buffers may share it.
                        if (ids[a].replacement == 0)
                        {
                            ids[a].replacement = nextId++;
                            // The first word holds a count of 4 and opcode 32, OpTypePointer; the
                            // pointee is copied from the old type.
                            const uint32_t type[4] = {0x00040020, ids[a].replacement, kStorageClassPushConstant, work[pointerAt + 3]};
                            for (uint32_t word : type)
                                newPointers.push_back(word);
                        }
                        w[1] = ids[a].replacement;
                    }
                }
                break;
            default:
                break;
        }
        at += wordCount;
    }
    if (converted == 0 || insertAt == 0)
        return -1;
    const IdEntry& variable = ids[converted];
    if (variable.bindingAt != 0 && variable.setAt != 0)
    {
        const uint32_t later = variable.bindingAt > variable.setAt ? variable.bindingAt : variable.setAt;
        const uint32_t earlier = variable.bindingAt > variable.setAt ? variable.setAt : variable.bindingAt;
        // A push constant block has no descriptor, so both decorations go. Erasing the later one
        // first keeps the earlier index valid.
        for (uint32_t at : {later, earlier})
        {
            const uint32_t wordCount = WordCount(work[at]);
            work.erase(work.begin() + at, work.begin() + at + wordCount);
            // Words removed ahead of the insertion point pull it forward: with two decorations of
            // four words, 200 becomes 192.
            if (at < insertAt)
                insertAt -= wordCount;
        }
    }
    // Comes after the erasures, which have already corrected insertAt. The types land before the
    // first function, behind the pointees they refer to.
    if (!newPointers.empty())
        InsertWords(work, insertAt, newPointers.data(), newPointers.size());
    // nextId is one above the last id handed out, or the old bound if no type was added.
    work[3] = nextId;
    words.assign(work.begin(), work.end());
    outSize = convertedSize;
    return bindingWord;
}

// Overwrites set numbers in place, so no word moves. Returns how many variables changed, which may
// be 0, or -1 for a malformed module; nothing is written until the walk has finished, so words is
// then unchanged.
int32_t MoveBindingsToDescriptorSet(dynamic_array<uint32_t>& words, uint32_t fromSet, uint32_t bindingMask, uint32_t toSet)
{
    if (!HasPlausibleBound(words))
        return -1;
    const uint32_t bound = words[3];
    // Per id: the word index of its DescriptorSet literal (0 for none) and its binding (-1 for none).
    struct Decorations
    {
        uint32_t setAt;
        int32_t binding;
    };
    dynamic_array<Decorations> ids(kMemTempAlloc);
    ids.resize_initialized(bound, Decorations{0, -1});
    const size_t count = words.size();
    for (size_t at = kHeaderWords; at < count;)
    {
        const uint32_t wordCount = WordCount(words[at]);
        if (wordCount == 0 || wordCount > count - at)
            return -1;
        // Decorations come before every function.
        if (Op(words[at]) == kOpFunction)
            break;
        // A target beyond the bound is passed over here rather than failing the whole module.
        if (Op(words[at]) == kOpDecorate && wordCount >= 4 && words[at + 1] < bound)
        {
            Decorations& target = ids[words[at + 1]];
            if (words[at + 2] == kDecorationDescriptorSet)
                target.setAt = uint32_t(at + 3);
            else if (words[at + 2] == kDecorationBinding)
                target.binding = int32_t(words[at + 3]);
        }
        at += wordCount;
    }
    int32_t moved = 0;
    for (const Decorations& entry : ids)
    {
        // The range test comes before the shift, which is undefined for 32 and above. With a mask
        // of 5, bindings 0 and 2 of fromSet move, and binding 1 stays.
        if (entry.setAt == 0 || entry.binding < 0 || entry.binding >= 32 || words[entry.setAt] != fromSet ||
            ((bindingMask >> entry.binding) & 1u) == 0)
            continue;
        words[entry.setAt] = toSet;
        ++moved;
    }
    return moved;
}
