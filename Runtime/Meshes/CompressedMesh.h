// The compressed form of a mesh: indices, vertex channels and bone weights quantised into
// bit-packed vectors, their serialized form, and the decoder that rebuilds the mesh after loading.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>

class Mesh;

// numItems values of bitSize bits each, packed from bit 0 of byte 0 upwards.
struct PackedBitVectorFloat
{
    uint32_t numItems = 0;
    float range = 0;
    float start = 0;
    uint8_t bitSize = 0;
    dynamic_array<uint8_t> data{kMemDynamicArray};

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(numItems, "m_NumItems");
        transfer.Transfer(range, "m_Range");
        transfer.Transfer(start, "m_Start");
        transfer.Transfer(data, "m_Data");
        transfer.Transfer(bitSize, "m_BitSize");
        transfer.Align();
    }
};

struct PackedBitVectorInt
{
    uint32_t numItems = 0;
    uint8_t bitSize = 0;
    dynamic_array<uint8_t> data{kMemDynamicArray};

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(numItems, "m_NumItems");
        transfer.Transfer(data, "m_Data");
        transfer.Transfer(bitSize, "m_BitSize");
        transfer.Align();
    }
};

namespace PackedBitVector
{
// False, with nothing written, when the data bytes cannot hold the items.
bool DecodeIntegers(const PackedBitVectorInt& vector, uint32_t* destination);
bool DecodeIntegers(const PackedBitVectorInt& vector, uint16_t* destination);
// Chunk k of itemsPerChunk floats goes to destination + k x chunkStride bytes; chunkCount -1 means
// numItems / itemsPerChunk. False, with nothing written, when the items are not all there.
bool DecodeFloats(const PackedBitVectorFloat& vector, float* destination, uint32_t itemsPerChunk, uint32_t chunkStride,
    uint32_t firstItem, int64_t chunkCount);
// The item's bits (masked to the bit size); the caller has checked the range.
uint32_t ReadItem(const uint8_t* data, uint32_t bitSize, uint64_t item);
// Items [firstItem, firstItem + count) into destination; the caller has checked that the bytes
// cover them.
void ReadItems(const uint8_t* data, size_t byteCount, uint32_t bitSize, uint64_t firstItem, uint32_t count, uint32_t* destination);
// Whether the bytes cover items [0, itemCount) of this bit size.
bool CoversItems(size_t byteCount, uint32_t bitSize, uint64_t itemCount);

// Consecutive items from a given one, read eight bytes at a time while eight bytes remain, byte
// by byte at the end. The caller has checked that the items it reads are covered.
class PackedBitReader
{
public:
    PackedBitReader(const uint8_t* data, size_t byteCount, uint32_t bitSize, uint64_t firstItem)
        : m_Data(data), m_Bit(firstItem * bitSize), m_BitSize(bitSize),
          m_Mask(bitSize >= 32 ? 0xFFFFFFFFu : (uint64_t(1) << bitSize) - 1),
          m_WideEnd(byteCount >= 8 ? uint64_t(byteCount - 8) * 8 : 0), m_Wide(byteCount >= 8)
    {
    }
    uint32_t Next()
    {
        uint32_t value;
        if (m_Wide && m_Bit <= m_WideEnd + 7)
        {
            uint64_t word;
            __builtin_memcpy(&word, m_Data + size_t(m_Bit >> 3), sizeof(word));
            value = uint32_t((word >> (m_Bit & 7)) & m_Mask);
        }
        else
            value = ReadItem(m_Data, m_BitSize, m_Bit / (m_BitSize != 0 ? m_BitSize : 1));
        m_Bit += m_BitSize;
        return value;
    }

private:
    const uint8_t* m_Data;
    uint64_t m_Bit;
    uint32_t m_BitSize;
    uint64_t m_Mask;
    uint64_t m_WideEnd;
    bool m_Wide;
};

// The bit size is the bit length of the largest value.
void EncodeIntegers(PackedBitVectorInt& vector, const uint32_t* values, int64_t count);
void EncodeIntegers(PackedBitVectorInt& vector, const uint16_t* values, int64_t count);
// chunkCount chunks of itemsPerChunk floats, chunk k at values + k x chunkStride bytes, quantised
// over their minimum and maximum to bitCount bits (plus the range's magnitude when adjust is set).
void EncodeFloats(PackedBitVectorFloat& vector, const float* values, uint32_t itemsPerChunk, uint32_t chunkStride,
    uint32_t chunkCount, int32_t bitCount, bool adjust);

// EncodeFloats in two steps, for a caller that reads the items in parts or must see them first:
// the minimum and maximum in item order (a value replaces them only when smaller or larger, so of
// equal zeros the first stays), taken over the parts in order, then the encoding over them.
struct FloatRange
{
    float lo = __builtin_huge_valf();
    float hi = -__builtin_huge_valf();
    bool notANumber = false;
};
void ExtendFloatRange(FloatRange& range, const float* values, uint32_t itemsPerChunk, uint32_t chunkStride, uint32_t chunkCount);
void EncodeFloatsInRange(PackedBitVectorFloat& vector, const float* values, uint32_t itemsPerChunk, uint32_t chunkStride,
    uint32_t chunkCount, int32_t bitCount, bool adjust, const FloatRange& range);
}

struct MeshCompressionBits
{
    int32_t positionBits;
    int32_t normalBits;
    int32_t uvBits;
    int32_t colorBits;
};
MeshCompressionBits GetMeshCompressionBits(int level);

class CompressedMesh
{
public:
    static const char* GetTypeString() { return "CompressedMesh"; }

    PackedBitVectorFloat vertices;
    PackedBitVectorFloat uv;
    PackedBitVectorFloat normals;
    PackedBitVectorInt normalSigns;
    PackedBitVectorFloat tangents;
    PackedBitVectorInt tangentSigns;
    PackedBitVectorFloat floatColors;
    PackedBitVectorInt weights;
    PackedBitVectorInt boneIndices;
    PackedBitVectorInt triangles;
    uint32_t uvInfo = 0;

    bool IsConsistent() const;
    // Whether a vector with bits holds items of every vertex, so that its bytes bound the vertex
    // count; with none (every vertex the same in every channel) a few bytes can claim any count.
    bool VertexCountRestsOnBits() const;
    // The bytes a decode into this mesh's stream layout allocates for the vertices and the skin;
    // UINT64_MAX when no vertex layout can hold them.
    uint64_t DecodedVertexBytes(const Mesh& mesh) const;
    // Whether the indices of a zero-bit index vector, and the vertices and skin of a vertex count
    // that rests on no bits, come to more than the 64 MB a decode may make of data stored in no
    // bits (which costs a few bytes whatever it claims).
    bool DecodesTooMuchFromNoBits(const Mesh& mesh) const;
    // Rebuilds the mesh's indices, vertices and skin; a record that does not hold together (or
    // whose data is shorter than its counts) is reported as "Corrupt compressed mesh" and leaves
    // the mesh unchanged.
    bool Decode(Mesh& mesh) const;
    // Fills this freshly constructed record from the mesh. A mesh with 32-bit indices cannot be
    // encoded (the record keeps 16-bit indices): false with a warning, and the caller writes it raw.
    bool Encode(const Mesh& mesh, const MeshCompressionBits& bits);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vertices, "m_Vertices");
        transfer.Transfer(uv, "m_UV");
        transfer.Transfer(normals, "m_Normals");
        transfer.Transfer(tangents, "m_Tangents");
        transfer.Transfer(weights, "m_Weights");
        transfer.Transfer(normalSigns, "m_NormalSigns");
        transfer.Transfer(tangentSigns, "m_TangentSigns");
        transfer.Transfer(floatColors, "m_FloatColors");
        transfer.Transfer(boneIndices, "m_BoneIndices");
        transfer.Transfer(triangles, "m_Triangles");
        transfer.Transfer(uvInfo, "m_UVInfo");
    }
};
