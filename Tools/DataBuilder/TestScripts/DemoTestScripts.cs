// Scripts of the demo's end-to-end tests, compiled with the demo's own scripts into a game
// assembly of the tests (never shipped).
using System;
using KavriEngine;

// Throws from its second Update; the frames after it still run.
public class ThrowOnSecondFrame : MonoBehaviour
{
    int m_Frame;

    void Update()
    {
        ++m_Frame;
        if (m_Frame == 2)
            throw new InvalidOperationException("ThrowOnSecondFrame: thrown in frame " + Time.frameCount);
    }
}

// Cancels the first quit from OnApplicationQuit and asks to quit again in the next frame.
public class CancelQuitOnce : MonoBehaviour
{
    int m_Requests;
    bool m_AskAgain;

    void Update()
    {
        if (!m_AskAgain)
            return;
        m_AskAgain = false;
        Debug.Log("CancelQuitOnce: asking to quit again at frame " + Time.frameCount);
        Application.Quit();
    }

    void OnApplicationQuit()
    {
        ++m_Requests;
        if (m_Requests == 1)
        {
            Debug.Log("CancelQuitOnce: cancelling the quit at frame " + Time.frameCount);
            Application.CancelQuit();
            m_AskAgain = true;
            return;
        }
        Debug.Log("CancelQuitOnce: quitting at frame " + Time.frameCount);
    }
}

// A score record a game keeps as JSON text.
[Serializable]
public class JsonScoreRecord
{
    public int score;
    public string name;
}

// Writes a record as JSON with the JSON module, reads it back in the next frame and quits: the
// module's assembly must travel in the built data folder for either call to run.
public class JsonRoundTrip : MonoBehaviour
{
    string m_Text;

    void Update()
    {
        if (m_Text == null)
        {
            JsonScoreRecord record = new JsonScoreRecord();
            record.score = 7;
            record.name = "coin";
            m_Text = JsonUtility.ToJson(record);
            Debug.Log("JsonRoundTrip: wrote " + m_Text);
            return;
        }
        JsonScoreRecord back = JsonUtility.FromJson<JsonScoreRecord>(m_Text);
        Debug.Log("JsonRoundTrip: read " + back.name + " " + back.score + " at frame " + Time.frameCount);
        Application.Quit();
    }
}

// Beside an Animator: logs the object's height (hundredths of a metre) at two frames, sets the
// trigger "Go" between them, reports the clip event "OnHigh" and quits after the last frame.
public class AnimatorProbe : MonoBehaviour
{
    public int firstFrame = 40;
    public int triggerFrame = 100;
    public int lastFrame = 200;

    int m_Frames;

    void Update()
    {
        ++m_Frames;
        if (m_Frames == firstFrame || m_Frames == lastFrame)
            Debug.Log("AnimatorProbe: frame " + m_Frames + " height cm " + (int)(transform.position.y * 100.0f + 0.5f));
        if (m_Frames == triggerFrame)
            GetComponent<Animator>().SetTrigger("Go");
        if (m_Frames == lastFrame)
            Application.Quit();
    }

    void OnHigh(float value)
    {
        Debug.Log("AnimatorProbe: event OnHigh " + (int)value + " at frame " + m_Frames);
    }
}
