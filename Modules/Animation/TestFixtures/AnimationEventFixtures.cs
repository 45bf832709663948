// Scripts receiving animation events: one method per accepted parameter kind, refused
// signatures (two parameters, a Vector3), a second receiver for the component order, and the
// disallowed-call flags inside a call. Each call logs what it received.
using KavriEngine;

namespace KavriTest.Animation
{
    public enum EventKind { None, First, Second, Third }

    public class EventReceiver : MonoBehaviour
    {
        static string Name(Object o) { return o == null ? "null" : o.GetType().Name; }

        void NoArgs() { TestLog.Add("first none flags " + AnimatorProbe.DisallowedFlags()); }
        void WithFloat(float value) { TestLog.Add("first float " + value.ToString(System.Globalization.CultureInfo.InvariantCulture)); }
        void WithInt(int value) { TestLog.Add("first int " + value); }
        void WithString(string value) { TestLog.Add("first string " + value); }
        void WithEnum(EventKind value) { TestLog.Add("first enum " + value); }
        void WithGameObject(GameObject value) { TestLog.Add("first gameobject " + Name(value)); }
        void WithObject(Object value) { TestLog.Add("first object " + Name(value)); }
        void WithEvent(AnimationEvent e)
        {
            TestLog.Add("first event " + e.functionName + " " + e.stringParameter + " " + e.intParameter + " legacy " + e.isFiredByLegacy + " animator " +
                e.isFiredByAnimator + " clip " + e.animatorClipInfo.clipInstanceID + " hash " + e.animatorStateInfo.shortNameHash + " object " +
                Name(e.objectReferenceParameter));
        }
        void TwoParameters(int a, int b) { TestLog.Add("first two"); }
        void WithVector(Vector3 value) { TestLog.Add("first vector"); }
    }

    // A second script component: receives the parameterless event after the first.
    public class SecondReceiver : MonoBehaviour
    {
        void NoArgs() { TestLog.Add("second none"); }
    }
}
