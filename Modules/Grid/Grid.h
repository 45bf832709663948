// Grid: the component that turns its game object's local space into a lattice of cells, and tells
// the game objects below it when its dimensions change ("OnGridDimensionsChanged").
#pragma once

#include "Modules/Grid/GridFlowField.h"
#include "Modules/Grid/GridLayout.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"

struct MessageIdentifier;
extern MessageIdentifier kGridDimensionsChanged;

class Grid : public GridLayout
{
public:
    typedef GridLayout Super;
    explicit Grid(MemLabel label);
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    void OnLoaded() override;
    void CheckConsistency() override;
    void Reset() override;
    void SetEnabled(bool enabled) override;
    void RemoveFromManager() override;

    DECLARE_GRID_LAYOUT_OVERRIDES()

    // Non-finite sizes and gaps are ignored without a message; layout and swizzle are stored as
    // given (CheckConsistency repairs them).
    void SetCellSize(const Vector3f& size);
    void SetCellGap(const Vector3f& gap);
    void SetCellLayout(int32_t layout);
    void SetCellSwizzle(int32_t swizzle);
    static Vector3f Swizzle(int32_t swizzle, const Vector3f& value);
    static Vector3f InverseSwizzle(int32_t swizzle, const Vector3f& value);
    // The message to the grid's own game object and down its hierarchy, stopping at enabled grids.
    void NotifyDimensionsChanged();

    Vector3f m_CellSize;
    Vector3f m_CellGap;
    int32_t m_CellLayout;
    int32_t m_CellSwizzle;
};

template<typename TransferFunction>
void Grid::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferFlowField(transfer, m_CellSize, "m_CellSize", 0x800000);
    TransferFlowField(transfer, m_CellGap, "m_CellGap", 0x800000);
    // Through temporaries that start with the current values, so that an absent field keeps them.
    int32_t layout = m_CellLayout;
    transfer.Transfer(layout, "m_CellLayout", 0x800001);
    m_CellLayout = layout;
    int32_t swizzle = m_CellSwizzle;
    transfer.Transfer(swizzle, "m_CellSwizzle", 0x800000);
    m_CellSwizzle = swizzle;
}
