// Casts a ray straight down from its own place at one frame and says what it hit and how far
// away; quits the player a little later.
using System.Globalization;
using KavriEngine;

public class CrateProbe : MonoBehaviour
{
    public int probeFrame = 150;
    public int quitAfter = 200;

    int m_Frames;

    void Update()
    {
        ++m_Frames;
        if (m_Frames == probeFrame)
        {
            Vector3 down;
            down.x = 0.0F;
            down.y = -1.0F;
            down.z = 0.0F;
            RaycastHit hit;
            if (Physics.Raycast(transform.position, down, out hit))
                Debug.Log("PhysicsScripts: the ray hit " + hit.collider.name + " at " + hit.distance.ToString("F4", CultureInfo.InvariantCulture) + " m");
            else
                Debug.LogError("PhysicsScripts: the ray hit nothing");
        }
        if (m_Frames == quitAfter)
            Application.Quit();
    }
}
