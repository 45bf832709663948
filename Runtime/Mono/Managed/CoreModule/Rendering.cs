// The scriptable render loop: the engine hands each frame's cameras to the pipeline that the
// current pipeline source makes.
using System;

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

    // The engine's render loop of one frame.
    public struct ScriptableRenderContext
    {
        IntPtr m_Ptr;

        internal ScriptableRenderContext(IntPtr ptr) { m_Ptr = ptr; }
        internal IntPtr pointer { get { return m_Ptr; } }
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
