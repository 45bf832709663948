// The particle system's renderer: its render settings, pivot, mask interaction, custom vertex
// streams, the four meshes of mesh particles and the trail material.
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public enum ParticleSystemRenderMode
    {
        Billboard = 0,
        Stretch = 1,
        HorizontalBillboard = 2,
        VerticalBillboard = 3,
        Mesh = 4,
        None = 5
    }

    public enum ParticleSystemSortMode
    {
        None = 0,
        Distance = 1,
        OldestInFront = 2,
        YoungestInFront = 3
    }

    public enum ParticleSystemRenderSpace
    {
        View = 0,
        World = 1,
        Local = 2,
        Facing = 3,
        Velocity = 4
    }

    public enum ParticleSystemVertexStream
    {
        Position, Normal, Tangent, Color, UV, UV2, UV3, UV4, AnimBlend, AnimFrame, Center, VertexID,
        SizeX, SizeXY, SizeXYZ, Rotation, Rotation3D, RotationSpeed, Rotation3DSpeed, Velocity, Speed,
        AgePercent, InvStartLifetime, StableRandomX, StableRandomXY, StableRandomXYZ, StableRandomXYZW,
        VaryingRandomX, VaryingRandomXY, VaryingRandomXYZ, VaryingRandomXYZW, Custom1X, Custom1XY,
        Custom1XYZ, Custom1XYZW, Custom2X, Custom2XY, Custom2XYZ, Custom2XYZW, NoiseSumX, NoiseSumXY,
        NoiseSumXYZ, NoiseImpulseX, NoiseImpulseXY, NoiseImpulseXYZ
    }

    public sealed class ParticleSystemRenderer : Renderer
    {
        public extern ParticleSystemRenderMode renderMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern ParticleSystemSortMode sortMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float minParticleSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float maxParticleSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float cameraVelocityScale { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float velocityScale { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float lengthScale { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float sortingFudge { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float normalDirection { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern ParticleSystemRenderSpace alignment { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Vector3 pivot
        {
            get { Vector3 value; INTERNAL_get_pivot(out value); return value; }
            set { INTERNAL_set_pivot(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_pivot(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_pivot(ref Vector3 value);
        public extern SpriteMaskInteraction maskInteraction { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public extern int activeVertexStreamsCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public void SetActiveVertexStreams(List<ParticleSystemVertexStream> streams) { SetActiveVertexStreamsInternal(streams); }
        public void GetActiveVertexStreams(List<ParticleSystemVertexStream> streams) { GetActiveVertexStreamsInternal(streams); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetActiveVertexStreamsInternal(object streams);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetActiveVertexStreamsInternal(object streams);

        public int meshCount { get { return Internal_GetMeshCount(); } }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int Internal_GetMeshCount();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetMeshes(Mesh[] meshes);
        public void SetMeshes(Mesh[] meshes) { SetMeshes(meshes, meshes.Length); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetMeshes(Mesh[] meshes, int size);
        public extern Mesh mesh { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Material trailMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
