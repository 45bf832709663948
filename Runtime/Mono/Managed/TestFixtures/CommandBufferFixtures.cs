// Scripts of the command buffer tests: a buffer recorded from managed code, its size after each
// command, its name across Clear, the exceptions of bad arguments and of a released buffer, and
// buffers run at once through the graphics class.
using System;
using System.Runtime.InteropServices;
using KavriEngine;
using KavriEngine.Rendering;

namespace KavriTest.CommandBuffers
{
    public static class CommandBufferScripting
    {
        static string Catch(Action action)
        {
            try
            {
                action();
                return "ok";
            }
            catch (Exception e)
            {
                return e.GetType().FullName + (e is ArgumentNullException ? "" : ": " + e.Message);
            }
        }

        // The parameter an argument-null exception names, or what Catch reports.
        static string CatchParameter(Action action)
        {
            try
            {
                action();
                return "ok";
            }
            catch (ArgumentNullException e)
            {
                return "ArgumentNullException " + e.ParamName;
            }
            catch (ArgumentOutOfRangeException e)
            {
                return "ArgumentOutOfRangeException " + e.ParamName;
            }
            catch (Exception e)
            {
                return e.GetType().FullName + ": " + e.Message;
            }
        }

        static void Log(string line)
        {
            TestLog.Add(line);
        }

        public static void Recording()
        {
            var buffer = new CommandBuffer();
            Log("new: " + buffer.name + " " + buffer.sizeInBytes);
            buffer.SetGlobalFloat(5, 1.0f);
            Log("float: " + buffer.sizeInBytes);
            buffer.SetGlobalVectorArray(6, new Vector4[3]);
            Log("3 vectors: " + buffer.sizeInBytes);
            buffer.SetGlobalMatrix(7, new Matrix4x4());
            buffer.SetViewport(new Rect { x = 0, y = 0, width = 64, height = 32 });
            buffer.ClearRenderTarget(true, true, new Color { r = 1, g = 0, b = 0, a = 1 });
            buffer.GetTemporaryRT(8, 16, 16, 24);
            buffer.ReleaseTemporaryRT(8);
            buffer.SetViewProjectionMatrices(new Matrix4x4(), new Matrix4x4());
            buffer.EnableShaderKeyword("KAVRI_TEST_KEYWORD");
            buffer.ClearRandomWriteTargets();
            Log("recorded: " + buffer.sizeInBytes);
            buffer.name = "Lights";
            buffer.Clear();
            Log("cleared: " + buffer.name + " " + buffer.sizeInBytes);
            Log("null array: " + Catch(() => buffer.SetGlobalFloatArray(1, (float[])null)));
            Log("null callback: " + Catch(() => buffer.IssuePluginEvent(IntPtr.Zero, 1)));
            Log("after refusals: " + buffer.sizeInBytes);
            buffer.Dispose();
            Log("released: " + Catch(() => { int size = buffer.sizeInBytes; }));
            Log("released twice: " + Catch(() => buffer.Release()));
        }

        // Draws of engine objects: 84 bytes per mesh, 92 per procedural draw, 20 per instanced draw, 8 per
        // mip generation; the markers record nothing.
        public static void ObjectCommands()
        {
            var buffer = new CommandBuffer();
            var mesh = new Mesh();
            buffer.DrawMesh(mesh, new Matrix4x4(), null);
            Log("mesh: " + buffer.sizeInBytes);
            buffer.DrawProcedural(new Matrix4x4(), null, 0, MeshTopology.Triangles, 3);
            Log("procedural: " + buffer.sizeInBytes);
            buffer.DrawMeshInstanced(mesh, 0, null, -1, new Matrix4x4[2], 2, new MaterialPropertyBlock());
            Log("instanced: " + buffer.sizeInBytes);
            buffer.GenerateMips(null);
            buffer.BeginSample("Sample");
            buffer.EndSample("Sample");
            Log("mips and markers: " + buffer.sizeInBytes);
            Log("null mesh: " + Catch(() => buffer.DrawMesh(null, new Matrix4x4(), null)));
            Log("null renderer: " + Catch(() => buffer.DrawRenderer(null, null)));
            Log("null matrices: " + CatchParameter(() => buffer.DrawMeshInstanced(mesh, 0, null, -1, null)));
            Log("count past the matrices: " + CatchParameter(() => buffer.DrawMeshInstanced(mesh, 0, null, -1, new Matrix4x4[1], 2)));
            Log("after refusals: " + buffer.sizeInBytes);
            buffer.Dispose();
            Log("released: " + Catch(() => buffer.DrawProcedural(new Matrix4x4(), null, 0, MeshTopology.Triangles, 3)));
            Log("released markers: " + Catch(() => buffer.BeginSample("Sample")));
        }

        // The bytes one command adds, or what Catch reports.
        static string Added(CommandBuffer buffer, Action action)
        {
            int before = buffer.sizeInBytes;
            string result = Catch(action);
            return result == "ok" ? (buffer.sizeInBytes - before).ToString() : result;
        }

        // Commands naming targets by identifier: the bytes each adds (the kind word included), the
        // refusals in their order, and the identifier's size as the runtime lays it out.
        public static void TargetCommands()
        {
            var buffer = new CommandBuffer();
            var target = new RenderTargetIdentifier(BuiltinRenderTextureType.CameraTarget);
            RenderTargetIdentifier named = 21;
            Log("identifier size: " + Marshal.SizeOf(typeof(RenderTargetIdentifier)));
            Log("single: " + Added(buffer, () => buffer.SetRenderTarget(target, 1, CubemapFace.PositiveY, 2)));
            Log("colour and depth: " + Added(buffer, () => buffer.SetRenderTarget(target, named)));
            Log("eight: " + Added(buffer, () => buffer.SetRenderTarget(new RenderTargetIdentifier[8], named)));
            Log("none: " + Added(buffer, () => buffer.SetRenderTarget(new RenderTargetIdentifier[0], named)));
            Log("nine: " + Added(buffer, () => buffer.SetRenderTarget(new RenderTargetIdentifier[9], named)));
            Log("null colours: " + Added(buffer, () => buffer.SetRenderTarget((RenderTargetIdentifier[])null, named)));
            Log("random write: " + Added(buffer, () => buffer.SetRandomWriteTarget(0, named)));
            Log("negative random write: " + Added(buffer, () => buffer.SetRandomWriteTarget(-1, named)));
            Log("random write past the targets: " + Added(buffer, () => buffer.SetRandomWriteTarget(4, named)));
            Log("global texture: " + Added(buffer, () => buffer.SetGlobalTexture("_ScriptTarget", named)));
            Log("shadow sampling: " + Added(buffer, () => buffer.SetShadowSamplingMode(named, ShadowSamplingMode.RawDepth)));
            Log("compute texture: " + Added(buffer, () => buffer.SetComputeTextureParam(null, 0, 5, named)));
            Log("copies: " + Added(buffer, () =>
            {
                buffer.CopyTexture(named, target);
                buffer.CopyTexture(named, 1, target, 2);
                buffer.CopyTexture(named, 1, 2, target, 3, 4);
                buffer.CopyTexture(named, 0, 0, 1, 2, 3, 4, target, 0, 0, 5, 6);
            }));
            Log("blits: " + Added(buffer, () =>
            {
                buffer.Blit(named, target);
                buffer.Blit((Texture)null, target, null, 1);
            }));
            buffer.Dispose();
            Log("released: " + Catch(() => buffer.SetRenderTarget(target)));
            Log("released nine: " + Catch(() => buffer.SetRenderTarget(new RenderTargetIdentifier[9], named)));
        }

        // Three colour targets of three kinds and a named depth, for the native side to read back.
        public static CommandBuffer TargetArray()
        {
            var buffer = new CommandBuffer();
            var colors = new RenderTargetIdentifier[] { 11, BuiltinRenderTextureType.CameraTarget, new RenderTargetIdentifier((Texture)null) };
            buffer.SetRenderTarget(colors, 12);
            return buffer;
        }

        // Temporary texture arrays (depth bits 24, 16 and none), a descriptor, a plug-in blit from the
        // camera target to name 9 and texture updates of no texture and the given one, for the native
        // side to read back.
        public static CommandBuffer TemporaryAndPluginCommands(Texture texture)
        {
            var buffer = new CommandBuffer();
            buffer.GetTemporaryRTArray(3, 32, 16, 4, 24, 0, 7, 0, 2, true, false);
            buffer.GetTemporaryRTArray(4, 8, 8, 2, 16);
            buffer.GetTemporaryRTArray(5, 8, 8, 2);
            var desc = new RenderTextureDescriptor();
            desc.width = 64;
            desc.height = 32;
            desc.msaaSamples = 2;
            desc.volumeDepth = 1;
            desc.colorFormat = RenderTextureFormat.ARGB32;
            desc.depthBufferBits = 24;
            desc.memoryless = 1;
            desc.enableRandomWrite = true;
            buffer.GetTemporaryRT(6, desc, FilterMode.Trilinear);
            buffer.IssuePluginCustomBlit(new IntPtr(0x1234), 7, BuiltinRenderTextureType.CameraTarget, 9, 11, 12);
            buffer.IssuePluginCustomTextureUpdate(new IntPtr(0x5678), null, 13);
            buffer.IssuePluginCustomTextureUpdate(new IntPtr(0x5678), texture, 14);
            return buffer;
        }

        // A two-element list with room for eight, a colour, clears of depth alone and of nothing, and a
        // viewport between pixels.
        public static CommandBuffer ListsColoursAndClears()
        {
            var buffer = new CommandBuffer();
            var list = new System.Collections.Generic.List<Vector4>(8);
            list.Add(new Vector4 { x = 1, y = 2, z = 3, w = 4 });
            list.Add(new Vector4 { x = 5, y = 6, z = 7, w = 8 });
            buffer.SetGlobalVectorArray(6, list);
            buffer.SetGlobalColor(7, new Color { r = 0.25f, g = 0.5f, b = 0.75f, a = 1 });
            buffer.ClearRenderTarget(true, false, new Color());
            buffer.ClearRenderTarget(false, false, new Color());
            buffer.SetViewport(new Rect { x = 0.6f, y = 1.4f, width = 10.2f, height = 10.7f });
            return buffer;
        }

        public static void ArrayRefusals()
        {
            var buffer = new CommandBuffer();
            Log("empty array: " + Catch(() => buffer.SetGlobalFloatArray(5, new float[0])));
            Log("empty list: " + Catch(() => buffer.SetGlobalFloatArray(5, new System.Collections.Generic.List<float>())));
            Log("null list: " + CatchParameter(() => buffer.SetGlobalMatrixArray(5, (System.Collections.Generic.List<Matrix4x4>)null)));
            Log("after refusals: " + buffer.sizeInBytes);
            buffer.Release();
            Log("released null array: " + CatchParameter(() => buffer.SetGlobalFloatArray(5, (float[])null)));
            Log("released empty array: " + Catch(() => buffer.SetGlobalVectorArray(5, new Vector4[0])));
            Log("released array: " + Catch(() => buffer.SetGlobalVectorArray(5, new Vector4[1])));
        }

        public static void PluginRefusals()
        {
            var buffer = new CommandBuffer();
            Log("null blit callback: " + Catch(() => buffer.IssuePluginCustomBlit(IntPtr.Zero, 1, 2, 3, 0, 0)));
            Log("null update callback: " + Catch(() => buffer.IssuePluginCustomTextureUpdate(IntPtr.Zero, null, 0)));
            Log("after refusals: " + buffer.sizeInBytes);
            buffer.Release();
            Log("released array: " + Catch(() => buffer.GetTemporaryRTArray(3, 8, 8, 2)));
            Log("released descriptor: " + Catch(() => buffer.GetTemporaryRT(3, new RenderTextureDescriptor())));
            Log("released blit: " + Catch(() => buffer.IssuePluginCustomBlit(new IntPtr(1), 1, 2, 3, 0, 0)));
        }

        // Fences on a device without them: every fence counts as passed and no command is recorded.
        public static void FencesWithoutSupport()
        {
            var buffer = new CommandBuffer();
            GPUFence fence = KavriEngine.Graphics.CreateGPUFence();
            Log("graphics fence passed: " + fence.passed);
            Log("never created passed: " + new GPUFence().passed);
            GPUFence recorded = buffer.CreateGPUFence();
            buffer.WaitOnGPUFence(recorded);
            KavriEngine.Graphics.WaitOnGPUFence(fence);
            Log("buffer fence passed: " + recorded.passed + ", size " + buffer.sizeInBytes);
            buffer.Release();
        }

        static GPUFence s_GraphicsFence;
        static GPUFence s_BufferFence;
        static CommandBuffer s_FenceBuffer;

        // Fences from the pool; the native side makes them pass between the calls.
        public static void CreateFences()
        {
            s_GraphicsFence = KavriEngine.Graphics.CreateGPUFence();
            Log("graphics fence passed: " + s_GraphicsFence.passed);
            Log("never created passed: " + new GPUFence().passed);
            s_FenceBuffer = new CommandBuffer();
            s_BufferFence = s_FenceBuffer.CreateGPUFence(SynchronisationStage.VertexProcessing);
            s_FenceBuffer.WaitOnGPUFence(s_GraphicsFence);
            KavriEngine.Graphics.WaitOnGPUFence(s_GraphicsFence);
            Log("buffer fence passed: " + s_BufferFence.passed);
            var released = new CommandBuffer();
            released.Release();
            GPUFence fromReleased = default(GPUFence);
            Log("released create: " + Catch(() => fromReleased = released.CreateGPUFence()));
            Log("released wait: " + Catch(() => released.WaitOnGPUFence(fromReleased)));
        }

        public static void PollFences()
        {
            Log("graphics fence passed: " + s_GraphicsFence.passed);
            KavriEngine.Graphics.WaitOnGPUFence(s_GraphicsFence);
            s_FenceBuffer.WaitOnGPUFence(s_GraphicsFence);
            Log("buffer fence passed: " + s_BufferFence.passed);
            GPUFence next = KavriEngine.Graphics.CreateGPUFence();
            Log("next passed: " + next.passed + ", old passed: " + s_GraphicsFence.passed);
            s_FenceBuffer.Release();
            s_FenceBuffer = null;
        }

        // Name ids 7001 and 7002 are read back by the native side from the global shader state.
        public static void Execution()
        {
            var buffer = new CommandBuffer();
            buffer.name = "Script buffer";
            buffer.SetGlobalFloat(7001, 4.5f);
            Log("execute: " + Catch(() => KavriEngine.Graphics.ExecuteCommandBuffer(buffer)));
            buffer.Clear();
            buffer.SetGlobalFloat(7002, 2.5f);
            buffer.SetViewport(new Rect { x = 0, y = 0, width = 8, height = 8 });
            Log("execute async: " + Catch(() => KavriEngine.Graphics.ExecuteCommandBufferAsync(buffer, 1)));
            Log("null: " + CatchParameter(() => KavriEngine.Graphics.ExecuteCommandBuffer(null)));
            Log("null async: " + CatchParameter(() => KavriEngine.Graphics.ExecuteCommandBufferAsync(null, 1)));
            buffer.Dispose();
            Log("released: " + CatchParameter(() => KavriEngine.Graphics.ExecuteCommandBuffer(buffer)));
        }
    }
}
