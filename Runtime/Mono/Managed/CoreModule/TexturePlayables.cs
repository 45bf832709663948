// Texture playables as scripts see them: the camera, material effect and texture mixer playables,
// the texture output and the graph extension that makes it.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using KavriEngine.Playables;

namespace KavriEngine.Experimental.Playables
{
    [StructLayout(LayoutKind.Sequential)]
    public struct CameraPlayable : IPlayable, IEquatable<CameraPlayable>
    {
        PlayableHandle m_Handle;

        internal CameraPlayable(PlayableHandle handle)
        {
            if (handle.IsValid() && !ValidateType(ref handle))
                throw new InvalidCastException("Can't set handle: the playable is not a CameraPlayable.");
            m_Handle = handle;
        }

        public static CameraPlayable Create(PlayableGraph graph, Camera camera)
        {
            PlayableHandle handle;
            if (!InternalCreateCameraPlayable(ref graph, camera, out handle))
                return new CameraPlayable(PlayableHandle.Null);
            return new CameraPlayable(handle);
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public bool Equals(CameraPlayable other) { return GetHandle() == other.GetHandle(); }
        public Camera GetCamera() { return GetCameraInternal(ref m_Handle); }
        public void SetCamera(Camera value) { SetCameraInternal(ref m_Handle, value); }

        public static implicit operator Playable(CameraPlayable playable) { return new Playable(playable.GetHandle()); }
        public static explicit operator CameraPlayable(Playable playable) { return new CameraPlayable(playable.GetHandle()); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool InternalCreateCameraPlayable(ref PlayableGraph graph, Camera camera, out PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Camera GetCameraInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetCameraInternal(ref PlayableHandle handle, Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool ValidateType(ref PlayableHandle handle);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct MaterialEffectPlayable : IPlayable, IEquatable<MaterialEffectPlayable>
    {
        PlayableHandle m_Handle;

        internal MaterialEffectPlayable(PlayableHandle handle)
        {
            if (handle.IsValid() && !ValidateType(ref handle))
                throw new InvalidCastException("Can't set handle: the playable is not a MaterialEffectPlayable.");
            m_Handle = handle;
        }

        public static MaterialEffectPlayable Create(PlayableGraph graph, Material material, int pass = -1)
        {
            PlayableHandle handle;
            if (!InternalCreateMaterialEffectPlayable(ref graph, material, pass, out handle))
                return new MaterialEffectPlayable(PlayableHandle.Null);
            return new MaterialEffectPlayable(handle);
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public bool Equals(MaterialEffectPlayable other) { return GetHandle() == other.GetHandle(); }
        public Material GetMaterial() { return GetMaterialInternal(ref m_Handle); }
        public void SetMaterial(Material value) { SetMaterialInternal(ref m_Handle, value); }
        public int GetPass() { return GetPassInternal(ref m_Handle); }
        public void SetPass(int value) { SetPassInternal(ref m_Handle, value); }

        public static implicit operator Playable(MaterialEffectPlayable playable) { return new Playable(playable.GetHandle()); }
        public static explicit operator MaterialEffectPlayable(Playable playable) { return new MaterialEffectPlayable(playable.GetHandle()); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool InternalCreateMaterialEffectPlayable(ref PlayableGraph graph, Material material, int pass, out PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Material GetMaterialInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMaterialInternal(ref PlayableHandle handle, Material material);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetPassInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetPassInternal(ref PlayableHandle handle, int pass);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool ValidateType(ref PlayableHandle handle);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct TextureMixerPlayable : IPlayable, IEquatable<TextureMixerPlayable>
    {
        PlayableHandle m_Handle;

        internal TextureMixerPlayable(PlayableHandle handle) { m_Handle = handle; }

        public static TextureMixerPlayable Create(PlayableGraph graph)
        {
            PlayableHandle handle;
            if (!CreateTextureMixerPlayableInternal(ref graph, out handle))
                return new TextureMixerPlayable(PlayableHandle.Null);
            return new TextureMixerPlayable(handle);
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public bool Equals(TextureMixerPlayable other) { return GetHandle() == other.GetHandle(); }

        public static implicit operator Playable(TextureMixerPlayable playable) { return new Playable(playable.GetHandle()); }
        public static explicit operator TextureMixerPlayable(Playable playable) { return new TextureMixerPlayable(playable.GetHandle()); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CreateTextureMixerPlayableInternal(ref PlayableGraph graph, out PlayableHandle handle);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct TexturePlayableOutput : IPlayableOutput
    {
        PlayableOutputHandle m_Handle;

        internal TexturePlayableOutput(PlayableOutputHandle handle) { m_Handle = handle; }

        public static TexturePlayableOutput Create(PlayableGraph graph, string name, RenderTexture target)
        {
            TexturePlayableOutput output;
            if (!TexturePlayableGraphExtensions.InternalCreateTextureOutput(ref graph, name, out output.m_Handle))
                return Null;
            output.SetTarget(target);
            return output;
        }

        public static TexturePlayableOutput Null { get { return new TexturePlayableOutput(PlayableOutputHandle.Null); } }
        public PlayableOutputHandle GetHandle() { return m_Handle; }
        public RenderTexture GetTarget() { return InternalGetTarget(ref m_Handle); }
        public void SetTarget(RenderTexture value) { InternalSetTarget(ref m_Handle, value); }

        public static implicit operator PlayableOutput(TexturePlayableOutput output) { return new PlayableOutput(output.GetHandle()); }
        public static explicit operator TexturePlayableOutput(PlayableOutput output) { return new TexturePlayableOutput(output.GetHandle()); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern RenderTexture InternalGetTarget(ref PlayableOutputHandle output);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InternalSetTarget(ref PlayableOutputHandle output, RenderTexture target);
    }

    public static class TexturePlayableGraphExtensions
    {
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool InternalCreateTextureOutput(ref PlayableGraph graph, string name, out PlayableOutputHandle handle);
    }
}
