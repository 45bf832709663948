// Playable graphs as scripts see them: handles over native graphs, and assets that make playables.
using System;
using System.Runtime.InteropServices;

namespace KavriEngine.Playables
{
    [StructLayout(LayoutKind.Sequential)]
    public struct PlayableHandle
    {
        internal IntPtr m_Handle;
        internal int m_Version;

        public bool isValid { get { return m_Handle != IntPtr.Zero; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct PlayableOutputHandle
    {
        internal IntPtr m_Handle;
        internal int m_Version;

        public bool isValid { get { return m_Handle != IntPtr.Zero; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct PlayableGraph
    {
        internal IntPtr m_Handle;
        internal int m_Version;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Playable
    {
        PlayableHandle m_Handle;

        internal Playable(PlayableHandle handle) { m_Handle = handle; }
        public PlayableHandle handle { get { return m_Handle; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct PlayableOutput
    {
        PlayableOutputHandle m_Handle;

        internal PlayableOutput(PlayableOutputHandle handle) { m_Handle = handle; }
        public PlayableOutputHandle handle { get { return m_Handle; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct ScriptPlayableOutput
    {
        PlayableOutputHandle m_Handle;

        internal ScriptPlayableOutput(PlayableOutputHandle handle) { m_Handle = handle; }
        public PlayableOutputHandle handle { get { return m_Handle; } }
    }

    // What a script playable does as its graph runs.
    [Serializable]
    public abstract class PlayableBehaviour : ICloneable
    {
        public virtual void GraphStarted(Playable playable) {}
        public virtual void GraphStopped(Playable playable) {}

        public virtual object Clone()
        {
            return MemberwiseClone();
        }
    }

    // An asset that makes a playable in a graph for an owner.
    [StructLayout(LayoutKind.Sequential)]
    [Serializable]
    public abstract class PlayableAsset : ScriptableObject
    {
        public abstract Playable MakePlayable(PlayableGraph graph, GameObject owner);

        // Without a length of its own an asset plays for ever.
        public virtual double duration { get { return double.PositiveInfinity; } }

        // The engine reads the playable at ptr; a missing asset makes the null playable.
        internal static unsafe void Internal_CreatePlayable(PlayableAsset asset, PlayableGraph graph, GameObject go, IntPtr ptr)
        {
            Playable result = ReferenceEquals(asset, null) ? new Playable() : asset.MakePlayable(graph, go);
            *(Playable*)ptr.ToPointer() = result;
        }

        internal static unsafe void Internal_GetPlayableAssetDuration(PlayableAsset asset, IntPtr ptrToDouble)
        {
            *(double*)ptrToDouble.ToPointer() = asset.duration;
        }
    }
}

namespace KavriEngine.Experimental.Playables
{
    using KavriEngine.Playables;

    [StructLayout(LayoutKind.Sequential)]
    public struct CameraPlayable
    {
        PlayableHandle m_Handle;
        public PlayableHandle handle { get { return m_Handle; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct MaterialEffectPlayable
    {
        PlayableHandle m_Handle;
        public PlayableHandle handle { get { return m_Handle; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct TextureMixerPlayable
    {
        PlayableHandle m_Handle;
        public PlayableHandle handle { get { return m_Handle; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct TexturePlayableOutput
    {
        PlayableOutputHandle m_Handle;
        public PlayableOutputHandle handle { get { return m_Handle; } }
    }
}
