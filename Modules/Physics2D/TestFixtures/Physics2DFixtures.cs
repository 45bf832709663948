// Scripts of the 2D physics runtime tests: a collision reporter that logs what its Collision2D
// carries, read through the record's own properties.
using System.Globalization;
using KavriEngine;

namespace KavriTest.Physics2D
{
    public class CollisionReporter : MonoBehaviour
    {
        void OnCollisionEnter2D(Collision2D collision)
        {
            Report("enter", collision);
        }

        void OnCollisionExit2D(Collision2D collision)
        {
            Report("exit", collision);
        }

        static void Report(string what, Collision2D collision)
        {
            Vector2 velocity = collision.relativeVelocity;
            ContactPoint2D[] contacts = collision.contacts;
            string normal = contacts.Length > 0 ? contacts[0].normal.x.ToString("F2", CultureInfo.InvariantCulture) : "none";
            TestLog.Add(what + " velocity " + velocity.x.ToString("F2", CultureInfo.InvariantCulture) + " enabled " + collision.enabled +
                " contacts " + contacts.Length + " normal " + normal + " collider " + (collision.collider != null) +
                " other " + (collision.otherCollider != null));
        }
    }
}
