// GridLayout: the abstract component through which cells, local and world positions convert into
// each other (implemented by Grid, forwarded by the tilemap), and the one rectangular cell-layout
// strategy every grid computes with.
#pragma once

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/IntVector.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/Behaviour.h"

#include <cstdint>

enum CellLayout : int32_t
{
    kCellLayoutRectangle = 0,
};

// The order in which the cell axes map to the local axes; any other value acts as XYZ.
enum CellSwizzle : int32_t
{
    kCellSwizzleXYZ = 0,
    kCellSwizzleXZY = 1,
    kCellSwizzleYXZ = 2,
    kCellSwizzleYZX = 3,
    kCellSwizzleZXY = 4,
    kCellSwizzleZYX = 5,
};

// The parameters handed to the layout strategy, read through the four virtual getters.
struct GridCellLayoutInfo
{
    float cellSize[4];
    float cellGap[4];
    int32_t cellLayout;
    int32_t cellSwizzle;
};

// The cell geometry of rectangular grids. One instance serves every grid.
class RectangleCellLayout
{
public:
    virtual ~RectangleCellLayout() = default;
    virtual Vector3f CellToLocal(const GridCellLayoutInfo& info, const Vector3f& cell) const;
    virtual Vector3f LocalToCellInterpolated(const GridCellLayoutInfo& info, const Vector3f& local) const;
    virtual int3_storage FloorToCell(const Vector3f& cell) const;
    virtual Vector3f CellSizeToLocal(const GridCellLayoutInfo& info, const Vector3f& origin, const Vector3f& size) const;
    virtual int32_t GetCellShapeVertexCount() const;
    // Four positions of four floats each (x, y, z, 0).
    virtual const float* GetCellShapeVertices() const;
    virtual const Vector3f* GetCellCenter() const;
};

const RectangleCellLayout& GetRectangleCellLayout();

// floor(value + 0.0001) as a signed 32-bit integer; NaN and values outside the range give
// -2147483648 (never a plain cast, whose result would be undefined).
int32_t FloorCellComponent(float value);

// The overrides of every concrete layout (the grid computes them, the tilemap forwards them), so
// that the list is written once beside the interface it implements.
#define DECLARE_GRID_LAYOUT_OVERRIDES()                                                             \
    Vector3f GetCellSize() const override;                                                          \
    Vector3f GetCellGap() const override;                                                           \
    int32_t GetCellLayout() const override;                                                         \
    int32_t GetCellSwizzle() const override;                                                        \
    Vector3f CellToLocal(const int3_storage& cell) const override;                                  \
    int3_storage LocalToCell(const Vector3f& local) const override;                                 \
    Vector3f CellToLocalInterpolated(const Vector3f& cell) const override;                          \
    Vector3f LocalToCellInterpolated(const Vector3f& local) const override;                         \
    Vector3f CellToWorld(const int3_storage& cell) const override;                                  \
    int3_storage WorldToCell(const Vector3f& world) const override;                                 \
    Vector3f LocalToWorld(const Vector3f& local) const override;                                    \
    Vector3f WorldToLocal(const Vector3f& world) const override;                                    \
    AABB GetBoundsLocal(const int3_storage& cell) const override;                                   \
    AABB GetBoundsLocal(const Vector3f& origin, const Vector3f& size) const override;               \
    int32_t GetCellShapeVertexCount() const override;                                               \
    const float* GetCellShapeVertices() const override;                                             \
    Vector3f GetLayoutCellCenter() const override;

class GridLayout : public Behaviour
{
public:
    typedef Behaviour Super;
    explicit GridLayout(MemLabel label) : Behaviour(label) {}
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

    void AddToManager() override {}
    void RemoveFromManager() override {}

    virtual Vector3f GetCellSize() const = 0;
    virtual Vector3f GetCellGap() const = 0;
    virtual int32_t GetCellLayout() const = 0;
    virtual int32_t GetCellSwizzle() const = 0;
    virtual Vector3f CellToLocal(const int3_storage& cell) const = 0;
    virtual int3_storage LocalToCell(const Vector3f& local) const = 0;
    virtual Vector3f CellToLocalInterpolated(const Vector3f& cell) const = 0;
    virtual Vector3f LocalToCellInterpolated(const Vector3f& local) const = 0;
    virtual Vector3f CellToWorld(const int3_storage& cell) const = 0;
    virtual int3_storage WorldToCell(const Vector3f& world) const = 0;
    virtual Vector3f LocalToWorld(const Vector3f& local) const = 0;
    virtual Vector3f WorldToLocal(const Vector3f& world) const = 0;
    virtual AABB GetBoundsLocal(const int3_storage& cell) const = 0;
    virtual AABB GetBoundsLocal(const Vector3f& origin, const Vector3f& size) const = 0;
    virtual int32_t GetCellShapeVertexCount() const = 0;
    virtual const float* GetCellShapeVertices() const = 0;
    virtual Vector3f GetLayoutCellCenter() const = 0;

protected:
    GridCellLayoutInfo ReadCellLayoutInfo() const;
};
