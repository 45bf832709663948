// The light probes showcase's script: says what the scene shows, and quits once the frame that is
// read back has been drawn (frames count from the first scene frame).
using KavriEngine;

public class LightProbesWatcher : MonoBehaviour
{
    // The frame after which the game quits.
    public int quitAfter = 30;

    int m_Frames;

    void Start()
    {
        Debug.Log("LightProbes: a capsule lit from the side, its dark side by four baked probes", this);
    }

    void Update()
    {
        ++m_Frames;
        if (m_Frames == quitAfter)
        {
            Debug.Log("LightProbes: frame " + m_Frames + ", quitting", this);
            Application.Quit();
        }
    }
}
