// Casts a 2D ray straight down from its object at the ray frame and logs what it hit and how far
// away, then quits the player a few frames after the read-back frame (200).
using System.Globalization;
using KavriEngine;

public class Ray2DProbe : MonoBehaviour
{
    public int rayFrame = 150;
    public int quitFrame = 210;
    public float distance = 10;

    int m_Counted;

    void Update()
    {
        ++m_Counted;
        if (m_Counted == rayFrame)
        {
            Vector3 position = transform.position;
            Vector2 origin = new Vector2 { x = position.x, y = position.y };
            Vector2 down = new Vector2 { x = 0, y = -1 };
            RaycastHit2D hit = Physics2D.Raycast(origin, down, distance);
            if (hit.collider != null)
                Debug.Log("Ray2DProbe hit " + hit.collider.name + " at distance " + hit.distance.ToString("F4", CultureInfo.InvariantCulture));
            else
                Debug.Log("Ray2DProbe hit nothing");
        }
        if (m_Counted == quitFrame)
            Application.Quit();
    }
}
