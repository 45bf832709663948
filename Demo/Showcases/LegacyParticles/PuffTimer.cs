// The legacy particles showcase's script: quits the player once the frame that is read back has
// been drawn.
using KavriEngine;

public class PuffTimer : MonoBehaviour
{
    // Frames to run before quitting (the read-back frame is 200).
    public int frames = 210;

    int m_Counted;

    void Update()
    {
        if (++m_Counted == frames)
        {
            Debug.Log("PuffTimer: " + frames + " frames drawn, quitting");
            Application.Quit();
        }
    }
}
