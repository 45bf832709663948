// The user-interface parts of the game description.
#include "Tools/DataBuilder/UIDescription.h"
#include "Tools/DataBuilder/DescriptionReading.h"

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/RectTransform.h"

using namespace DescriptionReading;

namespace
{
// Reads two numbers and records in given that the key was there. The values alone could not tell:
// a pivot of [0.5, 0.5] equals the default yet must still be applied to the rect transform.
bool ReadPair(const rapidjson::Value& object, const char* key, float out[2], bool& given, const std::string& where, std::string& error)
{
    if (!ReadFloatArray(object, key, out, 2, where, error))
        return false;
    // Reached only after a successful read; a flag that is already true stays true.
    given = given || object.HasMember(key);
    return true;
}

bool ReadCanvas(const rapidjson::Value& value, UICanvasDescription& out, const std::string& where, std::string& error)
{
    if (!value.IsObject())
        return Fail(error, where, "expected an object");
    // Set before the optional keys are read, so an empty object already asks for a canvas with the
    // defaults. When a later key fails, out keeps what was read so far, and the caller must go by
    // the returned false.
    out.present = true;
    if (value.HasMember("renderMode"))
    {
        const rapidjson::Value& mode = value["renderMode"];
        // A mode that is not a string, such as 2, becomes text that matches none of the names and
        // so ends in the same error as an unknown name.
        const std::string text = mode.IsString() ? mode.GetString() : "";
        if (text == "overlay")
            out.renderMode = kRenderModeScreenSpaceOverlay;
        else if (text == "camera")
            out.renderMode = kRenderModeScreenSpaceCamera;
        else if (text == "world")
            out.renderMode = kRenderModeWorldSpace;
        else
            return Fail(error, where + ".renderMode", "expected \"overlay\", \"camera\" or \"world\"");
    }
    // The limits of sortingOrder are those of int16_t, and 0 to 7 fits int8_t, the types
    // AddUIComponents narrows these two values to. The chain stops at the first bad key, so error
    // describes that one.
    return ReadIntegerInRange(value, "sortingOrder", out.sortingOrder, -32768, 32767, where, error) &&
        ReadAnyFloat(value, "planeDistance", out.planeDistance, where, error) && ReadBool(value, "pixelPerfect", out.pixelPerfect, where, error) &&
        ReadBool(value, "overrideSorting", out.overrideSorting, where, error) &&
        ReadIntegerInRange(value, "targetDisplay", out.targetDisplay, 0, 7, where, error);
}
}

// Each of the four parts is optional and is looked at only when its key is there; an object with
// none of them succeeds and leaves out as it was.
bool ReadUIObjectDescription(const rapidjson::Value& object, UIObjectDescription& out, const std::string& where, std::string& error)
{
    if (object.HasMember("canvas") && !ReadCanvas(object["canvas"], out.canvas, where + ".canvas", error))
        return false;
    if (object.HasMember("rectTransform"))
    {
        const rapidjson::Value& rect = object["rectTransform"];
        const std::string at = where + ".rectTransform";
        if (!rect.IsObject())
            return Fail(error, at, "expected an object");
        UIRectTransformDescription& r = out.rectTransform;
        r.present = true;
        // The indices of given are a fixed order shared with ApplyRectTransformDescription: 0
        // anchorMin, 1 anchorMax, 2 anchoredPosition, 3 sizeDelta, 4 pivot. Changing one side
        // alone would apply the wrong values.
        if (!ReadPair(rect, "anchorMin", r.anchorMin, r.given[0], at, error) || !ReadPair(rect, "anchorMax", r.anchorMax, r.given[1], at, error) ||
            !ReadPair(rect, "anchoredPosition", r.anchoredPosition, r.given[2], at, error) ||
            !ReadPair(rect, "sizeDelta", r.sizeDelta, r.given[3], at, error) || !ReadPair(rect, "pivot", r.pivot, r.given[4], at, error))
            return false;
    }
    if (object.HasMember("canvasRenderer"))
    {
        const rapidjson::Value& renderer = object["canvasRenderer"];
        if (!renderer.IsObject() && !renderer.IsBool())
            return Fail(error, where + ".canvasRenderer", "expected an object or true");
        // An object, even an empty one, counts as true, and a plain false leaves the renderer out.
        // GetBool is only reached for a boolean, because the check above has turned away the other
        // types.
        out.canvasRenderer = renderer.IsObject() || renderer.GetBool();
    }
    if (object.HasMember("canvasGroup"))
    {
        const rapidjson::Value& group = object["canvasGroup"];
        if (!group.IsObject())
            return Fail(error, where + ".canvasGroup", "expected an object");
        // The group exists as soon as its object does; without "alpha" it keeps the default of 1.
        out.canvasGroup = true;
        if (!ReadAnyFloat(group, "alpha", out.groupAlpha, where + ".canvasGroup", error))
            return false;
    }
    return true;
}

void ApplyRectTransformDescription(const UIObjectDescription& description, Transform& transform)
{
    // A plain Transform has none of these values and is left alone; the check also makes the cast
    // below valid.
    if (!transform.IsDerivedFrom(&kTypeRecordRectTransform))
        return;
    RectTransform& rect = static_cast<RectTransform&>(transform);
    const UIRectTransformDescription& r = description.rectTransform;
    // Only what the description gave is written. With {"pivot": [0, 1]} just given[4] is true, so
    // SetPivot is the one setter called and the anchors, position and size stay the transform's
    // own.
    if (r.given[0])
        rect.SetAnchorMin(Vector2f(r.anchorMin[0], r.anchorMin[1]));
    if (r.given[1])
        rect.SetAnchorMax(Vector2f(r.anchorMax[0], r.anchorMax[1]));
    if (r.given[2])
        rect.SetAnchoredPositionRaw(Vector2f(r.anchoredPosition[0], r.anchoredPosition[1]));
    if (r.given[3])
        rect.SetSizeDelta(Vector2f(r.sizeDelta[0], r.sizeDelta[1]));
    if (r.given[4])
        rect.SetPivot(Vector2f(r.pivot[0], r.pivot[1]));
}

// Stops with error set at the first component that make cannot supply. Those made before it are
// already in the game object and in added, so a false return does not mean nothing was appended.
bool AddUIComponents(const UIObjectDescription& description, GameObject& gameObject, const std::function<Component*(const TypeRecord*)>& make,
    std::vector<Component*>& added, std::string& error)
{
    if (description.canvas.present)
    {
        // The cast is not checked, so the record passed to make has to be the one of the class
        // cast to.
        Canvas* canvas = static_cast<Canvas*>(make(&kTypeRecordCanvas));
        if (canvas == nullptr)
        {
            error = "the engine cannot make canvases";
            return false;
        }
        const UICanvasDescription& from = description.canvas;
        canvas->m_RenderMode = from.renderMode;
        // Loses nothing for a description read by ReadCanvas, which has already held the value to
        // this range.
        canvas->m_SortingOrder = int16_t(from.sortingOrder);
        canvas->m_PlaneDistance = from.planeDistance;
        canvas->m_PixelPerfect = from.pixelPerfect;
        canvas->m_OverrideSorting = from.overrideSorting;
        canvas->m_TargetDisplay = int8_t(from.targetDisplay);
        gameObject.AppendComponentWithoutNotification(canvas);
        added.push_back(canvas);
    }
    if (description.canvasRenderer)
    {
        // No field of the renderer is set, so the base pointer is enough.
        Component* renderer = make(&kTypeRecordCanvasRenderer);
        if (renderer == nullptr)
        {
            error = "the engine cannot make canvas renderers";
            return false;
        }
        gameObject.AppendComponentWithoutNotification(renderer);
        added.push_back(renderer);
    }
    if (description.canvasGroup)
    {
        CanvasGroup* group = static_cast<CanvasGroup*>(make(&kTypeRecordCanvasGroup));
        if (group == nullptr)
        {
            error = "the engine cannot make canvas groups";
            return false;
        }
        group->m_Alpha = description.groupAlpha;
        gameObject.AppendComponentWithoutNotification(group);
        added.push_back(group);
    }
    return true;
}
