// BillboardRenderer (227, renderer type 9): draws a BillboardAsset at its game object's position.
// The card faces the camera in the shader; the object's world scale sizes it and its rotation
// about the vertical axis survives only as a yaw for the shader. It listens to its asset so that
// its bounds follow the card's size, and its render nodes carry a BillboardNodeData record.
#pragma once

#include "Runtime/Effects/BillboardAsset.h"
#include "Runtime/Graphics/Renderer.h"

#include <cstdint>

class BillboardRenderer : public Renderer, public BillboardAssetListener
{
public:
    explicit BillboardRenderer(MemLabel label);
    ~BillboardRenderer() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static void InitializeClass();
    static void CleanupClass();

    void CleanupBeforeDestroy() override;
    void OnLoaded() override;

    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    int GetMaterialCount() const override;
    int32_t GetMaterial(int index) const override;
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;
    // Translation times scale (x, y, x): no rotation; the yaw and scale go to the shader.
    void UpdateTransformInfo(int32_t updateFrame, AABB* tableBounds = nullptr) override;

    void OnBillboardAssetDestroyed() override;
    void OnBillboardAssetChanged() override;

    int32_t GetBillboard() const { return m_Billboard; }
    // The same id changes nothing; another one relinks.
    void SetBillboard(int32_t assetInstanceID);
    void UpdateAssetLink();
    BillboardAsset* GetCachedAsset() const { return m_Asset; }
    bool IsListening() const { return m_ListenerNode.IsLinked(); }

    float GetScaleX() const { return m_ScaleX; }
    float GetScaleY() const { return m_ScaleY; }
    // Radians in [0, 2 pi).
    float GetYaw() const { return m_Yaw; }
    float GetExtraValue() const { return m_ExtraValue; }
    void SetExtraValue(float value) { m_ExtraValue = value; }

private:
    int32_t m_Billboard;
    BillboardListenerNode m_ListenerNode;
    BillboardAsset* m_Asset;
    float m_ScaleX;
    float m_ScaleY;
    float m_Yaw;
    float m_ExtraValue;
};
