// The particle noise showcase's script: quits the player once the frame that is read back has
// been drawn.
using KavriEngine;

public class SparkWanderTimer : MonoBehaviour
{
    // Frames to run before quitting (the read-back frame is 200).
    public int frames = 210;

    int m_Frames;

    void Update()
    {
        if (++m_Frames == frames)
        {
            Debug.Log("SparkWanderTimer: " + frames + " frames drawn, quitting");
            Application.Quit();
        }
    }
}
