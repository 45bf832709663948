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
