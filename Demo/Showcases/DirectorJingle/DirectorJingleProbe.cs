// Says when the scene started on the mixer's clock, lets the mixer run three seconds of output,
// and quits; if the mixer never gets there within fifteen seconds of wall time it says that instead.
using System;
using System.Globalization;
using KavriEngine;

public class DirectorJingleProbe : MonoBehaviour
{
    public double mixedSeconds = 3.0;
    public double wallSeconds = 15.0;

    DateTime m_Started;
    double m_StartedAt;

    void Start()
    {
        m_Started = DateTime.UtcNow;
        m_StartedAt = AudioSettings.dspTime;
        KavriEngine.Debug.Log("DirectorJingle: the scene started at DSP time " + m_StartedAt.ToString("F3", CultureInfo.InvariantCulture) + " s");
    }

    void Update()
    {
        double mixed = AudioSettings.dspTime;
        if (mixed - m_StartedAt >= mixedSeconds)
        {
            KavriEngine.Debug.Log("DirectorJingle: the mixer ran " + mixed.ToString("F2", CultureInfo.InvariantCulture) + " s");
            Application.Quit();
        }
        else if ((DateTime.UtcNow - m_Started).TotalSeconds > wallSeconds)
        {
            KavriEngine.Debug.Log("DirectorJingle: the mixer did not advance (" + mixed.ToString("F2", CultureInfo.InvariantCulture) + " s)");
            Application.Quit();
        }
    }
}
