/*
 * Turns configuration JSON into the texts of a controller mapping, and an input device descriptor
 * into JSON text. Reading parses the whole text with one JsonReader, then looks up each wanted
 * member by name and renders it as text according to its JSON kind. Writing appends members to a
 * JsonWriter in a fixed order that ends with the ones particular to the device kind. The install
 * function hands both conversions to the input layer as callbacks.
 */
#include "Modules/JSONSerialize/ControllerMappingJson.h"

#include "Modules/JSONSerialize/JsonReader.h"
#include "Modules/JSONSerialize/JsonWriter.h"
#include "Runtime/Input/InputDeviceDescriptor.h"
#include "Runtime/Input/ControllerMapping.h"
#include "Runtime/Utilities/Format.h"

void ReadJsonMemberAsText(JsonReader& reader, EngineString& out, const char* name)
{
    const JsonValue* value = reader.FindValue(name);
    if (value == nullptr)
        return;
    // Integer kinds are tried from narrow to wide, so each value prints exactly: 4294967295 fails
    // IsInt and prints through IsUint. The number test comes last and catches fractions, so 1.5
    // becomes "1.500000".
    if (value->IsString())
        out.Assign(value->GetString(), value->GetStringLength());
    else if (value->IsBool())
        out = value->GetBool() ? "true" : "false";
    else if (value->IsInt())
        out = Format("%d", value->GetInt());
    else if (value->IsUint())
        out = Format("%u", value->GetUint());
    else if (value->IsInt64())
        out = Format("%lld", static_cast<long long>(value->GetInt64()));
    else if (value->IsUint64())
        out = Format("%llu", static_cast<unsigned long long>(value->GetUint64()));
    else if (value->IsNumber())
        out = Format("%f", value->GetDouble());
}

void ReadControllerMappingFromJson(const EngineString& json, ControllerMapping& mapping)
{
    JsonReader reader(json.c_str(), 0);
    // The object test matters because a lookup in an array ignores the name: [1,2] would otherwise
    // give guid "1" and name "2".
    if (reader.GetErrorCode() != 0 || reader.GetCurrentNode() == nullptr || !reader.GetCurrentNode()->IsObject())
        return;
    ReadJsonMemberAsText(reader, mapping.guid, "guid");
    ReadJsonMemberAsText(reader, mapping.name, "name");
    for (int i = 0; i < kControllerMappingElementCount; ++i)
        ReadJsonMemberAsText(reader, mapping.bindings[i], kControllerMappingElements[i]);
}

EngineString WriteInputDeviceDescriptorJson(const InputDeviceDescriptor& descriptor)
{
    JsonWriter writer(0);
    writer.TransferString(descriptor.interfaceName, "interface");
    writer.TransferString(descriptor.type, "type");
    writer.TransferString(descriptor.product, "product");
    writer.TransferString(descriptor.manufacturer, "manufacturer");
    writer.TransferString(descriptor.serial, "serial");
    writer.TransferString(descriptor.version, "version");
    // Any other kind, such as a keyboard, ends after "version".
    if (descriptor.kind == kInputDeviceMouse)
    {
        const int32_t buttons = 255;
        const bool wheel = true;
        writer.TransferInt(buttons, "numButtons");
        writer.TransferBool(wheel, "hasVerticalScrollWheel");
        writer.TransferBool(wheel, "hasHorizontalScrollWheel");
    }
    else if (descriptor.kind == kInputDeviceGamepad)
        writer.TransferInt(descriptor.sdlJoystickId, "sdlJoystickID");
    EngineString text;
    writer.ToString(text, false);
    return text;
}

void InstallControllerMappingJson()
{
    // The module's cleanup sets both callbacks back to null, so a callback added here needs its
    // reset there.
    SetControllerMappingJsonFunction(ReadControllerMappingFromJson);
    SetInputDeviceDescriptorWriter(WriteInputDeviceDescriptorJson);
}
