// The particle trails showcase's script: quits the player once the frame that is read back has
// been drawn.
using KavriEngine;

public class SparkTrailTimer : MonoBehaviour
{
    // Frames to run before quitting (the read-back frame is 200).
    public int frames = 210;

    int m_Frames;

    void Update()
    {
        if (++m_Frames == frames)
        {
            Debug.Log("SparkTrailTimer: " + frames + " frames drawn, quitting");
            Application.Quit();
        }
    }
}
