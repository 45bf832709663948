// The emission module: the rates over time and distance and the eight burst slots.
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public sealed partial class ParticleSystem
    {
        public partial struct EmissionModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal EmissionModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern bool GetEnabled(ParticleSystem system);
            public MinMaxCurve rateOverTime { get { MinMaxCurve r = new MinMaxCurve(); GetRateOverTime(m_ParticleSystem, ref r); return r; } set { SetRateOverTime(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetRateOverTime(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void GetRateOverTime(ParticleSystem system, ref MinMaxCurve curve);
            public float rateOverTimeMultiplier { get { return GetRateOverTimeMultiplier(m_ParticleSystem); } set { SetRateOverTimeMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetRateOverTimeMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern float GetRateOverTimeMultiplier(ParticleSystem system);
            public MinMaxCurve rateOverDistance { get { MinMaxCurve r = new MinMaxCurve(); GetRateOverDistance(m_ParticleSystem, ref r); return r; } set { SetRateOverDistance(m_ParticleSystem, ref value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetRateOverDistance(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void GetRateOverDistance(ParticleSystem system, ref MinMaxCurve curve);
            public float rateOverDistanceMultiplier { get { return GetRateOverDistanceMultiplier(m_ParticleSystem); } set { SetRateOverDistanceMultiplier(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetRateOverDistanceMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern float GetRateOverDistanceMultiplier(ParticleSystem system);
            public int burstCount { get { return GetBurstCount(m_ParticleSystem); } set { SetBurstCount(m_ParticleSystem, value); } }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void SetBurstCount(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern int GetBurstCount(ParticleSystem system);
            public void SetBursts(Burst[] bursts) { SetBursts(bursts, bursts.Length); }
            public void SetBursts(Burst[] bursts, int size)
            {
                burstCount = size;
                for (int i = 0; i < size; i++)
                    INTERNAL_CALL_SetBurst(m_ParticleSystem, i, ref bursts[i]);
            }
            public int GetBursts(Burst[] bursts)
            {
                int count = burstCount;
                for (int i = 0; i < count; i++)
                    INTERNAL_CALL_GetBurst(m_ParticleSystem, i, out bursts[i]);
                return count;
            }
            public void SetBurst(int index, Burst burst) { INTERNAL_CALL_SetBurst(m_ParticleSystem, index, ref burst); }
            public Burst GetBurst(int index) { Burst burst; INTERNAL_CALL_GetBurst(m_ParticleSystem, index, out burst); return burst; }
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void INTERNAL_CALL_SetBurst(ParticleSystem system, int index, ref Burst burst);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void INTERNAL_CALL_GetBurst(ParticleSystem system, int index, out Burst burst);
        }
    }
}
