// The rectangular cell layout and the conversions shared by every grid layout.
#include "Modules/Grid/GridLayout.h"

#include "Runtime/Objects/EngineClassRecords.h"

#include <cmath>

namespace
{
// Serves twice: as the upward nudge before flooring and as the smallest pitch magnitude that
// DivideOrZero still divides by.
constexpr float kCellTolerance = 0.0001f;

// Written once at static initialisation, only read afterwards.
const float kRectangleCellVertices[16] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0};
const Vector3f kRectangleCellCenter(0.5f, 0.5f, 0.5f);
const RectangleCellLayout s_RectangleCellLayout;

// Distance between neighbouring cell origins on each axis: a size of 2 with a gap of 0.5 gives
// 2.5.
Vector3f Pitch(const GridCellLayoutInfo& info)
{
    return Vector3f(info.cellSize[0] + info.cellGap[0], info.cellSize[1] + info.cellGap[1], info.cellSize[2] + info.cellGap[2]);
}

// A pitch within the tolerance of zero yields 0 instead of infinity or NaN; larger negative
// pitches still divide and flip the sign.
float DivideOrZero(float value, float pitch)
{
    return std::fabs(pitch) < kCellTolerance ? 0.0f : value * (1.0f / pitch);
}
}

int32_t FloorCellComponent(float value)
{
    const float shifted = value + kCellTolerance;
    // Rounded to nearest even, one less when that lies above: a floor that needs no conversion of
    // an out-of-range value.
    float rounded = std::nearbyint(shifted);
    // For 2.5 the shifted value 2.5001 rounds to 3, which lies above it, so the result drops to 2.
    if (rounded > shifted)
        rounded -= 1.0f;
    // Written as a negated range test so that NaN, which fails both comparisons, takes the
    // fallback. The upper bound is exclusive because 2147483648 does not fit in int32_t.
    if (!(rounded >= -2147483648.0f && rounded < 2147483648.0f))
        return int32_t(-2147483647 - 1);
    return int32_t(rounded);
}

Vector3f RectangleCellLayout::CellToLocal(const GridCellLayoutInfo& info, const Vector3f& cell) const
{
    return Scale(Pitch(info), cell);
}

Vector3f RectangleCellLayout::LocalToCellInterpolated(const GridCellLayoutInfo& info, const Vector3f& local) const
{
    const Vector3f pitch = Pitch(info);
    return Vector3f(DivideOrZero(local.x, pitch.x), DivideOrZero(local.y, pitch.y), DivideOrZero(local.z, pitch.z));
}

int3_storage RectangleCellLayout::FloorToCell(const Vector3f& cell) const
{
    return int3_storage{FloorCellComponent(cell.x), FloorCellComponent(cell.y), FloorCellComponent(cell.z)};
}

// Ignores the origin, since the spacing is uniform. The gap counts for every cell of the size,
// including the last.
Vector3f RectangleCellLayout::CellSizeToLocal(const GridCellLayoutInfo& info, const Vector3f&, const Vector3f& size) const
{
    return Scale(Pitch(info), size);
}

int32_t RectangleCellLayout::GetCellShapeVertexCount() const { return 4; }
const float* RectangleCellLayout::GetCellShapeVertices() const { return kRectangleCellVertices; }
const Vector3f* RectangleCellLayout::GetCellCenter() const { return &kRectangleCellCenter; }

const RectangleCellLayout& GetRectangleCellLayout() { return s_RectangleCellLayout; }

const TypeRecord* GridLayout::GetTypeRecord() { return &kTypeRecordGridLayout; }

// Goes through the virtual getters, so a layout that forwards them supplies its source's values.
// The fourth float of each array is padding set to 0.
GridCellLayoutInfo GridLayout::ReadCellLayoutInfo() const
{
    const Vector3f size = GetCellSize();
    const Vector3f gap = GetCellGap();
    const int32_t layout = GetCellLayout();
    const int32_t swizzle = GetCellSwizzle();
    return GridCellLayoutInfo{{size.x, size.y, size.z, 0.0f}, {gap.x, gap.y, gap.z, 0.0f}, layout, swizzle};
}
