// The crate's script: names what it landed on and how fast the two met.
using System.Globalization;
using KavriEngine;

public class CrateImpact : MonoBehaviour
{
    void OnCollisionEnter(Collision collision)
    {
        Debug.Log("PhysicsScripts: the crate hit " + collision.collider.name + " at " +
            collision.relativeVelocity.magnitude.ToString("F4", CultureInfo.InvariantCulture) + " m/s");
    }
}
