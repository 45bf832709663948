// The trail module struct.
// Each property is a pair of internal calls taking the owning system first.
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public sealed partial class ParticleSystem
    {
        public partial struct TrailModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal TrailModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public ParticleSystemTrailMode mode { get { return (ParticleSystemTrailMode)GetMode(m_ParticleSystem); } set { SetMode(m_ParticleSystem, (int)value); } }
            public float ratio { get { return GetRatio(m_ParticleSystem); } set { SetRatio(m_ParticleSystem, value); } }
            public MinMaxCurve lifetime { get { MinMaxCurve value = new MinMaxCurve(); GetLifetime(m_ParticleSystem, ref value); return value; } set { SetLifetime(m_ParticleSystem, ref value); } }
            public float lifetimeMultiplier { get { return GetLifetimeMultiplier(m_ParticleSystem); } set { SetLifetimeMultiplier(m_ParticleSystem, value); } }
            public float minVertexDistance { get { return GetMinVertexDistance(m_ParticleSystem); } set { SetMinVertexDistance(m_ParticleSystem, value); } }
            public ParticleSystemTrailTextureMode textureMode { get { return (ParticleSystemTrailTextureMode)GetTextureMode(m_ParticleSystem); } set { SetTextureMode(m_ParticleSystem, (int)value); } }
            public bool worldSpace { get { return GetWorldSpace(m_ParticleSystem); } set { SetWorldSpace(m_ParticleSystem, value); } }
            public bool dieWithParticles { get { return GetDieWithParticles(m_ParticleSystem); } set { SetDieWithParticles(m_ParticleSystem, value); } }
            public bool sizeAffectsWidth { get { return GetSizeAffectsWidth(m_ParticleSystem); } set { SetSizeAffectsWidth(m_ParticleSystem, value); } }
            public bool sizeAffectsLifetime { get { return GetSizeAffectsLifetime(m_ParticleSystem); } set { SetSizeAffectsLifetime(m_ParticleSystem, value); } }
            public bool inheritParticleColor { get { return GetInheritParticleColor(m_ParticleSystem); } set { SetInheritParticleColor(m_ParticleSystem, value); } }
            public MinMaxGradient colorOverLifetime { get { MinMaxGradient value = new MinMaxGradient(); GetColorOverLifetime(m_ParticleSystem, ref value); return value; } set { SetColorOverLifetime(m_ParticleSystem, ref value); } }
            public MinMaxCurve widthOverTrail { get { MinMaxCurve value = new MinMaxCurve(); GetWidthOverTrail(m_ParticleSystem, ref value); return value; } set { SetWidthOverTrail(m_ParticleSystem, ref value); } }
            public float widthOverTrailMultiplier { get { return GetWidthOverTrailMultiplier(m_ParticleSystem); } set { SetWidthOverTrailMultiplier(m_ParticleSystem, value); } }
            public MinMaxGradient colorOverTrail { get { MinMaxGradient value = new MinMaxGradient(); GetColorOverTrail(m_ParticleSystem, ref value); return value; } set { SetColorOverTrail(m_ParticleSystem, ref value); } }
            public bool generateLightingData { get { return GetGenerateLightingData(m_ParticleSystem); } set { SetGenerateLightingData(m_ParticleSystem, value); } }
            public int ribbonCount { get { return GetRibbonCount(m_ParticleSystem); } set { SetRibbonCount(m_ParticleSystem, value); } }

            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMode(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMode(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetRatio(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRatio(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetLifetime(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLifetime(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetLifetimeMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLifetimeMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetMinVertexDistance(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMinVertexDistance(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetTextureMode(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetTextureMode(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetWorldSpace(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetWorldSpace(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetDieWithParticles(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDieWithParticles(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetSizeAffectsWidth(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSizeAffectsWidth(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetSizeAffectsLifetime(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSizeAffectsLifetime(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetInheritParticleColor(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetInheritParticleColor(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetColorOverLifetime(ParticleSystem system, ref MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetColorOverLifetime(ParticleSystem system, ref MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetWidthOverTrail(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetWidthOverTrail(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetWidthOverTrailMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetWidthOverTrailMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetColorOverTrail(ParticleSystem system, ref MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetColorOverTrail(ParticleSystem system, ref MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetGenerateLightingData(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGenerateLightingData(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetRibbonCount(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRibbonCount(ParticleSystem system, int value);
        }
    }
}
