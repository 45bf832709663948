// Waits until the audio system has mixed a second of output, says so with the output's rate, and
// quits; if the mixer never gets there within ten seconds of wall time it says that instead.
using System;
using System.Globalization;
using KavriEngine;

public class AudioStartupProbe : MonoBehaviour
{
    public double mixedSeconds = 1.0;
    public double wallSeconds = 10.0;

    DateTime m_Started;

    void Start()
    {
        m_Started = DateTime.UtcNow;
    }

    void Update()
    {
        double mixed = AudioSettings.dspTime;
        if (mixed >= mixedSeconds)
        {
            KavriEngine.Debug.Log("AudioStartup: the mixer ran " + mixed.ToString("F2", CultureInfo.InvariantCulture) + " s at "
                + AudioSettings.outputSampleRate + " Hz");
            Application.Quit();
        }
        else if ((DateTime.UtcNow - m_Started).TotalSeconds > wallSeconds)
        {
            KavriEngine.Debug.Log("AudioStartup: the mixer did not advance (" + mixed.ToString("F2", CultureInfo.InvariantCulture) + " s)");
            Application.Quit();
        }
    }
}
