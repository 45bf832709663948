// The ball's script: says how fast it hit the post, once, when the two circles first touch, and
// quits the player once the frame that is read back has been drawn.
using System.Globalization;
using KavriEngine;

public class BallContact : MonoBehaviour
{
    // Frames to run before quitting (the read-back frame is 200).
    public int frames = 210;

    int m_Counted;

    void OnCollisionEnter2D(Collision2D collision)
    {
        Debug.Log("Ball hit the post at " + collision.relativeVelocity.magnitude.ToString("F4", CultureInfo.InvariantCulture) + " units/s");
    }

    void Update()
    {
        if (++m_Counted == frames)
            Application.Quit();
    }
}
