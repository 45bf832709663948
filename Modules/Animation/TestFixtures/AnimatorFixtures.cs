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
