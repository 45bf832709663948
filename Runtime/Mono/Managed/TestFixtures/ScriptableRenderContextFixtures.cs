// Scripts of the render context tests: a pipeline source whose pipeline records a command buffer
// and a skybox for its cameras through the context and submits, and the context's refusals.
using System;
using KavriEngine;
using KavriEngine.Experimental.Rendering;
using KavriEngine.Rendering;

namespace KavriTest.Graphics
{
    public sealed class TestPipelineSource : IRenderPipelineSource
    {
        public IRenderPipelineInstance MakeInstance()
        {
            TestLog.Add("make instance");
            return new TestPipeline();
        }

        public void ReleaseInstances()
        {
            TestLog.Add("release instances");
        }
    }

    sealed class TestPipeline : IRenderPipelineInstance
    {
        bool m_Disposed;

        public bool isDisposed { get { return m_Disposed; } }

        public void Dispose()
        {
            m_Disposed = true;
        }

        static Rect MakeRect(float width, float height)
        {
            Rect rect = new Rect();
            rect.width = width;
            rect.height = height;
            return rect;
        }

        public void Render(ScriptableRenderContext context, Camera[] cameras)
        {
            TestLog.Add("render " + cameras.Length);
            CommandBuffer buffer = new CommandBuffer();
            buffer.SetViewport(MakeRect(32, 16));
            context.ExecuteCommandBuffer(buffer);
            // Recorded as a copy: the second viewport is not drawn.
            buffer.SetViewport(MakeRect(1, 1));
            foreach (Camera camera in cameras)
            {
                context.SetupCameraProperties(camera);
                context.DrawSkybox(camera);
            }
            try
            {
                context.DrawSkybox(null);
            }
            catch (Exception e)
            {
                TestLog.Add("null camera " + e.GetType().Name);
            }
            try
            {
                context.ExecuteCommandBuffer(null);
            }
            catch (NullReferenceException e)
            {
                TestLog.Add("null buffer " + e.Message);
            }
            // One transient colour attachment, cleared and not kept, in one sub-pass.
            RenderPassAttachment color = new RenderPassAttachment(0);
            color.storeAction = 3;
            color.Clear(new Color(), 0.5f, 7);
            RenderPassAttachment[] colors = new RenderPassAttachment[] { color };
            context.BeginRenderPass(16, 16, 1, colors, null);
            context.BeginSubPass(colors, new RenderPassAttachment[0], false);
            context.EndRenderPass();
            TestLog.Add("attachment " + color.loadAction + " " + color.storeAction + " " + color.format + " " + color.clearDepth + " "
                + color.clearStencil);
            context.Submit();
            buffer.Release();
        }
    }

    public static class ScriptableRenderContextScripting
    {
        public static object MakeSource()
        {
            return new TestPipelineSource();
        }
    }
}
