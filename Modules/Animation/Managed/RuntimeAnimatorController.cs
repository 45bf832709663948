// The controller asset an Animator plays: an animator controller or an override of one.
namespace KavriEngine
{
    public class RuntimeAnimatorController : Object
    {
        protected RuntimeAnimatorController()
        {
        }
    }
}
