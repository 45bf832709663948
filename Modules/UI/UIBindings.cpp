// The UI module's internal calls. Instance calls raise the null-object exception when the object
// they are called on is null or destroyed; other object arguments pass on as null.
#include "Modules/UI/UIBindings.h"

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Modules/UI/DefaultUIMaterials.h"
#include "Modules/UI/RectTransformUtility.h"
#include "Modules/UI/UIManager.h"
#include "Modules/UI/UIVertexStreams.h"
#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// --- Canvas ---------------------------------------------------------------------------------

Canvas& Self(MonoObject* self) { return *NativeOrRaise<Canvas>(self); }
// Shared by the getters that return an engine object, so scripts receive a managed wrapper instead
// of a native pointer.
MonoObject* Wrap(Object* object) { return GetOrCreateScriptingWrapper(object); }

// The mode crosses the boundary as a plain 32-bit integer. As in the other instance calls, Self
// resolves the receiver first, so a null or destroyed canvas raises before any canvas method runs.
int32_t Canvas_get_renderMode(MonoObject* self) { return Self(self).GetRenderMode(); }
// The integer goes to the canvas as it came; no range is checked at this level.
void Canvas_set_renderMode(MonoObject* self, int32_t mode) { Self(self).SetRenderMode(mode); }
// Booleans cross as one byte. Getters return exactly 0 or 1, while setters take any nonzero byte
// as true, so 2 means true as well.
uint8_t Canvas_get_isRootCanvas(MonoObject* self) { return Self(self).IsRootCanvas() ? 1 : 0; }
MonoObject* Canvas_get_worldCamera(MonoObject* self) { return Wrap(Self(self).GetWorldCamera()); }
// Hands over the camera's instance ID and not a pointer, so the camera is not resolved to a native
// object in this call. The getter goes the other way and wraps the camera the canvas returns.
void Canvas_set_worldCamera(MonoObject* self, MonoObject* camera) { Self(self).SetWorldCamera(GetInstanceIDOfManagedObject(camera)); }
// A rectangle is returned through a pointer supplied by the caller. It is written only after the
// canvas has produced the value, so a raised exception leaves it untouched.
void Canvas_INTERNAL_get_pixelRect(MonoObject* self, Rectf* value) { *value = Self(self).GetPixelRect(); }
float Canvas_get_scaleFactor(MonoObject* self) { return Self(self).GetScaleFactor(); }
// Floats pass through unchanged in both directions; any limit on them has to come from the canvas.
void Canvas_set_scaleFactor(MonoObject* self, float value) { Self(self).SetScaleFactor(value); }
float Canvas_get_referencePixelsPerUnit(MonoObject* self) { return Self(self).GetReferencePixelsPerUnit(); }
void Canvas_set_referencePixelsPerUnit(MonoObject* self, float value) { Self(self).SetReferencePixelsPerUnit(value); }
uint8_t Canvas_get_overridePixelPerfect(MonoObject* self) { return Self(self).GetOverridePixelPerfect() ? 1 : 0; }
void Canvas_set_overridePixelPerfect(MonoObject* self, uint8_t value) { Self(self).SetOverridePixelPerfect(value != 0); }
uint8_t Canvas_get_pixelPerfect(MonoObject* self) { return Self(self).GetPixelPerfect() ? 1 : 0; }
void Canvas_set_pixelPerfect(MonoObject* self, uint8_t value) { Self(self).SetPixelPerfect(value != 0); }
float Canvas_get_planeDistance(MonoObject* self) { return Self(self).GetPlaneDistance(); }
void Canvas_set_planeDistance(MonoObject* self, float value) { Self(self).SetPlaneDistance(value); }
// The order comes from the UI manager, not from the canvas itself, and no setter is registered for
// it.
int32_t Canvas_get_renderOrder(MonoObject* self)
{
    // Resolved before the manager is looked up, so a null or destroyed canvas raises even when
    // there is no manager. Without a manager a valid canvas reports 0.
    Canvas& canvas = Self(self);
    UIManager* manager = GetUIManager();
    return manager != nullptr ? manager->GetRenderOrder(canvas) : 0;
}
uint8_t Canvas_get_overrideSorting(MonoObject* self) { return Self(self).GetOverrideSorting() ? 1 : 0; }
void Canvas_set_overrideSorting(MonoObject* self, uint8_t value) { Self(self).SetOverrideSorting(value != 0); }
int32_t Canvas_get_sortingOrder(MonoObject* self) { return Self(self).GetSortingOrder(); }
void Canvas_set_sortingOrder(MonoObject* self, int32_t value) { Self(self).SetSortingOrder(value); }
int32_t Canvas_get_targetDisplay(MonoObject* self) { return Self(self).GetTargetDisplay(); }
void Canvas_set_targetDisplay(MonoObject* self, int32_t value) { Self(self).SetTargetDisplay(value); }
// This getter and its setter are each registered under two script names, so both spellings read
// and write the same value.
float Canvas_get_sortingGridNormalizedSize(MonoObject* self) { return Self(self).GetSortingGridNormalizedSize(); }
void Canvas_set_sortingGridNormalizedSize(MonoObject* self, float value) { Self(self).SetSortingGridNormalizedSize(value); }
int32_t Canvas_get_sortingLayerID(MonoObject* self) { return Self(self).GetSortingLayerID(); }
// The layer can be chosen by ID here or by name through set_sortingLayerName; each has its own
// canvas method.
void Canvas_set_sortingLayerID(MonoObject* self, int32_t value) { Self(self).SetSortingLayerID(value); }
// Scripts can only read this value, as the table has no setter for it.
int32_t Canvas_get_cachedSortingLayerValue(MonoObject* self) { return Self(self).GetCachedSortingLayerValue(); }
int32_t Canvas_get_additionalShaderChannels(MonoObject* self) { return Self(self).GetAdditionalShaderChannels(); }
// The value is a combination of AdditionalShaderChannels flags. For example 9 is TexCoord1 (1)
// plus Normal (8), for which GetUIVertexStride gives 24 + 8 + 12 = 44 bytes.
void Canvas_set_additionalShaderChannels(MonoObject* self, int32_t value) { Self(self).SetAdditionalShaderChannels(value); }
// The engine string is converted to a managed one at each read; this call keeps no copy.
ScriptingStringPtr Canvas_get_sortingLayerName(MonoObject* self) { return NewManagedStringFromEngineString(Self(self).GetSortingLayerName()); }
void Canvas_set_sortingLayerName(MonoObject* self, ScriptingStringPtr name)
{
    // Resolving the canvas on its own line puts the receiver check ahead of the string conversion,
    // so a null canvas raises before the name is touched.
    Canvas& canvas = Self(self);
    canvas.SetSortingLayerName(ManagedStringToString(name));
}
MonoObject* Canvas_get_rootCanvas(MonoObject* self) { return Wrap(Self(self).GetRootCanvas()); }
// The three material getters are static calls: they take no receiver and so have no null-object
// exception to raise.
MonoObject* Canvas_GetDefaultCanvasMaterial() { return Wrap(GetDefaultCanvasMaterial()); }
MonoObject* Canvas_GetETC1SupportedCanvasMaterial() { return Wrap(GetETC1SupportedCanvasMaterial()); }
// The default text material is the default material.
MonoObject* Canvas_GetDefaultCanvasTextMaterial() { return Wrap(GetDefaultCanvasMaterial()); }
// The profiler calls have empty bodies but are still registered, so scripts that call them find a
// function and nothing is recorded. Their arguments are left unnamed because none is read.
void UISystemProfilerApi_BeginSample(int32_t) {}
void UISystemProfilerApi_EndSample(int32_t) {}
void UISystemProfilerApi_AddMarker(ScriptingStringPtr, MonoObject*) {}

// One list pairs each script name with its function and is expanded twice further down, once for
// the names and once for the functions. That keeps both arrays in the same order. A new call is
// added here once, and the count in the static_assert has to follow. In this and the later lists,
// names with an INTERNAL prefix belong to functions that pass a struct by pointer.
#define KAVRI_CANVAS_BINDINGS(X)                                                                  \
    X("KavriEngine.Canvas::get_renderMode", Canvas_get_renderMode)                                \
    X("KavriEngine.Canvas::set_renderMode", Canvas_set_renderMode)                                \
    X("KavriEngine.Canvas::get_isRootCanvas", Canvas_get_isRootCanvas)                            \
    X("KavriEngine.Canvas::get_worldCamera", Canvas_get_worldCamera)                              \
    X("KavriEngine.Canvas::set_worldCamera", Canvas_set_worldCamera)                              \
    X("KavriEngine.Canvas::INTERNAL_get_pixelRect", Canvas_INTERNAL_get_pixelRect)                \
    X("KavriEngine.Canvas::get_scaleFactor", Canvas_get_scaleFactor)                              \
    X("KavriEngine.Canvas::set_scaleFactor", Canvas_set_scaleFactor)                              \
    X("KavriEngine.Canvas::get_referencePixelsPerUnit", Canvas_get_referencePixelsPerUnit)        \
    X("KavriEngine.Canvas::set_referencePixelsPerUnit", Canvas_set_referencePixelsPerUnit)        \
    X("KavriEngine.Canvas::get_overridePixelPerfect", Canvas_get_overridePixelPerfect)            \
    X("KavriEngine.Canvas::set_overridePixelPerfect", Canvas_set_overridePixelPerfect)            \
    X("KavriEngine.Canvas::get_pixelPerfect", Canvas_get_pixelPerfect)                            \
    X("KavriEngine.Canvas::set_pixelPerfect", Canvas_set_pixelPerfect)                            \
    X("KavriEngine.Canvas::get_planeDistance", Canvas_get_planeDistance)                          \
    X("KavriEngine.Canvas::set_planeDistance", Canvas_set_planeDistance)                          \
    X("KavriEngine.Canvas::get_renderOrder", Canvas_get_renderOrder)                              \
    X("KavriEngine.Canvas::get_overrideSorting", Canvas_get_overrideSorting)                      \
    X("KavriEngine.Canvas::set_overrideSorting", Canvas_set_overrideSorting)                      \
    X("KavriEngine.Canvas::get_sortingOrder", Canvas_get_sortingOrder)                            \
    X("KavriEngine.Canvas::set_sortingOrder", Canvas_set_sortingOrder)                            \
    X("KavriEngine.Canvas::get_targetDisplay", Canvas_get_targetDisplay)                          \
    X("KavriEngine.Canvas::set_targetDisplay", Canvas_set_targetDisplay)                          \
    X("KavriEngine.Canvas::get_sortingGridNormalizedSize", Canvas_get_sortingGridNormalizedSize)  \
    X("KavriEngine.Canvas::set_sortingGridNormalizedSize", Canvas_set_sortingGridNormalizedSize)  \
    X("KavriEngine.Canvas::get_normalizedSortingGridSize", Canvas_get_sortingGridNormalizedSize)  \
    X("KavriEngine.Canvas::set_normalizedSortingGridSize", Canvas_set_sortingGridNormalizedSize)  \
    X("KavriEngine.Canvas::get_sortingLayerID", Canvas_get_sortingLayerID)                        \
    X("KavriEngine.Canvas::set_sortingLayerID", Canvas_set_sortingLayerID)                        \
    X("KavriEngine.Canvas::get_cachedSortingLayerValue", Canvas_get_cachedSortingLayerValue)      \
    X("KavriEngine.Canvas::get_additionalShaderChannels", Canvas_get_additionalShaderChannels)    \
    X("KavriEngine.Canvas::set_additionalShaderChannels", Canvas_set_additionalShaderChannels)    \
    X("KavriEngine.Canvas::get_sortingLayerName", Canvas_get_sortingLayerName)                    \
    X("KavriEngine.Canvas::set_sortingLayerName", Canvas_set_sortingLayerName)                    \
    X("KavriEngine.Canvas::get_rootCanvas", Canvas_get_rootCanvas)                                \
    X("KavriEngine.Canvas::GetDefaultCanvasMaterial", Canvas_GetDefaultCanvasMaterial)            \
    X("KavriEngine.Canvas::GetETC1SupportedCanvasMaterial", Canvas_GetETC1SupportedCanvasMaterial) \
    X("KavriEngine.Canvas::GetDefaultCanvasTextMaterial", Canvas_GetDefaultCanvasTextMaterial)    \
    X("KavriEngine.UISystemProfilerApi::BeginSample", UISystemProfilerApi_BeginSample)            \
    X("KavriEngine.UISystemProfilerApi::EndSample", UISystemProfilerApi_EndSample)                \
    X("KavriEngine.UISystemProfilerApi::AddMarker", UISystemProfilerApi_AddMarker)

// --- CanvasGroup ----------------------------------------------------------------------------

CanvasGroup& Group(MonoObject* self) { return *NativeOrRaise<CanvasGroup>(self); }

// Group plays the part that Self plays for canvases: it raises for a null or destroyed group. The
// alpha is then passed as given, without clamping to a range here.
float CanvasGroup_get_alpha(MonoObject* self) { return Group(self).GetAlpha(); }
void CanvasGroup_set_alpha(MonoObject* self, float value) { Group(self).SetAlpha(value); }
uint8_t CanvasGroup_get_interactable(MonoObject* self) { return Group(self).GetInteractable() ? 1 : 0; }
void CanvasGroup_set_interactable(MonoObject* self, uint8_t value) { Group(self).SetInteractable(value != 0); }
uint8_t CanvasGroup_get_blocksRaycasts(MonoObject* self) { return Group(self).GetBlocksRaycasts() ? 1 : 0; }
void CanvasGroup_set_blocksRaycasts(MonoObject* self, uint8_t value) { Group(self).SetBlocksRaycasts(value != 0); }
uint8_t CanvasGroup_get_ignoreParentGroups(MonoObject* self) { return Group(self).GetIgnoreParentGroups() ? 1 : 0; }
// As with the canvas flags, any nonzero byte switches the setting on.
void CanvasGroup_set_ignoreParentGroups(MonoObject* self, uint8_t value) { Group(self).SetIgnoreParentGroups(value != 0); }

// Same name and function pairing as the canvas list, expanded by the same two macros.
#define KAVRI_CANVAS_GROUP_BINDINGS(X)                                                         \
    X("KavriEngine.CanvasGroup::get_alpha", CanvasGroup_get_alpha)                             \
    X("KavriEngine.CanvasGroup::set_alpha", CanvasGroup_set_alpha)                             \
    X("KavriEngine.CanvasGroup::get_interactable", CanvasGroup_get_interactable)               \
    X("KavriEngine.CanvasGroup::set_interactable", CanvasGroup_set_interactable)               \
    X("KavriEngine.CanvasGroup::get_blocksRaycasts", CanvasGroup_get_blocksRaycasts)           \
    X("KavriEngine.CanvasGroup::set_blocksRaycasts", CanvasGroup_set_blocksRaycasts)           \
    X("KavriEngine.CanvasGroup::get_ignoreParentGroups", CanvasGroup_get_ignoreParentGroups)   \
    X("KavriEngine.CanvasGroup::set_ignoreParentGroups", CanvasGroup_set_ignoreParentGroups)

// --- CanvasRenderer -------------------------------------------------------------------------

CanvasRenderer& Renderer(MonoObject* self) { return *NativeOrRaise<CanvasRenderer>(self); }

// The colour arrives by pointer and is read straight away, so color must point to a valid value
// for the length of the call. GetColor uses the same convention to write its result.
void CanvasRenderer_SetColor(MonoObject* self, const ColorRGBAf* color) { Renderer(self).SetColor(*color); }
void CanvasRenderer_GetColor(MonoObject* self, ColorRGBAf* color) { *color = Renderer(self).GetColor(); }
// Alpha is taken from the renderer's colour and not from a value of its own, so it reflects both
// SetColor and SetAlpha.
float CanvasRenderer_GetAlpha(MonoObject* self) { return Renderer(self).GetColor().a; }
void CanvasRenderer_SetAlpha(MonoObject* self, float alpha)
{
    // Changes alpha by reading the colour, replacing one component and writing it back. With (1,
    // 0.5, 0, 1) and an alpha of 0.25 the renderer is given (1, 0.5, 0, 0.25). The reference is
    // kept so that the receiver is resolved once for both steps.
    CanvasRenderer& renderer = Renderer(self);
    ColorRGBAf color = renderer.GetColor();
    color.a = alpha;
    renderer.SetColor(color);
}
// Masks are not drawn by this renderer: the flag is always off, whatever the receiver.
uint8_t CanvasRenderer_get_isMask(MonoObject*) { return 0; }
// Accepts the value and drops it, so a later get_isMask still returns 0. Neither mask call
// resolves its receiver, which means a null or destroyed renderer raises nothing here.
void CanvasRenderer_set_isMask(MonoObject*, uint8_t) {}
// The clip rectangle comes by pointer and must be valid during the call. Clipping is switched off
// by its own call and not by passing a special rectangle.
void CanvasRenderer_EnableRectClipping(MonoObject* self, const Rectf* rect) { Renderer(self).EnableRectClipping(*rect); }
void CanvasRenderer_DisableRectClipping(MonoObject* self) { Renderer(self).DisableRectClipping(); }
uint8_t CanvasRenderer_get_hasRectClipping(MonoObject* self) { return Renderer(self).HasRectClipping() ? 1 : 0; }
uint8_t CanvasRenderer_get_hasPopInstruction(MonoObject* self) { return Renderer(self).GetHasPopInstruction() ? 1 : 0; }
// The flag is set on its own; this call does not touch the pop material count or the pop
// materials.
void CanvasRenderer_set_hasPopInstruction(MonoObject* self, uint8_t value) { Renderer(self).SetHasPopInstruction(value != 0); }
int32_t CanvasRenderer_get_materialCount(MonoObject* self) { return Renderer(self).GetMaterialCount(); }
void CanvasRenderer_set_materialCount(MonoObject* self, int32_t count)
{
    // Resolved before the count is tested, so a null renderer with a count of -1 raises the
    // null-object exception and not the argument one.
    CanvasRenderer& renderer = Renderer(self);
    // Zero is accepted; only negative counts raise, with the offending number in the message.
    if (count < 0)
        RaiseArgumentException("The material count must not be negative (%d).", count);
    renderer.SetMaterialCount(count);
}
// A null or destroyed material reaches the renderer as null without an exception; only the
// receiver can raise here. The index passes on unchanged.
void CanvasRenderer_SetMaterial(MonoObject* self, MonoObject* material, int32_t index) { Renderer(self).SetMaterial(NativeOrNull<Material>(material), index); }
// Returns the wrapper of whatever the renderer holds at that index, so the index rules are those
// of the renderer's GetMaterial.
MonoObject* CanvasRenderer_GetMaterial(MonoObject* self, int32_t index) { return Wrap(Renderer(self).GetMaterial(index)); }
int32_t CanvasRenderer_get_popMaterialCount(MonoObject* self) { return Renderer(self).GetPopMaterialCount(); }
void CanvasRenderer_set_popMaterialCount(MonoObject* self, int32_t count)
{
    // Follows set_materialCount step by step: receiver first, then the sign of the count, then the
    // change. The message is the same text for both setters, so it does not tell which of the two
    // raised it.
    CanvasRenderer& renderer = Renderer(self);
    if (count < 0)
        RaiseArgumentException("The material count must not be negative (%d).", count);
    renderer.SetPopMaterialCount(count);
}
// Pop materials are set through their own method and count, apart from the ordinary materials, but
// with the same treatment of a null material and of the index.
void CanvasRenderer_SetPopMaterial(MonoObject* self, MonoObject* material, int32_t index) { Renderer(self).SetPopMaterial(NativeOrNull<Material>(material), index); }
MonoObject* CanvasRenderer_GetPopMaterial(MonoObject* self, int32_t index) { return Wrap(Renderer(self).GetPopMaterial(index)); }
void CanvasRenderer_SetTexture(MonoObject* self, MonoObject* texture) { Renderer(self).SetTexture(NativeOrNull<Texture>(texture)); }
// Like the main texture, a null or destroyed alpha texture is passed on as null. The two are set
// by separate calls, and this one leaves the main texture to SetTexture.
void CanvasRenderer_SetAlphaTexture(MonoObject* self, MonoObject* texture) { Renderer(self).SetAlphaTexture(NativeOrNull<Texture>(texture)); }
// A null or destroyed mesh is passed on as null, so giving no mesh is not an error at this level.
void CanvasRenderer_SetMesh(MonoObject* self, MonoObject* mesh) { Renderer(self).SetMesh(NativeOrNull<Mesh>(mesh)); }
void CanvasRenderer_Clear(MonoObject* self) { Renderer(self).Clear(); }

void CanvasRenderer_SplitUIVertexStreamsInternal(MonoObject* vertices, MonoObject* positions, MonoObject* colors, MonoObject* uv0, MonoObject* uv1,
    MonoObject* uv2, MonoObject* uv3, MonoObject* normals, MonoObject* tangents)
{
    // The order of this array is a contract: positions, colours, four texture coordinate sets,
    // normals, then tangents. Both the check and the split receive it, and
    // CreateUIVertexStreamInternal builds the same order. Swapping two entries would send data to
    // the wrong list.
    MonoObject* const attributes[8] = {positions, colors, uv0, uv1, uv2, uv3, normals, tangents};
    // The check returns null when the arguments are usable and a message otherwise. It runs before
    // the split, so misuse is reported before the split starts. The message goes through "%s", so
    // a percent sign in it is not read as a format.
    if (const char* misuse = CheckSplitUIVertexStreams(vertices, attributes))
        RaiseArgumentException("%s", misuse);
    SplitUIVertexStreams(vertices, attributes);
}
void CanvasRenderer_SplitIndicesStreamsInternal(MonoObject* vertices, MonoObject* indices)
{
    // Only null lists are turned away here. The call is static, so there is no receiver to resolve
    // and either null argument gives the same message.
    if (vertices == nullptr || indices == nullptr)
        RaiseArgumentException("%s", "A vertex stream list argument is null.");
    SplitIndicesStreams(vertices, indices);
}
void CanvasRenderer_CreateUIVertexStreamInternal(MonoObject* vertices, MonoObject* positions, MonoObject* colors, MonoObject* uv0, MonoObject* uv1,
    MonoObject* uv2, MonoObject* uv3, MonoObject* normals, MonoObject* tangents, MonoObject* indices)
{
    // Same attribute order as in the split, though the data now flows from the separate lists into
    // vertices.
    MonoObject* const attributes[8] = {positions, colors, uv0, uv1, uv2, uv3, normals, tangents};
    // The index list is checked together with the attributes, so a problem with any argument is
    // raised before the vertex stream is built.
    if (const char* misuse = CheckCreateUIVertexStream(vertices, attributes, indices))
        RaiseArgumentException("%s", misuse);
    CreateUIVertexStream(vertices, attributes, indices);
}
// Depths are read-only for scripts: the relative and the absolute one each have a getter and no
// setter in the table.
int32_t CanvasRenderer_get_relativeDepth(MonoObject* self) { return Renderer(self).GetRelativeDepth(); }
uint8_t CanvasRenderer_get_cull(MonoObject* self) { return Renderer(self).GetCull() ? 1 : 0; }
// Culling is set as a flag on the renderer; any nonzero byte turns it on.
void CanvasRenderer_set_cull(MonoObject* self, uint8_t value) { Renderer(self).SetCull(value != 0); }
int32_t CanvasRenderer_get_absoluteDepth(MonoObject* self) { return Renderer(self).GetAbsoluteDepth(); }
// Read-only as well: the table offers no way for scripts to set or reset the flag.
uint8_t CanvasRenderer_get_hasMoved(MonoObject* self) { return Renderer(self).HasMoved() ? 1 : 0; }

// Instance and static calls stand side by side in this list. The entries do not record which is
// which: only the parameters of the function behind each name show whether it expects a receiver,
// so they must match the script declaration.
#define KAVRI_CANVAS_RENDERER_BINDINGS(X)                                                                  \
    X("KavriEngine.CanvasRenderer::INTERNAL_CALL_SetColor", CanvasRenderer_SetColor)                       \
    X("KavriEngine.CanvasRenderer::INTERNAL_CALL_GetColor", CanvasRenderer_GetColor)                       \
    X("KavriEngine.CanvasRenderer::GetAlpha", CanvasRenderer_GetAlpha)                                     \
    X("KavriEngine.CanvasRenderer::SetAlpha", CanvasRenderer_SetAlpha)                                     \
    X("KavriEngine.CanvasRenderer::get_isMask", CanvasRenderer_get_isMask)                                 \
    X("KavriEngine.CanvasRenderer::set_isMask", CanvasRenderer_set_isMask)                                 \
    X("KavriEngine.CanvasRenderer::INTERNAL_CALL_EnableRectClipping", CanvasRenderer_EnableRectClipping)   \
    X("KavriEngine.CanvasRenderer::DisableRectClipping", CanvasRenderer_DisableRectClipping)               \
    X("KavriEngine.CanvasRenderer::get_hasRectClipping", CanvasRenderer_get_hasRectClipping)               \
    X("KavriEngine.CanvasRenderer::get_hasPopInstruction", CanvasRenderer_get_hasPopInstruction)           \
    X("KavriEngine.CanvasRenderer::set_hasPopInstruction", CanvasRenderer_set_hasPopInstruction)           \
    X("KavriEngine.CanvasRenderer::get_materialCount", CanvasRenderer_get_materialCount)                   \
    X("KavriEngine.CanvasRenderer::set_materialCount", CanvasRenderer_set_materialCount)                   \
    X("KavriEngine.CanvasRenderer::SetMaterial", CanvasRenderer_SetMaterial)                               \
    X("KavriEngine.CanvasRenderer::GetMaterial", CanvasRenderer_GetMaterial)                               \
    X("KavriEngine.CanvasRenderer::get_popMaterialCount", CanvasRenderer_get_popMaterialCount)             \
    X("KavriEngine.CanvasRenderer::set_popMaterialCount", CanvasRenderer_set_popMaterialCount)             \
    X("KavriEngine.CanvasRenderer::SetPopMaterial", CanvasRenderer_SetPopMaterial)                         \
    X("KavriEngine.CanvasRenderer::GetPopMaterial", CanvasRenderer_GetPopMaterial)                         \
    X("KavriEngine.CanvasRenderer::SetTexture", CanvasRenderer_SetTexture)                                 \
    X("KavriEngine.CanvasRenderer::SetAlphaTexture", CanvasRenderer_SetAlphaTexture)                       \
    X("KavriEngine.CanvasRenderer::SetMesh", CanvasRenderer_SetMesh)                                       \
    X("KavriEngine.CanvasRenderer::Clear", CanvasRenderer_Clear)                                           \
    X("KavriEngine.CanvasRenderer::SplitUIVertexStreamsInternal", CanvasRenderer_SplitUIVertexStreamsInternal) \
    X("KavriEngine.CanvasRenderer::SplitIndicesStreamsInternal", CanvasRenderer_SplitIndicesStreamsInternal) \
    X("KavriEngine.CanvasRenderer::CreateUIVertexStreamInternal", CanvasRenderer_CreateUIVertexStreamInternal) \
    X("KavriEngine.CanvasRenderer::get_relativeDepth", CanvasRenderer_get_relativeDepth)                   \
    X("KavriEngine.CanvasRenderer::get_cull", CanvasRenderer_get_cull)                                     \
    X("KavriEngine.CanvasRenderer::set_cull", CanvasRenderer_set_cull)                                     \
    X("KavriEngine.CanvasRenderer::get_absoluteDepth", CanvasRenderer_get_absoluteDepth)                   \
    X("KavriEngine.CanvasRenderer::get_hasMoved", CanvasRenderer_get_hasMoved)

// --- RectTransformUtility -------------------------------------------------------------------

uint8_t RectTransformUtility_RectangleContainsScreenPoint(MonoObject* rect, const Vector2f* point, MonoObject* camera)
{
    // The script passes the rectangle first, while the native helper takes the point first. No
    // argument is a receiver, so a null or destroyed rectangle or camera reaches the helper as
    // null and raises nothing here.
    return RectangleContainsScreenPoint(*point, NativeOrNull<RectTransform>(rect), NativeOrNull<Camera>(camera)) ? 1 : 0;
}
// The element is resolved as a Transform and not as a RectTransform, unlike in the two
// neighbouring calls. The adjusted point is returned through value.
void RectTransformUtility_PixelAdjustPoint(const Vector2f* point, MonoObject* element, MonoObject* canvas, Vector2f* value)
{
    *value = PixelAdjustPoint(*point, NativeOrNull<Transform>(element), NativeOrNull<Canvas>(canvas));
}
// Both objects may arrive as null, and the result is written through value once the helper has
// returned.
void RectTransformUtility_PixelAdjustRect(MonoObject* rect, MonoObject* canvas, Rectf* value)
{
    *value = PixelAdjustRect(NativeOrNull<RectTransform>(rect), NativeOrNull<Canvas>(canvas));
}

// The helper's three calls all use the pointer convention for points and rectangles, hence the
// INTERNAL_CALL names.
#define KAVRI_RECT_TRANSFORM_UTILITY_BINDINGS(X)                                                                            \
    X("KavriEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint", RectTransformUtility_RectangleContainsScreenPoint) \
    X("KavriEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint", RectTransformUtility_PixelAdjustPoint)                       \
    X("KavriEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustRect", RectTransformUtility_PixelAdjustRect)

// Picks the first half of each pair. The trailing comma separates the entries, as the lists
// themselves contain none between their X items.
#define KAVRI_UI_NAME(name, function) name,
// Picks the second half and drops its type so that functions of different signatures fit in one
// array. After this cast the compiler can no longer tell whether a function suits its name.
#define KAVRI_UI_FUNCTION(name, function) reinterpret_cast<const void*>(&function),
// The names end with a null entry, so this array is one longer than its partner: 42 entries
// against 41 functions. Entry i of one array belongs to entry i of the other.
const char* const kCanvasNames[] = {KAVRI_CANVAS_BINDINGS(KAVRI_UI_NAME) nullptr};
// Has no null entry at the end, which lets the asserts below count the calls directly.
const void* const kCanvasFunctions[] = {KAVRI_CANVAS_BINDINGS(KAVRI_UI_FUNCTION)};
const char* const kCanvasGroupNames[] = {KAVRI_CANVAS_GROUP_BINDINGS(KAVRI_UI_NAME) nullptr};
const void* const kCanvasGroupFunctions[] = {KAVRI_CANVAS_GROUP_BINDINGS(KAVRI_UI_FUNCTION)};
const char* const kCanvasRendererNames[] = {KAVRI_CANVAS_RENDERER_BINDINGS(KAVRI_UI_NAME) nullptr};
const void* const kCanvasRendererFunctions[] = {KAVRI_CANVAS_RENDERER_BINDINGS(KAVRI_UI_FUNCTION)};
const char* const kRectTransformUtilityNames[] = {KAVRI_RECT_TRANSFORM_UTILITY_BINDINGS(KAVRI_UI_NAME) nullptr};
const void* const kRectTransformUtilityFunctions[] = {KAVRI_RECT_TRANSFORM_UTILITY_BINDINGS(KAVRI_UI_FUNCTION)};
#undef KAVRI_UI_NAME
#undef KAVRI_UI_FUNCTION

// The 38 canvas names stand for 36 functions, because the sorting grid getter and setter appear
// twice. An entry added or lost in the list stops the build here until the number is brought into
// line.
static_assert(sizeof(kCanvasFunctions) / sizeof(kCanvasFunctions[0]) == 41, "38 Canvas calls and 3 profiler calls");
static_assert(sizeof(kCanvasGroupFunctions) / sizeof(kCanvasGroupFunctions[0]) == 8, "8 CanvasGroup calls");
// Counts table entries, including the two mask calls and the three static stream calls.
static_assert(sizeof(kCanvasRendererFunctions) / sizeof(kCanvasRendererFunctions[0]) == 31, "31 CanvasRenderer calls");
static_assert(sizeof(kRectTransformUtilityFunctions) / sizeof(kRectTransformUtilityFunctions[0]) == 3, "3 RectTransformUtility calls");
}

// Registers the four tables of the module in one call. Each step can also be called by itself,
// because every table has its own function.
void RegisterUIModuleBindings()
{
    RegisterCanvasBindings();
    RegisterCanvasGroupBindings();
    RegisterCanvasRendererBindings();
    RegisterRectTransformUtilityBindings();
}

// Names and functions must come from the same list. The pointers are untyped, so pairing the names
// of one table with the functions of another would still compile and would bind scripts to
// functions with the wrong parameters.
void RegisterCanvasBindings() { RegisterBindingTable(kCanvasNames, kCanvasFunctions); }
void RegisterCanvasGroupBindings() { RegisterBindingTable(kCanvasGroupNames, kCanvasGroupFunctions); }
void RegisterCanvasRendererBindings() { RegisterBindingTable(kCanvasRendererNames, kCanvasRendererFunctions); }
// Keeps to the same pairing as the three functions above, for the one table whose functions are
// all static calls.
void RegisterRectTransformUtilityBindings() { RegisterBindingTable(kRectTransformUtilityNames, kRectTransformUtilityFunctions); }
