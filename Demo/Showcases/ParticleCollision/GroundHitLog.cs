// The ground's script: the particle system's collisions with the ground plane arrive as
// "OnParticleCollision" with the sparks' game object; the first one is logged.
using KavriEngine;

public class GroundHitLog : MonoBehaviour
{
    int m_Hits;

    void OnParticleCollision(GameObject other)
    {
        if (m_Hits++ == 0)
            Debug.Log("GroundHitLog: sparks from " + other.name + " hit " + name);
    }
}
