// Command buffers as scripts see them: a list of rendering commands recorded once and run by the
// engine at camera or light events or on request. The native buffer's pointer is the first field;
// Dispose and the finalizer let it go, and a released buffer raises on every further call.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine.Rendering
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed class CommandBuffer : IDisposable
    {
        internal IntPtr m_Ptr;

        public CommandBuffer()
        {
            m_Ptr = IntPtr.Zero;
            InitBuffer(this);
        }

        ~CommandBuffer()
        {
            ReleaseBuffer();
        }

        public void Dispose()
        {
            ReleaseBuffer();
            GC.SuppressFinalize(this);
        }

        public void Release()
        {
            Dispose();
        }

        public extern string name
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern int sizeInBytes
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Clear();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetGlobalFloat(int nameID, float value);

        public void SetGlobalVector(int nameID, Vector4 value) { INTERNAL_CALL_SetGlobalVector(this, nameID, ref value); }
        public void SetGlobalColor(int nameID, Color value)
        {
            Vector4 v = new Vector4 { x = value.r, y = value.g, z = value.b, w = value.a };
            INTERNAL_CALL_SetGlobalVector(this, nameID, ref v);
        }
        public void SetGlobalMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetGlobalMatrix(this, nameID, ref value); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetGlobalFloatArray(int nameID, float[] values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetGlobalVectorArray(int nameID, Vector4[] values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetGlobalMatrixArray(int nameID, Matrix4x4[] values);

        public void SetViewport(Rect pixelRect) { INTERNAL_CALL_SetViewport(this, ref pixelRect); }
        public void ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor, float depth = 1.0f)
        {
            INTERNAL_CALL_ClearRenderTarget(this, clearDepth, clearColor, ref backgroundColor, depth);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetGlobalDepthBias(float bias, float slopeBias);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void GetTemporaryRT(int nameID, int width, int height, int depthBuffer = 0, int filter = 1, int format = 7, int readWrite = 0,
            int antiAliasing = 1, bool enableRandomWrite = false, int memorylessMode = 0, bool useDynamicScale = false);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ReleaseTemporaryRT(int nameID);

        public void SetViewMatrix(Matrix4x4 view) { INTERNAL_CALL_SetViewMatrix(this, ref view); }
        public void SetProjectionMatrix(Matrix4x4 proj) { INTERNAL_CALL_SetProjectionMatrix(this, ref proj); }
        public void SetViewProjectionMatrices(Matrix4x4 view, Matrix4x4 proj) { INTERNAL_CALL_SetViewProjectionMatrices(this, ref view, ref proj); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void EnableShaderKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DisableShaderKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ClearRandomWriteTargets();

        // Compute buffers: a null or released buffer is the empty handle for a global property;
        // the counter copy takes null buffers and does nothing when it runs.
        public void SetGlobalBuffer(string name, ComputeBuffer value) { SetGlobalBuffer(Shader.PropertyToID(name), value); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetGlobalBuffer(int nameID, ComputeBuffer value);
        public void CopyCounterValue(ComputeBuffer src, ComputeBuffer dst, uint dstOffsetBytes) { CopyCounterValue(src, dst, (int)dstOffsetBytes); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void CopyCounterValue(ComputeBuffer src, ComputeBuffer dst, int dstOffsetBytes);
        public void SetRandomWriteTarget(int index, ComputeBuffer buffer) { SetRandomWriteTarget_Buffer(index, buffer, false); }
        public void SetRandomWriteTarget(int index, ComputeBuffer buffer, bool preserveCounterValue)
        {
            SetRandomWriteTarget_Buffer(index, buffer, preserveCounterValue);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetRandomWriteTarget_Buffer(int index, ComputeBuffer uav, bool preserveCounterValue);

        // Compute work recorded for later: parameter values for all of a shader's kernels, buffers
        // bound per kernel, dispatches with counts or with counts read from a buffer.
        public void SetComputeFloatParam(ComputeShader computeShader, string name, float val) { SetComputeFloatParam(computeShader, Shader.PropertyToID(name), val); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetComputeFloatParam(ComputeShader computeShader, int nameID, float val);
        public void SetComputeIntParam(ComputeShader computeShader, string name, int val) { SetComputeIntParam(computeShader, Shader.PropertyToID(name), val); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetComputeIntParam(ComputeShader computeShader, int nameID, int val);
        public void SetComputeVectorParam(ComputeShader computeShader, string name, Vector4 val)
        {
            INTERNAL_CALL_SetComputeVectorParam(this, computeShader, Shader.PropertyToID(name), ref val);
        }
        public void SetComputeVectorParam(ComputeShader computeShader, int nameID, Vector4 val) { INTERNAL_CALL_SetComputeVectorParam(this, computeShader, nameID, ref val); }
        public void SetComputeMatrixParam(ComputeShader computeShader, string name, Matrix4x4 val)
        {
            INTERNAL_CALL_SetComputeMatrixParam(this, computeShader, Shader.PropertyToID(name), ref val);
        }
        public void SetComputeMatrixParam(ComputeShader computeShader, int nameID, Matrix4x4 val) { INTERNAL_CALL_SetComputeMatrixParam(this, computeShader, nameID, ref val); }
        public void SetComputeVectorArrayParam(ComputeShader computeShader, string name, Vector4[] values)
        {
            SetComputeVectorArrayParam(computeShader, Shader.PropertyToID(name), values);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetComputeVectorArrayParam(ComputeShader computeShader, int nameID, Vector4[] values);
        public void SetComputeMatrixArrayParam(ComputeShader computeShader, string name, Matrix4x4[] values)
        {
            SetComputeMatrixArrayParam(computeShader, Shader.PropertyToID(name), values);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetComputeMatrixArrayParam(ComputeShader computeShader, int nameID, Matrix4x4[] values);
        public void SetComputeFloatParams(ComputeShader computeShader, string name, params float[] values) { Internal_SetComputeFloats(computeShader, Shader.PropertyToID(name), values); }
        public void SetComputeFloatParams(ComputeShader computeShader, int nameID, params float[] values) { Internal_SetComputeFloats(computeShader, nameID, values); }
        public void SetComputeIntParams(ComputeShader computeShader, string name, params int[] values) { Internal_SetComputeInts(computeShader, Shader.PropertyToID(name), values); }
        public void SetComputeIntParams(ComputeShader computeShader, int nameID, params int[] values) { Internal_SetComputeInts(computeShader, nameID, values); }
        public void SetComputeBufferParam(ComputeShader computeShader, int kernelIndex, string name, ComputeBuffer buffer)
        {
            SetComputeBufferParam(computeShader, kernelIndex, Shader.PropertyToID(name), buffer);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetComputeBufferParam(ComputeShader computeShader, int kernelIndex, int nameID, ComputeBuffer buffer);
        public void DispatchCompute(ComputeShader computeShader, int kernelIndex, int threadGroupsX, int threadGroupsY, int threadGroupsZ)
        {
            Internal_DispatchCompute(computeShader, kernelIndex, threadGroupsX, threadGroupsY, threadGroupsZ);
        }
        public void DispatchCompute(ComputeShader computeShader, int kernelIndex, ComputeBuffer indirectBuffer, uint argsOffset)
        {
            Internal_DispatchComputeIndirect(computeShader, kernelIndex, indirectBuffer, (int)argsOffset);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetComputeVectorParam(CommandBuffer self, ComputeShader computeShader, int nameID, ref Vector4 val);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetComputeMatrixParam(CommandBuffer self, ComputeShader computeShader, int nameID, ref Matrix4x4 val);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetComputeFloats(ComputeShader computeShader, int nameID, float[] values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetComputeInts(ComputeShader computeShader, int nameID, int[] values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_DispatchCompute(ComputeShader computeShader, int kernelIndex, int threadGroupsX, int threadGroupsY, int threadGroupsZ);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_DispatchComputeIndirect(ComputeShader computeShader, int kernelIndex, ComputeBuffer indirectBuffer, int argsOffset);

        // Draws whose arguments the GPU reads from a compute buffer.
        public void DrawProceduralIndirect(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, ComputeBuffer bufferWithArgs)
        {
            INTERNAL_CALL_Internal_DrawProceduralIndirect(this, ref matrix, material, shaderPass, (int)topology, bufferWithArgs, 0, null);
        }
        public void DrawProceduralIndirect(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, ComputeBuffer bufferWithArgs,
            int argsOffset, MaterialPropertyBlock properties = null)
        {
            INTERNAL_CALL_Internal_DrawProceduralIndirect(this, ref matrix, material, shaderPass, (int)topology, bufferWithArgs, argsOffset, properties);
        }
        public void DrawMeshInstancedIndirect(Mesh mesh, int submeshIndex, Material material, int shaderPass, ComputeBuffer bufferWithArgs,
            int argsOffset = 0, MaterialPropertyBlock properties = null)
        {
            Internal_DrawMeshInstancedIndirect(mesh, submeshIndex, material, shaderPass, bufferWithArgs, argsOffset, properties);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_DrawProceduralIndirect(CommandBuffer self, ref Matrix4x4 matrix, Material material, int shaderPass,
            int topology, ComputeBuffer bufferWithArgs, int argsOffset, MaterialPropertyBlock properties);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_DrawMeshInstancedIndirect(Mesh mesh, int submeshIndex, Material material, int shaderPass, ComputeBuffer bufferWithArgs,
            int argsOffset, MaterialPropertyBlock properties);

        public void IssuePluginEvent(IntPtr callback, int eventID)
        {
            if (callback == IntPtr.Zero)
                throw new ArgumentException("Null callback specified.");
            IssuePluginEventInternal(callback, eventID);
        }

        public void IssuePluginEventAndData(IntPtr callback, int eventID, IntPtr data)
        {
            if (callback == IntPtr.Zero)
                throw new ArgumentException("Null callback specified.");
            IssuePluginEventAndDataInternal(callback, eventID, data);
        }

        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material) { DrawMesh(mesh, matrix, material, 0, -1, null); }
        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int submeshIndex) { DrawMesh(mesh, matrix, material, submeshIndex, -1, null); }
        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int submeshIndex, int shaderPass)
        {
            DrawMesh(mesh, matrix, material, submeshIndex, shaderPass, null);
        }
        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int submeshIndex, int shaderPass, MaterialPropertyBlock properties)
        {
            INTERNAL_CALL_Internal_DrawMesh(this, mesh, ref matrix, material, submeshIndex, shaderPass, properties);
        }

        public void DrawRenderer(Renderer renderer, Material material) { Internal_DrawRenderer(renderer, material, 0, -1); }
        public void DrawRenderer(Renderer renderer, Material material, int submeshIndex) { Internal_DrawRenderer(renderer, material, submeshIndex, -1); }
        public void DrawRenderer(Renderer renderer, Material material, int submeshIndex, int shaderPass)
        {
            Internal_DrawRenderer(renderer, material, submeshIndex, shaderPass);
        }

        public void DrawProcedural(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, int vertexCount)
        {
            DrawProcedural(matrix, material, shaderPass, topology, vertexCount, 1, null);
        }
        public void DrawProcedural(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, int vertexCount, int instanceCount)
        {
            DrawProcedural(matrix, material, shaderPass, topology, vertexCount, instanceCount, null);
        }
        public void DrawProcedural(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, int vertexCount, int instanceCount,
            MaterialPropertyBlock properties)
        {
            INTERNAL_CALL_Internal_DrawProcedural(this, ref matrix, material, shaderPass, (int)topology, vertexCount, instanceCount, properties);
        }

        public void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, int shaderPass, Matrix4x4[] matrices)
        {
            DrawMeshInstanced(mesh, submeshIndex, material, shaderPass, matrices, matrices != null ? matrices.Length : 0, null);
        }
        public void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, int shaderPass, Matrix4x4[] matrices, int count)
        {
            DrawMeshInstanced(mesh, submeshIndex, material, shaderPass, matrices, count, null);
        }
        public void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, int shaderPass, Matrix4x4[] matrices, int count,
            MaterialPropertyBlock properties)
        {
            if (matrices != null && (count < 0 || count > matrices.Length))
                throw new ArgumentOutOfRangeException("count", "Count must be between 0 and the number of matrices.");
            Internal_DrawMeshInstanced(mesh, submeshIndex, material, shaderPass, matrices, count, properties);
        }

        public void GenerateMips(RenderTexture rt) { Internal_GenerateMips(rt); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void BeginSample(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void EndSample(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void InitBuffer(CommandBuffer buf);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_DrawMesh(CommandBuffer self, Mesh mesh, ref Matrix4x4 matrix, Material material, int submeshIndex,
            int shaderPass, MaterialPropertyBlock properties);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_DrawRenderer(Renderer renderer, Material material, int submeshIndex, int shaderPass);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_DrawProcedural(CommandBuffer self, ref Matrix4x4 matrix, Material material, int shaderPass,
            int topology, int vertexCount, int instanceCount, MaterialPropertyBlock properties);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, int shaderPass, Matrix4x4[] matrices, int count,
            MaterialPropertyBlock properties);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_GenerateMips(RenderTexture rt);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void ReleaseBuffer();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetGlobalVector(CommandBuffer self, int nameID, ref Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetGlobalMatrix(CommandBuffer self, int nameID, ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetViewport(CommandBuffer self, ref Rect pixelRect);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ClearRenderTarget(CommandBuffer self, bool clearDepth, bool clearColor, ref Color backgroundColor, float depth);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetViewMatrix(CommandBuffer self, ref Matrix4x4 view);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetProjectionMatrix(CommandBuffer self, ref Matrix4x4 proj);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetViewProjectionMatrices(CommandBuffer self, ref Matrix4x4 view, ref Matrix4x4 proj);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void IssuePluginEventInternal(IntPtr callback, int eventID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void IssuePluginEventAndDataInternal(IntPtr callback, int eventID, IntPtr data);
    }
}
