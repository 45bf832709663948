// The byte form of a sprite-shape call that the generator's fuzzer reads and its seed test writes:
// a flag byte, the spline detail, the point, metadata, range and corner counts, then the floats and
// indices in order. Missing bytes read as zero; floats are taken bit for bit (NaN and infinities
// included). Sprites are picked from a small pool of real ones, or given as an unknown id.
#pragma once

#include "Modules/SpriteShape/SpriteShapeUtility.h"

#include <cstdint>
#include <cstring>
#include <vector>

struct SpriteShapeFuzzCall
{
    SpriteShapeUtility::ShapeParams params{};
    std::vector<SpriteShapeUtility::ControlPoint> points;
    std::vector<SpriteShapeUtility::PointMetaData> metaData;
    std::vector<std::vector<int32_t>> rangeIndices;
    std::vector<SpriteShapeUtility::AngleRange> ranges;
    // Pool slots (0..pool size - 1) or anything else for an id that resolves to nothing.
    std::vector<uint8_t> spriteSlots;
    std::vector<uint8_t> cornerSlots;
    bool withFill = false;
};

class SpriteShapeFuzzReader
{
public:
    SpriteShapeFuzzReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    uint8_t Byte() { return m_Offset < m_Size ? m_Data[m_Offset++] : 0; }
    float Float()
    {
        uint8_t bytes[4] = {Byte(), Byte(), Byte(), Byte()};
        float value;
        std::memcpy(&value, bytes, 4);
        return value;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Offset = 0;
};

inline SpriteShapeFuzzCall ReadSpriteShapeFuzzCall(const uint8_t* data, size_t size)
{
    SpriteShapeFuzzReader in(data, size);
    SpriteShapeFuzzCall call;
    const uint8_t flags = in.Byte();
    SpriteShapeUtility::ShapeParams& p = call.params;
    p.transform = Matrix4x4f::identity;
    p.closedLoop = (flags & 1) != 0;
    p.cornersDisabled = (flags & 2) != 0;
    p.fitWholeTiles = (flags & 4) != 0;
    p.endCaps = (flags & 8) != 0;
    call.withFill = (flags & 16) != 0;
    p.splineDetail = int8_t(in.Byte());
    const uint8_t pointCount = in.Byte();
    const uint8_t metaDataCount = (flags & 32) != 0 ? in.Byte() : pointCount;
    const uint8_t rangeCount = in.Byte() & 15;
    const uint8_t spriteCount = in.Byte() & 15;
    const uint8_t cornerCount = in.Byte() & 15;
    p.fillPixelsPerUnit = in.Byte();
    p.cornerAngleThreshold = in.Float();
    p.fillOffset = in.Float();
    p.defaultBevelCutoff = in.Float();
    p.defaultBevelSize = in.Float();
    p.transform.Get(0, 3) = in.Float();
    for (uint8_t i = 0; i < pointCount; ++i)
    {
        SpriteShapeUtility::ControlPoint point{};
        // One read per statement: the order of the reads is the order of the bytes.
        point.position.x = in.Float();
        point.position.y = in.Float();
        if ((flags & 64) != 0)
        {
            point.leftTangent.x = in.Float();
            point.leftTangent.y = in.Float();
            point.rightTangent.x = in.Float();
            point.rightTangent.y = in.Float();
        }
        point.mode = int8_t(in.Byte());
        call.points.push_back(point);
    }
    for (uint8_t i = 0; i < metaDataCount; ++i)
    {
        SpriteShapeUtility::PointMetaData meta{};
        meta.height = (flags & 128) != 0 ? in.Float() : 1.0f;
        const uint8_t packed = in.Byte();
        meta.spriteIndex = packed & 0x7f;
        meta.corner = (packed & 0x80) != 0;
        call.metaData.push_back(meta);
    }
    for (uint8_t r = 0; r < rangeCount; ++r)
    {
        SpriteShapeUtility::AngleRange range{};
        range.start = in.Float();
        range.end = in.Float();
        std::vector<int32_t> indices(in.Byte());
        for (int32_t& index : indices)
            index = int8_t(in.Byte());
        call.rangeIndices.push_back(std::move(indices));
        call.ranges.push_back(range);
    }
    for (uint8_t s = 0; s < spriteCount; ++s)
        call.spriteSlots.push_back(in.Byte());
    for (uint8_t c = 0; c < cornerCount; ++c)
        call.cornerSlots.push_back(in.Byte());
    for (size_t r = 0; r < call.ranges.size(); ++r)
    {
        call.ranges[r].spriteIndices = call.rangeIndices[r].data();
        call.ranges[r].spriteIndexCount = uint32_t(call.rangeIndices[r].size());
    }
    return call;
}

// The writer's side, for seeds.
class SpriteShapeFuzzWriter
{
public:
    SpriteShapeFuzzWriter& Byte(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    SpriteShapeFuzzWriter& Float(float value)
    {
        uint8_t raw[4];
        std::memcpy(raw, &value, 4);
        bytes.insert(bytes.end(), raw, raw + 4);
        return *this;
    }
    std::vector<uint8_t> bytes;
};
