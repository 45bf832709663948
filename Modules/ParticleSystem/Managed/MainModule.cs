// The main module: the start values, gravity and particle limit, and the system's main settings.
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public sealed partial class ParticleSystem
    {
        public partial struct MainModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal MainModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern bool GetEnabled(ParticleSystem system);
            public float duration { get { return GetDuration(m_ParticleSystem); } set { SetDuration(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetDuration(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern float GetDuration(ParticleSystem system);
            public bool loop { get { return GetLoop(m_ParticleSystem); } set { SetLoop(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetLoop(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern bool GetLoop(ParticleSystem system);
            public bool prewarm { get { return GetPrewarm(m_ParticleSystem); } set { SetPrewarm(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetPrewarm(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern bool GetPrewarm(ParticleSystem system);
            public MinMaxCurve startDelay { get { MinMaxCurve r = new MinMaxCurve(); GetStartDelay(m_ParticleSystem, ref r); return r; } set { SetStartDelay(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetStartDelay(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void GetStartDelay(ParticleSystem system, ref MinMaxCurve curve);
            public float startDelayMultiplier { get { return GetStartDelayMultiplier(m_ParticleSystem); } set { SetStartDelayMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetStartDelayMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern float GetStartDelayMultiplier(ParticleSystem system);
            public MinMaxCurve startLifetime { get { MinMaxCurve r = new MinMaxCurve(); GetStartLifetime(m_ParticleSystem, ref r); return r; } set { SetStartLifetime(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetStartLifetime(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void GetStartLifetime(ParticleSystem system, ref MinMaxCurve curve);
            public float startLifetimeMultiplier { get { return GetStartLifetimeMultiplier(m_ParticleSystem); } set { SetStartLifetimeMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetStartLifetimeMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern float GetStartLifetimeMultiplier(ParticleSystem system);
            public MinMaxCurve startSpeed { get { MinMaxCurve r = new MinMaxCurve(); GetStartSpeed(m_ParticleSystem, ref r); return r; } set { SetStartSpeed(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetStartSpeed(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void GetStartSpeed(ParticleSystem system, ref MinMaxCurve curve);
            public float startSpeedMultiplier { get { return GetStartSpeedMultiplier(m_ParticleSystem); } set { SetStartSpeedMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetStartSpeedMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern float GetStartSpeedMultiplier(ParticleSystem system);
            public bool startSize3D { get { return GetStartSize3D(m_ParticleSystem); } set { SetStartSize3D(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetStartSize3D(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern bool GetStartSize3D(ParticleSystem system);
            public MinMaxCurve startSize { get { return startSizeX; } set { startSizeX = value; } }
            public MinMaxCurve startSizeX { get { MinMaxCurve r = new MinMaxCurve(); GetStartSizeX(m_ParticleSystem, ref r); return r; } set { SetStartSizeX(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetStartSizeX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void GetStartSizeX(ParticleSystem system, ref MinMaxCurve curve);
            public float startSizeXMultiplier { get { return GetStartSizeXMultiplier(m_ParticleSystem); } set { SetStartSizeXMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetStartSizeXMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern float GetStartSizeXMultiplier(ParticleSystem system);
            public MinMaxCurve startSizeY { get { MinMaxCurve r = new MinMaxCurve(); GetStartSizeY(m_ParticleSystem, ref r); return r; } set { SetStartSizeY(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetStartSizeY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void GetStartSizeY(ParticleSystem system, ref MinMaxCurve curve);
            public float startSizeYMultiplier { get { return GetStartSizeYMultiplier(m_ParticleSystem); } set { SetStartSizeYMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetStartSizeYMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern float GetStartSizeYMultiplier(ParticleSystem system);
            public MinMaxCurve startSizeZ { get { MinMaxCurve r = new MinMaxCurve(); GetStartSizeZ(m_ParticleSystem, ref r); return r; } set { SetStartSizeZ(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetStartSizeZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void GetStartSizeZ(ParticleSystem system, ref MinMaxCurve curve);
            public float startSizeZMultiplier { get { return GetStartSizeZMultiplier(m_ParticleSystem); } set { SetStartSizeZMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetStartSizeZMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern float GetStartSizeZMultiplier(ParticleSystem system);
            public bool startRotation3D { get { return GetStartRotation3D(m_ParticleSystem); } set { SetStartRotation3D(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetStartRotation3D(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern bool GetStartRotation3D(ParticleSystem system);
            public MinMaxCurve startRotationX { get { MinMaxCurve r = new MinMaxCurve(); GetStartRotationX(m_ParticleSystem, ref r); return r; } set { SetStartRotationX(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetStartRotationX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void GetStartRotationX(ParticleSystem system, ref MinMaxCurve curve);
            public float startRotationXMultiplier { get { return GetStartRotationXMultiplier(m_ParticleSystem); } set { SetStartRotationXMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetStartRotationXMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern float GetStartRotationXMultiplier(ParticleSystem system);
            public MinMaxCurve startRotationY { get { MinMaxCurve r = new MinMaxCurve(); GetStartRotationY(m_ParticleSystem, ref r); return r; } set { SetStartRotationY(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetStartRotationY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void GetStartRotationY(ParticleSystem system, ref MinMaxCurve curve);
            public float startRotationYMultiplier { get { return GetStartRotationYMultiplier(m_ParticleSystem); } set { SetStartRotationYMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetStartRotationYMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern float GetStartRotationYMultiplier(ParticleSystem system);
            public MinMaxCurve startRotation { get { return startRotationZ; } set { startRotationZ = value; } }
            public MinMaxCurve startRotationZ { get { MinMaxCurve r = new MinMaxCurve(); GetStartRotationZ(m_ParticleSystem, ref r); return r; } set { SetStartRotationZ(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetStartRotationZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void GetStartRotationZ(ParticleSystem system, ref MinMaxCurve curve);
            public float startRotationZMultiplier { get { return GetStartRotationZMultiplier(m_ParticleSystem); } set { SetStartRotationZMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetStartRotationZMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern float GetStartRotationZMultiplier(ParticleSystem system);
            public float randomizeRotationDirection { get { return GetRandomizeRotationDirection(m_ParticleSystem); } set { SetRandomizeRotationDirection(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetRandomizeRotationDirection(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern float GetRandomizeRotationDirection(ParticleSystem system);
            public MinMaxGradient startColor { get { MinMaxGradient r = new MinMaxGradient(); GetStartColor(m_ParticleSystem, ref r); return r; } set { SetStartColor(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetStartColor(ParticleSystem system, ref MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void GetStartColor(ParticleSystem system, ref MinMaxGradient gradient);
            public MinMaxCurve gravityModifier { get { MinMaxCurve r = new MinMaxCurve(); GetGravityModifier(m_ParticleSystem, ref r); return r; } set { SetGravityModifier(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetGravityModifier(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void GetGravityModifier(ParticleSystem system, ref MinMaxCurve curve);
            public float gravityModifierMultiplier { get { return GetGravityModifierMultiplier(m_ParticleSystem); } set { SetGravityModifierMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetGravityModifierMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern float GetGravityModifierMultiplier(ParticleSystem system);
            public ParticleSystemSimulationSpace simulationSpace { get { return (ParticleSystemSimulationSpace)GetSimulationSpace(m_ParticleSystem); } set { SetSimulationSpace(m_ParticleSystem, (int)value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetSimulationSpace(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern int GetSimulationSpace(ParticleSystem system);
            public Transform customSimulationSpace { get { return GetCustomSimulationSpace(m_ParticleSystem); } set { SetCustomSimulationSpace(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetCustomSimulationSpace(ParticleSystem system, Transform value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern Transform GetCustomSimulationSpace(ParticleSystem system);
            public float simulationSpeed { get { return GetSimulationSpeed(m_ParticleSystem); } set { SetSimulationSpeed(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetSimulationSpeed(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern float GetSimulationSpeed(ParticleSystem system);
            public bool useUnscaledTime { get { return GetUseUnscaledTime(m_ParticleSystem); } set { SetUseUnscaledTime(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetUseUnscaledTime(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern bool GetUseUnscaledTime(ParticleSystem system);
            public ParticleSystemScalingMode scalingMode { get { return (ParticleSystemScalingMode)GetScalingMode(m_ParticleSystem); } set { SetScalingMode(m_ParticleSystem, (int)value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetScalingMode(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern int GetScalingMode(ParticleSystem system);
            public bool playOnAwake { get { return GetPlayOnAwake(m_ParticleSystem); } set { SetPlayOnAwake(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetPlayOnAwake(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern bool GetPlayOnAwake(ParticleSystem system);
            public int maxParticles { get { return GetMaxParticles(m_ParticleSystem); } set { SetMaxParticles(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetMaxParticles(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern int GetMaxParticles(ParticleSystem system);
            public bool useRigidbodyForVelocity { get { return GetUseRigidbodyForVelocity(m_ParticleSystem); } set { SetUseRigidbodyForVelocity(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetUseRigidbodyForVelocity(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern bool GetUseRigidbodyForVelocity(ParticleSystem system);
            public ParticleSystemStopAction stopAction { get { return (ParticleSystemStopAction)GetStopAction(m_ParticleSystem); } set { SetStopAction(m_ParticleSystem, (int)value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetStopAction(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern int GetStopAction(ParticleSystem system);
        }
    }
}
