/*
 * Turns comma-separated controller mapping strings into a ControllerMapping and back. The parser
 * takes the first two pieces as guid and name and looks up the rest in one fixed table of element
 * names, whose index is also the slot in bindings. The composer walks the same table, so both
 * agree on the slots. JSON goes to a function kept in a file-wide pointer, which has to be
 * installed before reading has any effect.
 */
#include "Runtime/Input/ControllerMapping.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/StringUtility.h"

#include <cstring>

const char* const kControllerMappingElements[kControllerMappingElementCount] = {
    "leftx", "lefty", "lefttrigger", "rightx", "righty", "righttrigger", "dpdown", "dpup", "dpleft", "dpright", "a",
    "b", "x", "y", "leftshoulder", "rightshoulder", "back", "guide", "start", "leftstick", "rightstick",
};

namespace
{
ControllerMappingJsonFunction s_ControllerMappingJson = nullptr;
}

int ControllerMapping::FindElement(const char* name, size_t length)
{
    for (int i = 0; i < kControllerMappingElementCount; ++i)
    {
        const char* element = kControllerMappingElements[i];
        // The length test comes first, so "left" does not match "leftx" and name needs no
        // terminator.
        if (std::strlen(element) == length && std::memcmp(element, name, length) == 0)
            return i;
    }
    return -1;
}

ControllerMapping* ParseControllerMapping(const char* text)
{
    // Null is treated as empty text and so ends in the error below.
    EngineString whole(text != nullptr ? text : "", kMemInput);
    dynamic_array<EngineString> pieces(kMemInput);
    Split(whole, ',', &pieces);
    if (pieces.size() < 3)
    {
        ErrorString(Format("Error parsing SDL gamepad configuration string '%s'", whole.c_str()).c_str());
        return nullptr;
    }
    ControllerMapping* mapping = KAVRI_NEW(ControllerMapping, kMemInput)();
    if (mapping == nullptr)
        return nullptr;
    mapping->guid = pieces[0];
    mapping->name = pieces[1];
    dynamic_array<EngineString> parts(kMemInput);
    for (size_t i = 2; i < pieces.size(); ++i)
    {
        parts.clear();
        // At most two parts, so "a:b0:x" binds a to "b0:x".
        Split(pieces[i], ':', &parts, 2);
        // "a:" has only one non-empty part and leaves the element unbound.
        if (parts.size() != 2)
            continue;
        // A later binding of the same element replaces the earlier one.
        int element = ControllerMapping::FindElement(parts[0].c_str(), parts[0].size());
        // Names outside the table, such as "platform", are dropped silently.
        if (element >= 0)
            mapping->bindings[element] = parts[1];
    }
    return mapping;
}

EngineString ComposeControllerMapping(const ControllerMapping& mapping)
{
    EngineString text(kMemInput);
    text.Append(mapping.guid);
    text.Append(",", 1);
    text.Append(mapping.name);
    text.Append(",", 1);
    // Unbound elements are written too, as "x:,"; the parser skips them when it reads the text
    // back.
    for (int i = 0; i < kControllerMappingElementCount; ++i)
    {
        text.Append(kControllerMappingElements[i], std::strlen(kControllerMappingElements[i]));
        text.Append(":", 1);
        text.Append(mapping.bindings[i]);
        text.Append(",", 1);
    }
    return text;
}

void SetControllerMappingJsonFunction(ControllerMappingJsonFunction function)
{
    s_ControllerMappingJson = function;
}

void ReadControllerMappingJson(const EngineString& json, ControllerMapping& mapping)
{
    // Without an installed function the mapping is left as it was.
    if (s_ControllerMappingJson != nullptr)
        s_ControllerMappingJson(json, mapping);
}
