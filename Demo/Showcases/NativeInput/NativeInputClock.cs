// The showcase's clock: a headless run (no window, no keys) quits after a number of frames; a
// windowed run waits for the presses, then runs a few frames more so that their releases are
// handed over too, and quits. Presses that never arrive end the run with an error.
using System;
using System.IO;
using KavriEngine;

public class NativeInputClock : MonoBehaviour
{
    public int pressesToWaitFor = 2;
    public int framesAfterPresses = 30;
    public int headlessFrames = 60;
    public float secondsToWait = 15;

    bool m_Headless;
    int m_Presses;
    int m_FramesLeft = -1;
    DateTime m_Since;

    void Start()
    {
        m_Since = DateTime.UtcNow;
        m_Headless = IsBatchMode();
        m_FramesLeft = m_Headless ? headlessFrames : -1;
        Debug.Log("NativeInputClock: " + (m_Headless ? "headless" : "waiting for a key"), this);
    }

    void Update()
    {
        if (m_FramesLeft < 0)
        {
            if (Input.GetKeyDown("right") && ++m_Presses == pressesToWaitFor)
                m_FramesLeft = framesAfterPresses;
            else if ((DateTime.UtcNow - m_Since).TotalSeconds > secondsToWait)
            {
                Debug.LogError("NativeInputClock: the presses did not arrive in " + secondsToWait + " s, quitting");
                Application.Quit();
            }
            return;
        }
        if (--m_FramesLeft > 0)
            return;
        Debug.Log("NativeInputClock: done at frame " + Time.frameCount + ", quitting", this);
        Application.Quit();
    }

    static bool IsBatchMode()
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
