// Scripts of the render context tests: a pipeline source whose pipeline records a command buffer
// and a skybox for its cameras through the context and submits, and the context's refusals; a
// pipeline that culls its cameras and draws what they see with DrawRenderers and DrawShadows.
using System;
using System.Reflection;
using System.Runtime.InteropServices;
using KavriEngine;
using KavriEngine.Experimental.Rendering;
using KavriEngine.Rendering;

namespace KavriTest.Graphics
{
    // What every test pipeline shares: its disposal.
    abstract class TestPipelineInstance : IRenderPipelineInstance
    {
        bool m_Disposed;

        public bool isDisposed { get { return m_Disposed; } }

        public void Dispose()
        {
            m_Disposed = true;
        }

        public abstract void Render(ScriptableRenderContext context, Camera[] cameras);
    }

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

    sealed class TestPipeline : TestPipelineInstance
    {
        static Rect MakeRect(float width, float height)
        {
            Rect rect = new Rect();
            rect.width = width;
            rect.height = height;
            return rect;
        }

        public override void Render(ScriptableRenderContext context, Camera[] cameras)
        {
            TestLog.Add("render " + cameras.Length);
            CommandBuffer buffer = new CommandBuffer();
            buffer.SetViewport(MakeRect(32, 16));
            int passTarget = Shader.PropertyToID("_PassTarget");
            buffer.GetTemporaryRT(passTarget, 16, 16);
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
            // A second pass draws into the command buffer's temporary texture, found by its name.
            RenderPassAttachment bound = new RenderPassAttachment(0);
            RenderTargetIdentifier named = new RenderTargetIdentifier(passTarget);
            bound.BindSurface(named, true, true);
            TestLog.Add("bound " + bound.loadAction + " " + bound.storeAction + " " + (bound.loadStoreTarget.ToString() == named.ToString()));
            bound.BindResolveSurface(BuiltinRenderTextureType.CameraTarget);
            TestLog.Add("resolve " + bound.storeAction + " " + bound.resolveTarget);
            bound.BindSurface(named, false, false);
            TestLog.Add("rebound " + bound.loadAction + " " + bound.storeAction);
            bound.storeAction = 0;
            RenderPassAttachment[] boundColors = new RenderPassAttachment[] { bound };
            context.BeginRenderPass(16, 16, 1, boundColors, null);
            context.BeginSubPass(boundColors, new RenderPassAttachment[0], false);
            context.EndRenderPass();
            context.Submit();
            buffer.Release();
        }
    }

    public sealed class DrawingPipelineSource : IRenderPipelineSource
    {
        public IRenderPipelineInstance MakeInstance()
        {
            return new DrawingPipeline();
        }

        public void ReleaseInstances() {}
    }

    // Culls each camera, draws its queue-2000 renderers' unlit passes and asks for the shadows of
    // visible light 0, then submits.
    sealed class DrawingPipeline : TestPipelineInstance
    {
        public override void Render(ScriptableRenderContext context, Camera[] cameras)
        {
            foreach (Camera camera in cameras)
            {
                ScriptableCullingParameters parameters;
                if (!CullResults.GetCullingParameters(camera, out parameters))
                {
                    TestLog.Add("no culling parameters");
                    continue;
                }
                CullResults results = new CullResults();
                bool culled = CullResults.Cull(ref parameters, context, ref results);
                context.SetupCameraProperties(camera);
                DrawRendererSettings settings = new DrawRendererSettings(camera, new ShaderPassName("SRPDEFAULTUNLIT"));
                settings.flags = DrawRendererFlags.None;
                context.DrawRenderers(results.visibleRenderers, ref settings, new FilterSettings(2000, 2000, -1));
                DrawShadowsSettings shadows = new DrawShadowsSettings(results, 0);
                context.DrawShadows(ref shadows);
                TestLog.Add("culled " + culled + " lights " + results.visibleLights.Count);
            }
            context.Submit();
            TestLog.Add("submitted");
        }
    }

    public sealed class UnlitPipelineSource : IRenderPipelineSource
    {
        public IRenderPipelineInstance MakeInstance()
        {
            return new UnlitPipeline();
        }

        public void ReleaseInstances() {}
    }

    // Each camera cleared to its background and its queue-2000 renderers drawn by their unlit
    // passes, sorted as opaque objects.
    sealed class UnlitPipeline : TestPipelineInstance
    {
        public override void Render(ScriptableRenderContext context, Camera[] cameras)
        {
            foreach (Camera camera in cameras)
            {
                ScriptableCullingParameters parameters;
                if (!CullResults.GetCullingParameters(camera, out parameters))
                    continue;
                CullResults results = new CullResults();
                CullResults.Cull(ref parameters, context, ref results);
                context.SetupCameraProperties(camera);
                CommandBuffer clear = new CommandBuffer();
                clear.ClearRenderTarget(true, true, camera.backgroundColor);
                context.ExecuteCommandBuffer(clear);
                clear.Release();
                DrawRendererSettings settings = new DrawRendererSettings(camera, new ShaderPassName("SRPDEFAULTUNLIT"));
                settings.sorting.flags = SortFlags.RenderQueue | SortFlags.QuantizedFrontToBack | SortFlags.OptimizeStateChanges;
                context.DrawRenderers(results.visibleRenderers, ref settings, new FilterSettings(2000, 2000, -1));
                TestLog.Add("drew " + results.visibleLights.Count + " lights");
            }
            context.Submit();
        }
    }

    public static class ScriptableRenderContextScripting
    {
        public static object MakeUnlitSource()
        {
            return new UnlitPipelineSource();
        }

        public static object MakeSource()
        {
            return new TestPipelineSource();
        }

        public static object MakeDrawingSource()
        {
            return new DrawingPipelineSource();
        }

        public static void ShadowSettingsLayout()
        {
            TestLog.Add("DrawShadowsSettings " + Marshal.SizeOf(typeof(DrawShadowsSettings)) + " split at "
                + Marshal.OffsetOf(typeof(DrawShadowsSettings), "splitData"));
        }

        // A state map call whose count runs past its array, as a script could make it.
        public static void OverlongStateMap(ScriptableRenderContext context)
        {
            MethodInfo call = typeof(ScriptableRenderContext).GetMethod("INTERNAL_CALL_DrawRenderers_StateMap_Internal",
                BindingFlags.NonPublic | BindingFlags.Static);
            RenderStateMapEntry[] map = new RenderStateMapEntry[] { new RenderStateMapEntry(null, new RenderStateBlock(RenderStateMask.Depth)) };
            object[] arguments = new object[] { context, new FilterResults(), new DrawRendererSettings(), new FilterSettings(), map, 5 };
            call.Invoke(null, arguments);
            context.DrawRenderers(new FilterResults(), ref s_Settings, new FilterSettings(), new RenderStateMapEntry[0]);
            context.DrawRenderers(new FilterResults(), ref s_Settings, new FilterSettings(), new RenderStateBlock(RenderStateMask.Blend));
        }

        static DrawRendererSettings s_Settings;
    }
}
