// Stored forms of the value types a mesh holds: "Matrix4x4f" (sixteen floats "e00" .. "e33",
// row by row, while the matrix is column-major in memory), "AABB" ("m_Center", "m_Extent"),
// "Vector2f", "Vector4f" and "ColorRGBA" (one "rgba" word of the bytes r, g, b, a in byte order).
#pragma once

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Scene/TransformSerializeTraits.h"
#include "Runtime/Serialization/SerializeTraits.h"

#include <cstring>

// Lets one templated Transfer per value type serve both reading and writing: the transfer object
// is handed names and values, and decides which way the data moves. Types whose members can be
// reached directly pass them by reference, while the box and the packed colour go through local
// copies that are put back only when IsReading() is true. The names and their order make up the
// stored form, so changing either changes what existing data means.
template<>
struct SerializeTraits<Matrix4x4f>
{
    static const char* GetTypeString() { return "Matrix4x4f"; }
    static constexpr bool kIsBasicType = false;
    // Sixteen floats of four bytes each.
    static constexpr size_t kMinimumStreamSize = 64;
    template<class TransferFunction>
    static void Transfer(Matrix4x4f& data, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13", "e20", "e21", "e22", "e23",
            "e30", "e31", "e32", "e33"};
        // The name index follows the stored row order and Get hides the memory order: row 1,
        // column 2 gives index 6, which is "e12".
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(data.Get(row, column), kNames[row * 4 + column]);
    }
};

template<>
struct SerializeTraits<AABB>
{
    static const char* GetTypeString() { return "AABB"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 24;
    template<class TransferFunction>
    static void Transfer(AABB& data, TransferFunction& transfer)
    {
        // The locals start from the current box, so a value that the transfer leaves untouched
        // keeps its old content when the box is rebuilt below.
        Vector3f center = data.GetCenter();
        Vector3f extent = data.GetExtent();
        transfer.Transfer(center, "m_Center", kCompactValueFlag);
        transfer.Transfer(extent, "m_Extent", kCompactValueFlag);
        // Writing skips this step, so the source box is not modified by being saved.
        if (TransferFunction::IsReading())
            data = AABB(center, extent);
    }
};

template<>
struct SerializeTraits<Vector2f>
{
    static const char* GetTypeString() { return "Vector2f"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 8;
    template<class TransferFunction>
    static void Transfer(Vector2f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
    }
};

template<>
struct SerializeTraits<Vector4f>
{
    static const char* GetTypeString() { return "Vector4f"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 16;
    template<class TransferFunction>
    static void Transfer(Vector4f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

template<>
struct SerializeTraits<ColorRGBA32>
{
    // The stored name differs from the C++ type name ColorRGBA32.
    static const char* GetTypeString() { return "ColorRGBA"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 4;
    template<class TransferFunction>
    static void Transfer(ColorRGBA32& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        // The word holds the bytes in memory order; readers of byte-swapped data undo its swap.
        uint32_t rgba;
        // Copying bytes instead of casting the pointer avoids aliasing and alignment trouble, and
        // relies on the colour being exactly four bytes.
        std::memcpy(&rgba, &data, 4);
        transfer.Transfer(rgba, "rgba", kHideInEditorMask);
        if (TransferFunction::IsReading())
            std::memcpy(&data, &rgba, 4);
    }
};
