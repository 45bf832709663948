// KavriEngine.GUITexture, GUIElement and GUILayer on their native components.
#include "Runtime/Bindings/GUIBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/Graphics/GUI/GUIElement.h"
#include "Runtime/Graphics/GUI/GUILayer.h"
#include "Runtime/Graphics/GUI/GUITexture.h"
#include "Runtime/Graphics/GUI/GUITextureDrawing.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Textures/Texture.h"

namespace
{
    // The native insets behind a managed RectOffset (its m_Ptr), null when it has none.
    RectOffset* NativeRectOffset(MonoObject* managed)
    {
        // A missing RectOffset class leaves the field null, so the test below covers a missing
        // class, a missing field and a null object together.
        MonoClass* klass = GetCoreScriptingClasses().rectOffset;
        MonoClassField* field = klass != nullptr ? FindManagedField(klass, "m_Ptr") : nullptr;
        if (managed == nullptr || field == nullptr)
            return nullptr;
        // The field offset is applied to the address of the managed object itself, and the pointer
        // stored there is read straight from its memory. The result can still be null when m_Ptr
        // was never set, so callers test it.
        return *reinterpret_cast<RectOffset**>(reinterpret_cast<uint8_t*>(managed) + GetManagedFieldOffset(field));
    }

    // The camera's scaled pixel rect, or the whole screen without a camera.
    Rectf CameraOrScreenPixelRect(MonoObject* camera)
    {
        // Only a null camera means the whole screen. A camera object whose native side is gone
        // goes on to the line below and raises, instead of falling back to the screen.
        if (camera == nullptr)
            return GetMainScreenRect();
        return NativeOrRaise<Camera>(camera)->ComputePixelRect(true);
    }
}

MonoObject* GUITexture_get_texture(MonoObject* self)
{
    Texture* texture = NativeOrRaise<GUITexture>(self)->GetTexture();
    // Instance ID 0 stands for no object, so an element without a texture takes the same path as
    // one with a texture.
    return WrapperOfInstanceID(texture != nullptr ? texture->GetInstanceID() : 0);
}

void GUITexture_set_texture(MonoObject* self, MonoObject* texture)
{
    // The element is resolved first, so a call on a destroyed element raises before the texture is
    // looked up.
    GUITexture* element = NativeOrRaise<GUITexture>(self);
    // The texture is found through its instance ID, not through a native pointer in the managed
    // object, so the lookup can load an object that is not in memory yet.
    Object* object = FindOrLoadObject(InstanceIDOfManaged(texture));
    // The type is checked before the cast. An object that is not found, or is not a texture,
    // clears the element's texture without raising.
    element->SetTexture(object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr);
}

void GUITexture_INTERNAL_get_color(MonoObject* self, ColorRGBAf* value)
{
    const GUITexture* element = NativeOrRaise<GUITexture>(self);
    // The element is checked before the pointer throughout these accessors, so when both are
    // missing the exception reported is the one about the element.
    RaiseNullReferenceIfNull(value);
    *value = element->GetColor();
}

void GUITexture_INTERNAL_set_color(MonoObject* self, const ColorRGBAf* value)
{
    GUITexture* element = NativeOrRaise<GUITexture>(self);
    RaiseNullReferenceIfNull(value);
    // The colour goes through the element's setter, while the pixel inset further down is written
    // directly to its field.
    element->SetColor(*value);
}

void GUITexture_INTERNAL_get_pixelInset(MonoObject* self, Rectf* value)
{
    const GUITexture* element = NativeOrRaise<GUITexture>(self);
    // The test has to come before the store below, which writes through the script's pointer.
    RaiseNullReferenceIfNull(value);
    *value = element->m_PixelInset;
}

void GUITexture_INTERNAL_set_pixelInset(MonoObject* self, const Rectf* value)
{
    GUITexture* element = NativeOrRaise<GUITexture>(self);
    RaiseNullReferenceIfNull(value);
    // The rectangle is stored as given, with no clamping or check of its size.
    element->m_PixelInset = *value;
}

// Each call builds a new managed RectOffset and copies the four borders into it. Changing the
// returned object leaves the element as it was until the script passes it to
// GUITexture_set_border.
MonoObject* GUITexture_get_border(MonoObject* self)
{
    const GUITexture* element = NativeOrRaise<GUITexture>(self);
    MonoObject* border = CreateManagedObjectLoggingException(GetCoreScriptingClasses().rectOffset);
    // The initializer is positional, so left, right, top, bottom has to match the member order of
    // RectOffset. If the object could not be created or has no native insets, the copy is skipped
    // and the object is returned as it is.
    if (RectOffset* insets = NativeRectOffset(border))
        *insets = RectOffset{element->m_LeftBorder, element->m_RightBorder, element->m_TopBorder, element->m_BottomBorder};
    return border;
}

void GUITexture_set_border(MonoObject* self, MonoObject* border)
{
    GUITexture* element = NativeOrRaise<GUITexture>(self);
    const RectOffset* insets = NativeRectOffset(border);
    // This one test covers a null border and a border object without native insets. It precedes
    // the four stores, so a failed call leaves all borders unchanged.
    RaiseNullReferenceIfNull(insets);
    element->m_LeftBorder = insets->m_Left;
    element->m_RightBorder = insets->m_Right;
    element->m_TopBorder = insets->m_Top;
    element->m_BottomBorder = insets->m_Bottom;
}

bool GUIElement_INTERNAL_CALL_HitTest(MonoObject* self, const Vector2f* screenPosition, MonoObject* camera)
{
    GUIElement* element = NativeOrRaise<GUIElement>(self);
    RaiseNullReferenceIfNull(screenPosition);
    // The element needs the pixel rect as well as the position, so the same screen position can
    // give different answers for two cameras.
    return element->HitTest(*screenPosition, CameraOrScreenPixelRect(camera));
}

void GUIElement_INTERNAL_CALL_GetScreenRect(MonoObject* self, MonoObject* camera, Rectf* value)
{
    GUIElement* element = NativeOrRaise<GUIElement>(self);
    // The output pointer is tested before the camera is resolved. If the camera then raises, the
    // output has not been written.
    RaiseNullReferenceIfNull(value);
    *value = element->GetScreenRect(CameraOrScreenPixelRect(camera));
}

MonoObject* GUILayer_INTERNAL_CALL_HitTest(MonoObject* self, const Vector2f* screenPosition)
{
    GUILayer* layer = NativeOrRaise<GUILayer>(self);
    RaiseNullReferenceIfNull(screenPosition);
    GUIElement* element = layer->HitTest(*screenPosition);
    // A position that hits no element gives ID 0, as a missing texture does in
    // GUITexture_get_texture.
    return WrapperOfInstanceID(element != nullptr ? element->GetInstanceID() : 0);
}

void Graphics_Internal_DrawTexture(const ScriptDrawTextureArguments* arguments)
{
    RaiseNullReferenceIfNull(arguments);
    // Texture and material are both resolved by instance ID and type-checked in the call below, so
    // a wrong type is treated like a null reference.
    Object* texture = FindOrLoadObject(InstanceIDOfManaged(arguments->texture));
    Object* material = FindOrLoadObject(InstanceIDOfManaged(arguments->material));
    // The arguments are positional and several neighbours share a type, so the borders must stay
    // in the order left, right, top, bottom. A null texture is passed on to the drawing code, not
    // rejected here.
    DrawGUITexture(arguments->screenRect, texture != nullptr && texture->Is<Texture>() ? static_cast<Texture*>(texture) : nullptr,
        arguments->sourceRect, arguments->leftBorder, arguments->rightBorder, arguments->topBorder, arguments->bottomBorder, 1.0f,
        arguments->color, arguments->borderWidths, arguments->cornerRadiuses,
        material != nullptr && material->Is<Material>() ? static_cast<Material*>(material) : nullptr, arguments->pass);
}

namespace
{
// Names and functions are matched by position, so an entry added or moved here needs the same
// change in kGUIFunctions.
const char* const kGUINames[] = {
    "KavriEngine.GUITexture::get_texture",
    "KavriEngine.GUITexture::set_texture",
    "KavriEngine.GUITexture::INTERNAL_get_color",
    "KavriEngine.GUITexture::INTERNAL_set_color",
    "KavriEngine.GUITexture::INTERNAL_get_pixelInset",
    "KavriEngine.GUITexture::INTERNAL_set_pixelInset",
    "KavriEngine.GUITexture::get_border",
    "KavriEngine.GUITexture::set_border",
    "KavriEngine.GUIElement::INTERNAL_CALL_HitTest",
    "KavriEngine.GUIElement::INTERNAL_CALL_GetScreenRect",
    "KavriEngine.GUILayer::INTERNAL_CALL_HitTest",
    "KavriEngine.Graphics::Internal_DrawTexture",
    nullptr,
};
const void* const kGUIFunctions[] = {
    reinterpret_cast<const void*>(&GUITexture_get_texture),
    reinterpret_cast<const void*>(&GUITexture_set_texture),
    reinterpret_cast<const void*>(&GUITexture_INTERNAL_get_color),
    reinterpret_cast<const void*>(&GUITexture_INTERNAL_set_color),
    reinterpret_cast<const void*>(&GUITexture_INTERNAL_get_pixelInset),
    reinterpret_cast<const void*>(&GUITexture_INTERNAL_set_pixelInset),
    reinterpret_cast<const void*>(&GUITexture_get_border),
    reinterpret_cast<const void*>(&GUITexture_set_border),
    reinterpret_cast<const void*>(&GUIElement_INTERNAL_CALL_HitTest),
    reinterpret_cast<const void*>(&GUIElement_INTERNAL_CALL_GetScreenRect),
    reinterpret_cast<const void*>(&GUILayer_INTERNAL_CALL_HitTest),
    reinterpret_cast<const void*>(&Graphics_Internal_DrawTexture),
};
// There are 13 names, counting the closing null, for 12 functions. The check catches a missing
// entry but not two entries in swapped order.
static_assert(sizeof(kGUINames) / sizeof(kGUINames[0]) == sizeof(kGUIFunctions) / sizeof(kGUIFunctions[0]) + 1);
}

void RegisterGUIBindings() { RegisterBindingTable(kGUINames, kGUIFunctions); }
