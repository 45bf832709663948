// The texture-sheet animation module struct and its sprite list.
// Each property is a pair of internal calls taking the owning system first.
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public sealed partial class ParticleSystem
    {
        public partial struct TextureSheetAnimationModule
        {
            internal ParticleSystem m_ParticleSystem;
            internal TextureSheetAnimationModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public ParticleSystemAnimationMode mode { get { return (ParticleSystemAnimationMode)GetMode(m_ParticleSystem); } set { SetMode(m_ParticleSystem, (int)value); } }
            public int numTilesX { get { return GetNumTilesX(m_ParticleSystem); } set { SetNumTilesX(m_ParticleSystem, value); } }
            public int numTilesY { get { return GetNumTilesY(m_ParticleSystem); } set { SetNumTilesY(m_ParticleSystem, value); } }
            public ParticleSystemAnimationType animationType { get { return (ParticleSystemAnimationType)GetAnimationType(m_ParticleSystem); } set { SetAnimationType(m_ParticleSystem, (int)value); } }
            public bool useRandomRow { get { return GetUseRandomRow(m_ParticleSystem); } set { SetUseRandomRow(m_ParticleSystem, value); } }
            public MinMaxCurve frameOverTime { get { MinMaxCurve value = new MinMaxCurve(); GetFrameOverTime(m_ParticleSystem, ref value); return value; } set { SetFrameOverTime(m_ParticleSystem, ref value); } }
            public float frameOverTimeMultiplier { get { return GetFrameOverTimeMultiplier(m_ParticleSystem); } set { SetFrameOverTimeMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve startFrame { get { MinMaxCurve value = new MinMaxCurve(); GetStartFrame(m_ParticleSystem, ref value); return value; } set { SetStartFrame(m_ParticleSystem, ref value); } }
            public float startFrameMultiplier { get { return GetStartFrameMultiplier(m_ParticleSystem); } set { SetStartFrameMultiplier(m_ParticleSystem, value); } }
            public int rowIndex { get { return GetRowIndex(m_ParticleSystem); } set { SetRowIndex(m_ParticleSystem, value); } }
            public UVChannelFlags uvChannelMask { get { return (UVChannelFlags)GetUVChannelMask(m_ParticleSystem); } set { SetUVChannelMask(m_ParticleSystem, (int)value); } }
            public float flipU { get { return GetFlipU(m_ParticleSystem); } set { SetFlipU(m_ParticleSystem, value); } }
            public float flipV { get { return GetFlipV(m_ParticleSystem); } set { SetFlipV(m_ParticleSystem, value); } }
            public int cycleCount { get { return GetCycleCount(m_ParticleSystem); } set { SetCycleCount(m_ParticleSystem, value); } }
            public int spriteCount { get { return GetSpriteCount(m_ParticleSystem); } }
            public void AddSprite(Sprite sprite) { AddSprite(m_ParticleSystem, sprite); }
            public void RemoveSprite(int index) { RemoveSprite(m_ParticleSystem, index); }
            public Sprite GetSprite(int index) { return GetSprite(m_ParticleSystem, index); }
            public void SetSprite(int index, Sprite sprite) { SetSprite(m_ParticleSystem, index, sprite); }

            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMode(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMode(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetNumTilesX(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetNumTilesX(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetNumTilesY(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetNumTilesY(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetAnimationType(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetAnimationType(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetUseRandomRow(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetUseRandomRow(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetFrameOverTime(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetFrameOverTime(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetFrameOverTimeMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetFrameOverTimeMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetStartFrame(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartFrame(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetStartFrameMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartFrameMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetCycleCount(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetCycleCount(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetRowIndex(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRowIndex(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetUVChannelMask(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetUVChannelMask(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetFlipU(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetFlipU(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetFlipV(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetFlipV(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetSpriteCount(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void AddSprite(ParticleSystem system, Sprite sprite);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void RemoveSprite(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSprite(ParticleSystem system, int index, Sprite sprite);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern Sprite GetSprite(ParticleSystem system, int index);
        }
    }
}
