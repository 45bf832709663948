// The sky and fog showcase's script: says when the scene runs, and quits once the frame that is
// read back has been drawn (frames count from the first scene frame).
using KavriEngine;

public class SkyAndFogWatcher : MonoBehaviour
{
    // The frame after which the game quits.
    public int quitAfter = 30;

    int m_Frames;

    void Start()
    {
        Debug.Log("SkyAndFog: the camera clears with the sky over two fogged cubes", this);
    }

    void Update()
    {
        ++m_Frames;
        if (m_Frames == quitAfter)
        {
            Debug.Log("SkyAndFog: frame " + m_Frames + ", quitting", this);
            Application.Quit();
        }
    }
}
