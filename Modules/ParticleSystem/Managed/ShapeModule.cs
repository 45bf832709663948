// The shape module struct: where new particles start and where they head.
// Each property is a pair of internal calls taking the owning system first.
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public sealed partial class ParticleSystem
    {
        public partial struct ShapeModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal ShapeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public ParticleSystemShapeType shapeType { get { return (ParticleSystemShapeType)GetShapeType(m_ParticleSystem); } set { SetShapeType(m_ParticleSystem, (int)value); } }
            public float radius { get { return GetRadius(m_ParticleSystem); } set { SetRadius(m_ParticleSystem, value); } }
            public ParticleSystemShapeMultiModeValue radiusMode { get { return (ParticleSystemShapeMultiModeValue)GetRadiusMode(m_ParticleSystem); } set { SetRadiusMode(m_ParticleSystem, (int)value); } }
            public float radiusSpread { get { return GetRadiusSpread(m_ParticleSystem); } set { SetRadiusSpread(m_ParticleSystem, value); } }
            public MinMaxCurve radiusSpeed { get { MinMaxCurve value = new MinMaxCurve(); GetRadiusSpeed(m_ParticleSystem, ref value); return value; } set { SetRadiusSpeed(m_ParticleSystem, ref value); } }
            public float radiusSpeedMultiplier { get { return GetRadiusSpeedMultiplier(m_ParticleSystem); } set { SetRadiusSpeedMultiplier(m_ParticleSystem, value); } }
            public float radiusThickness { get { return GetRadiusThickness(m_ParticleSystem); } set { SetRadiusThickness(m_ParticleSystem, value); } }
            public float angle { get { return GetAngle(m_ParticleSystem); } set { SetAngle(m_ParticleSystem, value); } }
            public float length { get { return GetLength(m_ParticleSystem); } set { SetLength(m_ParticleSystem, value); } }
            public Vector3 boxThickness { get { Vector3 value; INTERNAL_CALL_GetBoxThickness(m_ParticleSystem, out value); return value; } set { INTERNAL_CALL_SetBoxThickness(m_ParticleSystem, ref value); } }
            public ParticleSystemMeshShapeType meshShapeType { get { return (ParticleSystemMeshShapeType)GetMeshShapeType(m_ParticleSystem); } set { SetMeshShapeType(m_ParticleSystem, (int)value); } }
            public Mesh mesh { get { return GetMesh(m_ParticleSystem); } set { SetMesh(m_ParticleSystem, value); } }
            public MeshRenderer meshRenderer { get { return GetMeshRenderer(m_ParticleSystem); } set { SetMeshRenderer(m_ParticleSystem, value); } }
            public Renderer skinnedMeshRenderer { get { return GetSkinnedMeshRenderer(m_ParticleSystem); } set { SetSkinnedMeshRenderer(m_ParticleSystem, value); } }
            public bool useMeshMaterialIndex { get { return GetUseMeshMaterialIndex(m_ParticleSystem); } set { SetUseMeshMaterialIndex(m_ParticleSystem, value); } }
            public int meshMaterialIndex { get { return GetMeshMaterialIndex(m_ParticleSystem); } set { SetMeshMaterialIndex(m_ParticleSystem, value); } }
            public bool useMeshColors { get { return GetUseMeshColors(m_ParticleSystem); } set { SetUseMeshColors(m_ParticleSystem, value); } }
            public float normalOffset { get { return GetNormalOffset(m_ParticleSystem); } set { SetNormalOffset(m_ParticleSystem, value); } }
            public float arc { get { return GetArc(m_ParticleSystem); } set { SetArc(m_ParticleSystem, value); } }
            public ParticleSystemShapeMultiModeValue arcMode { get { return (ParticleSystemShapeMultiModeValue)GetArcMode(m_ParticleSystem); } set { SetArcMode(m_ParticleSystem, (int)value); } }
            public float arcSpread { get { return GetArcSpread(m_ParticleSystem); } set { SetArcSpread(m_ParticleSystem, value); } }
            public MinMaxCurve arcSpeed { get { MinMaxCurve value = new MinMaxCurve(); GetArcSpeed(m_ParticleSystem, ref value); return value; } set { SetArcSpeed(m_ParticleSystem, ref value); } }
            public float arcSpeedMultiplier { get { return GetArcSpeedMultiplier(m_ParticleSystem); } set { SetArcSpeedMultiplier(m_ParticleSystem, value); } }
            public float donutRadius { get { return GetDonutRadius(m_ParticleSystem); } set { SetDonutRadius(m_ParticleSystem, value); } }
            public Vector3 position { get { Vector3 value; INTERNAL_CALL_GetPosition(m_ParticleSystem, out value); return value; } set { INTERNAL_CALL_SetPosition(m_ParticleSystem, ref value); } }
            public Vector3 rotation { get { Vector3 value; INTERNAL_CALL_GetRotation(m_ParticleSystem, out value); return value; } set { INTERNAL_CALL_SetRotation(m_ParticleSystem, ref value); } }
            public Vector3 scale { get { Vector3 value; INTERNAL_CALL_GetScale(m_ParticleSystem, out value); return value; } set { INTERNAL_CALL_SetScale(m_ParticleSystem, ref value); } }
            public float randomDirectionAmount { get { return GetRandomDirectionAmount(m_ParticleSystem); } set { SetRandomDirectionAmount(m_ParticleSystem, value); } }
            public float sphericalDirectionAmount { get { return GetSphericalDirectionAmount(m_ParticleSystem); } set { SetSphericalDirectionAmount(m_ParticleSystem, value); } }
            public float randomPositionAmount { get { return GetRandomPositionAmount(m_ParticleSystem); } set { SetRandomPositionAmount(m_ParticleSystem, value); } }
            public bool alignToDirection { get { return GetAlignToDirection(m_ParticleSystem); } set { SetAlignToDirection(m_ParticleSystem, value); } }

            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetShapeType(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetShapeType(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetRadius(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRadius(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetRadiusMode(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRadiusMode(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetRadiusSpread(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRadiusSpread(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetRadiusSpeed(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRadiusSpeed(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetRadiusSpeedMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRadiusSpeedMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetRadiusThickness(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRadiusThickness(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetAngle(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetAngle(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetLength(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLength(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetBoxThickness(ParticleSystem system, out Vector3 value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetBoxThickness(ParticleSystem system, ref Vector3 value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMeshShapeType(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMeshShapeType(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern Mesh GetMesh(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMesh(ParticleSystem system, Mesh value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern MeshRenderer GetMeshRenderer(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMeshRenderer(ParticleSystem system, MeshRenderer value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern Renderer GetSkinnedMeshRenderer(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSkinnedMeshRenderer(ParticleSystem system, Renderer value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetUseMeshMaterialIndex(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetUseMeshMaterialIndex(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMeshMaterialIndex(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMeshMaterialIndex(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetUseMeshColors(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetUseMeshColors(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetNormalOffset(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetNormalOffset(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetArc(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetArc(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetArcMode(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetArcMode(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetArcSpread(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetArcSpread(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetArcSpeed(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetArcSpeed(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetArcSpeedMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetArcSpeedMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetDonutRadius(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDonutRadius(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetPosition(ParticleSystem system, out Vector3 value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetPosition(ParticleSystem system, ref Vector3 value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetRotation(ParticleSystem system, out Vector3 value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetRotation(ParticleSystem system, ref Vector3 value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetScale(ParticleSystem system, out Vector3 value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetScale(ParticleSystem system, ref Vector3 value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetRandomDirectionAmount(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRandomDirectionAmount(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetSphericalDirectionAmount(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSphericalDirectionAmount(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetRandomPositionAmount(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRandomPositionAmount(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetAlignToDirection(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetAlignToDirection(ParticleSystem system, bool value);
        }
    }
}
