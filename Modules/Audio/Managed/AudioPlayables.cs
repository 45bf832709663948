// Audio playables as scripts see them: the clip playable, the mixer playable, the audio output and
// the graph extension that makes it; and the offline renderer's entry points.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using KavriEngine.Playables;

namespace KavriEngine.Audio
{
    [StructLayout(LayoutKind.Sequential)]
    public struct AudioClipPlayable : IPlayable, IEquatable<AudioClipPlayable>
    {
        PlayableHandle m_Handle;

        internal AudioClipPlayable(PlayableHandle handle)
        {
            if (handle.IsValid() && !ValidateType(ref handle))
                throw new InvalidCastException("Can't set handle: the playable is not an AudioClipPlayable.");
            m_Handle = handle;
        }

        public static AudioClipPlayable Create(PlayableGraph graph, AudioClip clip, bool looping)
        {
            PlayableHandle handle;
            if (!InternalCreateAudioClipPlayable(ref graph, clip, looping, out handle))
                return new AudioClipPlayable(PlayableHandle.Null);
            return new AudioClipPlayable(handle);
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public bool Equals(AudioClipPlayable other) { return GetHandle() == other.GetHandle(); }

        public static implicit operator Playable(AudioClipPlayable playable) { return new Playable(playable.GetHandle()); }
        public static explicit operator AudioClipPlayable(Playable playable) { return new AudioClipPlayable(playable.GetHandle()); }

        public AudioClip GetClip() { return GetClipInternal(ref m_Handle); }
        public void SetClip(AudioClip value) { SetClipInternal(ref m_Handle, value); }
        public bool GetLooped() { return GetLoopedInternal(ref m_Handle); }
        public void SetLooped(bool value) { SetLoopedInternal(ref m_Handle, value); }
        public bool IsChannelPlaying() { return GetIsChannelPlayingInternal(ref m_Handle); }
        public double GetStartDelay() { return GetStartDelayInternal(ref m_Handle); }
        internal void SetStartDelay(double value) { SetStartDelayInternal(ref m_Handle, value); }
        public double GetPauseDelay() { return GetPauseDelayInternal(ref m_Handle); }
        internal void SetPauseDelay(double value) { SetPauseDelayInternal(ref m_Handle, value); }

        // Starts after startDelay seconds of local time and pauses after startDelay + duration.
        public void Seek(double startTime, double startDelay, double duration = 0)
        {
            SetStartDelayInternal(ref m_Handle, startDelay);
            if (duration > 0)
            {
                m_Handle.SetDuration(duration + startTime);
                SetPauseDelayInternal(ref m_Handle, startDelay + duration);
            }
            else
            {
                m_Handle.SetDuration(double.MaxValue);
                SetPauseDelayInternal(ref m_Handle, 0);
            }
            m_Handle.SetTime(startTime);
            m_Handle.Play();
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool InternalCreateAudioClipPlayable(ref PlayableGraph graph, AudioClip clip, bool looping, out PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern AudioClip GetClipInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetClipInternal(ref PlayableHandle handle, AudioClip clip);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetLoopedInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLoopedInternal(ref PlayableHandle handle, bool looped);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetIsChannelPlayingInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern double GetStartDelayInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartDelayInternal(ref PlayableHandle handle, double delay);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern double GetPauseDelayInternal(ref PlayableHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetPauseDelayInternal(ref PlayableHandle handle, double delay);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool ValidateType(ref PlayableHandle handle);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct AudioMixerPlayable : IPlayable, IEquatable<AudioMixerPlayable>
    {
        PlayableHandle m_Handle;

        internal AudioMixerPlayable(PlayableHandle handle) { m_Handle = handle; }

        public static AudioMixerPlayable Create(PlayableGraph graph, int inputCount = 0, bool normalizeInputVolumes = false)
        {
            PlayableHandle handle;
            if (!CreateAudioMixerPlayableInternal(ref graph, inputCount, normalizeInputVolumes, out handle))
                return new AudioMixerPlayable(PlayableHandle.Null);
            return new AudioMixerPlayable(handle);
        }

        public PlayableHandle GetHandle() { return m_Handle; }
        public bool Equals(AudioMixerPlayable other) { return GetHandle() == other.GetHandle(); }

        public static implicit operator Playable(AudioMixerPlayable playable) { return new Playable(playable.GetHandle()); }
        public static explicit operator AudioMixerPlayable(Playable playable) { return new AudioMixerPlayable(playable.GetHandle()); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CreateAudioMixerPlayableInternal(ref PlayableGraph graph, int inputCount, bool normalizeInputVolumes, out PlayableHandle handle);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct AudioPlayableOutput : IPlayableOutput
    {
        PlayableOutputHandle m_Handle;

        internal AudioPlayableOutput(PlayableOutputHandle handle) { m_Handle = handle; }

        public static AudioPlayableOutput Create(PlayableGraph graph, string name, AudioSource target)
        {
            AudioPlayableOutput output;
            if (!AudioPlayableGraphExtensions.InternalCreateAudioOutput(ref graph, name, out output.m_Handle))
                return Null;
            output.SetTarget(target);
            return output;
        }

        public static AudioPlayableOutput Null { get { return new AudioPlayableOutput(PlayableOutputHandle.Null); } }
        public PlayableOutputHandle GetHandle() { return m_Handle; }

        public static implicit operator PlayableOutput(AudioPlayableOutput output) { return new PlayableOutput(output.GetHandle()); }
        public static explicit operator AudioPlayableOutput(PlayableOutput output) { return new AudioPlayableOutput(output.GetHandle()); }

        public AudioSource GetTarget() { return InternalGetTarget(ref m_Handle); }
        public void SetTarget(AudioSource value) { InternalSetTarget(ref m_Handle, value); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern AudioSource InternalGetTarget(ref PlayableOutputHandle output);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InternalSetTarget(ref PlayableOutputHandle output, AudioSource target);
    }
}

namespace KavriEngine.Playables
{
    public static class AudioPlayableGraphExtensions
    {
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool InternalCreateAudioOutput(ref PlayableGraph graph, string name, out PlayableOutputHandle handle);
    }
}

namespace KavriEngine
{
    // Offline rendering of the mix into buffers the caller hands over.
    public static class AudioRenderer
    {
        public static bool Start() { return Internal_AudioRenderer_Start(); }
        public static bool Stop() { return Internal_AudioRenderer_Stop(); }
        public static int GetSampleCountForCaptureFrame() { return (int)Internal_AudioRenderer_GetSampleCountForCaptureFrame(); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Internal_AudioRenderer_Start();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Internal_AudioRenderer_Stop();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern uint Internal_AudioRenderer_GetSampleCountForCaptureFrame();
    }
}
