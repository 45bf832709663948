// Fuzz target: byte 0 chooses the form (bit 0 set: configuration JSON, else a mapping string);
// the rest is the text. A parsed mapping composes into text that parses again to the same
// mapping when its GUID and name are not empty; no input may crash.
#include "Modules/JSONSerialize/ControllerMappingJson.h"
#include "Runtime/Input/ControllerMapping.h"
#include "Runtime/Memory/Allocation.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace
{
bool IsPlainText(const EngineString& text)
{
    return text.find(',') == EngineString::npos && std::strlen(text.c_str()) == text.size();
}

void CheckComposedRoundTrip(const ControllerMapping& mapping)
{
    const EngineString composed = ComposeControllerMapping(mapping);
    ControllerMapping* again = ParseControllerMapping(composed.c_str());
    // Texts holding commas or colons split differently when read back; only plain ones must
    // come back whole.
    bool plain = !mapping.guid.empty() && !mapping.name.empty();
    plain = plain && IsPlainText(mapping.guid) && IsPlainText(mapping.name);
    for (const EngineString& binding : mapping.bindings)
        plain = plain && IsPlainText(binding) && (binding.empty() || binding[0] != ':');
    if (plain)
    {
        if (again == nullptr || !(again->guid == mapping.guid) || !(again->name == mapping.name))
            __builtin_trap();
        for (int i = 0; i < kControllerMappingElementCount; ++i)
        {
            if (!(again->bindings[i] == mapping.bindings[i]))
                __builtin_trap();
        }
    }
    if (again != nullptr)
        KAVRI_DELETE(again, kMemInput);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const EngineString engineText(text.c_str());
    if (data[0] & 1)
    {
        ControllerMapping mapping;
        ReadControllerMappingFromJson(engineText, mapping);
        CheckComposedRoundTrip(mapping);
        return 0;
    }
    ControllerMapping* mapping = ParseControllerMapping(engineText.c_str());
    if (mapping != nullptr)
    {
        CheckComposedRoundTrip(*mapping);
        KAVRI_DELETE(mapping, kMemInput);
    }
    return 0;
}
