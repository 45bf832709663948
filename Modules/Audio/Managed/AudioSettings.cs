// The audio system as scripts see it: the output's rate and clock, and the notifications that
// the output configuration changed (for example because the default device did) and of the audio
// manager's update each frame.
using System;
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public enum AudioSpeakerMode
    {
        Raw = 0,
        Mono = 1,
        Stereo = 2,
        Quad = 3,
        Surround = 4,
        Mode5point1 = 5,
        Mode7point1 = 6,
        Prologic = 7,
    }

    public sealed class AudioSettings
    {
        public delegate void AudioConfigurationChangeHandler(bool deviceWasChanged);

        public static event AudioConfigurationChangeHandler OnAudioConfigurationChanged;
        internal static event Action OnAudioManagerUpdate;
        internal static event Action<AudioSource> OnAudioSourcePlay;

        AudioSettings()
        {
        }

        // The output's sample rate in Hz; 0 while no sound system runs.
        public static extern int outputSampleRate { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static extern AudioSpeakerMode speakerMode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern AudioSpeakerMode driverCapabilities { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // True while the project turns audio off, or no audio system exists.
        public static extern bool kavriAudioDisabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal static extern int profilerCaptureFlags { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Seconds of output mixed, not counting the time audio was paused.
        public static extern double dspTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Called by the engine.
        static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
        {
            if (OnAudioConfigurationChanged != null)
                OnAudioConfigurationChanged(deviceWasChanged);
        }

        static void InvokeOnAudioManagerUpdate()
        {
            if (OnAudioManagerUpdate != null)
                OnAudioManagerUpdate();
        }

        static void InvokeOnAudioSourcePlay(AudioSource source)
        {
            if (OnAudioSourcePlay != null)
                OnAudioSourcePlay(source);
        }
    }
}
