// The base of scripts attached to the states and state machines of an animator controller. The
// controller keeps them as assets; the Animator calls their messages (added with the Animator).
namespace KavriEngine
{
    public abstract class StateMachineBehaviour : ScriptableObject
    {
        // Made by the engine when a controller loads; scripts do not construct them.
        protected StateMachineBehaviour()
        {
        }
    }
}
