// The audio system's notifications to scripts: the output configuration changed (for example
// because the default device did), and the audio manager's update of each frame.
using System;

namespace KavriEngine
{
    public sealed class AudioSettings
    {
        public delegate void AudioConfigurationChangeHandler(bool deviceWasChanged);

        public static event AudioConfigurationChangeHandler OnAudioConfigurationChanged;
        internal static event Action OnAudioManagerUpdate;

        AudioSettings()
        {
        }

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
    }
}
