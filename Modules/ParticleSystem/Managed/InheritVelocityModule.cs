// The inherit-velocity module struct.
// Each property is a pair of internal calls taking the owning system first.
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public sealed partial class ParticleSystem
    {
        public partial struct InheritVelocityModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal InheritVelocityModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public ParticleSystemInheritVelocityMode mode { get { return (ParticleSystemInheritVelocityMode)GetMode(m_ParticleSystem); } set { SetMode(m_ParticleSystem, (int)value); } }
            public MinMaxCurve curve { get { MinMaxCurve value = new MinMaxCurve(); GetCurve(m_ParticleSystem, ref value); return value; } set { SetCurve(m_ParticleSystem, ref value); } }
            public float curveMultiplier { get { return GetCurveMultiplier(m_ParticleSystem); } set { SetCurveMultiplier(m_ParticleSystem, value); } }

            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMode(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMode(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetCurve(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetCurve(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetCurveMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetCurveMultiplier(ParticleSystem system, float value);
        }
    }
}
