// Running a command buffer at once from a script: its commands against the global shader state,
// on the graphics queue or, for the asynchronous form, on the queue the script names.
using System.Runtime.CompilerServices;
using KavriEngine.Rendering;

namespace KavriEngine
{
    public sealed partial class Graphics
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ExecuteCommandBuffer(CommandBuffer buffer);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ExecuteCommandBufferAsync(CommandBuffer buffer, int queueType);
    }
}
