// The demo game's script: counts the frames it runs in and quits the player after a number of
// them, which the scene stores.
using KavriEngine;

public class FrameCounter : MonoBehaviour
{
    // Frames to run before quitting.
    public int frames = 300;

    int m_Counted;

    void Start()
    {
        Debug.Log("FrameCounter: counting " + frames + " frames", this);
    }

    void Update()
    {
        ++m_Counted;
        if (m_Counted != frames)
            return;
        Debug.Log("FrameCounter: counted " + m_Counted + " frames at frame " + Time.frameCount + ", quitting", this);
        Application.Quit();
    }
}
