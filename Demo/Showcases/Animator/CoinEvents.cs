// The coin's script: sets the Animator's trigger "Go" at frame 100, which moves the coin's
// controller from its idle loop to "Spin"; that clip's event calls OnSpin. It quits once the frame
// that is read back has been drawn (frames count from the first scene frame).
using KavriEngine;

public class CoinEvents : MonoBehaviour
{
    public int triggerFrame = 100;
    // The frame after which the game quits.
    public int quitAfter = 230;

    int m_Frames;

    void Start()
    {
        Debug.Log("Animator: the coin idles on its loop", this);
    }

    void Update()
    {
        ++m_Frames;
        if (m_Frames == triggerFrame)
        {
            GetComponent<Animator>().SetTrigger("Go");
            Debug.Log("CoinEvents: trigger Go at frame " + m_Frames, this);
        }
        if (m_Frames == quitAfter)
        {
            Debug.Log("Animator: quitting after frame " + m_Frames, this);
            Application.Quit();
        }
    }

    // Called by the Spin clip's animation event.
    void OnSpin()
    {
        Debug.Log("CoinEvents: spin at " + Time.time, this);
    }
}
