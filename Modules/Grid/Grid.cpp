// Grid: every conversion reads the four parameters through the virtual getters, swizzles, and hands
// the rest to the rectangular layout.
#include "Modules/Grid/Grid.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <cmath>
#include <new>

// Converts between cells, local space and world space for a rectangular grid, and tells the game
// objects below it when its dimensions change. Going from cell to local, the layout computes the
// position in unswizzled axes and the swizzle is applied last; going back, the inverse swizzle
// comes first. World conversions add the transform of the owning game object. The setters,
// loading, enabling and removal all end in NotifyDimensionsChanged, which sends this message to
// the grid's own game object and then down the hierarchy.
MessageIdentifier kGridDimensionsChanged("OnGridDimensionsChanged", 0);

namespace
{
// Returns null when the allocation fails; otherwise it constructs the grid in place in the 16-byte
// aligned memory.
Object* ProduceGrid(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(Grid), 16);
    return memory != nullptr ? new (memory) Grid(label) : nullptr;
}

// The initialiser registers the factory and the object size as a side effect, before any grid is
// produced through the class record.
const bool s_GridFunctions = SetEngineClassFunctions(kTypeRecordGrid, ProduceGrid, sizeof(Grid));

// Distance from one cell to the next on each axis, before swizzling: size 1 with gap 0.25 gives
// 1.25.
Vector3f Pitch(const GridCellLayoutInfo& info)
{
    return Vector3f(info.cellSize[0] + info.cellGap[0], info.cellSize[1] + info.cellGap[1], info.cellSize[2] + info.cellGap[2]);
}

// The message carries no payload; receivers have to read the new values from the grid.
void SendDimensionsChanged(GameObject& gameObject)
{
    MessageData data = {nullptr, 0, 0};
    gameObject.SendMessage(kGridDimensionsChanged, &data);
}

// Depth first, pre-order; a subtree whose root carries an enabled grid belongs to that grid.
void NotifyChildren(const Transform& transform)
{
    for (Transform* child : transform.GetChildren())
    {
        GameObject* gameObject = child != nullptr ? child->GetGameObjectPtr() : nullptr;
        // Skipping a child here also skips everything below it.
        if (gameObject == nullptr)
            continue;
        Component* grid = gameObject->GetComponentOfType(&kTypeRecordGrid);
        // Only an enabled grid cuts off its subtree; below a disabled one the walk goes on, as
        // that grid does not take over its children.
        if (grid != nullptr && static_cast<Grid*>(grid)->GetEnabled())
            continue;
        SendDimensionsChanged(*gameObject);
        NotifyChildren(*child);
    }
}
}

IMPLEMENT_OBJECT_SERIALIZE(Grid)

const TypeRecord* Grid::GetTypeRecord() { return &kTypeRecordGrid; }

Grid::Grid(MemLabel label) : GridLayout(label), m_CellSize(1, 1, 1), m_CellGap(0, 0, 0), m_CellLayout(0), m_CellSwizzle(0)
{
    (void)s_GridFunctions;
}

void Grid::Reset()
{
    Super::Reset();
    m_CellSize = Vector3f(1, 1, 1);
    m_CellGap = Vector3f(0, 0, 0);
    m_CellLayout = kCellLayoutRectangle;
    m_CellSwizzle = kCellSwizzleXYZ;
}

// Repairs loaded values. One component that is not finite resets the whole vector, since the
// others have no meaning without it.
void Grid::CheckConsistency()
{
    Super::CheckConsistency();
    if (!IsFinite(m_CellSize))
        m_CellSize = Vector3f(1, 1, 1);
    if (!IsFinite(m_CellGap))
        m_CellGap = Vector3f(0, 0, 0);
    // The conversions below know only the rectangular layout, so a loaded value is not kept.
    m_CellLayout = kCellLayoutRectangle;
    // The unsigned cast lets one comparison catch both ends: -1 becomes 4294967295 and is reset
    // just like 6.
    if (uint32_t(m_CellSwizzle) > 5u)
        m_CellSwizzle = kCellSwizzleXYZ;
}

void Grid::OnLoaded()
{
    Super::OnLoaded();
    const int32_t mode = GetAwakeModeInProgress();
    // Notifies when the mode is 0 or has at least one of the two bits set; a mode of 0x1 alone
    // sends nothing.
    if (mode == 0 || (mode & 0x4) != 0 || (mode & 0x10) != 0)
        NotifyDimensionsChanged();
}

void Grid::SetEnabled(bool enabled)
{
    // The base class goes first, so receivers already see the new enabled state. The message is
    // sent even if the state did not change.
    Super::SetEnabled(enabled);
    NotifyDimensionsChanged();
}

void Grid::RemoveFromManager()
{
    NotifyDimensionsChanged();
}

// Reorders the components from cell axes to local axes: YZX turns (1, 2, 3) into (2, 3, 1). XYZ
// and unknown values return the vector unchanged.
Vector3f Grid::Swizzle(int32_t swizzle, const Vector3f& v)
{
    switch (swizzle)
    {
        case kCellSwizzleXZY: return Vector3f(v.x, v.z, v.y);
        case kCellSwizzleYXZ: return Vector3f(v.y, v.x, v.z);
        case kCellSwizzleYZX: return Vector3f(v.y, v.z, v.x);
        case kCellSwizzleZXY: return Vector3f(v.z, v.x, v.y);
        case kCellSwizzleZYX: return Vector3f(v.z, v.y, v.x);
        default: return v;
    }
}

// Undoes Swizzle for the same value: YZX turns (2, 3, 1) back into (1, 2, 3). The orders that swap
// two axes are their own inverse; YZX and ZXY are not, and each uses the other's order here.
Vector3f Grid::InverseSwizzle(int32_t swizzle, const Vector3f& v)
{
    switch (swizzle)
    {
        case kCellSwizzleXZY: return Vector3f(v.x, v.z, v.y);
        case kCellSwizzleYXZ: return Vector3f(v.y, v.x, v.z);
        case kCellSwizzleYZX: return Vector3f(v.z, v.x, v.y);
        case kCellSwizzleZXY: return Vector3f(v.y, v.z, v.x);
        case kCellSwizzleZYX: return Vector3f(v.z, v.y, v.x);
        default: return v;
    }
}

Vector3f Grid::GetCellSize() const { return m_CellSize; }
Vector3f Grid::GetCellGap() const { return m_CellGap; }
int32_t Grid::GetCellLayout() const { return m_CellLayout; }
int32_t Grid::GetCellSwizzle() const { return m_CellSwizzle; }

Vector3f Grid::CellToLocal(const int3_storage& cell) const
{
    const GridCellLayoutInfo info = ReadCellLayoutInfo();
    // The cell becomes a float vector, which is exact for coordinates up to 2^24 in magnitude.
    return Swizzle(info.cellSwizzle, GetRectangleCellLayout().CellToLocal(info, Vector3f(float(cell.x), float(cell.y), float(cell.z))));
}

Vector3f Grid::CellToLocalInterpolated(const Vector3f& cell) const
{
    const GridCellLayoutInfo info = ReadCellLayoutInfo();
    return Swizzle(info.cellSwizzle, GetRectangleCellLayout().CellToLocal(info, cell));
}

// Exact reverse of CellToLocalInterpolated: the swizzle is removed before the layout divides the
// position into cells.
Vector3f Grid::LocalToCellInterpolated(const Vector3f& local) const
{
    const GridCellLayoutInfo info = ReadCellLayoutInfo();
    return GetRectangleCellLayout().LocalToCellInterpolated(info, InverseSwizzle(info.cellSwizzle, local));
}

// Builds on the interpolated result, so the two conversions agree on where a cell begins.
int3_storage Grid::LocalToCell(const Vector3f& local) const
{
    return GetRectangleCellLayout().FloorToCell(LocalToCellInterpolated(local));
}

Vector3f Grid::CellToWorld(const int3_storage& cell) const { return LocalToWorld(CellToLocal(cell)); }
int3_storage Grid::WorldToCell(const Vector3f& world) const { return LocalToCell(WorldToLocal(world)); }

// Without a game object or transform, local and world space are treated as the same; WorldToLocal
// follows the same rule, so the pair stays consistent.
Vector3f Grid::LocalToWorld(const Vector3f& local) const
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    return transform != nullptr ? transform->TransformPoint(local) : local;
}

Vector3f Grid::WorldToLocal(const Vector3f& world) const
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    return transform != nullptr ? transform->InverseTransformPoint(world) : world;
}

AABB Grid::GetBoundsLocal(const int3_storage& cell) const
{
    const GridCellLayoutInfo info = ReadCellLayoutInfo();
    const Vector3f size(info.cellSize[0], info.cellSize[1], info.cellSize[2]);
    // The centre is the cell's origin corner; the gap is not part of the extents.
    return AABB(CellToLocal(cell), Swizzle(info.cellSwizzle, size * 0.5f));
}

AABB Grid::GetBoundsLocal(const Vector3f& origin, const Vector3f& size) const
{
    const GridCellLayoutInfo info = ReadCellLayoutInfo();
    // Worked in cell axes: with size 1 and gap 0.25, a block from origin 0 of size 2 has its
    // centre at 1.25 * (0 + 1) = 1.25.
    const Vector3f centre = Scale(Pitch(info), origin + size * 0.5f);
    const Vector3f extents = GetRectangleCellLayout().CellSizeToLocal(info, origin, size) * 0.5f;
    // Both vectors are still unswizzled here, unlike in the overload for a single cell.
    return AABB(Swizzle(info.cellSwizzle, centre), Swizzle(info.cellSwizzle, extents));
}

int32_t Grid::GetCellShapeVertexCount() const { return GetRectangleCellLayout().GetCellShapeVertexCount(); }
const float* Grid::GetCellShapeVertices() const { return GetRectangleCellLayout().GetCellShapeVertices(); }
Vector3f Grid::GetLayoutCellCenter() const { return *GetRectangleCellLayout().GetCellCenter(); }

void Grid::SetCellSize(const Vector3f& size)
{
    // A value that is not finite is dropped whole and nobody is notified; a finite one is
    // announced even if it equals the old size.
    if (!IsFinite(size))
        return;
    m_CellSize = size;
    NotifyDimensionsChanged();
}

void Grid::SetCellGap(const Vector3f& gap)
{
    if (!IsFinite(gap))
        return;
    m_CellGap = gap;
    NotifyDimensionsChanged();
}

void Grid::SetCellLayout(int32_t layout)
{
    m_CellLayout = layout;
    NotifyDimensionsChanged();
}

// Stores the number unchecked. Outside 0 to 5 both swizzles act as XYZ, and CheckConsistency later
// resets the field to that.
void Grid::SetCellSwizzle(int32_t swizzle)
{
    m_CellSwizzle = swizzle;
    NotifyDimensionsChanged();
}

void Grid::NotifyDimensionsChanged()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    // The grid's own game object hears it first, even if the grid is disabled; the check for
    // enabled grids applies only to those further down.
    SendDimensionsChanged(*gameObject);
    if (const Transform* transform = gameObject->GetTransform())
        NotifyChildren(*transform);
}
