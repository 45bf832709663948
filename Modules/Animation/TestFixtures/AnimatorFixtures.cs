// Scripts of the Animator runtime tests: state machine behaviours with every accepted and some
// refused signatures, a behaviour that takes the controller away in its callback, a component
// receiving the root motion callback, and the name hash through the script call. Each callback
// logs its name with the disallowed-call flags the engine reports.
using System.Runtime.CompilerServices;
using KavriEngine;
using KavriEngine.Animations;

namespace KavriTest.Animation
{
    public static class AnimatorProbe
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int DisallowedFlags();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DropController();

        public static void Log(string what) { TestLog.Add(what + " flags " + DisallowedFlags()); }

        public static int Hash(string name) { return Animator.StringToHash(name); }

        // Every extern of the module's assembly under the name the runtime looks it up by
        // ("Namespace.Class::Method", nested classes after a '/'), one log line each.
        public static void LogModuleExterns()
        {
            const System.Reflection.BindingFlags all = System.Reflection.BindingFlags.Public | System.Reflection.BindingFlags.NonPublic |
                System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.DeclaredOnly;
            foreach (System.Type type in typeof(Animator).Assembly.GetTypes())
            {
                string owner = type.FullName.Replace('+', '/');
                foreach (System.Reflection.MethodBase method in type.GetMethods(all))
                    if ((method.GetMethodImplementationFlags() & System.Reflection.MethodImplAttributes.InternalCall) != 0)
                        TestLog.Add(owner + "::" + method.Name);
                foreach (System.Reflection.MethodBase method in type.GetConstructors(all))
                    if ((method.GetMethodImplementationFlags() & System.Reflection.MethodImplAttributes.InternalCall) != 0)
                        TestLog.Add(owner + "::" + method.Name);
            }
        }
    }

    public class StateLogger : StateMachineBehaviour
    {
        void OnStateEnter(Animator animator, AnimatorStateInfo state, int layer) { AnimatorProbe.Log("enter " + state.shortNameHash + " layer " + layer); }
        void OnStateUpdate(Animator animator, AnimatorStateInfo state, int layer) { AnimatorProbe.Log("update " + state.shortNameHash); }
        void OnStateMove(Animator animator, AnimatorStateInfo state, int layer) { AnimatorProbe.Log("state move " + state.shortNameHash); }
    }

    // Found by a lookup of its base class too.
    public class DerivedStateLogger : StateLogger
    {
    }

    public class PlayableStateLogger : StateMachineBehaviour
    {
        void OnStateEnter(Animator animator, AnimatorStateInfo state, int layer, AnimatorControllerPlayable playable) { AnimatorProbe.Log("playable enter"); }
    }

    public class TwoParameterState : StateMachineBehaviour
    {
        void OnStateEnter(Animator animator, int layer) { AnimatorProbe.Log("wrong"); }
    }

    public class FiveParameterState : StateMachineBehaviour
    {
        void OnStateEnter(Animator animator, AnimatorStateInfo state, int layer, int a, int b) { AnimatorProbe.Log("five"); }
    }

    public class WrongTypesState : StateMachineBehaviour
    {
        void OnStateEnter(Animator animator, int layer, int other) { AnimatorProbe.Log("wrong types"); }
    }

    public class MachineLogger : StateMachineBehaviour
    {
        void OnStateMachineEnter(Animator animator, int pathHash) { AnimatorProbe.Log("machine enter"); }
        void OnStateMachineExit(Animator animator, int pathHash, AnimatorControllerPlayable playable) { AnimatorProbe.Log("machine exit"); }
    }

    public class ControllerDropper : StateMachineBehaviour
    {
        void OnStateEnter(Animator animator, AnimatorStateInfo state, int layer) { AnimatorProbe.Log("dropping"); AnimatorProbe.DropController(); }
    }

    public class MoveLogger : MonoBehaviour
    {
        void OnAnimatorMove() { AnimatorProbe.Log("animator move"); }
    }
}

namespace KavriTest.Animation
{
    // The Animator's parameter calls from a script: by name and by id, wrong types and missing
    // names reading back zero, a null name as an empty one, and the exception of a missing Animator.
    public static class AnimatorCalls
    {
        static string F(float value) { return value.ToString("F2", System.Globalization.CultureInfo.InvariantCulture); }

        static string Catch(System.Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (System.NullReferenceException e)
            {
                return "NullReferenceException '" + e.Message + "'";
            }
        }

        public static void Parameters(Animator animator)
        {
            animator.SetFloat("Speed", 0.5f);
            TestLog.Add("float " + F(animator.GetFloat("Speed")) + " " + F(animator.GetFloat(Animator.StringToHash("Speed"))));
            animator.SetFloat(Animator.StringToHash("Speed"), 1.0f, 0.5f, 0.25f);
            TestLog.Add("damped " + F(animator.GetFloat("Speed")));
            animator.SetBool("Flag", true);
            animator.SetInteger(Animator.StringToHash("Count"), 3);
            TestLog.Add("bool " + animator.GetBool("Flag") + " int " + animator.GetInteger("Count") + " " + animator.GetInteger(Animator.StringToHash("Count")));
            TestLog.Add("wrong type " + F(animator.GetFloat("Flag")) + " missing " + animator.GetInteger("Nope") + " null " + F(animator.GetFloat(null)));
            animator.SetTrigger("Nope");
            animator.SetTrigger("Jump");
            animator.ResetTrigger(Animator.StringToHash("Jump"));
            animator.SetFloat(null, 2.0f);
            TestLog.Add("curve " + animator.IsParameterControlledByCurve("Speed") + " initialized " + animator.isInitialized);
            animator.speed = 2.0f;
            TestLog.Add("speed " + F(animator.speed));
        }

        // Every setting written and read back, then a play of the Run state (id 11).
        public static void Settings(Animator animator)
        {
            animator.applyRootMotion = true;
            animator.linearVelocityBlending = true;
            animator.updateMode = AnimatorUpdateMode.UnscaledTime;
            animator.allowConstantClipSamplingOptimization = false;
            animator.cullingMode = AnimatorCullingMode.CullCompletely;
            animator.logWarnings = false;
            animator.fireEvents = false;
            TestLog.Add("settings " + animator.applyRootMotion + " " + animator.linearVelocityBlending + " " + animator.updateMode + " " +
                animator.hasTransformHierarchy + " " + animator.allowConstantClipSamplingOptimization + " " + animator.cullingMode + " " +
                animator.logWarnings + " " + animator.fireEvents);
            animator.cullingMode = AnimatorCullingMode.AlwaysAnimate;
            animator.updateMode = AnimatorUpdateMode.Normal;
            TestLog.Add("states " + animator.HasState(0, 11) + " " + animator.HasState(0, 99) + " " + animator.HasState(3, 11));
            animator.Play(11, 0, 0.5f);
            animator.Update(0.0f);
        }

        public static void Exceptions(Animator animator)
        {
            TestLog.Add("set float " + Catch(() => animator.SetFloat("Speed", 1.0f)));
            TestLog.Add("get float " + Catch(() => animator.GetFloat(2)));
            TestLog.Add("trigger " + Catch(() => animator.SetTrigger("Jump")));
            TestLog.Add("speed " + Catch(() => { float s = animator.speed; }));
            TestLog.Add("update " + Catch(() => animator.Update(0.1f)));
            TestLog.Add("play " + Catch(() => animator.Play(11, 0, 0.0f)));
            TestLog.Add("culling " + Catch(() => animator.cullingMode = AnimatorCullingMode.AlwaysAnimate));
        }
    }
}
