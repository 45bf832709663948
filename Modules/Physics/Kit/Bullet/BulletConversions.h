// Conversions between the kit's value types and the solver's. Included by the back end's .cpp
// files after the solver's headers (this header includes none itself).
#pragma once

#include "Modules/Physics/Kit/PxKitTypes.h"

inline btVector3 ToSolver(const PxVec3& v)
{
    return btVector3(v.x, v.y, v.z);
}
inline btQuaternion ToSolver(const PxQuat& q)
{
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline btTransform ToSolver(const PxTransform& t)
{
    return btTransform(ToSolver(t.q), ToSolver(t.p));
}
inline PxVec3 FromSolver(const btVector3& v)
{
    return PxVec3(v.x(), v.y(), v.z());
}
inline PxQuat FromSolver(const btQuaternion& q)
{
    return PxQuat(q.x(), q.y(), q.z(), q.w());
}
inline PxTransform FromSolver(const btTransform& t)
{
    return PxTransform(FromSolver(t.getOrigin()), FromSolver(t.getRotation()));
}
