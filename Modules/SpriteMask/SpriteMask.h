// SpriteMask: the renderer (renderer type 10) that writes its sprite's shape, cut by an alpha
// threshold, into the stencil buffer over a range of the sorting order: it adds one at the back
// end of the range and takes it away again at the front end, so sprite renderers sorted between
// the two ends and drawn with a mask interaction are shown only inside (or only outside) it.
#pragma once

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/Graphics/Renderer.h"

#include <cstdint>

struct DeviceStencilState;

// The sort key of a sorting layer value and order: both offset by 0x8000, so a larger layer or
// order gives a larger key.
inline constexpr uint32_t MakeSpriteMaskSortKey(int32_t layer, int32_t order)
{
    return (uint32_t(uint16_t(layer + 0x8000)) << 16) | uint32_t(uint16_t(order + 0x8000));
}

inline constexpr char kSpriteMaskInvalidLayerMessage[] =
    "Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list). UniqueID : %d Node : %d";

class SpriteMask : public Renderer, public SpriteUser
{
public:
    // The two ends of the range, as sort-entry indices.
    enum : int { kBackEnd = 0, kFrontEnd = 1, kSortEntryCount = 2 };

    explicit SpriteMask(MemLabel label);
    ~SpriteMask() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static void InitializeClass();
    static void CleanupClass();

    void OnLoaded() override;
    void CleanupBeforeDestroy() override;
    void CheckConsistency() override;
    void Reset() override;
    void ScriptReset();

    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t GetSpriteID() const { return m_Sprite; }
    void SetSprite(int32_t spriteInstanceID);
    Sprite* GetLinkedSprite() const { return m_LinkedSprite; }
    float GetAlphaCutoff() const { return m_MaskAlphaCutoff; }
    void SetAlphaCutoff(float cutoff);
    bool IsCustomRangeActive() const { return m_IsCustomRangeActive; }
    void SetCustomRangeActive(bool active);
    // end 1 is the front end, anything else the back end.
    void SetSortingLayerID(int end, int32_t uniqueID);
    void SetSortingOrder(int end, int32_t order);
    void SetFrontSortingLayerID(int32_t uniqueID) { SetSortingLayerID(kFrontEnd, uniqueID); }
    void SetBackSortingLayerID(int32_t uniqueID) { SetSortingLayerID(kBackEnd, uniqueID); }
    void SetFrontSortingOrder(int32_t order) { SetSortingOrder(kFrontEnd, order); }
    void SetBackSortingOrder(int32_t order) { SetSortingOrder(kBackEnd, order); }
    int32_t GetFrontSortingLayerID() const;
    int32_t GetBackSortingLayerID() const;
    int16_t GetFrontSortingLayer() const { return m_FrontSortingLayer; }
    int16_t GetBackSortingLayer() const { return m_BackSortingLayer; }
    int16_t GetFrontSortingOrder() const { return m_FrontSortingOrder; }
    int16_t GetBackSortingOrder() const { return m_BackSortingOrder; }

    // The sprite's bounds without offset or flips; empty without a sprite.
    AABB GetSpriteBounds() const;
    // "_MainTex" and "_Cutoff" in the renderer's property sheet.
    void UpdateMaterialProperties();
    // The renderer's own key, then the two ends' keys; a grouped mask tells its sorting group.
    void UpdateSortEntries();
    void OnSortingChanged() override;

    // SpriteUser.
    void ClearSpriteLink() override;
    void OnSpriteChanged() override;
    void RefreshSpriteLink(bool updateBounds);

    // The front-end node only (the extraction writes both ends).
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;
    // Writes the node of one end at the request's index; false without a drawable sprite.
    bool FillEndNode(RenderNodeQueue& queue, const RenderNodeRequest& request, int entry);

    // Sort entries: entry 0 the back end, entry 1 the front end.
    int GetSortableElementCount() const override { return kSortEntryCount; }
    uint32_t GetSortingGroupID(int element) const override { return m_SortEntries[Clamp(element)].groupWord >> 12; }
    void SetSortingGroupID(uint32_t id, int element) override;
    uint32_t GetSortingGroupOrder(int element) const override { return m_SortEntries[Clamp(element)].groupWord & 0xFFF; }
    void SetSortingGroupOrder(uint32_t order, int element) override;
    uint64_t GetSortingKey(int element) const override;
    void SetSortingKey(uint64_t key, int element) override;
    uint32_t GetEndSortKey(int element) const { return m_SortEntries[Clamp(element)].key; }
    uint32_t GetEndGroupWord(int element) const { return m_SortEntries[Clamp(element)].groupWord; }

    // Stored members.
    int32_t m_Sprite = 0;
    float m_MaskAlphaCutoff = 0.2f;
    bool m_IsCustomRangeActive = false;
    int16_t m_FrontSortingOrder = 0;
    int16_t m_FrontSortingLayer = 0;
    int16_t m_BackSortingOrder = 0;
    int16_t m_BackSortingLayer = 0;

private:
    struct SortEntry
    {
        uint32_t key;
        uint32_t groupWord;
    };
    static int Clamp(int element) { return element == kFrontEnd ? kFrontEnd : kBackEnd; }
    // The back end never lies in front of the front end.
    void RestoreRangeOrder();
    void UpdateLocalBounds();

    Sprite* m_LinkedSprite = nullptr;
    SpriteUserNode m_SpriteNode;
    SortEntry m_SortEntries[kSortEntryCount];
};

// The stencil states of the two ends (increment at the back, decrement at the front) on the
// current device, made on first use; null without a device.
const DeviceStencilState* GetSpriteMaskStencilState(bool backEnd);
// The hidden "Sprites/Mask" material the masks made by scripts draw with (0 before it is made).
int32_t GetSpriteMaskMaterial();
// Makes it from the shader the script mapper knows, or the error shader.
void CreateSpriteMaskMaterial();
