// The allowed type conversions: a table ordered by (stored, expected) type name compared with
// StrCmp, released by the runtime cleanup.
#include "Runtime/Serialization/TypeConversionRegistry.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/StringUtility.h"

namespace
{
    // The table keeps one entry per pair of type names in a sorted array, so registration and
    // lookup both find their place through LowerBound. Registering an existing pair replaces its
    // function; a new pair shifts the later entries up by one. All state lives in three
    // zero-initialised globals, which ClearAllowedTypeConversions returns to that empty state, so
    // registration can start again afterwards. Nothing here locks, so registrations must not
    // overlap with lookups.
    struct Conversion
    {
        const char* storedTypeName;
        const char* expectedTypeName;
        ConversionFunction function;
    };

    // Plain zero-initialised storage: registrations may come from any static initialiser, before
    // or after this file's own.
    Conversion* s_Conversions = nullptr;
    size_t s_ConversionCount = 0;
    size_t s_ConversionCapacity = 0;

    // The stored name decides first and the expected name breaks ties; insertion and lookup must
    // share this order.
    int Compare(const Conversion& entry, const char* stored, const char* expected)
    {
        int result = StrCmp(entry.storedTypeName, stored);
        return result != 0 ? result : StrCmp(entry.expectedTypeName, expected);
    }

    // Returns the first entry not below the pair, which is its own slot or the place to insert it.
    // The result may equal s_ConversionCount, so callers check it before indexing.
    size_t LowerBound(const char* stored, const char* expected)
    {
        size_t first = 0, count = s_ConversionCount;
        while (count > 0)
        {
            size_t half = count / 2;
            if (Compare(s_Conversions[first + half], stored, expected) < 0)
            {
                first += half + 1;
                count -= half + 1;
            }
            else
                count = half;
        }
        return first;
    }

    void ReleaseConversions(void*)
    {
        ClearAllowedTypeConversions();
    }

    // Only a cleanup is handed over, because the first registration allocates the table.
    RegisterRuntimeInitializeAndCleanup s_ConversionsLifetime(nullptr, ReleaseConversions);
}

void RegisterAllowTypeConversion(const char* storedTypeName, const char* expectedTypeName, ConversionFunction function)
{
    if (storedTypeName == nullptr || expectedTypeName == nullptr)
        return;
    size_t index = LowerBound(storedTypeName, expectedTypeName);
    if (index < s_ConversionCount && Compare(s_Conversions[index], storedTypeName, expectedTypeName) == 0)
    {
        s_Conversions[index].function = function;
        return;
    }
    if (s_ConversionCount == s_ConversionCapacity)
    {
        // Capacity runs 16, 32, 64 and so on.
        size_t capacity = s_ConversionCapacity == 0 ? 16 : s_ConversionCapacity * 2;
        void* grown = KAVRI_REALLOC(kMemSerialization, s_Conversions, capacity * sizeof(Conversion));
        // The old table stays in use when growing fails; just this registration is dropped.
        if (grown == nullptr)
            return;
        s_Conversions = static_cast<Conversion*>(grown);
        s_ConversionCapacity = capacity;
    }
    // The ranges overlap, so this must be a move; appending at the end moves zero bytes.
    __builtin_memmove(s_Conversions + index + 1, s_Conversions + index, (s_ConversionCount - index) * sizeof(Conversion));
    s_Conversions[index] = Conversion{storedTypeName, expectedTypeName, function};
    ++s_ConversionCount;
}

ConversionFunction FindTypeConversion(const char* storedTypeName, const char* expectedTypeName)
{
    if (s_ConversionCount == 0 || storedTypeName == nullptr || expectedTypeName == nullptr)
        return nullptr;
    size_t index = LowerBound(storedTypeName, expectedTypeName);
    if (index < s_ConversionCount && Compare(s_Conversions[index], storedTypeName, expectedTypeName) == 0)
        return s_Conversions[index].function;
    return nullptr;
}

void ClearAllowedTypeConversions()
{
    if (s_Conversions != nullptr)
        KAVRI_FREE(kMemSerialization, s_Conversions);
    s_Conversions = nullptr;
    s_ConversionCount = 0;
    s_ConversionCapacity = 0;
}

size_t GetAllowedTypeConversionCount()
{
    return s_ConversionCount;
}
