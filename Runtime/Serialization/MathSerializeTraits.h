// Stored forms of the math value types, one definition each for every area that stores them:
// "Vector2f", "Vector3f", "Vector4f", "Quaternionf" and "Rectf" (their float fields by name),
// "ColorRGBA" for both colours (four floats "r" .. "a", or one "rgba" word of the bytes r, g, b, a
// in byte order), "Matrix4x4f" (sixteen floats "e00" .. "e33", row by row, while the matrix is
// column-major in memory), "AABB" ("m_Center", "m_Extent"), the integer forms "int2_storage",
// "int3_storage", "RectInt" and "BoundsInt" ("m_Position", "m_Size"), "BitField" (a layer
// mask's "m_Bits"), "RectOffset" (four "int": "m_Left", "m_Right", "m_Top", "m_Bottom") and
// "SphericalHarmonicsL2" (27 floats "sh[ 0]" .. "sh[26]").
#pragma once

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/IntVector.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Utilities/BitField.h"

#include <cstring>

// Describes how each math type is walked when it is stored or loaded: a type name, a least size in
// bytes, and one Transfer template that hands the parts to whatever transfer object is passed in.
// The same body serves writing and reading, so the order, names and types of its calls are the
// stored layout, and changing any of them changes the format. Most types pass their members by
// reference, so a read lands straight in the value. AABB and ColorRGBA32 go through locals instead
// and copy them back only when the transfer is reading. Types with a version declare it before
// their first field.
template<>
struct SerializeTraits<Vector2f>
{
    static const char* GetTypeString() { return "Vector2f"; }
    static constexpr bool kIsBasicType = false;
    // The sum of the fields' bytes: two floats of 4 bytes give 8. The sizes below are counted the
    // same way, so a field added to or taken from a Transfer needs its size changed too.
    static constexpr size_t kMinimumStreamSize = 8;
    template<class TransferFunction>
    static void Transfer(Vector2f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
    }
};

template<>
struct SerializeTraits<Vector3f>
{
    static const char* GetTypeString() { return "Vector3f"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 12;
    template<class TransferFunction>
    static void Transfer(Vector3f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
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

// Has the same four names, order and 16 bytes as Vector4f; only the type name tells the two stored
// forms apart.
template<>
struct SerializeTraits<Quaternionf>
{
    static const char* GetTypeString() { return "Quaternionf"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 16;
    template<class TransferFunction>
    static void Transfer(Quaternionf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

template<>
struct SerializeTraits<Rectf>
{
    static const char* GetTypeString() { return "Rectf"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 16;
    template<class TransferFunction>
    static void Transfer(Rectf& data, TransferFunction& transfer)
    {
        // Nothing below branches on the version: data of an older one goes through the same four
        // calls.
        transfer.SetVersion(2);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.width, "width");
        transfer.Transfer(data.height, "height");
    }
};

// Shares its type name with ColorRGBA32, so the name alone does not say which form is stored. The
// field names do: four floats "r" to "a" here, a single "rgba" there.
template<>
struct SerializeTraits<ColorRGBAf>
{
    static const char* GetTypeString() { return "ColorRGBA"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 16;
    template<class TransferFunction>
    static void Transfer(ColorRGBAf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.r, "r");
        transfer.Transfer(data.g, "g");
        transfer.Transfer(data.b, "b");
        transfer.Transfer(data.a, "a");
    }
};

template<>
struct SerializeTraits<ColorRGBA32>
{
    static const char* GetTypeString() { return "ColorRGBA"; }
    static constexpr bool kIsBasicType = false;
    // One packed word, a quarter of the 16 bytes that the float form of the same type name takes.
    static constexpr size_t kMinimumStreamSize = 4;
    template<class TransferFunction>
    static void Transfer(ColorRGBA32& data, TransferFunction& transfer)
    {
        // The float form of "ColorRGBA" sets no version, so the two forms differ in this as well
        // as in their fields.
        transfer.SetVersion(2);
        // The word holds the bytes in memory order; readers of byte-swapped data undo its swap.
        uint32_t rgba;
        // Filled from the colour even when reading, so that rgba has a defined value and the
        // colour stays as it was if the transfer leaves the word untouched. On a little-endian
        // machine the bytes r=1, g=2, b=3, a=4 become the word 0x04030201, which is stored as 1,
        // 2, 3, 4 again.
        std::memcpy(&rgba, &data, 4);
        transfer.Transfer(rgba, "rgba", kHideInEditorMask);
        // Only a read changes the colour; other transfers work on the local word and leave data
        // alone.
        if (TransferFunction::IsReading())
            std::memcpy(&data, &rgba, 4);
    }
};

template<>
struct SerializeTraits<Matrix4x4f>
{
    static const char* GetTypeString() { return "Matrix4x4f"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 64;
    template<class TransferFunction>
    static void Transfer(Matrix4x4f& data, TransferFunction& transfer)
    {
        // The digits are row, then column, so the list must stay in row order to match the index
        // row * 4 + column below.
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13", "e20", "e21", "e22", "e23",
            "e30", "e31", "e32", "e33"};
        // Goes element by element because the two orders differ: a plain copy of the 64 bytes
        // would store the transposed matrix. Row 1, column 2 takes name 1 * 4 + 2 = 6, "e12", and
        // is the seventh float stored, while in column-major memory it sits at index 2 * 4 + 1 =
        // 9.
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
        // The locals start with the box's present values, so a part that a read does not fill
        // keeps its old value when the box is rebuilt.
        Vector3f center = data.GetCenter();
        Vector3f extent = data.GetExtent();
        transfer.Transfer(center, "m_Center", kCompactValueFlag);
        transfer.Transfer(extent, "m_Extent", kCompactValueFlag);
        // Needs both parts, so it comes after the two transfers. A write never assigns to the box.
        if (TransferFunction::IsReading())
            data = AABB(center, extent);
    }
};

// Matches Vector2f in field names and size, but the four bytes of each field are an integer, not a
// float; the types must not be swapped for one another.
template<>
struct SerializeTraits<int2_storage>
{
    static const char* GetTypeString() { return "int2_storage"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 8;
    template<class TransferFunction>
    static void Transfer(int2_storage& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
    }
};

template<>
struct SerializeTraits<int3_storage>
{
    static const char* GetTypeString() { return "int3_storage"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 12;
    template<class TransferFunction>
    static void Transfer(int3_storage& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
    }
};

// Uses the field names of Rectf with integer values, and sets no version where Rectf sets 2.
template<>
struct SerializeTraits<RectInt>
{
    static const char* GetTypeString() { return "RectInt"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 16;
    template<class TransferFunction>
    static void Transfer(RectInt& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.width, "width");
        transfer.Transfer(data.height, "height");
    }
};

// Unlike AABB, it passes its two members directly, so a read needs no step to rebuild the value.
// Each member accounts for 12 of the 24 bytes.
template<>
struct SerializeTraits<BoundsInt>
{
    static const char* GetTypeString() { return "BoundsInt"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 24;
    template<class TransferFunction>
    static void Transfer(BoundsInt& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Position, "m_Position", kCompactValueFlag);
        transfer.Transfer(data.m_Size, "m_Size", kCompactValueFlag);
    }
};

template<>
struct SerializeTraits<BitField>
{
    static const char* GetTypeString() { return "BitField"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 4;
    template<class TransferFunction>
    static void Transfer(BitField& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        // Has to come before the version check below, which tests and widens the bits just read.
        transfer.Transfer(data.m_Bits, "m_Bits", kMaskMetaFlags);
        // A mask stored by version 1 with bit 5 set also covers the upper sixteen layers.
        if constexpr (requires { transfer.IsStoredVersion(1); })
        {
            // A version 1 mask of 0x00000021 has bit 5 set and becomes 0xFFFF0021; 0x00000011 has
            // it clear and stays as it is, as does any mask of version 2. A transfer type without
            // IsStoredVersion drops this step at compile time and keeps the bits unchanged.
            if (transfer.IsStoredVersion(1) && (data.m_Bits & 0x20u) != 0)
                data.m_Bits |= 0xFFFF0000u;
        }
    }
};

template<>
struct SerializeTraits<RectOffset>
{
    static const char* GetTypeString() { return "RectOffset"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 16;
    template<class TransferFunction>
    static void Transfer(RectOffset& data, TransferFunction& transfer)
    {
        // The order is left, right, top, bottom, not clockwise. All four are plain ints, so two
        // swapped lines would still compile but change the layout.
        transfer.Transfer(data.m_Left, "m_Left");
        transfer.Transfer(data.m_Right, "m_Right");
        transfer.Transfer(data.m_Top, "m_Top");
        transfer.Transfer(data.m_Bottom, "m_Bottom");
    }
};

// The 27 coefficients in index order (colour channel k, coefficient c at 9k + c), "sh[ 0]" .. "sh[26]".
template<>
struct SerializeTraits<SphericalHarmonicsL2>
{
    static const char* GetTypeString() { return "SphericalHarmonicsL2"; }
    static constexpr bool kIsBasicType = false;
    // 27 floats of 4 bytes: 3 colour channels with 9 coefficients each.
    static constexpr size_t kMinimumStreamSize = 108;
    template<class TransferFunction>
    static void Transfer(SphericalHarmonicsL2& data, TransferFunction& transfer)
    {
        // The space that pads one-digit indices is part of the stored name. The list must grow
        // with kFloatCount: with too few names the remaining entries would be null pointers.
        static const char* const kNames[SphericalHarmonicsL2::kFloatCount] = {"sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]",
            "sh[ 6]", "sh[ 7]", "sh[ 8]", "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]",
            "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};
        // Channel 1, coefficient 2 is index 9 * 1 + 2 = 11 and is stored as "sh[11]".
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            transfer.Transfer(data.sh[i], kNames[i]);
    }
};
