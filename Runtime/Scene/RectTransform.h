// RectTransform: the transform of user-interface objects, placing a rectangle relative to its
// parent's rectangle through anchors, pivot, anchored position and size delta.
#pragma once

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scene/Transform.h"

#include <cstdint>

class GameObject;

// The messages sent to the game objects of rect transforms.
extern MessageIdentifier kRectTransformDimensionsChange;
extern MessageIdentifier kRectTransformRemoved;

// Floats within 10 units in the last place; across the sign bit only +0 and -0 are equal.
bool RectValuesApproximatelyEqual(float a, float b);
inline bool RectValuesApproximatelyEqual(const Vector2f& a, const Vector2f& b)
{
    return RectValuesApproximatelyEqual(a.x, b.x) && RectValuesApproximatelyEqual(a.y, b.y);
}

// What fitting a rectangle to a sprite reads of the game object's sprite renderer.
struct SpriteFitData
{
    float rectWidth;
    float rectHeight;
    float pixelsToUnits;
    // The lower corner of the sprite's bounds (centre minus extents).
    Vector2f boundsMin;
};

enum SpriteFitResult : int32_t
{
    kSpriteFitNoRenderer = 0,
    kSpriteFitNoSprite = 1,
    kSpriteFitHasSprite = 2,
};

// Installed by the sprite module: whether the game object has a sprite renderer and, when it has
// a sprite (loaded on demand), that sprite's values. Without one no game object has a renderer.
typedef SpriteFitResult (*SpriteFitProvider)(GameObject& gameObject, SpriteFitData& out);
void SetSpriteFitProvider(SpriteFitProvider query);

class RectTransform;
// Installed by the scripting runtime: calls the managed "SendReapplyDrivenProperties" with the rect
// transform's wrapper (created when missing) and logs exceptions; nothing without a runtime.
typedef void (*ReapplyDrivenPropertiesProvider)(RectTransform& rectTransform);
void SetReapplyDrivenPropertiesProvider(ReapplyDrivenPropertiesProvider function);

class RectTransform : public Transform
{
public:
    enum RecomputeBits : uint32_t
    {
        kLocalPositionChanged = 1,
        kRectChanged = 2,
    };

    explicit RectTransform(MemLabel label);
    ~RectTransform() override {}

    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void OnLoaded() override;
    void Reset() override;
    // Fits the rectangle to the game object's sprite (run after Reset when added).
    void ScriptReset() override { FitToSprite(); }
    void Deactivate(int deactivationMode) override;
    void OnReplacedTransform() override;
    void CaptureWorldRect(Vector3f& worldPosition, Vector2f& size) override;
    void RestoreWorldRect(const Vector3f& worldPosition, const Vector2f& size, bool sendMessage) override;
    void SetAnchoredPositionRaw(const Vector2f& position) override { m_AnchoredPosition = position; }

    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // --- Values ---
    const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
    const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
    const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    // Takes over a local position moved by someone else first.
    const Vector2f& GetAnchoredPosition();
    void SetAnchorMin(const Vector2f& value);
    void SetAnchorMax(const Vector2f& value);
    void SetSizeDelta(const Vector2f& value);
    void SetPivot(const Vector2f& value);
    void SetAnchoredPosition(const Vector2f& value);
    // The rectangle in the transform's own space, relative to the pivot.
    const Rectf& GetRect();
    bool IsRectDirty() const { return m_RectDirty; }

    // Driven properties are an authoring feature: the player keeps none.
    int32_t GetDrivenByObjectInstanceID() const { return 0; }
    uint32_t GetDrivenProperties() const { return 0; }
    void SetDrivenByObjectInstanceID(int32_t) {}
    void SetDrivenProperties(uint32_t) {}

    // --- Recomputation ---
    // Returns RecomputeBits.
    uint32_t RecomputeSelf();
    void UpdateRectTransform(bool sendMessage);
    // With a rect, that rect is taken as the new one; without, the values are recomputed.
    void ApplyChange(bool sendMessage, const Rectf* rect);
    void SyncAnchoredPosition(bool sendMessage);
    // Takes over every local position moved by someone else since the last call.
    static void ForceUpdateRectTransforms();
    void FitToSprite();
    // The anchored position that places the pivot at the given local position.
    Vector2f ComputeAnchoredPositionFor(const Vector3f& localPosition);

    // --- Class callbacks and change systems ---
    static void InitializeClass();
    static void CleanupClass();
    // -1 while the class is not initialised.
    static int GetPositionChangeSystem();
    static int GetHierarchyChangeSystem();
    static void OnHierarchyChanged(const TransformHierarchyRef* refs, int32_t count);

private:
    Rectf GetParentRect();
    void ComputeAnchorPoints(Vector2f& anchorMinPoint, Vector2f& anchorMaxPoint);
    Rectf ComputeRect(const Vector2f& anchorMinPoint, const Vector2f& anchorMaxPoint) const;
    void SetInitialValues();
    void UpdateRectTransformChildren(bool sendMessage);
    void SendDimensionsChanged();
    void ReapplyDrivenProperties();
    // Store and apply when the value differs beyond the approximate equality.
    void SetValue(Vector2f& field, const Vector2f& value);

    Rectf m_Rect;
    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
    bool m_RectDirty;
};
