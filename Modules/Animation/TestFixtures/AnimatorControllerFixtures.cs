// Behaviour classes of the controller tests: two behaviours of which one derives from the other,
// an unrelated behaviour and a component that is no state machine behaviour; and a reader of a
// controller parameter as scripts see it; and a behaviour whose Awake resets the animator that
// is copying it, through a hook the test installs.
using System.Runtime.CompilerServices;
using KavriEngine;

namespace KavriTest.Animation
{
    public class Wave : StateMachineBehaviour
    {
    }

    public class BigWave : Wave
    {
    }

    public class Footsteps : StateMachineBehaviour
    {
    }

    public class Spinner : MonoBehaviour
    {
    }

    public class Resetter : StateMachineBehaviour
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void ResetAnimator();

        private void Awake()
        {
            ResetAnimator();
        }
    }

    public static class ParameterFixtures
    {
        public static string Describe(AnimatorControllerParameter parameter)
        {
            return string.Format(System.Globalization.CultureInfo.InvariantCulture, "{0} {1} {2} {3} {4}", parameter.name, parameter.type,
                parameter.defaultFloat, parameter.defaultInt, parameter.defaultBool);
        }

        public static AnimatorControllerParameter Make(string name, int type, float f, int i, bool b)
        {
            AnimatorControllerParameter parameter = new AnimatorControllerParameter();
            parameter.name = name;
            parameter.type = (AnimatorControllerParameterType)type;
            parameter.defaultFloat = f;
            parameter.defaultInt = i;
            parameter.defaultBool = b;
            return parameter;
        }
    }
}
