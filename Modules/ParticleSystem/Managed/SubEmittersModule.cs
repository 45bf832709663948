// The sub-emitters module struct: its list, by index or by type and position.
// Each property is a pair of internal calls taking the owning system first.
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public sealed partial class ParticleSystem
    {
        public partial struct SubEmittersModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal SubEmittersModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public int subEmittersCount { get { return GetSubEmittersCount(m_ParticleSystem); } }
            public ParticleSystem birth0 { get { return GetBirth(m_ParticleSystem, 0); } set { SetBirth(m_ParticleSystem, 0, value); } }
            public ParticleSystem birth1 { get { return GetBirth(m_ParticleSystem, 1); } set { SetBirth(m_ParticleSystem, 1, value); } }
            public ParticleSystem collision0 { get { return GetCollision(m_ParticleSystem, 0); } set { SetCollision(m_ParticleSystem, 0, value); } }
            public ParticleSystem collision1 { get { return GetCollision(m_ParticleSystem, 1); } set { SetCollision(m_ParticleSystem, 1, value); } }
            public ParticleSystem death0 { get { return GetDeath(m_ParticleSystem, 0); } set { SetDeath(m_ParticleSystem, 0, value); } }
            public ParticleSystem death1 { get { return GetDeath(m_ParticleSystem, 1); } set { SetDeath(m_ParticleSystem, 1, value); } }
            public ParticleSystem GetBirth(int index) { return GetBirth(m_ParticleSystem, index); }
            public void SetBirth(int index, ParticleSystem emitter) { SetBirth(m_ParticleSystem, index, emitter); }
            public ParticleSystem GetCollision(int index) { return GetCollision(m_ParticleSystem, index); }
            public void SetCollision(int index, ParticleSystem emitter) { SetCollision(m_ParticleSystem, index, emitter); }
            public ParticleSystem GetDeath(int index) { return GetDeath(m_ParticleSystem, index); }
            public void SetDeath(int index, ParticleSystem emitter) { SetDeath(m_ParticleSystem, index, emitter); }
            public void AddSubEmitter(ParticleSystem subEmitter, ParticleSystemSubEmitterType type, ParticleSystemSubEmitterProperties properties) { AddSubEmitter(m_ParticleSystem, subEmitter, (int)type, (int)properties); }
            public void RemoveSubEmitter(int index) { RemoveSubEmitter(m_ParticleSystem, index); }
            public ParticleSystem GetSubEmitterSystem(int index) { return GetSubEmitterSystem(m_ParticleSystem, index); }
            public void SetSubEmitterSystem(int index, ParticleSystem subEmitter) { SetSubEmitterSystem(m_ParticleSystem, index, subEmitter); }
            public ParticleSystemSubEmitterType GetSubEmitterType(int index) { return (ParticleSystemSubEmitterType)GetSubEmitterType(m_ParticleSystem, index); }
            public void SetSubEmitterType(int index, ParticleSystemSubEmitterType type) { SetSubEmitterType(m_ParticleSystem, index, (int)type); }
            public ParticleSystemSubEmitterProperties GetSubEmitterProperties(int index) { return (ParticleSystemSubEmitterProperties)GetSubEmitterProperties(m_ParticleSystem, index); }
            public void SetSubEmitterProperties(int index, ParticleSystemSubEmitterProperties properties) { SetSubEmitterProperties(m_ParticleSystem, index, (int)properties); }

            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetSubEmittersCount(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetBirth(ParticleSystem system, int index, ParticleSystem emitter);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern ParticleSystem GetBirth(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetCollision(ParticleSystem system, int index, ParticleSystem emitter);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern ParticleSystem GetCollision(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDeath(ParticleSystem system, int index, ParticleSystem emitter);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern ParticleSystem GetDeath(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void AddSubEmitter(ParticleSystem system, ParticleSystem subEmitter, int type, int properties);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void RemoveSubEmitter(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSubEmitterSystem(ParticleSystem system, int index, ParticleSystem subEmitter);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern ParticleSystem GetSubEmitterSystem(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSubEmitterType(ParticleSystem system, int index, int type);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetSubEmitterType(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSubEmitterProperties(ParticleSystem system, int index, int properties);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetSubEmitterProperties(ParticleSystem system, int index);
        }
    }
}
