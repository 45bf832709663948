// Property records from parsed declarations, with the attribute words sorted into flags.
#include "Runtime/Shaders/ShaderPropertyListBuilders.h"

#include "Runtime/Utilities/StringUtility.h"

namespace
{
    struct FlagName
    {
        const char* name;
        // Null means the flag has one spelling only; Gamma is the entry that also answers to a
        // second word.
        const char* alternative;
    };
    // An entry's position decides its bit, so the order has to agree with SerializedPropertyFlags.
    // Inserting or moving an entry would change the meaning of the flags after it. Gamma at index
    // 5 gives 1 << 5 = 0x20.
    const FlagName kFlagNames[] = {
        {"HideInInspector", nullptr}, {"PerRendererData", nullptr}, {"NoScaleOffset", nullptr},
        {"Normal", nullptr}, {"HDR", nullptr}, {"Gamma", "sRGB"},
    };

    // The flag bit of a word, or 0 when it names none.
    uint32_t FlagOfWord(const char* word)
    {
        for (size_t bit = 0; bit < sizeof(kFlagNames) / sizeof(kFlagNames[0]); ++bit)
        {
            const FlagName& flag = kFlagNames[bit];
            // The null test has to come before the second comparison, because entries without an
            // alternative hold nullptr there.
            if (StrICmp(word, flag.name) == 0 || (flag.alternative != nullptr && StrICmp(word, flag.alternative) == 0))
                return 1u << bit;
        }
        return 0;
    }

    // Returns the element inside the list rather than the local record, so what the caller writes
    // afterwards lands in the list. The reference is meant for use at once: a later append may
    // move the elements.
    SerializedProperty& Append(dynamic_array<SerializedProperty>& list, const char* name, const char* description, int32_t type,
        const char* const* attributes, size_t attributeCount)
    {
        SerializedProperty property;
        InitSerializedProperty(property, name, description, type, attributes, attributeCount);
        list.push_back(property);
        return list.back();
    }
}

// Every field written here is reset first, so a record that was filled before can be passed again.
// With attributeCount 0 the attributes pointer is not read and may be null.
void InitSerializedProperty(SerializedProperty& property, const char* name, const char* description, int32_t type,
    const char* const* attributes, size_t attributeCount)
{
    property.m_Name = name != nullptr ? name : "";
    property.m_Description = description != nullptr ? description : "";
    property.m_Attributes.clear();
    // Upper bound: words that turn into flags take no place in the kept list.
    property.m_Attributes.reserve(attributeCount);
    property.m_Flags = 0;
    for (size_t i = 0; i < attributeCount; ++i)
    {
        // Null entries are replaced here because FlagOfWord compares the word without a null test
        // of its own.
        const char* word = attributes[i] != nullptr ? attributes[i] : "";
        const uint32_t flag = FlagOfWord(word);
        // Bits are ORed, so a repeated flag word changes nothing, whereas a repeated unknown word
        // is kept twice.
        if (flag != 0)
            property.m_Flags |= flag;
        else
            property.m_Attributes.push_back(EngineString(word, kMemString));
    }
    property.m_Type = type;
    // The typed builders rely on this clearing: a float fills only slot 0 and a range slots 0 to
    // 2.
    for (float& value : property.m_DefValue)
        value = 0.0f;
    property.m_DefTexture.m_DefaultName = "";
    // Records of the other types keep this 1; only the texture builder overwrites it.
    property.m_DefTexture.m_TexDim = 1;
}

// The caller must supply four readable floats, which are copied unchanged.
void AddSerializedColorProperty(dynamic_array<SerializedProperty>& list, const char* name, const char* description,
    const char* const* attributes, size_t attributeCount, const float value[4])
{
    SerializedProperty& property = Append(list, name, description, kSerializedPropertyColor, attributes, attributeCount);
    for (int i = 0; i < 4; ++i)
        property.m_DefValue[i] = value[i];
}

void AddSerializedVectorProperty(dynamic_array<SerializedProperty>& list, const char* name, const char* description,
    const char* const* attributes, size_t attributeCount, const float value[4])
{
    SerializedProperty& property = Append(list, name, description, kSerializedPropertyVector, attributes, attributeCount);
    for (int i = 0; i < 4; ++i)
        property.m_DefValue[i] = value[i];
}

void AddSerializedFloatProperty(dynamic_array<SerializedProperty>& list, const char* name, const char* description,
    const char* const* attributes, size_t attributeCount, float value)
{
    Append(list, name, description, kSerializedPropertyFloat, attributes, attributeCount).m_DefValue[0] = value;
}

// Slots hold value, minimum, maximum in that order, and the value is not clamped to the bounds. A
// value of 0.5 in 0 to 2 is stored as {0.5, 0, 2, 0}.
void AddSerializedRangeProperty(dynamic_array<SerializedProperty>& list, const char* name, const char* description,
    const char* const* attributes, size_t attributeCount, float value, float minimum, float maximum)
{
    SerializedProperty& property = Append(list, name, description, kSerializedPropertyRange, attributes, attributeCount);
    property.m_DefValue[0] = value;
    property.m_DefValue[1] = minimum;
    property.m_DefValue[2] = maximum;
}

void AddSerializedTextureProperty(dynamic_array<SerializedProperty>& list, const char* name, const char* description,
    const char* const* attributes, size_t attributeCount, const SerializedTextureProperty& texture)
{
    SerializedProperty& property = Append(list, name, description, kSerializedPropertyTexture, attributes, attributeCount);
    property.m_DefTexture.m_DefaultName = texture.m_DefaultName;
    property.m_DefTexture.m_TexDim = texture.m_TexDim;
}
