// The scriptable render loop: the engine hands each frame's cameras to the pipeline that the
// current pipeline source makes.
using System;
using System.Runtime.CompilerServices;
using KavriEngine.Rendering;

namespace KavriEngine.Experimental.Rendering
{
    // A pipeline in use; it renders the cameras of one frame.
    public interface IRenderPipelineInstance : IDisposable
    {
        bool isDisposed { get; }
        void Render(ScriptableRenderContext context, Camera[] cameras);
    }

    // The asset a game sets as its render pipeline: it makes the instances.
    public interface IRenderPipelineSource
    {
        IRenderPipelineInstance MakeInstance();
        void ReleaseInstances();
    }

    // The engine's render loop of one frame: drawing requests are recorded and reach the device
    // only at Submit, in recording order.
    public struct ScriptableRenderContext
    {
        IntPtr m_Ptr;

        internal ScriptableRenderContext(IntPtr ptr) { m_Ptr = ptr; }
        internal IntPtr pointer { get { return m_Ptr; } }

        public void Submit() { Submit_Internal(); }
        public void DrawSkybox(Camera camera) { DrawSkybox_Internal(camera); }
        public void SetupCameraProperties(Camera camera) { SetupCameraProperties_Internal(camera, false); }
        public void SetupCameraProperties(Camera camera, bool stereoSetup) { SetupCameraProperties_Internal(camera, stereoSetup); }
        public void StereoEndRender(Camera camera) { StereoEndRender_Internal(camera); }
        public void StartMultiEye(Camera camera) { StartMultiEye_Internal(camera); }
        public void StopMultiEye(Camera camera) { StopMultiEye_Internal(camera); }
        // The context runs a copy: later changes of the buffer do not reach it.
        public void ExecuteCommandBuffer(CommandBuffer commandBuffer) { ExecuteCommandBuffer_Internal(commandBuffer); }
        public void ExecuteCommandBufferAsync(CommandBuffer commandBuffer, int queueType) { ExecuteCommandBufferAsync_Internal(commandBuffer, queueType); }

        // The cull's visible renderers, filtered, sorted and drawn at Submit.
        public void DrawRenderers(FilterResults renderers, ref DrawRendererSettings settings, FilterSettings filterSettings)
        {
            INTERNAL_CALL_DrawRenderers_Internal(ref this, ref renderers, ref settings, ref filterSettings);
        }
        // The block replaces the parts its mask names of every drawn pass.
        public void DrawRenderers(FilterResults renderers, ref DrawRendererSettings settings, FilterSettings filterSettings,
            RenderStateBlock stateBlock)
        {
            INTERNAL_CALL_DrawRenderers_StateBlock_Internal(ref this, ref renderers, ref settings, ref filterSettings, ref stateBlock);
        }
        // Blocks by the shaders' "RenderType" values.
        public void DrawRenderers(FilterResults renderers, ref DrawRendererSettings settings, FilterSettings filterSettings,
            RenderStateMapEntry[] stateMap)
        {
            INTERNAL_CALL_DrawRenderers_StateMap_Internal(ref this, ref renderers, ref settings, ref filterSettings, stateMap,
                stateMap != null ? stateMap.Length : 0);
        }
        // The casters of one visible light for one split; consecutive calls for one light share their casters.
        public void DrawShadows(ref DrawShadowsSettings settings) { DrawShadows_Internal(ref settings); }

        // One pass of attachments (at most eight colour ones, the depth one optional), divided into
        // sub-passes that name which attachments they write and which they read.
        public void BeginRenderPass(int width, int height, int samples, RenderPassAttachment[] colors, RenderPassAttachment depth)
        {
            BeginRenderPassInternal(m_Ptr, width, height, samples, colors, depth);
        }
        public void BeginSubPass(RenderPassAttachment[] colors, RenderPassAttachment[] inputs, bool readOnlyDepth)
        {
            BeginSubPassInternal(m_Ptr, colors, inputs, readOnlyDepth);
        }
        public void EndRenderPass() { EndRenderPassInternal(m_Ptr); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void BeginRenderPassInternal(IntPtr context, int width, int height, int samples, RenderPassAttachment[] colors,
            RenderPassAttachment depth);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void BeginSubPassInternal(IntPtr context, RenderPassAttachment[] colors, RenderPassAttachment[] inputs, bool readOnlyDepth);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void EndRenderPassInternal(IntPtr context);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DrawRenderers_Internal(ref ScriptableRenderContext self, ref FilterResults renderers,
            ref DrawRendererSettings settings, ref FilterSettings filterSettings);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DrawRenderers_StateBlock_Internal(ref ScriptableRenderContext self, ref FilterResults renderers,
            ref DrawRendererSettings settings, ref FilterSettings filterSettings, ref RenderStateBlock stateBlock);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DrawRenderers_StateMap_Internal(ref ScriptableRenderContext self, ref FilterResults renderers,
            ref DrawRendererSettings settings, ref FilterSettings filterSettings, RenderStateMapEntry[] stateMap, int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void DrawShadows_Internal(ref DrawShadowsSettings settings);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Submit_Internal();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void DrawSkybox_Internal(Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetupCameraProperties_Internal(Camera camera, bool stereoSetup);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void StereoEndRender_Internal(Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void StartMultiEye_Internal(Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void StopMultiEye_Internal(Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void ExecuteCommandBuffer_Internal(CommandBuffer commandBuffer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void ExecuteCommandBufferAsync_Internal(CommandBuffer commandBuffer, int queueType);
    }

    // An attachment of a render pass; without a target the pass makes a transient surface for it.
    public sealed class RenderPassAttachment : Object
    {
        public RenderPassAttachment(int format)
        {
            Internal_CreateAttachment(this);
            this.format = format;
        }

        public extern int loadAction { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int storeAction { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int format { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float clearDepth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern uint clearStencil { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Color clearColor
        {
            get { Color value; INTERNAL_get_clearColor(out value); return value; }
            set { INTERNAL_set_clearColor(ref value); }
        }

        public void Clear(Color color, float depth, uint stencil)
        {
            clearColor = color;
            clearDepth = depth;
            clearStencil = stencil;
            loadAction = 1;
        }

        // Load actions: 0 load, 1 clear, 2 don't care. Store actions: 0 store, 1 resolve, 2 store and
        // resolve, 3 don't care.
        public KavriEngine.Rendering.RenderTargetIdentifier loadStoreTarget
        {
            get { KavriEngine.Rendering.RenderTargetIdentifier value; INTERNAL_get_loadStoreTarget(out value); return value; }
        }

        public KavriEngine.Rendering.RenderTargetIdentifier resolveTarget
        {
            get { KavriEngine.Rendering.RenderTargetIdentifier value; INTERNAL_get_resolveTarget(out value); return value; }
        }

        // The pass draws into the target instead of a transient surface: its contents are loaded
        // first unless the attachment clears, and kept at the end when asked (with a resolve the
        // attachment already has).
        public void BindSurface(KavriEngine.Rendering.RenderTargetIdentifier target, bool loadExistingContents, bool storeResults)
        {
            INTERNAL_set_loadStoreTarget(ref target);
            if (loadExistingContents)
                loadAction = 0;
            else if (loadAction != 1)
                loadAction = 2;
            bool resolves = storeAction == 1 || storeAction == 2;
            if (storeResults)
                storeAction = resolves ? 2 : 0;
            else
                storeAction = resolves ? 1 : 3;
        }

        // A multisampled attachment is resolved into the target at the end of the pass.
        public void BindResolveSurface(KavriEngine.Rendering.RenderTargetIdentifier target)
        {
            INTERNAL_set_resolveTarget(ref target);
            storeAction = storeAction == 0 || storeAction == 2 ? 2 : 1;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateAttachment(RenderPassAttachment self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_clearColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_clearColor(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_loadStoreTarget(out KavriEngine.Rendering.RenderTargetIdentifier value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_loadStoreTarget(ref KavriEngine.Rendering.RenderTargetIdentifier value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_resolveTarget(out KavriEngine.Rendering.RenderTargetIdentifier value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_resolveTarget(ref KavriEngine.Rendering.RenderTargetIdentifier value);
    }

    public static class RenderPipelineManager
    {
        static IRenderPipelineSource s_Source;
        static IRenderPipelineInstance s_Instance;

        public static IRenderPipelineInstance current { get { return s_Instance; } }

        internal static void CleanupRenderPipeline()
        {
            if (s_Instance != null)
                s_Instance.Dispose();
            s_Instance = null;
            if (s_Source != null)
                s_Source.ReleaseInstances();
            s_Source = null;
        }

        // A changed source replaces the instance; without a source nothing is drawn here.
        static void DoRenderLoop_Internal(IRenderPipelineSource pipe, Camera[] cameras, IntPtr loopPtr)
        {
            if (!ReferenceEquals(s_Source, pipe))
            {
                CleanupRenderPipeline();
                s_Source = pipe;
            }
            if (s_Source == null)
                return;
            if (s_Instance == null || s_Instance.isDisposed)
                s_Instance = s_Source.MakeInstance();
            if (s_Instance != null)
                s_Instance.Render(new ScriptableRenderContext(loopPtr), cameras);
        }
    }
}
