// Work scripts hand the device at once: render targets from render textures or render buffers,
// meshes drawn now with the last material.SetPass, compute buffers bound as random write targets,
// procedural draws (with counts or with counts read from a buffer), and command buffers run now;
// and the mesh draws queued with the scene (plain, instanced and indirect instanced).
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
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

    public enum RenderBufferLoadAction
    {
        Load = 0,
        Clear = 1,
        DontCare = 2,
    }

    public enum RenderBufferStoreAction
    {
        Store = 0,
        Resolve = 1,
        StoreAndResolve = 2,
        DontCare = 3,
    }
}

namespace KavriEngine
{
    // Colour buffers with their actions, a depth buffer and the level, face and slice to bind.
    public struct RenderTargetSetup
    {
        public RenderBuffer[] color;
        public RenderBuffer depth;
        public int mipLevel;
        public CubemapFace cubemapFace;
        public int depthSlice;
        public KavriEngine.Rendering.RenderBufferLoadAction[] colorLoad;
        public KavriEngine.Rendering.RenderBufferStoreAction[] colorStore;
        public KavriEngine.Rendering.RenderBufferLoadAction depthLoad;
        public KavriEngine.Rendering.RenderBufferStoreAction depthStore;

        public RenderTargetSetup(RenderBuffer[] color, RenderBuffer depth, int mip, CubemapFace face,
            KavriEngine.Rendering.RenderBufferLoadAction[] colorLoad, KavriEngine.Rendering.RenderBufferStoreAction[] colorStore,
            KavriEngine.Rendering.RenderBufferLoadAction depthLoad, KavriEngine.Rendering.RenderBufferStoreAction depthStore)
        {
            this.color = color;
            this.depth = depth;
            mipLevel = mip;
            cubemapFace = face;
            depthSlice = 0;
            this.colorLoad = colorLoad;
            this.colorStore = colorStore;
            this.depthLoad = depthLoad;
            this.depthStore = depthStore;
        }
    }

    // The record the native DrawMesh reads, in its layout.
    [StructLayout(LayoutKind.Sequential)]
    internal struct Internal_DrawMeshMatrixArguments
    {
        public int layer;
        public int submeshIndex;
        public Matrix4x4 matrix;
        public int castShadows;
        public int receiveShadows;
        public int reflectionProbeAnchorInstanceID;
        public byte useLightProbes;
    }
}

namespace KavriEngine
{
    public sealed partial class Graphics
    {
        // Render targets: a render texture's own buffers, given buffers (their pending load and store
        // actions taken), or a full set-up with actions. Refused buffers raise ArgumentException.
        public static void SetRenderTarget(RenderTexture rt) { SetRenderTarget(rt, 0, CubemapFace.Unknown, 0); }
        public static void SetRenderTarget(RenderTexture rt, int mipLevel) { SetRenderTarget(rt, mipLevel, CubemapFace.Unknown, 0); }
        public static void SetRenderTarget(RenderTexture rt, int mipLevel, CubemapFace face) { SetRenderTarget(rt, mipLevel, face, 0); }
        public static void SetRenderTarget(RenderTexture rt, int mipLevel, CubemapFace face, int depthSlice)
        {
            if (rt == null)
            {
                RenderTexture.active = null;
                return;
            }
            SetRenderTarget(rt.colorBuffer, rt.depthBuffer, mipLevel, face, depthSlice);
        }
        public static void SetRenderTarget(RenderBuffer colorBuffer, RenderBuffer depthBuffer) { SetRenderTarget(colorBuffer, depthBuffer, 0, CubemapFace.Unknown, 0); }
        public static void SetRenderTarget(RenderBuffer colorBuffer, RenderBuffer depthBuffer, int mipLevel)
        {
            SetRenderTarget(colorBuffer, depthBuffer, mipLevel, CubemapFace.Unknown, 0);
        }
        public static void SetRenderTarget(RenderBuffer colorBuffer, RenderBuffer depthBuffer, int mipLevel, CubemapFace face)
        {
            SetRenderTarget(colorBuffer, depthBuffer, mipLevel, face, 0);
        }
        public static void SetRenderTarget(RenderBuffer colorBuffer, RenderBuffer depthBuffer, int mipLevel, CubemapFace face, int depthSlice)
        {
            Internal_SetRTSimple(ref colorBuffer, ref depthBuffer, mipLevel, (int)face, depthSlice);
        }
        public static void SetRenderTarget(RenderBuffer[] colorBuffers, RenderBuffer depthBuffer)
        {
            Internal_SetMRTSimple(colorBuffers, ref depthBuffer, 0, (int)CubemapFace.Unknown, 0);
        }
        public static void SetRenderTarget(RenderTargetSetup setup)
        {
            // An empty or null colour list is refused by the engine with its own message.
            if (setup.color != null && (setup.colorLoad == null || setup.colorStore == null || setup.color.Length != setup.colorLoad.Length ||
                setup.color.Length != setup.colorStore.Length))
                throw new ArgumentException("Color LoadAction and StoreAction arrays must have the same number of elements as the color buffers");
            Internal_SetMRTFullSetup(setup.color, ref setup.depth, setup.mipLevel, (int)setup.cubemapFace, setup.depthSlice, setup.colorLoad,
                setup.colorStore, (int)setup.depthLoad, (int)setup.depthStore);
        }

        // The mesh now, with the pass the last material.SetPass applied (every sub-mesh for -1).
        public static void DrawMeshNow(Mesh mesh, Vector3 position, Quaternion rotation) { DrawMeshNow(mesh, position, rotation, -1); }
        public static void DrawMeshNow(Mesh mesh, Vector3 position, Quaternion rotation, int materialIndex)
        {
            if (mesh == null)
                throw new ArgumentNullException("mesh");
            INTERNAL_CALL_Internal_DrawMeshNow1(mesh, materialIndex, ref position, ref rotation);
        }
        public static void DrawMeshNow(Mesh mesh, Matrix4x4 matrix) { DrawMeshNow(mesh, matrix, -1); }
        public static void DrawMeshNow(Mesh mesh, Matrix4x4 matrix, int materialIndex)
        {
            if (mesh == null)
                throw new ArgumentNullException("mesh");
            INTERNAL_CALL_Internal_DrawMeshNow2(mesh, materialIndex, ref matrix);
        }

        // Queued for the camera (every camera when null) and drawn with the scene this frame.
        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer, Camera camera = null, int submeshIndex = 0,
            MaterialPropertyBlock properties = null, bool castShadows = true, bool receiveShadows = true, bool useLightProbes = true)
        {
            DrawMesh(mesh, matrix, material, layer, camera, submeshIndex, properties, castShadows ? ShadowCastingMode.On : ShadowCastingMode.Off,
                receiveShadows, null, useLightProbes);
        }
        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer, Camera camera, int submeshIndex,
            MaterialPropertyBlock properties, ShadowCastingMode castShadows, bool receiveShadows = true, Transform probeAnchor = null,
            bool useLightProbes = true)
        {
            if (mesh == null)
                throw new ArgumentNullException("mesh");
            if (material == null)
                throw new ArgumentNullException("material");
            Internal_DrawMeshMatrixArguments arguments = new Internal_DrawMeshMatrixArguments();
            arguments.layer = layer;
            arguments.submeshIndex = submeshIndex;
            arguments.matrix = matrix;
            arguments.castShadows = (int)castShadows;
            arguments.receiveShadows = receiveShadows ? 1 : 0;
            arguments.reflectionProbeAnchorInstanceID = probeAnchor != null ? probeAnchor.GetInstanceID() : 0;
            arguments.useLightProbes = (byte)(useLightProbes ? 1 : 0);
            Internal_DrawMeshMatrix(ref arguments, properties, material, mesh, camera);
        }

        // At most 1023 instances a call, and never more than the array holds.
        public static void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, Matrix4x4[] matrices, int count = -1,
            MaterialPropertyBlock properties = null, ShadowCastingMode castShadows = ShadowCastingMode.On, bool receiveShadows = true,
            int layer = 0, Camera camera = null)
        {
            if (mesh == null)
                throw new ArgumentNullException("mesh");
            if (material == null)
                throw new ArgumentNullException("material");
            if (matrices == null)
                throw new ArgumentNullException("matrices");
            if (count < 0)
                count = matrices.Length;
            count = Math.Min(Math.Min(count, matrices.Length), 1023);
            if (count > 0)
                Internal_DrawMeshInstanced(mesh, submeshIndex, material, matrices, count, properties, (int)castShadows, receiveShadows, layer, camera);
        }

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
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SetRTSimple(ref RenderBuffer color, ref RenderBuffer depth, int mip, int face, int depthSlice);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SetMRTSimple(RenderBuffer[] color, ref RenderBuffer depth, int mip, int face, int depthSlice);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SetMRTFullSetup(RenderBuffer[] color, ref RenderBuffer depth, int mip, int face, int depthSlice,
            RenderBufferLoadAction[] colorLoad, RenderBufferStoreAction[] colorStore, int depthLoad, int depthStore);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Internal_DrawMeshNow1(Mesh mesh, int submeshIndex, ref Vector3 position, ref Quaternion rotation);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Internal_DrawMeshNow2(Mesh mesh, int submeshIndex, ref Matrix4x4 matrix);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_DrawMeshMatrix(ref Internal_DrawMeshMatrixArguments arguments, MaterialPropertyBlock properties,
            Material material, Mesh mesh, Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, Matrix4x4[] matrices, int count,
            MaterialPropertyBlock properties, int castShadows, bool receiveShadows, int layer, Camera camera);
    }
}
