// The ball's script: says how fast it hit the post, once, when the two circles first touch.
using System.Globalization;
using KavriEngine;

public class BallContact : MonoBehaviour
{
    void OnCollisionEnter2D(Collision2D collision)
    {
        Debug.Log("Ball hit the post at " + collision.relativeVelocity.magnitude.ToString("F4", CultureInfo.InvariantCulture) + " units/s");
    }
}
