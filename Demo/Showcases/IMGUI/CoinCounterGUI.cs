// The immediate-mode GUI showcase: a box titled "Coins" near the window's top right with the coin
// count (laid out automatically) and a "Reset" button. A windowed run says when it is ready for a
// click (after the frame that is read back), logs the click and quits a few frames later; a
// headless run quits after a number of frames. A click that never arrives quits with an error, so the check fails at once.
using System;
using System.IO;
using KavriEngine;

public class CoinCounterGUI : MonoBehaviour
{
    public int coins = 3;
    public float boxX = 180;
    public float boxY = 10;
    public float boxWidth = 130;
    public float boxHeight = 100;
    public int readyFrame = 30;
    public int framesAfterClick = 10;
    public int headlessFrames = 60;
    public float secondsToWait = 20;

    bool m_Headless;
    bool m_Ready;
    bool m_Repainted;
    int m_ClickedAt = -1;
    DateTime m_ReadySince;

    void Start()
    {
        m_Headless = RunsHeadless();
        Debug.Log("CoinCounterGUI: " + (m_Headless ? "headless, quitting after " + headlessFrames + " frames" : "drawing the coin box"), this);
    }

    void OnGUI()
    {
        GUI.Box(new Rect { x = boxX, y = boxY, width = boxWidth, height = boxHeight }, "Coins");
        // The count through automatic layout: one label in an area inside the box.
        GUILayout.BeginArea(new Rect { x = boxX + 10, y = boxY + 25, width = boxWidth - 20, height = 24 });
        GUILayout.Label(coins.ToString());
        GUILayout.EndArea();
        if (GUI.Button(new Rect { x = boxX + 20, y = boxY + 58, width = boxWidth - 40, height = 30 }, "Reset"))
        {
            coins = 0;
            m_ClickedAt = Time.frameCount;
            Debug.Log("Reset clicked", this);
        }
        if (!m_Repainted && Event.current.type == EventType.Repaint)
        {
            m_Repainted = true;
            Debug.Log("CoinCounterGUI: first repaint at frame " + Time.frameCount, this);
            // The data's built-in skin, not the one the GUI makes without it.
            Debug.Log("CoinCounterGUI: skin \"" + GUI.skin.name + "\"", this);
        }
    }

    void Update()
    {
        int frame = Time.frameCount;
        if (m_Headless)
        {
            if (frame >= headlessFrames)
            {
                Debug.Log("CoinCounterGUI: " + frame + " frames, quitting", this);
                Application.Quit();
            }
            return;
        }
        if (!m_Ready && frame >= readyFrame)
        {
            m_Ready = true;
            m_ReadySince = DateTime.UtcNow;
            Debug.Log("CoinCounterGUI: ready for a click", this);
        }
        if (m_ClickedAt >= 0 && frame >= m_ClickedAt + framesAfterClick)
        {
            Debug.Log("CoinCounterGUI: coins now " + coins + ", quitting", this);
            Application.Quit();
        }
        else if (m_Ready && m_ClickedAt < 0 && (DateTime.UtcNow - m_ReadySince).TotalSeconds > secondsToWait)
        {
            Debug.LogError("CoinCounterGUI: no click arrived in " + secondsToWait + " s, quitting");
            Application.Quit();
        }
    }

    // The player's own command line: a batch-mode run has no window to click in.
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
