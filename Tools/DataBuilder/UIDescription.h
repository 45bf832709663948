// The user-interface parts of a described scene object: a canvas, the rect transform that places
// it or an element, a canvas renderer and a canvas group, read from the game description and
// written as the engine's own components.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <rapidjson/document.h>

class Component;
class GameObject;
class Transform;
struct TypeRecord;

struct UICanvasDescription
{
    bool present = false;
    int renderMode = 0; // "overlay", "camera" or "world" in the description
    int sortingOrder = 0;
    float planeDistance = 100.0f;
    bool pixelPerfect = false;
    bool overrideSorting = false;
    int targetDisplay = 0;
};

// Each value is applied only when the description gives it (else the rect transform's own).
struct UIRectTransformDescription
{
    bool present = false;
    float anchorMin[2] = {0.5f, 0.5f};
    float anchorMax[2] = {0.5f, 0.5f};
    float anchoredPosition[2] = {0.0f, 0.0f};
    float sizeDelta[2] = {100.0f, 100.0f};
    float pivot[2] = {0.5f, 0.5f};
    bool given[5] = {false, false, false, false, false};
};

struct UIObjectDescription
{
    UICanvasDescription canvas;
    UIRectTransformDescription rectTransform;
    bool canvasRenderer = false;
    bool canvasGroup = false;
    float groupAlpha = 1.0f;

    // Canvases and their elements are placed by rect transforms.
    bool NeedsRectTransform() const { return canvas.present || rectTransform.present || canvasRenderer || canvasGroup; }
};

// "canvas": {"renderMode": "overlay" | "camera" | "world", "sortingOrder": n, "planeDistance": d,
//   "pixelPerfect": b, "overrideSorting": b, "targetDisplay": n}
// "rectTransform": {"anchorMin": [x, y], "anchorMax": [x, y], "anchoredPosition": [x, y],
//   "sizeDelta": [w, h], "pivot": [x, y]}
// "canvasRenderer": {} (or true), "canvasGroup": {"alpha": a}
bool ReadUIObjectDescription(const rapidjson::Value& object, UIObjectDescription& out, const std::string& where, std::string& error);

// The rect transform's values of the description, set before the transform is linked to a game
// object or parent (so that nothing is told of them).
void ApplyRectTransformDescription(const UIObjectDescription& description, Transform& transform);

// The canvas, canvas renderer and canvas group of the object, made by the builder's maker,
// appended to the game object and to added in that order.
bool AddUIComponents(const UIObjectDescription& description, GameObject& gameObject, const std::function<Component*(const TypeRecord*)>& make,
    std::vector<Component*>& added, std::string& error);
