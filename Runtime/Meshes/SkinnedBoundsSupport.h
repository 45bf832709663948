// What the skinned renderers' bounds code shares: empty bone boxes, min/max boxes turned into
// centre and extent and grown by placed boxes, and bone matrices kept on the stack when small.
#pragma once

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"

#include <cmath>
#include <cstdint>
#include <limits>

// Scratch arrays up to this size stay on the stack.
inline constexpr size_t kSkinnedScratchStackBytes = 1984;

// A bone no vertex uses has min (+inf, +inf, +inf) or max (-inf, -inf, -inf).
inline bool IsEmptyBoneBounds(const BoundsMinMax& box)
{
    const float inf = std::numeric_limits<float>::infinity();
    return (box.m_Min.x == inf && box.m_Min.y == inf && box.m_Min.z == inf) || (box.m_Max.x == -inf && box.m_Max.y == -inf && box.m_Max.z == -inf);
}

inline BoundsMinMax EmptyBoundsMinMax()
{
    const float inf = std::numeric_limits<float>::infinity();
    return BoundsMinMax(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
}

inline AABB MinMaxToAABB(const BoundsMinMax& box) { return AABB((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f); }

inline void EncloseAABB(BoundsMinMax& box, const AABB& add)
{
    const Vector3f lo = add.m_Center - add.m_Extent;
    const Vector3f hi = add.m_Center + add.m_Extent;
    box.m_Min = Vector3f(std::fmin(box.m_Min.x, lo.x), std::fmin(box.m_Min.y, lo.y), std::fmin(box.m_Min.z, lo.z));
    box.m_Max = Vector3f(std::fmax(box.m_Max.x, hi.x), std::fmax(box.m_Max.y, hi.y), std::fmax(box.m_Max.z, hi.z));
}

// count elements, 16-byte aligned, on the stack up to the scratch size and from TempAlloc beyond;
// Get() is null when that allocation failed. The elements are not initialised.
template<typename T>
class SkinnedScratchArray
{
public:
    explicit SkinnedScratchArray(size_t count)
    {
        const size_t bytes = sizeof(T) * (count > 0 ? count : 1);
        m_Heap = bytes > kSkinnedScratchStackBytes ? static_cast<T*>(KAVRI_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16)) : nullptr;
        m_Data = bytes > kSkinnedScratchStackBytes ? m_Heap : reinterpret_cast<T*>(m_Stack);
    }
    ~SkinnedScratchArray() { KAVRI_FREE(kMemTempAlloc, m_Heap); }
    SkinnedScratchArray(const SkinnedScratchArray&) = delete;
    SkinnedScratchArray& operator=(const SkinnedScratchArray&) = delete;
    T* Get() const { return m_Data; }

private:
    alignas(16) uint8_t m_Stack[kSkinnedScratchStackBytes];
    T* m_Heap;
    T* m_Data;
};

// Bone and list matrices of one computation.
class SkinnedMatrixScratch : public SkinnedScratchArray<Matrix4x4f>
{
public:
    explicit SkinnedMatrixScratch(int32_t count) : SkinnedScratchArray<Matrix4x4f>(count > 0 ? size_t(count) : 1) {}
};
