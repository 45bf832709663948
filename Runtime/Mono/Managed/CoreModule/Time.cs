// The frame clock that the time manager keeps.
using System.Runtime.CompilerServices;

namespace KavriEngine
{
    public sealed class Time
    {
        // Frames started since the player started: 1 in the first frame's Update.
        public static extern int frameCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Seconds of game time at the start of this frame.
        public static extern float time
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
