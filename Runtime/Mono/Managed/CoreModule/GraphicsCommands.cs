// Work scripts hand the device at once: compute buffers bound as random write targets, procedural
// draws (with counts or with counts read from a buffer), indirect instanced mesh draws queued with
// the scene, and command buffers run now.
using System;
using System.Runtime.CompilerServices;
using KavriEngine.Rendering;

namespace KavriEngine.Rendering
{
    public enum ShadowCastingMode
    {
        Off = 0,
        On = 1,
        TwoSided = 2,
        ShadowsOnly = 3,
    }
}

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

        // Queued for the camera (every camera when null) and drawn with the scene, the instance
        // count and the rest of the draw read by the GPU from the buffer.
        public static void DrawMeshInstancedIndirect(Mesh mesh, int submeshIndex, Material material, Bounds bounds, ComputeBuffer bufferWithArgs,
            int argsOffset = 0, MaterialPropertyBlock properties = null, ShadowCastingMode castShadows = ShadowCastingMode.On,
            bool receiveShadows = true, int layer = 0, Camera camera = null)
        {
            INTERNAL_CALL_Internal_DrawMeshInstancedIndirect(mesh, submeshIndex, material, ref bounds, bufferWithArgs, argsOffset, properties,
                (int)castShadows, receiveShadows, layer, camera);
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
        private static extern void INTERNAL_CALL_Internal_DrawMeshInstancedIndirect(Mesh mesh, int submeshIndex, Material material, ref Bounds bounds,
            ComputeBuffer bufferWithArgs, int argsOffset, MaterialPropertyBlock properties, int castShadows, bool receiveShadows, int layer,
            Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SetRandomWriteTargetBuffer(int index, ComputeBuffer uav, bool preserveCounterValue);
    }
}
