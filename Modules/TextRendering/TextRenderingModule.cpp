// The text rendering module's place in the static module list: its classes' module name, the
// per-frame purge of cached text meshes, the clear after a scene load, the font textures made
// again after a device reset and the interface object.
#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/TextRenderingBindings.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Modules/TextRendering/TextMesh.h"
#include "Modules/TextRendering/TextMeshCache.h"
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/TextRenderingModuleInterface.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
// Connects the text module to the rest of the engine. A static registrar takes the class records
// and the start and cleanup functions; start installs the frame hook, the scene load and device
// callbacks and a pointer to one stateless interface object, and cleanup takes them out again.
// Calls through that object turn a plain Object into a Font where they need one, then forward to
// the font or to the mesh cache, which holds the shared state.
Font* AsFont(Object* object)
{
    // No object means the built-in font, so the metric calls below answer for it when given null.
    // An object of another class gives null instead, which callers must check.
    if (object == nullptr)
        return GetBuiltinFont();
    // The type check has to come first because static_cast verifies nothing: another object would
    // be read as a Font.
    return object->IsDerivedFrom(&kTypeRecordFont) ? static_cast<Font*>(object) : nullptr;
}

class TextRenderingModule : public TextRenderingModuleInterface
{
public:
    CachedTextMesh* GetCachedTextMesh(const TextLayoutRequest& from) override
    {
        TextMeshRequest request;
        request.text = from.text;
        request.length = from.length;
        // A null font stays null here instead of becoming the built-in one, so the cache receives
        // null both for no font and for an object that is not a Font.
        request.font = from.font != nullptr ? AsFont(from.font) : nullptr;
        request.anchor = from.anchor;
        request.alignment = from.alignment;
        request.wrapWidth = from.wrapWidth;
        request.tabSize = from.tabSize;
        request.lineSpacing = from.lineSpacing;
        request.richText = from.richText;
        request.pixelCorrect = from.pixelCorrect;
        request.color = ColorRGBA32(from.color[0], from.color[1], from.color[2], from.color[3]);
        request.pixelsPerPoint = from.pixelsPerPoint;
        request.fontSize = from.fontSize;
        request.fontStyle = from.fontStyle;
        return ::GetCachedTextMesh(request);
    }
    Mesh* GetTextMeshMesh(const CachedTextMesh& entry) override { return entry.mesh; }
    Rectf GetTextMeshRect(const CachedTextMesh& entry) override { return entry.rect; }
    Vector2f GetCursorPixelPosition(const CachedTextMesh& entry, const Rectf& rect, int32_t index) override { return ::GetCursorPixelPosition(entry, rect, index); }
    int32_t GetCursorIndexAtPosition(const CachedTextMesh& entry, const Rectf& rect, const Vector2f& point) override
    {
        return ::GetCursorIndexAtPosition(entry, rect, point);
    }
    // Without the leading :: the name would find this method itself and recurse without end.
    void ClearCachedTextMeshes() override { ::ClearCachedTextMeshes(); }
    int32_t CountCharactersThatFit(Object* font, const uint16_t* text, int32_t length, float maxWidth, int32_t size, int32_t style) override
    {
        Font* resolved = AsFont(font);
        return resolved != nullptr ? resolved->GetImpl().CountCharactersThatFit(text, length, maxWidth, size, uint32_t(style)) : 0;
    }
    float GetFontLineSpacing(Object* font) override
    {
        Font* resolved = AsFont(font);
        return resolved != nullptr ? resolved->GetLineSpacing() : 0.0f;
    }
    int32_t GetFontSize(Object* font) override
    {
        Font* resolved = AsFont(font);
        return resolved != nullptr ? resolved->GetFontSize() : 0;
    }
    // Gives an instance ID rather than a pointer, so the caller looks the texture up itself; an
    // object that is not a Font gives 0.
    int32_t GetFontTextureInstanceID(Object* font) override
    {
        Font* resolved = AsFont(font);
        return resolved != nullptr ? resolved->GetTexture().GetInstanceID() : 0;
    }
    int32_t GetFontMaterialInstanceID(Object* font) override
    {
        Font* resolved = AsFont(font);
        return resolved != nullptr ? resolved->GetMaterial().GetInstanceID() : 0;
    }
    float GetFontAscent(Object* font) override
    {
        Font* resolved = AsFont(font);
        return resolved != nullptr ? resolved->GetAscent() : 0.0f;
    }
};

// Start publishes this object's address and cleanup compares against it, so it needs static
// storage.
TextRenderingModule s_Interface;

void ClearAfterSceneLoad() { ClearCachedTextMeshes(); }

void RegisterTextRenderingModule()
{
    TypeRecord* const types[] = {&kTypeRecordFont, &kTypeRecordTextMesh, &kTypeRecordGUIText};
    // The 3 is the length of types and must change with it.
    SetModuleOfTypes("TextRendering", types, 3);
    RegisterModuleCallbacks(RegisterTextRenderingBindings, InitializeTextRenderingModule, CleanupTextRenderingModule);
}

StaticModuleRegistrar s_TextRenderingModule(kStaticModuleTextRendering, RegisterTextRenderingModule);
}

void InitializeTextRenderingModule()
{
    GetPlayerLoopSlots().textHook = PurgeCachedTextMeshes;
    // Asking before registering keeps a repeated start from entering the same function twice; the
    // device callbacks below do the same.
    if (!GetEngineEventCallbacks().finishingSceneLoad.IsRegistered(ClearAfterSceneLoad))
        GetEngineEventCallbacks().finishingSceneLoad.Register(ClearAfterSceneLoad);
    if (!GetGfxDeviceResourceCallbacks().IsRegistered(ResetAllFontTextures))
        GetGfxDeviceResourceCallbacks().Register(ResetAllFontTextures);
    // The cached meshes let go of their buffers before a device reset; the font textures are made
    // again after it, and the text meshes rebuilt over them.
    if (!GetGfxDeviceReleaseResourceCallbacks().IsRegistered(ClearCachedTextMeshes))
        GetGfxDeviceReleaseResourceCallbacks().Register(ClearCachedTextMeshes);
    SetTextRenderingModule(&s_Interface);
}

void CleanupTextRenderingModule()
{
    GetGfxDeviceResourceCallbacks().Unregister(ResetAllFontTextures);
    GetGfxDeviceReleaseResourceCallbacks().Unregister(ClearCachedTextMeshes);
    // Empties the cache a last time, since the callbacks and the frame hook no longer will.
    ClearCachedTextMeshes();
    GetEngineEventCallbacks().finishingSceneLoad.Unregister(ClearAfterSceneLoad);
    // The slot is emptied only while it still holds our function, so a hook set later by other
    // code stays. The interface pointer below gets the same test.
    if (GetPlayerLoopSlots().textHook == PurgeCachedTextMeshes)
        GetPlayerLoopSlots().textHook = nullptr;
    if (GetTextRenderingModule() == &s_Interface)
        SetTextRenderingModule(nullptr);
}

