// The particle collision showcase's script: quits the player once the frame that is read back has
// been drawn.
using KavriEngine;

public class SparkBounceTimer : MonoBehaviour
{
    // Frames to run before quitting (the read-back frame is 200).
    public int frames = 210;

    int m_Counted;

    void Update()
    {
        if (++m_Counted == frames)
        {
            Debug.Log("SparkBounceTimer: " + frames + " frames drawn, quitting");
            Application.Quit();
        }
    }
}
