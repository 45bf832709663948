// Command buffers as scripts see them: a list of rendering commands recorded once and run by the
// engine at camera or light events or on request. The native buffer's pointer is the first field;
// Dispose and the finalizer let it go, and a released buffer raises on every further call.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine.Rendering
{
    // The render texture kinds a command names without a texture object; the engine looks them up
    // when the buffer runs.
    public enum BuiltinRenderTextureType
    {
        PropertyName = -4,
        BufferPtr = -2,
        BindableTexture = -1,
        None = 0,
        CurrentActive = 1,
        CameraTarget = 2,
    }

    public enum ShadowSamplingMode
    {
        CompareDepths = 0,
        RawDepth = 1,
    }

    // A render target or texture as a command names it: a built-in kind, a shader property name (a
    // temporary render texture), a texture object or a render surface, with the mip level, cube face
    // and depth slice to draw into. The native side reads the first three words; the layout is the
    // engine's (seven words on a 32-bit player).
    [StructLayout(LayoutKind.Sequential)]
    public struct RenderTargetIdentifier
    {
        private BuiltinRenderTextureType m_Type;
        private int m_NameID;
        private int m_InstanceID;
        private IntPtr m_BufferPointer;
        private int m_MipLevel;
        private CubemapFace m_CubeFace;
        private int m_DepthSlice;

        public RenderTargetIdentifier(BuiltinRenderTextureType type)
        {
            m_Type = type;
            m_NameID = -1;
            m_InstanceID = 0;
            m_BufferPointer = IntPtr.Zero;
            m_MipLevel = 0;
            m_CubeFace = CubemapFace.Unknown;
            m_DepthSlice = 0;
        }

        public RenderTargetIdentifier(string name) : this(Shader.PropertyToID(name)) {}

        public RenderTargetIdentifier(int nameID) : this(BuiltinRenderTextureType.PropertyName)
        {
            m_NameID = nameID;
        }

        public RenderTargetIdentifier(Texture tex) : this(BuiltinRenderTextureType.BindableTexture)
        {
            m_InstanceID = tex != null ? tex.GetInstanceID() : 0;
        }

        public RenderTargetIdentifier(RenderBuffer buf) : this(BuiltinRenderTextureType.BufferPtr)
        {
            m_InstanceID = buf.m_RenderTextureInstanceID;
            m_BufferPointer = buf.m_BufferPtr;
        }

        public RenderTargetIdentifier(RenderTargetIdentifier renderTargetIdentifier, int mipLevel, CubemapFace cubeFace = CubemapFace.Unknown,
            int depthSlice = 0)
        {
            this = renderTargetIdentifier;
            m_MipLevel = mipLevel;
            m_CubeFace = cubeFace;
            m_DepthSlice = depthSlice;
        }

        public static implicit operator RenderTargetIdentifier(BuiltinRenderTextureType type) { return new RenderTargetIdentifier(type); }
        public static implicit operator RenderTargetIdentifier(string name) { return new RenderTargetIdentifier(name); }
        public static implicit operator RenderTargetIdentifier(int nameID) { return new RenderTargetIdentifier(nameID); }
        public static implicit operator RenderTargetIdentifier(Texture tex) { return new RenderTargetIdentifier(tex); }
        public static implicit operator RenderTargetIdentifier(RenderBuffer buf) { return new RenderTargetIdentifier(buf); }

        public override string ToString()
        {
            return "Type " + m_Type + " NameID " + m_NameID + " InstanceID " + m_InstanceID;
        }
    }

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
        public void SetGlobalColor(int nameID, Color value) { INTERNAL_CALL_SetGlobalColor(this, nameID, ref value); }
        public void SetGlobalMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetGlobalMatrix(this, nameID, ref value); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetGlobalFloatArray(int nameID, float[] values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetGlobalVectorArray(int nameID, Vector4[] values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetGlobalMatrixArray(int nameID, Matrix4x4[] values);

        public void SetGlobalFloatArray(int nameID, System.Collections.Generic.List<float> values)
        {
            PropertyArrayArguments.CheckList(values);
            SetGlobalFloatArrayListImpl(nameID, values);
        }
        public void SetGlobalVectorArray(int nameID, System.Collections.Generic.List<Vector4> values)
        {
            PropertyArrayArguments.CheckList(values);
            SetGlobalVectorArrayListImpl(nameID, values);
        }
        public void SetGlobalMatrixArray(int nameID, System.Collections.Generic.List<Matrix4x4> values)
        {
            PropertyArrayArguments.CheckList(values);
            SetGlobalMatrixArrayListImpl(nameID, values);
        }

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
        public extern void GetTemporaryRTArray(int nameID, int width, int height, int slices, int depthBuffer = 0, int filter = 1, int format = 7,
            int readWrite = 0, int antiAliasing = 1, bool enableRandomWrite = false, bool useDynamicScale = false);

        public void GetTemporaryRT(int nameID, RenderTextureDescriptor desc, FilterMode filter = FilterMode.Point)
        {
            INTERNAL_CALL_GetTemporaryRT(this, nameID, ref desc, (int)filter);
        }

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

        public void IssuePluginCustomBlit(IntPtr callback, uint command, RenderTargetIdentifier source, RenderTargetIdentifier dest,
            uint commandParam, uint commandFlags)
        {
            if (callback == IntPtr.Zero)
                throw new ArgumentException("Null callback specified.");
            IssuePluginCustomBlitInternal(callback, command, ref source, ref dest, commandParam, commandFlags);
        }

        public void IssuePluginCustomTextureUpdate(IntPtr callback, Texture targetTexture, uint userData)
        {
            if (callback == IntPtr.Zero)
                throw new ArgumentException("Null callback specified.");
            IssuePluginCustomTextureUpdateInternal(callback, targetTexture, userData);
        }

        // The fence is the script's even when the buffer has been released (it then records nothing).
        public GPUFence CreateGPUFence(SynchronisationStage stage = SynchronisationStage.PixelProcessing)
        {
            IntPtr fencePtr;
            INTERNAL_CALL_CreateGPUFence_Internal(this, (int)stage, out fencePtr);
            return GPUFence.Wrap(fencePtr);
        }

        public void WaitOnGPUFence(GPUFence fence, SynchronisationStage stage = SynchronisationStage.VertexProcessing)
        {
            if (fence.IsPending)
                WaitOnGPUFence_Internal(fence.m_Ptr, (int)stage);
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

        // Render targets: the colour target with its own depth, a colour and a depth target, or one
        // to eight colour targets with one depth target.
        public void SetRenderTarget(RenderTargetIdentifier rt) { SetRenderTarget_Single(ref rt, 0, CubemapFace.Unknown, 0); }
        public void SetRenderTarget(RenderTargetIdentifier rt, int mipLevel) { SetRenderTarget_Single(ref rt, mipLevel, CubemapFace.Unknown, 0); }
        public void SetRenderTarget(RenderTargetIdentifier rt, int mipLevel, CubemapFace cubemapFace)
        {
            SetRenderTarget_Single(ref rt, mipLevel, cubemapFace, 0);
        }
        public void SetRenderTarget(RenderTargetIdentifier rt, int mipLevel, CubemapFace cubemapFace, int depthSlice)
        {
            SetRenderTarget_Single(ref rt, mipLevel, cubemapFace, depthSlice);
        }
        public void SetRenderTarget(RenderTargetIdentifier color, RenderTargetIdentifier depth)
        {
            SetRenderTarget_ColDepth(ref color, ref depth, 0, CubemapFace.Unknown, 0);
        }
        public void SetRenderTarget(RenderTargetIdentifier color, RenderTargetIdentifier depth, int mipLevel)
        {
            SetRenderTarget_ColDepth(ref color, ref depth, mipLevel, CubemapFace.Unknown, 0);
        }
        public void SetRenderTarget(RenderTargetIdentifier color, RenderTargetIdentifier depth, int mipLevel, CubemapFace cubemapFace)
        {
            SetRenderTarget_ColDepth(ref color, ref depth, mipLevel, cubemapFace, 0);
        }
        public void SetRenderTarget(RenderTargetIdentifier color, RenderTargetIdentifier depth, int mipLevel, CubemapFace cubemapFace, int depthSlice)
        {
            SetRenderTarget_ColDepth(ref color, ref depth, mipLevel, cubemapFace, depthSlice);
        }
        public void SetRenderTarget(RenderTargetIdentifier[] colors, RenderTargetIdentifier depth) { SetRenderTarget_Multiple(colors, ref depth); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetRenderTarget_Single(ref RenderTargetIdentifier rt, int mipLevel, CubemapFace cubemapFace, int depthSlice);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetRenderTarget_ColDepth(ref RenderTargetIdentifier color, ref RenderTargetIdentifier depth, int mipLevel, CubemapFace cubemapFace,
            int depthSlice);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetRenderTarget_Multiple(RenderTargetIdentifier[] color, ref RenderTargetIdentifier depth);

        public void SetRandomWriteTarget(int index, RenderTargetIdentifier rt) { SetRandomWriteTarget_Texture(index, ref rt); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetRandomWriteTarget_Texture(int index, ref RenderTargetIdentifier rt);

        public void SetGlobalTexture(string name, RenderTargetIdentifier value) { SetGlobalTexture_Impl(Shader.PropertyToID(name), ref value); }
        public void SetGlobalTexture(int nameID, RenderTargetIdentifier value) { SetGlobalTexture_Impl(nameID, ref value); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetGlobalTexture_Impl(int nameID, ref RenderTargetIdentifier rt);

        public void SetShadowSamplingMode(RenderTargetIdentifier shadowmap, ShadowSamplingMode mode) { SetShadowSamplingMode_Impl(ref shadowmap, mode); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetShadowSamplingMode_Impl(ref RenderTargetIdentifier shadowmap, ShadowSamplingMode mode);

        public void SetComputeTextureParam(ComputeShader computeShader, int kernelIndex, string name, RenderTargetIdentifier rt)
        {
            Internal_SetComputeTextureParam(computeShader, kernelIndex, Shader.PropertyToID(name), ref rt);
        }
        public void SetComputeTextureParam(ComputeShader computeShader, int kernelIndex, int nameID, RenderTargetIdentifier rt)
        {
            Internal_SetComputeTextureParam(computeShader, kernelIndex, nameID, ref rt);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetComputeTextureParam(ComputeShader computeShader, int kernelIndex, int nameID, ref RenderTargetIdentifier rt);

        // Copies: a whole texture, one element, one mip of one element or a region (modes 1 to 4).
        public void CopyTexture(RenderTargetIdentifier src, RenderTargetIdentifier dst)
        {
            CopyTexture_Internal(ref src, -1, -1, -1, -1, -1, -1, ref dst, -1, -1, -1, -1, 0x1);
        }
        public void CopyTexture(RenderTargetIdentifier src, int srcElement, RenderTargetIdentifier dst, int dstElement)
        {
            CopyTexture_Internal(ref src, srcElement, -1, -1, -1, -1, -1, ref dst, dstElement, -1, -1, -1, 0x2);
        }
        public void CopyTexture(RenderTargetIdentifier src, int srcElement, int srcMip, RenderTargetIdentifier dst, int dstElement, int dstMip)
        {
            CopyTexture_Internal(ref src, srcElement, srcMip, -1, -1, -1, -1, ref dst, dstElement, dstMip, -1, -1, 0x3);
        }
        public void CopyTexture(RenderTargetIdentifier src, int srcElement, int srcMip, int srcX, int srcY, int srcWidth, int srcHeight,
            RenderTargetIdentifier dst, int dstElement, int dstMip, int dstX, int dstY)
        {
            CopyTexture_Internal(ref src, srcElement, srcMip, srcX, srcY, srcWidth, srcHeight, ref dst, dstElement, dstMip, dstX, dstY, 0x4);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void CopyTexture_Internal(ref RenderTargetIdentifier src, int srcElement, int srcMip, int srcX, int srcY, int srcWidth, int srcHeight,
            ref RenderTargetIdentifier dst, int dstElement, int dstMip, int dstX, int dstY, int mode);

        // Blits through a material pass (null: the engine's copy), with the source's scale and offset.
        static readonly Vector2 s_UnitScale = new Vector2 { x = 1.0f, y = 1.0f };
        public void Blit(Texture source, RenderTargetIdentifier dest) { Blit_Texture(source, ref dest, null, -1, s_UnitScale, new Vector2()); }
        public void Blit(Texture source, RenderTargetIdentifier dest, Vector2 scale, Vector2 offset) { Blit_Texture(source, ref dest, null, -1, scale, offset); }
        public void Blit(Texture source, RenderTargetIdentifier dest, Material mat) { Blit_Texture(source, ref dest, mat, -1, s_UnitScale, new Vector2()); }
        public void Blit(Texture source, RenderTargetIdentifier dest, Material mat, int pass)
        {
            Blit_Texture(source, ref dest, mat, pass, s_UnitScale, new Vector2());
        }
        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest)
        {
            Blit_Identifier(ref source, ref dest, null, -1, s_UnitScale, new Vector2());
        }
        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest, Vector2 scale, Vector2 offset)
        {
            Blit_Identifier(ref source, ref dest, null, -1, scale, offset);
        }
        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest, Material mat)
        {
            Blit_Identifier(ref source, ref dest, mat, -1, s_UnitScale, new Vector2());
        }
        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest, Material mat, int pass)
        {
            Blit_Identifier(ref source, ref dest, mat, pass, s_UnitScale, new Vector2());
        }
        void Blit_Texture(Texture source, ref RenderTargetIdentifier dest, Material mat, int pass, Vector2 scale, Vector2 offset)
        {
            INTERNAL_CALL_Blit_Texture(this, source, ref dest, mat, pass, ref scale, ref offset);
        }
        void Blit_Identifier(ref RenderTargetIdentifier source, ref RenderTargetIdentifier dest, Material mat, int pass, Vector2 scale, Vector2 offset)
        {
            INTERNAL_CALL_Blit_Identifier(this, ref source, ref dest, mat, pass, ref scale, ref offset);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Blit_Texture(CommandBuffer self, Texture source, ref RenderTargetIdentifier dest, Material mat, int pass,
            ref Vector2 scale, ref Vector2 offset);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Blit_Identifier(CommandBuffer self, ref RenderTargetIdentifier source, ref RenderTargetIdentifier dest,
            Material mat, int pass, ref Vector2 scale, ref Vector2 offset);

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
        static extern void INTERNAL_CALL_SetGlobalColor(CommandBuffer self, int nameID, ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetGlobalFloatArrayListImpl(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetGlobalVectorArrayListImpl(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetGlobalMatrixArrayListImpl(int nameID, object values);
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
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void IssuePluginCustomBlitInternal(IntPtr callback, uint command, ref RenderTargetIdentifier source, ref RenderTargetIdentifier dest,
            uint commandParam, uint commandFlags);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void IssuePluginCustomTextureUpdateInternal(IntPtr callback, Texture targetTexture, uint userData);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_CreateGPUFence_Internal(CommandBuffer self, int stage, out IntPtr fencePtr);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void WaitOnGPUFence_Internal(IntPtr fencePtr, int stage);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetTemporaryRT(CommandBuffer self, int nameID, ref RenderTextureDescriptor desc, int filter);
    }
}
