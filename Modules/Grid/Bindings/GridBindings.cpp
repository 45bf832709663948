// Each call takes the native component behind the managed object first and raises a
// NullReferenceException for a null or destroyed one; vectors travel by pointer.
#include "Modules/Grid/Bindings/GridBindings.h"

#include "Modules/Grid/Grid.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Objects/EngineClassRecords.h"

namespace
{
// Raising leaves the frame without destructors: nothing with one lives where these raise.
template<class T>
T& SelfOrRaise(MonoObject* self)
{
    // A null wrapper is handled here, so the lookup is made only for a real managed object.
    Object* object = self != nullptr ? GetNativeObjectOfWrapper(self) : nullptr;
    // The type test also catches a wrapper whose native object is of another class; it raises the
    // same exception as a destroyed one.
    if (object == nullptr || !object->IsDerivedFrom(T::GetTypeRecord()))
        RaiseNullObjectException(self);
    // The cast relies on the type test above and returns a reference to the component itself, not
    // a copy.
    return *static_cast<T*>(object);
}

// The GridLayout calls accept every component derived from GridLayout and reach the derived class
// through its virtual getters. The object is resolved before the result is stored, so `out` keeps
// its old contents when the call raises.
void GridLayout_get_cellSize(MonoObject* self, Vector3f* out) { *out = SelfOrRaise<GridLayout>(self).GetCellSize(); }
void GridLayout_get_cellGap(MonoObject* self, Vector3f* out) { *out = SelfOrRaise<GridLayout>(self).GetCellGap(); }
// Plain integers are returned by value and need no output pointer.
int32_t GridLayout_get_cellLayout(MonoObject* self) { return SelfOrRaise<GridLayout>(self).GetCellLayout(); }
int32_t GridLayout_get_cellSwizzle(MonoObject* self) { return SelfOrRaise<GridLayout>(self).GetCellSwizzle(); }
// Takes whole cell coordinates; the interpolated variant below takes fractional ones and shares
// the same conversion in Grid.
void GridLayout_CellToLocal(MonoObject* self, const int3_storage* cell, Vector3f* out) { *out = SelfOrRaise<GridLayout>(self).CellToLocal(*cell); }
// The result is a whole cell, so the position inside the cell is lost; the interpolated variant
// keeps it.
void GridLayout_LocalToCell(MonoObject* self, const Vector3f* local, int3_storage* out) { *out = SelfOrRaise<GridLayout>(self).LocalToCell(*local); }
void GridLayout_CellToLocalInterpolated(MonoObject* self, const Vector3f* cell, Vector3f* out)
{
    *out = SelfOrRaise<GridLayout>(self).CellToLocalInterpolated(*cell);
}
void GridLayout_LocalToCellInterpolated(MonoObject* self, const Vector3f* local, Vector3f* out)
{
    *out = SelfOrRaise<GridLayout>(self).LocalToCellInterpolated(*local);
}
// The world conversions also depend on the transform of the component's game object, unlike the
// local ones.
void GridLayout_CellToWorld(MonoObject* self, const int3_storage* cell, Vector3f* out) { *out = SelfOrRaise<GridLayout>(self).CellToWorld(*cell); }
void GridLayout_WorldToCell(MonoObject* self, const Vector3f* world, int3_storage* out) { *out = SelfOrRaise<GridLayout>(self).WorldToCell(*world); }
void GridLayout_LocalToWorld(MonoObject* self, const Vector3f* local, Vector3f* out) { *out = SelfOrRaise<GridLayout>(self).LocalToWorld(*local); }
void GridLayout_WorldToLocal(MonoObject* self, const Vector3f* world, Vector3f* out) { *out = SelfOrRaise<GridLayout>(self).WorldToLocal(*world); }
// Binds the overload for a single cell; the one that takes an origin and a size is not exposed
// here.
void GridLayout_GetBoundsLocal(MonoObject* self, const int3_storage* cell, AABB* out) { *out = SelfOrRaise<GridLayout>(self).GetBoundsLocal(*cell); }
void GridLayout_GetLayoutCellCenter(MonoObject* self, Vector3f* out) { *out = SelfOrRaise<GridLayout>(self).GetLayoutCellCenter(); }

// These repeat the four getters for the Grid class and are stricter: a GridLayout that is not a
// Grid raises.
void Grid_get_cellSize(MonoObject* self, Vector3f* out) { *out = SelfOrRaise<Grid>(self).GetCellSize(); }
void Grid_get_cellGap(MonoObject* self, Vector3f* out) { *out = SelfOrRaise<Grid>(self).GetCellGap(); }
int32_t Grid_get_cellLayout(MonoObject* self) { return SelfOrRaise<Grid>(self).GetCellLayout(); }
int32_t Grid_get_cellSwizzle(MonoObject* self) { return SelfOrRaise<Grid>(self).GetCellSwizzle(); }
// Grid ignores a size or gap that is not finite, so managed code sees no exception and the old
// value stays.
void Grid_set_cellSize(MonoObject* self, const Vector3f* value) { SelfOrRaise<Grid>(self).SetCellSize(*value); }
void Grid_set_cellGap(MonoObject* self, const Vector3f* value) { SelfOrRaise<Grid>(self).SetCellGap(*value); }
// The layout and swizzle numbers pass through as given; neither this function nor the setter
// checks their range.
void Grid_set_cellLayout(MonoObject* self, int32_t value) { SelfOrRaise<Grid>(self).SetCellLayout(value); }
void Grid_set_cellSwizzle(MonoObject* self, int32_t value) { SelfOrRaise<Grid>(self).SetCellSwizzle(value); }
// The two swizzles are static: they take no managed object, so they cannot raise for a missing
// one.
void Grid_Swizzle(int32_t swizzle, const Vector3f* value, Vector3f* out) { *out = Grid::Swizzle(swizzle, *value); }
void Grid_InverseSwizzle(int32_t swizzle, const Vector3f* value, Vector3f* out) { *out = Grid::InverseSwizzle(swizzle, *value); }

// Joins the namespace to `name` by literal concatenation, so `name` must be a string literal. The
// cast drops the function's signature, so the compiler cannot notice a mismatch with the managed
// declaration; the two must be kept in step by hand.
#define KAVRI_GRID_CALL(name, function) RegisterInternalCall("KavriEngine." name, reinterpret_cast<const void*>(&function))
}

// Ties each managed method name to its function above. In this table the names ending in _Injected
// are the calls that pass a structure by pointer, while the ones that only return an integer keep
// the plain name.
void RegisterGridLayoutBindings()
{
    KAVRI_GRID_CALL("GridLayout::get_cellSize_Injected", GridLayout_get_cellSize);
    KAVRI_GRID_CALL("GridLayout::get_cellGap_Injected", GridLayout_get_cellGap);
    KAVRI_GRID_CALL("GridLayout::get_cellLayout", GridLayout_get_cellLayout);
    KAVRI_GRID_CALL("GridLayout::get_cellSwizzle", GridLayout_get_cellSwizzle);
    KAVRI_GRID_CALL("GridLayout::CellToLocal_Injected", GridLayout_CellToLocal);
    KAVRI_GRID_CALL("GridLayout::LocalToCell_Injected", GridLayout_LocalToCell);
    KAVRI_GRID_CALL("GridLayout::CellToLocalInterpolated_Injected", GridLayout_CellToLocalInterpolated);
    KAVRI_GRID_CALL("GridLayout::LocalToCellInterpolated_Injected", GridLayout_LocalToCellInterpolated);
    KAVRI_GRID_CALL("GridLayout::CellToWorld_Injected", GridLayout_CellToWorld);
    KAVRI_GRID_CALL("GridLayout::WorldToCell_Injected", GridLayout_WorldToCell);
    KAVRI_GRID_CALL("GridLayout::LocalToWorld_Injected", GridLayout_LocalToWorld);
    KAVRI_GRID_CALL("GridLayout::WorldToLocal_Injected", GridLayout_WorldToLocal);
    KAVRI_GRID_CALL("GridLayout::GetBoundsLocal_Injected", GridLayout_GetBoundsLocal);
    KAVRI_GRID_CALL("GridLayout::GetLayoutCellCenter_Injected", GridLayout_GetLayoutCellCenter);
}

// Registers the Grid class's own getters, setters and swizzles under separate names; the
// conversions are registered for GridLayout alone.
void RegisterGridBindings()
{
    KAVRI_GRID_CALL("Grid::get_cellSize_Injected", Grid_get_cellSize);
    KAVRI_GRID_CALL("Grid::get_cellGap_Injected", Grid_get_cellGap);
    KAVRI_GRID_CALL("Grid::get_cellLayout", Grid_get_cellLayout);
    KAVRI_GRID_CALL("Grid::get_cellSwizzle", Grid_get_cellSwizzle);
    KAVRI_GRID_CALL("Grid::set_cellSize_Injected", Grid_set_cellSize);
    KAVRI_GRID_CALL("Grid::set_cellGap_Injected", Grid_set_cellGap);
    KAVRI_GRID_CALL("Grid::set_cellLayout", Grid_set_cellLayout);
    KAVRI_GRID_CALL("Grid::set_cellSwizzle", Grid_set_cellSwizzle);
    // These two pass their vectors by pointer and so carry the suffix too, although they are
    // static.
    KAVRI_GRID_CALL("Grid::Swizzle_Injected", Grid_Swizzle);
    KAVRI_GRID_CALL("Grid::InverseSwizzle_Injected", Grid_InverseSwizzle);
}
