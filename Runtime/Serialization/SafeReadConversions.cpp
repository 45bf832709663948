// The converters of the safe read. Each reads the stored value at the transfer's current field
// (byte-reversed for big-endian data) and stores it with the width of the field in memory.
#include "Runtime/Serialization/SafeReadConversions.h"

#include "Runtime/Objects/TypeRecord.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/TypeConversionRegistry.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace
{
    // A stored bool is its byte; it is widened as an unsigned value.
    template<class Stored>
    using StoredRepresentation = std::conditional_t<std::is_same_v<Stored, bool>, uint8_t, Stored>;

    // The integer converters pass through this 64-bit form, so one reader per stored type serves
    // the nine targets of RegisterIntegerTargets. A stored SInt8 0x80 comes back as -128 with its
    // upper bits set, a stored UInt8 0x80 as 128.
    template<class Stored>
    int64_t ReadStoredInteger(TypeTreeReadTransfer& transfer)
    {
        // A bool is read as uint8_t because a byte such as 2 is no valid bool in C++; as a number
        // it passes through unchanged.
        StoredRepresentation<Stored> value = 0;
        transfer.ReadCurrentFieldValue(value);
        // Widened by the stored type's own signedness: unsigned 64-bit values keep their bits.
        if constexpr (std::is_signed_v<StoredRepresentation<Stored>>)
            return int64_t(value);
        else
            return int64_t(uint64_t(value));
    }

    // The destination must be a field of type Runtime: the width written comes from the template
    // argument, not from the transfer. A value that does not fit is cut without notice, and the
    // result is still true.
    template<class Stored, class Runtime>
    bool ConvertInteger(void* destination, TypeTreeReadTransfer& transfer)
    {
        const int64_t value = ReadStoredInteger<Stored>(transfer);
        // The test for bool looks at the whole 64-bit value before any cut: a stored 0x100000000
        // becomes true, though the same value cut to int is 0.
        if constexpr (std::is_same_v<Runtime, bool>)
        {
            // Only 0 and 1 are valid bools, whatever byte was stored.
            const bool result = value != 0;
            memcpy(destination, &result, sizeof(result));
        }
        else
        {
            // Cut to the runtime width, two's complement.
            const Runtime result = Runtime(uint64_t(value));
            memcpy(destination, &result, sizeof(result));
        }
        return true;
    }

    // Also serves int to float, where large values are rounded: 16777217 has no exact float and
    // becomes 16777216.
    template<class Stored, class Runtime>
    bool ConvertFloatingPoint(void* destination, TypeTreeReadTransfer& transfer)
    {
        Stored value = 0;
        transfer.ReadCurrentFieldValue(value);
        const Runtime result = static_cast<Runtime>(value);
        memcpy(destination, &result, sizeof(result));
        return true;
    }

    // A stored persistent type id: all ones (16 or 32 bits) means no type.
    template<class Stored>
    bool ConvertToTypePointer(void* destination, TypeTreeReadTransfer& transfer)
    {
        Stored value = 0;
        transfer.ReadCurrentFieldValue(value);
        const TypeRecord* type = nullptr;
        // For 16-bit types the complement is computed as an int, so it is cast back: for uint16_t
        // it is -1 before the cast and 65535 after, and without the cast a stored 65535 would not
        // match.
        if (value != Stored(~Stored(0)))
        {
            const int32_t persistentTypeID = int32_t(value);
            // An id that finds no record goes on to the creating lookup, so an unknown type is not
            // simply stored as null.
            type = FindTypeByPersistentID(persistentTypeID);
            if (type == nullptr)
                type = GetOrCreateTypeForPersistentID(persistentTypeID);
        }
        // The field receives the pointer itself, not a copy of the record, so it must be
        // pointer-sized.
        memcpy(destination, &type, sizeof(type));
        return true;
    }

    // Stored and storedName must describe the same type, since Stored alone sets how many bytes
    // are read. The target names are the ones SerializeTraits gives the runtime types.
    template<class Stored>
    void RegisterIntegerTargets(const char* storedName)
    {
        RegisterSafeReadConversion(storedName, "UInt64", ConvertInteger<Stored, uint64_t>);
        RegisterSafeReadConversion(storedName, "SInt64", ConvertInteger<Stored, int64_t>);
        RegisterSafeReadConversion(storedName, "int", ConvertInteger<Stored, int32_t>);
        RegisterSafeReadConversion(storedName, "unsigned int", ConvertInteger<Stored, uint32_t>);
        RegisterSafeReadConversion(storedName, "UInt16", ConvertInteger<Stored, uint16_t>);
        RegisterSafeReadConversion(storedName, "SInt16", ConvertInteger<Stored, int16_t>);
        RegisterSafeReadConversion(storedName, "UInt8", ConvertInteger<Stored, uint8_t>);
        RegisterSafeReadConversion(storedName, "SInt8", ConvertInteger<Stored, int8_t>);
        RegisterSafeReadConversion(storedName, "bool", ConvertInteger<Stored, bool>);
    }
}

void RegisterSafeReadConversions()
{
    RegisterSafeReadConversion("float", "double", ConvertFloatingPoint<float, double>);
    RegisterSafeReadConversion("double", "float", ConvertFloatingPoint<double, float>);
    RegisterSafeReadConversion("int", "float", ConvertFloatingPoint<int32_t, float>);

    // SInt64 and char have no row as stored types, so this table converts no field stored as
    // either.
    RegisterIntegerTargets<uint64_t>("UInt64");
    RegisterIntegerTargets<int32_t>("int");
    RegisterIntegerTargets<uint32_t>("unsigned int");
    RegisterIntegerTargets<uint16_t>("UInt16");
    RegisterIntegerTargets<int16_t>("SInt16");
    RegisterIntegerTargets<uint8_t>("UInt8");
    RegisterIntegerTargets<int8_t>("SInt8");
    RegisterIntegerTargets<bool>("bool");

    RegisterSafeReadConversion("SInt16", "Type*", ConvertToTypePointer<int16_t>);
    RegisterSafeReadConversion("UInt16", "Type*", ConvertToTypePointer<uint16_t>);
    RegisterSafeReadConversion("int", "Type*", ConvertToTypePointer<int32_t>);
    RegisterSafeReadConversion("unsigned int", "Type*", ConvertToTypePointer<uint32_t>);
}

void ClearSafeReadConversions()
{
    ClearAllowedTypeConversions();
}
