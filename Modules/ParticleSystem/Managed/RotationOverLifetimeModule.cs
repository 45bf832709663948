// The rotation over lifetime module struct: its one field, the system it was obtained from.
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public sealed partial class ParticleSystem
    {
        public partial struct RotationOverLifetimeModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal RotationOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
        }
    }
}
