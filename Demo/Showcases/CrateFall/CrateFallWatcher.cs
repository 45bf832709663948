// The crate fall's script: says when the scene runs and which frame the read-back takes, and
// quits once the frame that is read back has been drawn (frames count from the first scene
// frame, after the splash screen).
using KavriEngine;

public class CrateFallWatcher : MonoBehaviour
{
    // The frame after which the game quits.
    public int quitAfter = 230;

    int m_Frames;

    void Start()
    {
        Debug.Log("CrateFall: the crate starts 3 m above the ground", this);
    }

    void Update()
    {
        ++m_Frames;
        if (m_Frames == 200)
            Debug.Log("CrateFall: frame 200, the crate should rest on the ground", this);
        if (m_Frames == quitAfter)
            Application.Quit();
    }
}
