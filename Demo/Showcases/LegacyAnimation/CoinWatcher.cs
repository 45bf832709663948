// The coin's script: says where the legacy clip has put the coin by the frame that is read back,
// and quits once that frame has been drawn (frames count from the first scene frame).
using KavriEngine;

public class CoinWatcher : MonoBehaviour
{
    // The frame after which the game quits.
    public int quitAfter = 230;

    int m_Frames;

    void Start()
    {
        Debug.Log("LegacyAnimation: the coin starts at rest on its loop", this);
    }

    void Update()
    {
        ++m_Frames;
        if (m_Frames == 200)
        {
            // Hundredths of a metre, so that the log needs no number formatting.
            int height = (int)(transform.position.y * 100.0f + 0.5f);
            Debug.Log("LegacyAnimation: frame 200, coin height cm " + height, this);
        }
        if (m_Frames == quitAfter)
            Application.Quit();
    }
}
