// On the music's object: holds each frame until the mixer's clock has caught up with the game's (so that frame numbers are
// seconds of sound as well), switches the music's mixer to its "Quiet" snapshot at frame 100 and
// quits after frame 210, saying on the mixer's clock when it switched.
using System;
using System.Globalization;
using System.Threading;
using KavriEngine;
using KavriEngine.Audio;

public class MixerAndMovieProbe : MonoBehaviour
{
    public int switchFrame = 100;
    public int quitAfter = 210;
    public double wallSeconds = 15.0;

    int m_Frames;
    double m_StartedAt;
    DateTime m_Started;
    AudioMixer m_Mixer;

    void Start()
    {
        m_Started = DateTime.UtcNow;
        m_StartedAt = AudioSettings.dspTime;
        AudioSource music = (AudioSource)GetComponent(typeof(AudioSource));
        AudioMixerGroup group = music.outputAudioMixerGroup;
        m_Mixer = group != null ? group.audioMixer : null;
        if (m_Mixer == null)
            Debug.LogError("MixerAndMovie: the music plays into no mixer group");
        else
            Debug.Log("MixerAndMovie: the music plays into " + m_Mixer.name + "/" + group.name + " from DSP time "
                + m_StartedAt.ToString("F3", CultureInfo.InvariantCulture) + " s");
    }

    void Update()
    {
        ++m_Frames;
        // One frame per fiftieth of a second of mixed sound.
        while (AudioSettings.dspTime - m_StartedAt < m_Frames * 0.02 && (DateTime.UtcNow - m_Started).TotalSeconds < wallSeconds)
            Thread.Sleep(1);
        if (m_Frames == switchFrame && m_Mixer != null)
        {
            AudioMixerSnapshot quiet = m_Mixer.FindSnapshot("Quiet");
            quiet.TransitionTo(0.0f);
            Debug.Log("MixerAndMovie: switched to Quiet at frame " + m_Frames + ", DSP time "
                + AudioSettings.dspTime.ToString("F3", CultureInfo.InvariantCulture) + " s");
        }
        if (m_Frames == quitAfter)
        {
            Debug.Log("MixerAndMovie: frame " + m_Frames + ", quitting at DSP time " + AudioSettings.dspTime.ToString("F3", CultureInfo.InvariantCulture) + " s");
            Application.Quit();
        }
    }
}
