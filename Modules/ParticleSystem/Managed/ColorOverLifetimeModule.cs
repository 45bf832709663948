// The colour-over-lifetime module struct.
// Each property is a pair of internal calls taking the owning system first.
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public sealed partial class ParticleSystem
    {
        public partial struct ColorOverLifetimeModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal ColorOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxGradient color { get { MinMaxGradient value = new MinMaxGradient(); GetColor(m_ParticleSystem, ref value); return value; } set { SetColor(m_ParticleSystem, ref value); } }

            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetColor(ParticleSystem system, ref MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetColor(ParticleSystem system, ref MinMaxGradient gradient);
        }
    }
}
