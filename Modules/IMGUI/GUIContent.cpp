/*
 * Turns managed GUI content, or plain native strings, into a GUIContent that owns its text and
 * names its image by instance id. The managed fields are read in one block copy, then each string
 * is duplicated and the image wrapper is resolved to its native object. Callers either supply the
 * destination or share the single temporary one.
 */
#include "Modules/IMGUI/GUIContent.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BaseObject.h"

#include <cstring>

namespace
{
// The managed GUIContent keeps m_Text, m_Image and m_Tooltip as its first three fields.
struct ManagedGUIContentFields
{
    // Order and pointer size must match the managed object, because the fields are filled by a raw
    // memory copy.
    ScriptingStringObject* text;
    MonoObject* image;
    ScriptingStringObject* tooltip;
};

void CopyManagedString(ScriptingStringObject* from, UTF16String& into)
{
    if (from == nullptr)
    {
        into = UTF16String();
        return;
    }
    // The owned copy: the managed characters may move or change before the draw.
    UTF16String reference;
    reference.ReferenceScriptingString(from);
    into = UTF16String(reference, kMemUTF16String);
}
} // namespace

GUIContent& GetTemporaryGUIContent()
{
    static GUIContent s_Content;
    return s_Content;
}

void GUIContentFromManagedInto(MonoObject* content, GUIContent& into)
{
    if (content == nullptr)
    {
        WarningString("GUIContent is null. Use GUIContent.none.");
        into.text = UTF16String();
        into.tooltip = UTF16String();
        into.image = 0;
        return;
    }
    ManagedGUIContentFields fields;
    std::memcpy(&fields, reinterpret_cast<const uint8_t*>(content) + kManagedFirstFieldOffset, sizeof(fields));
    CopyManagedString(fields.text, into.text);
    CopyManagedString(fields.tooltip, into.tooltip);
    Object* image = fields.image != nullptr ? GetNativeObjectOfWrapper(fields.image) : nullptr;
    // A missing image and a wrapper without a native object both end as id 0.
    into.image = image != nullptr ? image->GetInstanceID() : 0;
}

GUIContent& GUIContentFromManaged(MonoObject* content)
{
    // Two results of this function are the same object, so a second conversion changes the first;
    // copy it to keep it.
    GUIContent& temporary = GetTemporaryGUIContent();
    GUIContentFromManagedInto(content, temporary);
    return temporary;
}

void SetGUIContent(GUIContent& into, const char* text, const char* tooltip, int32_t image)
{
    into.text = text != nullptr ? UTF16String(text, kMemUTF16String) : UTF16String();
    into.tooltip = tooltip != nullptr ? UTF16String(tooltip, kMemUTF16String) : UTF16String();
    into.image = image;
}
