// The showcase's clock: counts frames from the first key press (a headless run has no window and
// no keys: from the start) and quits the player after a number of them. A windowed run whose keys
// never arrive quits after a while with an error, so the check fails at once.
using System;
using System.IO;
using KavriEngine;

public class InputFrameCounter : MonoBehaviour
{
    // Frames to run after the first key press.
    public int frames = 60;
    // Seconds to wait for the first key press.
    public float secondsToWait = 15;

    bool m_Counting;
    int m_Counted;
    DateTime m_WaitingSince;

    void Start()
    {
        m_WaitingSince = DateTime.UtcNow;
        m_Counting = RunsHeadless();
        Debug.Log("InputFrameCounter: " + (m_Counting ? "headless, counting " : "waiting for a key, then counting ") + frames + " frames", this);
    }

    void Update()
    {
        if (!m_Counting)
        {
            if (Input.GetKey(KeyCode.RightArrow) || Input.GetAxis("Horizontal") != 0)
            {
                m_Counting = true;
                Debug.Log("InputFrameCounter: first key press at frame " + Time.frameCount, this);
            }
            else if ((DateTime.UtcNow - m_WaitingSince).TotalSeconds > secondsToWait)
            {
                Debug.LogError("InputFrameCounter: no key press arrived in " + secondsToWait + " s, quitting");
                Application.Quit();
                return;
            }
            else
            {
                return;
            }
        }
        ++m_Counted;
        if (m_Counted != frames)
            return;
        Debug.Log("InputFrameCounter: counted " + m_Counted + " frames at frame " + Time.frameCount + ", quitting", this);
        Application.Quit();
    }

    // The player's own command line: a batch-mode run has no window to take keys from.
    static bool RunsHeadless()
    {
        try
        {
            return File.ReadAllText("/proc/self/cmdline").Contains("-batchmode");
        }
        catch (IOException)
        {
            return false;
        }
    }
}
