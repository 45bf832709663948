// The color by speed module struct: its one field, the system it was obtained from.
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public sealed partial class ParticleSystem
    {
        public partial struct ColorBySpeedModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal ColorBySpeedModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
        }
    }
}
