// Script classes whose fields the animation binding cache animates: one field of every kind it
// writes (float, bool, int, enum, engine object references) and fields it must leave alone.
using KavriEngine;

namespace KavriTest.AnimationBinding
{
    public enum Mood
    {
        Calm = 0,
        Busy = 1,
        Wild = 5,
    }

    public class AnimatedFields : MonoBehaviour
    {
        public float speed;
        public bool lit;
        public int count;
        public Mood mood;
        public Material paint;
        public Transform target;
        // A script reference maps to no engine class a curve may write.
        public AnimatedFields partner;
        public string label = "";

        public string Describe()
        {
            return string.Format(System.Globalization.CultureInfo.InvariantCulture, "{0} {1} {2} {3}", speed, lit, count, mood);
        }
    }

    public class DerivedAnimatedFields : AnimatedFields
    {
        public float extra;
    }
}
