// The audio system as scripts see it: the output's rate and clock, and the notifications that
// the output configuration changed (for example because the default device did) and of the audio
// manager's update each frame.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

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

    // The output configuration; the layout is the engine's.
    [StructLayout(LayoutKind.Sequential)]
    public struct AudioConfiguration
    {
        public AudioSpeakerMode speakerMode;
        public int dspBufferSize;
        public int sampleRate;
        public int numRealVoices;
        public int numVirtualVoices;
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
        // Setting it is deprecated: it resets the system with the current configuration changed.
        public static extern int outputSampleRate { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public static extern AudioSpeakerMode speakerMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern AudioSpeakerMode driverCapabilities { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // True while the project turns audio off, or no audio system exists.
        public static extern bool kavriAudioDisabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal static extern int profilerCaptureFlags { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Seconds of output mixed, not counting the time audio was paused.
        public static extern double dspTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void GetDSPBufferSize(out int bufferLength, out int numBuffers);
        [Obsolete("SetDSPBufferSize is deprecated and has been replaced by audio project settings and the AudioSettings.GetConfiguration/AudioSettings.Reset API.")]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetDSPBufferSize(int bufferLength, int numBuffers);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetSpatializerPluginName();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern string GetAmbisonicDecoderPluginName();

        public static AudioConfiguration GetConfiguration() { AudioConfiguration value; INTERNAL_CALL_GetConfiguration(out value); return value; }
        public static bool Reset(AudioConfiguration config) { return INTERNAL_CALL_Reset(ref config); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetConfiguration(out AudioConfiguration value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Reset(ref AudioConfiguration config);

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

    // What spatializer extensions ask of the audio system.
    internal sealed class AudioExtensionManager
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Object GetAudioListener();
    }
}
