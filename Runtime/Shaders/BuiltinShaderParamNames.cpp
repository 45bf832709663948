// The sorted name tables of the built-in shader parameters, built once at start-up and read
// without locking afterwards.
#include "Runtime/Shaders/BuiltinShaderParamNames.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/Allocation.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Translates built-in parameter names to fixed indices and back. Initialization merges the
    // listed names, their aliases and the array names into one table per kind and sorts it, so
    // that Find can search by halves; several names may share one index. The way back reads the
    // constant name arrays directly and needs no initialization. Name lookups fail and array sizes
    // are 0 until s_Names is set. As nothing locks, initialization must finish before other
    // threads read, and cleanup must wait until they have stopped.
    const char* const kVectorNames[] = {
#define KAVRI_NAME_ENTRY(identifier, text) text,
        KAVRI_BUILTIN_VECTOR_PARAMS(KAVRI_NAME_ENTRY)
    };
    const char* const kMatrixNames[] = {
        KAVRI_BUILTIN_MATRIX_PARAMS(KAVRI_NAME_ENTRY)
    };
    const char* const kTextureNames[] = {
        KAVRI_BUILTIN_TEXTURE_PARAMS(KAVRI_NAME_ENTRY)
#undef KAVRI_NAME_ENTRY
    };

    // The names point to string literals, so entries can be copied and sorted freely without
    // owning any text.
    struct NameIndex
    {
        const char* name;
        int index;
    };

    // Second names for existing slots: glstate_light0_position is index 8, the same as
    // kavri_LightPosition0. The indices are plain numbers, so moving an entry in the header's list
    // means correcting them here and in the tables below.
    const NameIndex kVectorAliases[] = {
        {"glstate_light0_diffuse", 0}, {"glstate_light1_diffuse", 1}, {"glstate_light2_diffuse", 2},
        {"glstate_light3_diffuse", 3}, {"glstate_light0_position", 8}, {"glstate_light1_position", 9},
        {"glstate_light2_position", 10}, {"glstate_light3_position", 11}, {"glstate_light0_attenuation", 24},
        {"glstate_light1_attenuation", 25}, {"glstate_light2_attenuation", 26}, {"glstate_light3_attenuation", 27},
        {"glstate_light0_spotDirection", 16}, {"glstate_light1_spotDirection", 17},
        {"glstate_light2_spotDirection", 18}, {"glstate_light3_spotDirection", 19},
    };
    struct ArrayName
    {
        const char* name;
        int first;
        uint16_t count;
    };
    // An array name resolves to its first element, and the elements must be adjacent in the list:
    // kavri_CameraWorldClipPlanes covers 88 to 93.
    const ArrayName kVectorArrays[] = {
        {"kavri_LightColor", 0, 8}, {"kavri_LightPosition", 8, 8}, {"kavri_SpotDirection", 16, 8},
        {"kavri_LightAtten", 24, 8}, {"_ShadowOffsets", 48, 4}, {"kavri_ShadowSplitSpheres", 56, 4},
        {"kavri_CameraWorldClipPlanes", 88, 6},
    };
    const NameIndex kMatrixAliases[] = {
        {"_World2Shadow", 6}, {"_World2Shadow0", 6}, {"_World2Shadow1", 7}, {"_World2Shadow2", 8},
        {"_World2Shadow3", 9}, {"kavri_World2Shadow", 6}, {"kavri_World2Shadow0", 6}, {"kavri_World2Shadow1", 7},
        {"kavri_World2Shadow2", 8}, {"kavri_World2Shadow3", 9}, {"_WorldToCamera", 4}, {"_CameraToWorld", 5},
        {"_GUIClipTextureMatrix", 14}, {"_LightMatrix0", 15}, {"_Projector", 11}, {"_ProjectorDistance", 12},
        {"_ProjectorClip", 13},
    };
    const ArrayName kMatrixArrays[] = {{"kavri_WorldToShadow", 6, 4}};
    // Slots are numbered apart from the matrix parameters: kavri_MatrixV is parameter 1 but slot
    // 2. Both spellings of the object matrices lead to the same slot.
    const NameIndex kMatrixSlots[] = {
        {"kavri_ObjectToWorld", kBuiltinMatrixSlotObjectToWorld}, {"kavri_WorldToObject", kBuiltinMatrixSlotWorldToObject},
        {"kavri_MatrixV", kBuiltinMatrixSlotMatrixV}, {"kavri_MatrixInvV", kBuiltinMatrixSlotMatrixInvV},
        {"glstate_matrix_projection", kBuiltinMatrixSlotProjection}, {"kavri_MatrixVP", kBuiltinMatrixSlotMatrixVP},
        {"_Object2World", kBuiltinMatrixSlotObjectToWorld}, {"_World2Object", kBuiltinMatrixSlotWorldToObject},
    };

    struct BuiltinShaderParamNames
    {
        dynamic_array<NameIndex> matrixSlots{kMemDynamicArray};
        dynamic_array<NameIndex> vectors{kMemDynamicArray};
        // Indexed by parameter index, not parallel to the sorted table, so sorting the names does
        // not disturb it.
        dynamic_array<uint16_t> vectorCounts{kMemDynamicArray};
        dynamic_array<NameIndex> matrices{kMemDynamicArray};
        dynamic_array<uint16_t> matrixCounts{kMemDynamicArray};
        dynamic_array<NameIndex> textures{kMemDynamicArray};
    };

    BuiltinShaderParamNames* s_Names = nullptr;

    // Must order names exactly as the comparison in Find does, or the binary search would miss
    // entries.
    bool NameLess(const NameIndex& a, const NameIndex& b) { return strcmp(a.name, b.name) < 0; }

    bool Find(const dynamic_array<NameIndex>& table, const char* name, int* outIndex)
    {
        // lower_bound gives the first entry not less than the name, which may be a different name
        // or the end, hence the two tests that follow. The name must not be null, as strcmp reads
        // it.
        const NameIndex* found = std::lower_bound(table.begin(), table.end(), name,
            [](const NameIndex& entry, const char* key) { return strcmp(entry.name, key) < 0; });
        if (found == table.end() || strcmp(found->name, name) != 0)
            return false;
        if (outIndex != nullptr)
            *outIndex = found->index;
        return true;
    }

    template<size_t N>
    void AddNames(dynamic_array<NameIndex>& table, const char* const (&names)[N])
    {
        // The position in the list becomes the index, which makes it equal to the enum value
        // generated from the same list.
        for (size_t i = 0; i < N; ++i)
            table.push_back(NameIndex{names[i], int(i)});
    }
    template<size_t N>
    void AddPairs(dynamic_array<NameIndex>& table, const NameIndex (&pairs)[N])
    {
        for (const NameIndex& pair : pairs)
            table.push_back(pair);
    }
    template<size_t N>
    void AddArrays(dynamic_array<NameIndex>& table, dynamic_array<uint16_t>& counts, const ArrayName (&arrays)[N])
    {
        for (const ArrayName& array : arrays)
        {
            table.push_back(NameIndex{array.name, array.first});
            // Only the first element carries the count: counts[88] becomes 6 while 89 to 93 keep
            // 1. The counts must already have their full size here.
            counts[array.first] = array.count;
        }
    }
}

void InitializeBuiltinShaderParamNames()
{
    // A repeated call keeps the existing tables.
    if (s_Names != nullptr)
        return;
    BuiltinShaderParamNames* names = KAVRI_NEW(BuiltinShaderParamNames, kMemShader)();
    AddPairs(names->matrixSlots, kMatrixSlots);
    std::sort(names->matrixSlots.begin(), names->matrixSlots.end(), NameLess);

    AddNames(names->vectors, kVectorNames);
    // Every parameter starts as a single element. This has to come before AddArrays, which writes
    // into the counts.
    names->vectorCounts.resize_initialized(kShaderVecBuiltinCount, 1);
    AddPairs(names->vectors, kVectorAliases);
    AddArrays(names->vectors, names->vectorCounts, kVectorArrays);
    // Sorted only after the listed names, aliases and arrays are all in, since a later addition
    // would break the order.
    std::sort(names->vectors.begin(), names->vectors.end(), NameLess);

    AddNames(names->matrices, kMatrixNames);
    names->matrixCounts.resize_initialized(kShaderMatBuiltinCount, 1);
    AddPairs(names->matrices, kMatrixAliases);
    AddArrays(names->matrices, names->matrixCounts, kMatrixArrays);
    std::sort(names->matrices.begin(), names->matrices.end(), NameLess);

    AddNames(names->textures, kTextureNames);
    std::sort(names->textures.begin(), names->textures.end(), NameLess);
    // Published last, so s_Names never points to half-filled tables.
    s_Names = names;
}

void CleanupBuiltinShaderParamNames()
{
    KAVRI_DELETE(s_Names, kMemShader);
    // Makes later lookups report no match and allows the tables to be built again.
    s_Names = nullptr;
}

// Without tables the search is skipped, the result is false and outIndex is left alone.
bool GetBuiltinVectorParamIndex(const char* name, int* outIndex) { return s_Names != nullptr && Find(s_Names->vectors, name, outIndex); }
bool GetBuiltinMatrixParamIndex(const char* name, int* outIndex) { return s_Names != nullptr && Find(s_Names->matrices, name, outIndex); }
bool GetBuiltinTextureParamIndex(const char* name, int* outIndex) { return s_Names != nullptr && Find(s_Names->textures, name, outIndex); }
bool GetBuiltinMatrixSlot(const char* name, int* outIndex) { return s_Names != nullptr && Find(s_Names->matrixSlots, name, outIndex); }

// A negative value passed as unsigned becomes very large and so also yields "<noninit>".
const char* GetBuiltinVectorParamName(unsigned index) { return index < unsigned(kShaderVecBuiltinCount) ? kVectorNames[index] : "<noninit>"; }
const char* GetBuiltinMatrixParamName(unsigned index) { return index < unsigned(kShaderMatBuiltinCount) ? kMatrixNames[index] : "<noninit>"; }
const char* GetBuiltinTextureParamName(unsigned index) { return index < unsigned(kShaderTexBuiltinCount) ? kTextureNames[index] : "<noninit>"; }

uint16_t GetBuiltinVectorParamArraySize(int index)
{
    // The cast folds both bounds into one test: -1 turns into 4294967295, which is not below 117,
    // and gives 0.
    return (s_Names != nullptr && unsigned(index) < unsigned(kShaderVecBuiltinCount)) ? s_Names->vectorCounts[index] : 0;
}
uint16_t GetBuiltinMatrixParamArraySize(int index)
{
    // Index 6, the first shadow matrix, gives 4; index 7 gives 1.
    return (s_Names != nullptr && unsigned(index) < unsigned(kShaderMatBuiltinCount)) ? s_Names->matrixCounts[index] : 0;
}
