// KavriEngine.GeometryUtility over the math layer.
#include "Runtime/Bindings/GeometryUtilityBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
// Gives a typed pointer to the first element of a managed array. The size of T is used as the
// element size, so T must have the same layout as the managed struct.
template<class T>
T* ElementsOf(MonoArray* array)
{
    // An empty array has no element 0 to take the address of, so it gives null just as a null
    // array does.
    return array != nullptr && GetManagedArrayLength(array) != 0 ? static_cast<T*>(GetManagedArrayElementAddress(array, 0, int(sizeof(T))))
                                                                 : nullptr;
}
}

void GeometryUtility_Internal_ExtractPlanes_Injected(MonoArray* planes, const Matrix4x4f* worldToClip)
{
    // The length is tested before anything is written, so an array of 5 raises and keeps its
    // contents. A longer array is accepted.
    if (GetManagedArrayLength(planes) < uint32_t(kFrustumPlaneCount))
        RaiseArgumentException("Planes array must be of length 6.");
    // The length test has ruled out null and empty arrays, so the element pointer is valid here.
    ExtractFrustumPlanes(*worldToClip, ElementsOf<Plane>(planes));
}

bool GeometryUtility_TestPlanesAABB_Injected(MonoArray* planes, const AABB* bounds)
{
    // The pointer and the count agree: a null or empty array gives a null pointer with count 0.
    return IntersectsPlaneList(*bounds, ElementsOf<Plane>(planes), int(GetManagedArrayLength(planes)));
}

void GeometryUtility_Internal_CalculateBounds_Injected(MonoArray* positions, const Matrix4x4f* transform, AABB* out)
{
    *out = ComputePointsAABB(*transform, ElementsOf<Vector3f>(positions), GetManagedArrayLength(positions));
}

namespace
{
const char* const kGeometryUtilityNames[] = {
    "KavriEngine.GeometryUtility::Internal_ExtractPlanes_Injected",
    "KavriEngine.GeometryUtility::TestPlanesAABB_Injected",
    "KavriEngine.GeometryUtility::Internal_CalculateBounds_Injected",
    nullptr,
};
const void* const kGeometryUtilityFunctions[] = {
    reinterpret_cast<const void*>(&GeometryUtility_Internal_ExtractPlanes_Injected),
    reinterpret_cast<const void*>(&GeometryUtility_TestPlanesAABB_Injected),
    reinterpret_cast<const void*>(&GeometryUtility_Internal_CalculateBounds_Injected),
};
// 4 names with the closing null stand against 3 functions.
static_assert(sizeof(kGeometryUtilityNames) / sizeof(kGeometryUtilityNames[0]) ==
    sizeof(kGeometryUtilityFunctions) / sizeof(kGeometryUtilityFunctions[0]) + 1);
}

void RegisterGeometryUtilityBindings()
{
    RegisterBindingTable(kGeometryUtilityNames, kGeometryUtilityFunctions);
}
