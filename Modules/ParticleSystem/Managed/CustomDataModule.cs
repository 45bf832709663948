// The custom data module: two streams of per-particle vectors or colours.
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public sealed partial class ParticleSystem
    {
        public partial struct CustomDataModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal CustomDataModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern bool GetEnabled(ParticleSystem system);
            public void SetMode(ParticleSystemCustomData stream, ParticleSystemCustomDataMode mode) { SetMode(m_ParticleSystem, (int)stream, (int)mode); }
            public ParticleSystemCustomDataMode GetMode(ParticleSystemCustomData stream) { return (ParticleSystemCustomDataMode)GetMode(m_ParticleSystem, (int)stream); }
            public void SetVectorComponentCount(ParticleSystemCustomData stream, int count) { SetVectorComponentCount(m_ParticleSystem, (int)stream, count); }
            public int GetVectorComponentCount(ParticleSystemCustomData stream) { return GetVectorComponentCount(m_ParticleSystem, (int)stream); }
            public void SetVector(ParticleSystemCustomData stream, int component, MinMaxCurve curve) { SetVector(m_ParticleSystem, (int)stream, component, ref curve); }
            public MinMaxCurve GetVector(ParticleSystemCustomData stream, int component) { MinMaxCurve r = new MinMaxCurve(); GetVector(m_ParticleSystem, (int)stream, component, ref r); return r; }
            public void SetColor(ParticleSystemCustomData stream, MinMaxGradient gradient) { SetColor(m_ParticleSystem, (int)stream, ref gradient); }
            public MinMaxGradient GetColor(ParticleSystemCustomData stream) { MinMaxGradient r = new MinMaxGradient(); GetColor(m_ParticleSystem, (int)stream, ref r); return r; }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetMode(ParticleSystem system, int stream, int mode);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern int GetMode(ParticleSystem system, int stream);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetVectorComponentCount(ParticleSystem system, int stream, int count);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern int GetVectorComponentCount(ParticleSystem system, int stream);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetColor(ParticleSystem system, int stream, ref MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void GetColor(ParticleSystem system, int stream, ref MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetVector(ParticleSystem system, int stream, int component, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void GetVector(ParticleSystem system, int stream, int component, ref MinMaxCurve curve);
        }
    }
}
