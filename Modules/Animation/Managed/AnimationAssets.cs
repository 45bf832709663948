// The animation assets scripts reach besides clips: controllers (the engine's controller and its
// override form share this base).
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
