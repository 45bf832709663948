// The 64 internal calls of "KavriEngine.ParticleSystem/ShapeModule": the emission shape's settings held
// to the ranges their stored form keeps, angles in degrees; a changed mesh, mesh renderer or
// skinned mesh renderer drops the cached mesh.
#include "Modules/ParticleSystem/Bindings/ModuleStructCallRows.h"

// Binds the script-side shape settings to the fields under "shape" through one table of rows,
// expanded twice: once into the call functions and once into the call group. A row gives the value
// kind, the module, the script name, the field and up to two arguments for that kind, mostly the
// lowest and highest value, with _ where there is none. The 32 rows make up the 64 calls, two per
// row. A multiplier row names the same field and bounds as its curve row, so the two have to
// change together.
#define SHAPE_MODULE_CALLS(ROW) \
    ROW(BOOL, ShapeModule, Enabled, shape.enabled, _, _) \
    ROW(INT, ShapeModule, ShapeType, shape.type, 0, 17) \
    ROW(FLOAT, ShapeModule, Radius, shape.radius.value, 0.01f, kCurveUnlimited.hi) \
    ROW(INT, ShapeModule, RadiusMode, shape.radius.mode, 0, 3) \
    ROW(FLOAT, ShapeModule, RadiusSpread, shape.radius.spread, 0.0f, 1.0f) \
    ROW(CURVE, ShapeModule, RadiusSpeed, shape.radius.speed, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(MULTIPLIER, ShapeModule, RadiusSpeedMultiplier, shape.radius.speed, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(FLOAT, ShapeModule, RadiusThickness, shape.radiusThickness, 0.0f, 1.0f) \
    ROW(FLOAT, ShapeModule, Angle, shape.angle, 0.0f, 90.0f) \
    ROW(FLOAT, ShapeModule, Length, shape.length, 0.0f, kCurveUnlimited.hi) \
    ROW(VECTOR3, ShapeModule, BoxThickness, shape.boxThickness, 0.0f, 1.0f) \
    ROW(INT, ShapeModule, MeshShapeType, shape.placementMode, 0, 2) \
    ROW(OBJECT, ShapeModule, Mesh, shape.m_Mesh, true, _) \
    ROW(OBJECT, ShapeModule, MeshRenderer, shape.m_MeshRenderer, true, _) \
    ROW(OBJECT, ShapeModule, SkinnedMeshRenderer, shape.m_SkinnedMeshRenderer, true, _) \
    ROW(BOOL, ShapeModule, UseMeshMaterialIndex, shape.m_UseMeshMaterialIndex, _, _) \
    ROW(INT, ShapeModule, MeshMaterialIndex, shape.m_MeshMaterialIndex, 0, INT32_MAX) \
    ROW(BOOL, ShapeModule, UseMeshColors, shape.m_UseMeshColors, _, _) \
    ROW(FLOAT, ShapeModule, NormalOffset, shape.m_MeshNormalOffset, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(FLOAT, ShapeModule, Arc, shape.arc.value, 0.0f, 360.0f) \
    ROW(INT, ShapeModule, ArcMode, shape.arc.mode, 0, 3) \
    ROW(FLOAT, ShapeModule, ArcSpread, shape.arc.spread, 0.0f, 1.0f) \
    ROW(CURVE, ShapeModule, ArcSpeed, shape.arc.speed, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(MULTIPLIER, ShapeModule, ArcSpeedMultiplier, shape.arc.speed, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(FLOAT, ShapeModule, DonutRadius, shape.donutRadius, 0.01f, kCurveUnlimited.hi) \
    ROW(VECTOR3, ShapeModule, Position, shape.m_Position, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(VECTOR3, ShapeModule, Rotation, shape.m_Rotation, kCurveUnlimited.lo, kCurveUnlimited.hi) \
    ROW(VECTOR3, ShapeModule, Scale, shape.m_Scale, 0.0f, kCurveUnlimited.hi) \
    ROW(FLOAT, ShapeModule, RandomDirectionAmount, shape.randomDirectionAmount, 0.0f, 1.0f) \
    ROW(FLOAT, ShapeModule, SphericalDirectionAmount, shape.sphericalDirectionAmount, 0.0f, 1.0f) \
    ROW(FLOAT, ShapeModule, RandomPositionAmount, shape.randomPositionAmount, 0.0f, kCurveUnlimited.hi) \
    ROW(BOOL, ShapeModule, AlignToDirection, shape.alignToDirection, _, _)

namespace
{
// Expanded inside the unnamed namespace, which keeps the generated names local to this source, so
// other bindings can use equal names without a clash at link time.
SHAPE_MODULE_CALLS(KAVRI_MODULE_CALL_FUNCTIONS)
} // namespace

// Takes the same row list as the expansion above, so a new row reaches both the functions and the
// group without a second edit.
KAVRI_MODULE_CALL_GROUP(ShapeModule, SHAPE_MODULE_CALLS)
