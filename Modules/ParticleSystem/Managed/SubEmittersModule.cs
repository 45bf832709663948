// The sub emitters module struct: its one field, the system it was obtained from.
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public sealed partial class ParticleSystem
    {
        public partial struct SubEmittersModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal SubEmittersModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
        }
    }
}
