// Work scripts hand the device at once: compute buffers bound as random write targets, procedural
// draws (with counts or with counts read from a buffer) and command buffers run now.
using System;
using System.Runtime.CompilerServices;
using KavriEngine.Rendering;

namespace KavriEngine
{
    public sealed partial class Graphics
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ClearRandomWriteTargets();

        public static void SetRandomWriteTarget(int index, ComputeBuffer uav) { Internal_SetRandomWriteTargetBuffer(index, uav, false); }
        public static void SetRandomWriteTarget(int index, ComputeBuffer uav, bool preserveCounterValue)
        {
            Internal_SetRandomWriteTargetBuffer(index, uav, preserveCounterValue);
        }

        public static void DrawProcedural(MeshTopology topology, int vertexCount, int instanceCount = 1)
        {
            DrawProcedural((int)topology, vertexCount, instanceCount);
        }
        public static void DrawProceduralIndirect(MeshTopology topology, ComputeBuffer bufferWithArgs, int argsOffset = 0)
        {
            DrawProceduralIndirect((int)topology, bufferWithArgs, argsOffset);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ExecuteCommandBuffer(CommandBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ExecuteCommandBufferAsync(CommandBuffer buffer, int queueType);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void DrawProcedural(int topology, int vertexCount, int instanceCount);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void DrawProceduralIndirect(int topology, ComputeBuffer bufferWithArgs, int argsOffset);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SetRandomWriteTargetBuffer(int index, ComputeBuffer uav, bool preserveCounterValue);
    }
}
