// The particle scripting showcase's script on the fountain: a burst of 40 from the script at
// frame 150 with the count that follows, the fountain stopped at frame 250 (after the read-back
// frame) with its emitting state, then the player quits.
using KavriEngine;

public class FountainBurster : MonoBehaviour
{
    public int burstFrame = 150;
    public int stopFrame = 250;
    public int quitFrame = 260;

    int m_Frame;

    void Update()
    {
        ++m_Frame;
        ParticleSystem fountain = (ParticleSystem)GetComponent(typeof(ParticleSystem));
        if (m_Frame == burstFrame)
        {
            fountain.Emit(40);
            Debug.Log("particles: " + fountain.particleCount);
        }
        else if (m_Frame == stopFrame)
        {
            fountain.Stop();
            Debug.Log("isEmitting: " + fountain.isEmitting);
        }
        else if (m_Frame == quitFrame)
        {
            Debug.Log("FountainBurster: " + quitFrame + " frames run, quitting");
            Application.Quit();
        }
    }
}
