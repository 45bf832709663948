// The controller asset an Animator plays: an animator controller or an override of one.
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public class RuntimeAnimatorController : Object
    {
        protected RuntimeAnimatorController()
        {
        }

        public extern AnimationClip[] animationClips { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
