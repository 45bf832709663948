// The lights module struct.
// Each property is a pair of internal calls taking the owning system first.
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public sealed partial class ParticleSystem
    {
        public partial struct LightsModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal LightsModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public float ratio { get { return GetRatio(m_ParticleSystem); } set { SetRatio(m_ParticleSystem, value); } }
            public bool useRandomDistribution { get { return GetUseRandomDistribution(m_ParticleSystem); } set { SetUseRandomDistribution(m_ParticleSystem, value); } }
            public Component light { get { return GetLightPrefab(m_ParticleSystem); } set { SetLightPrefab(m_ParticleSystem, value); } }
            public bool useParticleColor { get { return GetUseParticleColor(m_ParticleSystem); } set { SetUseParticleColor(m_ParticleSystem, value); } }
            public bool sizeAffectsRange { get { return GetSizeAffectsRange(m_ParticleSystem); } set { SetSizeAffectsRange(m_ParticleSystem, value); } }
            public bool alphaAffectsIntensity { get { return GetAlphaAffectsIntensity(m_ParticleSystem); } set { SetAlphaAffectsIntensity(m_ParticleSystem, value); } }
            public MinMaxCurve range { get { MinMaxCurve value = new MinMaxCurve(); GetRange(m_ParticleSystem, ref value); return value; } set { SetRange(m_ParticleSystem, ref value); } }
            public float rangeMultiplier { get { return GetRangeMultiplier(m_ParticleSystem); } set { SetRangeMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve intensity { get { MinMaxCurve value = new MinMaxCurve(); GetIntensity(m_ParticleSystem, ref value); return value; } set { SetIntensity(m_ParticleSystem, ref value); } }
            public float intensityMultiplier { get { return GetIntensityMultiplier(m_ParticleSystem); } set { SetIntensityMultiplier(m_ParticleSystem, value); } }
            public int maxLights { get { return GetMaxLights(m_ParticleSystem); } set { SetMaxLights(m_ParticleSystem, value); } }

            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetRatio(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRatio(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetUseRandomDistribution(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetUseRandomDistribution(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern Component GetLightPrefab(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLightPrefab(ParticleSystem system, Component value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetUseParticleColor(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetUseParticleColor(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetSizeAffectsRange(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSizeAffectsRange(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetAlphaAffectsIntensity(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetAlphaAffectsIntensity(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetRange(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRange(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetRangeMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRangeMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetIntensity(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetIntensity(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetIntensityMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetIntensityMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMaxLights(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMaxLights(ParticleSystem system, int value);
        }
    }
}
