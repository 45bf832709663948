// One particle as scripts read and write it: thirty four-byte fields, the engine's layout.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine
{
    public sealed partial class ParticleSystem
    {
        [StructLayout(LayoutKind.Sequential)]
        public struct Particle
        {
            Vector3 m_Position;
            Vector3 m_Velocity;
            Vector3 m_AnimatedVelocity;
            Vector3 m_InitialVelocity;
            Vector3 m_AxisOfRotation;
            Vector3 m_Rotation;
            Vector3 m_AngularVelocity;
            Vector3 m_StartSize;
            Color32 m_StartColor;
            uint m_RandomSeed;
            float m_Lifetime;
            float m_StartLifetime;
            float m_EmitAccumulator0;
            float m_EmitAccumulator1;

            public Vector3 position { get { return m_Position; } set { m_Position = value; } }
            public Vector3 velocity { get { return m_Velocity; } set { m_Velocity = value; } }
            public Vector3 animatedVelocity { get { return m_AnimatedVelocity; } }
            public Vector3 totalVelocity
            {
                get
                {
                    Vector3 v;
                    v.x = m_Velocity.x + m_AnimatedVelocity.x;
                    v.y = m_Velocity.y + m_AnimatedVelocity.y;
                    v.z = m_Velocity.z + m_AnimatedVelocity.z;
                    return v;
                }
            }
            public float remainingLifetime { get { return m_Lifetime; } set { m_Lifetime = value; } }
            public float startLifetime { get { return m_StartLifetime; } set { m_StartLifetime = value; } }
            public Color32 startColor { get { return m_StartColor; } set { m_StartColor = value; } }
            public uint randomSeed { get { return m_RandomSeed; } set { m_RandomSeed = value; } }
            public Vector3 axisOfRotation { get { return m_AxisOfRotation; } set { m_AxisOfRotation = value; } }
            public float startSize { get { return m_StartSize.x; } set { m_StartSize.x = value; m_StartSize.y = value; m_StartSize.z = value; } }
            public Vector3 startSize3D { get { return m_StartSize; } set { m_StartSize = value; } }
            public float rotation { get { return m_Rotation.z * 57.29578f; } set { m_Rotation.x = 0; m_Rotation.y = 0; m_Rotation.z = value * 0.017453292f; } }
            public Vector3 rotation3D
            {
                get { Vector3 v; v.x = m_Rotation.x * 57.29578f; v.y = m_Rotation.y * 57.29578f; v.z = m_Rotation.z * 57.29578f; return v; }
                set { m_Rotation.x = value.x * 0.017453292f; m_Rotation.y = value.y * 0.017453292f; m_Rotation.z = value.z * 0.017453292f; }
            }
            public float angularVelocity { get { return m_AngularVelocity.z * 57.29578f; } set { m_AngularVelocity.x = 0; m_AngularVelocity.y = 0; m_AngularVelocity.z = value * 0.017453292f; } }
            public Vector3 angularVelocity3D
            {
                get { Vector3 v; v.x = m_AngularVelocity.x * 57.29578f; v.y = m_AngularVelocity.y * 57.29578f; v.z = m_AngularVelocity.z * 57.29578f; return v; }
                set { m_AngularVelocity.x = value.x * 0.017453292f; m_AngularVelocity.y = value.y * 0.017453292f; m_AngularVelocity.z = value.z * 0.017453292f; }
            }

            public float GetCurrentSize(ParticleSystem system) { return GetCurrentSize(system, ref this); }
            public Vector3 GetCurrentSize3D(ParticleSystem system)
            {
                Vector3 size;
                INTERNAL_CALL_GetCurrentSize3D(system, ref this, out size);
                return size;
            }
            public Color32 GetCurrentColor(ParticleSystem system)
            {
                Color32 color;
                INTERNAL_CALL_GetCurrentColor(system, ref this, out color);
                return color;
            }

            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern float GetCurrentSize(ParticleSystem system, ref Particle particle);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void INTERNAL_CALL_GetCurrentSize3D(ParticleSystem system, ref Particle particle, out Vector3 size);
            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void INTERNAL_CALL_GetCurrentColor(ParticleSystem system, ref Particle particle, out Color32 color);
        }
    }
}
