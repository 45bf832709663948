// The trigger module struct with its six collider slots.
// Each property is a pair of internal calls taking the owning system first.
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public sealed partial class ParticleSystem
    {
        public partial struct TriggerModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal TriggerModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public ParticleSystemOverlapAction inside { get { return (ParticleSystemOverlapAction)GetInside(m_ParticleSystem); } set { SetInside(m_ParticleSystem, (int)value); } }
            public ParticleSystemOverlapAction outside { get { return (ParticleSystemOverlapAction)GetOutside(m_ParticleSystem); } set { SetOutside(m_ParticleSystem, (int)value); } }
            public ParticleSystemOverlapAction enter { get { return (ParticleSystemOverlapAction)GetEnter(m_ParticleSystem); } set { SetEnter(m_ParticleSystem, (int)value); } }
            public ParticleSystemOverlapAction exit { get { return (ParticleSystemOverlapAction)GetExit(m_ParticleSystem); } set { SetExit(m_ParticleSystem, (int)value); } }
            public float radiusScale { get { return GetRadiusScale(m_ParticleSystem); } set { SetRadiusScale(m_ParticleSystem, value); } }
            public int maxColliderCount { get { return GetMaxColliderCount(); } }
            public Component GetCollider(int index) { return GetCollider(m_ParticleSystem, index); }
            public void SetCollider(int index, Component collider) { SetCollider(m_ParticleSystem, index, collider); }

            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMaxColliderCount();
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetInside(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetInside(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetOutside(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetOutside(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetEnter(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnter(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetExit(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetExit(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetRadiusScale(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRadiusScale(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetCollider(ParticleSystem system, int index, Component collider);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern Component GetCollider(ParticleSystem system, int index);
        }
    }
}
