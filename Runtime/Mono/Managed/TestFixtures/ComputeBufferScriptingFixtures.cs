// Scripts of the compute buffer tests: each call's result or exception written to the test log; the
// native side checks what reached the device, the sheets and the command buffer. Every buffer made
// here is released before the script returns (none is left to the finalizer).
using System;
using System.Collections.Generic;
using System.Reflection;
using KavriEngine;
using KavriEngine.Experimental.Rendering;
using KavriEngine.Rendering;

namespace KavriTest.Graphics
{
    public static class ComputeBufferScripting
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
                return e.GetType().FullName + ": " + e.Message;
            }
        }

        static void Log(string line)
        {
            TestLog.Add(line);
        }

        static string Join(int[] values)
        {
            string text = "";
            for (int i = 0; i < values.Length; ++i)
                text += (i == 0 ? "" : " ") + values[i];
            return text;
        }

        public static void Shapes()
        {
            Log("zero count: " + Catch(() => new ComputeBuffer(0, 4)));
            Log("negative stride: " + Catch(() => new ComputeBuffer(4, -4)));
            ComputeBuffer buffer = new ComputeBuffer(10, 16, ComputeBufferType.Append);
            Log("shape: " + buffer.count + " " + buffer.stride + " valid " + buffer.IsValid());
            buffer.Release();
            Log("released valid: " + buffer.IsValid());
            Log("released count: " + Catch(() => { int count = buffer.count; }));
            Log("released set: " + Catch(() => buffer.SetData(new float[4])));
            Log("released get: " + Catch(() => buffer.GetData(new float[4], 0, 0, 1)));
            Log("released counter: " + Catch(() => buffer.SetCounterValue(1)));
            Log("released pointer: " + Catch(() => buffer.GetNativeBufferPtr()));
            Log("release again: " + Catch(() => buffer.Release()));
        }

        public static void Data()
        {
            ComputeBuffer buffer = new ComputeBuffer(4, 4);
            buffer.SetData(new int[] { 1, 2, 3, 4 });
            int[] back = new int[4];
            buffer.GetData(back);
            Log("round trip: " + Join(back));
            buffer.SetData(new int[] { 7, 8, 9 }, 1, 2, 2);
            buffer.GetData(back);
            Log("ranged: " + Join(back));
            int[] part = new int[3];
            buffer.GetData(part, 1, 1, 2);
            Log("ranged read: " + Join(part));
            buffer.SetData(new List<int> { 5, 6 });
            buffer.GetData(back);
            Log("list: " + Join(back));
            // The buffer's side is cut to its end; a start at the end moves nothing.
            buffer.SetData(new int[] { 0, 0, 0, 0 }, 0, 3, 4);
            buffer.SetData(new int[] { 0 }, 0, 4, 1);
            buffer.SetData(new int[] { 0 }, 0, int.MaxValue, 1);
            buffer.GetData(back);
            Log("cut at the end: " + Join(back));
            Vector4[] wide = { new Vector4 { x = 11, y = 12, z = 13, w = 14 } };
            Log("wider elements: " + Catch(() => buffer.SetData(wide)));
            Log("enum elements: " + Catch(() => buffer.GetData(new ComputeBufferType[4], 0, 0, 1)));

            int[] keep = { 1, 2, 3, 4 };
            Log("null: " + Catch(() => buffer.SetData(null)));
            Log("null list: " + Catch(() => buffer.SetData((List<int>)null)));
            Log("negative count: " + Catch(() => buffer.SetData(keep, 0, 0, -1)));
            Log("negative array start: " + Catch(() => buffer.GetData(keep, -1, 0, 1)));
            Log("negative buffer start: " + Catch(() => buffer.SetData(keep, 0, -1, 1)));
            Log("past the array: " + Catch(() => buffer.SetData(keep, 2, 0, 3)));
            Log("read past the array: " + Catch(() => buffer.GetData(keep, 3, 0, 2)));
            Log("wrapping sum: " + Catch(() => buffer.GetData(keep, int.MaxValue, 0, int.MaxValue)));
            Log("bools: " + Catch(() => buffer.SetData(new bool[4])));
            Log("strings: " + Catch(() => buffer.SetData(new string[4])));
            Log("kept: " + Join(keep));
            Vector4[] wideBack = new Vector4[1];
            buffer.GetData(wideBack);
            Log("untouched: " + wideBack[0].x + " " + wideBack[0].y + " " + wideBack[0].z + " " + wideBack[0].w);
            buffer.Dispose();
        }

        public static void Counters()
        {
            ComputeBuffer plain = new ComputeBuffer(4, 4);
            ComputeBuffer append = new ComputeBuffer(4, 4, ComputeBufferType.Append);
            plain.SetCounterValue(3);
            append.SetCounterValue(5);
            ComputeBuffer.CopyCount(append, plain, 6);
            ComputeBuffer.CopyCount(plain, append, 0);
            Log("null source: " + Catch(() => ComputeBuffer.CopyCount(null, plain, 0)));
            Log("null destination: " + Catch(() => ComputeBuffer.CopyCount(append, null, 0)));
            ComputeBuffer released = new ComputeBuffer(4, 4, ComputeBufferType.Counter);
            released.Release();
            Log("released source: " + Catch(() => ComputeBuffer.CopyCount(released, plain, 0)));
            plain.Release();
            append.Release();
        }

        // The block goes back to the test, which reads its sheet.
        public static MaterialPropertyBlock PropertyBuffers(Material material)
        {
            ComputeBuffer buffer = new ComputeBuffer(2, 16);
            ComputeBuffer released = new ComputeBuffer(2, 16);
            released.Release();
            Shader.SetGlobalBuffer("_GlobalBuf", buffer);
            Shader.SetGlobalBuffer(Shader.PropertyToID("_GlobalNull"), null);
            Shader.SetGlobalBuffer("_GlobalReleased", released);
            material.SetBuffer("_MaterialBuf", buffer);
            material.SetBuffer(Shader.PropertyToID("_MaterialNull"), null);
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.SetBuffer("_BlockBuf", buffer);
            block.SetBuffer("_BlockReleased", released);
            buffer.Release();
            return block;
        }

        // The command buffer goes back to the test, which runs it and releases it.
        public static CommandBuffer Commands()
        {
            CommandBuffer commands = new CommandBuffer();
            ComputeBuffer counter = new ComputeBuffer(2, 4, ComputeBufferType.Counter);
            ComputeBuffer target = new ComputeBuffer(2, 4);
            Log("negative index: " + Catch(() => commands.SetRandomWriteTarget(-1, counter)));
            Log("index past the targets: " + Catch(() => commands.SetRandomWriteTarget(4, counter)));
            Log("null buffer: " + Catch(() => commands.SetRandomWriteTarget(1, null)));
            ComputeBuffer released = new ComputeBuffer(2, 4);
            released.Release();
            Log("released buffer: " + Catch(() => commands.SetRandomWriteTarget(1, released)));
            int empty = commands.sizeInBytes;
            commands.SetGlobalBuffer("_CommandBuf", counter);
            commands.CopyCounterValue(counter, target, 8);
            commands.CopyCounterValue(counter, null, 0);
            commands.SetRandomWriteTarget(1, counter);
            commands.SetRandomWriteTarget(2, target, true);
            Log("recorded: " + (commands.sizeInBytes > empty));
            CommandBuffer draws = new CommandBuffer();
            Matrix4x4 identity = new Matrix4x4 { m00 = 1, m11 = 1, m22 = 1, m33 = 1 };
            Log("procedural without arguments: " + Catch(() => draws.DrawProceduralIndirect(identity, null, 0, MeshTopology.Triangles, null)));
            Log("instanced with released arguments: " + Catch(() => draws.DrawMeshInstancedIndirect(null, 0, null, 0, released)));
            Log("nothing recorded: " + (draws.sizeInBytes == 0));
            draws.DrawProceduralIndirect(identity, null, 0, MeshTopology.Triangles, target, 4, new MaterialPropertyBlock());
            draws.DrawMeshInstancedIndirect(null, 0, null, 0, target, 8);
            Log("indirect draws recorded: " + (draws.sizeInBytes > 0));
            draws.Release();
            Log("released commands draw: " + Catch(() => draws.DrawMeshInstancedIndirect(null, 0, null, 0, target)));
            CommandBuffer gone = new CommandBuffer();
            gone.Release();
            Log("released commands: " + Catch(() => gone.SetGlobalBuffer("_CommandBuf", counter)));
            // Both buffers stay alive until the test has run the commands: it releases them.
            s_Kept.Add(counter);
            s_Kept.Add(target);
            return commands;
        }

        static readonly List<ComputeBuffer> s_Kept = new List<ComputeBuffer>();

        // Procedural draws a script records with its material and runs at once: a plain draw with
        // instances, one from GPU arguments, and one naming a pass the shader has not.
        public static void ProceduralCommands(Material material)
        {
            ComputeBuffer arguments = new ComputeBuffer(4, 4, ComputeBufferType.IndirectArguments);
            CommandBuffer commands = new CommandBuffer();
            Matrix4x4 identity = new Matrix4x4 { m00 = 1, m11 = 1, m22 = 1, m33 = 1 };
            commands.DrawProcedural(identity, material, 0, MeshTopology.Triangles, 6, 2);
            commands.DrawProceduralIndirect(identity, material, 0, MeshTopology.Triangles, arguments, 8);
            commands.DrawProcedural(identity, material, 7, MeshTopology.Triangles, 3);
            KavriEngine.Graphics.ExecuteCommandBuffer(commands);
            commands.Release();
            arguments.Release();
        }

        public static void ReleaseKept()
        {
            foreach (ComputeBuffer buffer in s_Kept)
                buffer.Release();
            s_Kept.Clear();
        }

        public static void Kernels(ComputeShader shader, Texture texture)
        {
            Log("find: " + shader.FindKernel("CSMain") + ", has CSNone " + shader.HasKernel("CSNone"));
            Log("missing: " + Catch(() => shader.FindKernel("CSNone")));
            uint x, y, z;
            shader.GetKernelThreadGroupSizes(0, out x, out y, out z);
            Log("sizes: " + x + " " + y + " " + z);
            uint bx = 9, by = 9, bz = 9;
            Log("bad kernel sizes: " + Catch(() => shader.GetKernelThreadGroupSizes(5, out bx, out by, out bz)) + " " + bx + by + bz);
            shader.SetFloat("_Value", 2.5f);
            shader.SetVector("_Vec", new Vector4 { x = 1, y = 2, z = 3, w = 4 });
            shader.SetInts("_Ints", 7, 8);
            shader.SetFloats("_Value", (float[])null);
            ComputeBuffer input = new ComputeBuffer(4, 4);
            ComputeBuffer released = new ComputeBuffer(4, 4);
            released.Release();
            shader.SetBuffer(0, "Input", input);
            Log("released buffer: " + Catch(() => shader.SetBuffer(0, "Input", released)));
            Log("null texture: " + Catch(() => shader.SetTexture(0, "Tex", null)));
            Log("texture on a missing kernel: " + Catch(() => shader.SetTexture(3, "Tex", texture)));
            Log("missing global: " + Catch(() => shader.SetTextureFromGlobal(0, "Tex", "_NoGlobalTex")));
            Shader.SetGlobalTexture("_GlobalTex", texture);
            shader.SetTextureFromGlobal(0, "Tex", "_GlobalTex");
            shader.Dispatch(0, 3, 2, 1);
            ComputeBuffer arguments = new ComputeBuffer(3, 4, ComputeBufferType.IndirectArguments);
            shader.DispatchIndirect(0, arguments, 12);
            Log("indirect without arguments: " + Catch(() => shader.DispatchIndirect(0, null)));
            input.Release();
            arguments.Release();
        }

        // The command buffer goes back to the test, which runs it; ReleaseKept lets the buffers go.
        public static CommandBuffer ComputeCommands(ComputeShader shader)
        {
            CommandBuffer commands = new CommandBuffer();
            ComputeBuffer input = new ComputeBuffer(4, 4);
            ComputeBuffer arguments = new ComputeBuffer(3, 4, ComputeBufferType.IndirectArguments);
            Log("null shader: " + Catch(() => commands.SetComputeFloatParam(null, "_Value", 1)));
            Log("null shader first: " + Catch(() => commands.SetComputeBufferParam(null, 0, "Input", null)));
            Log("null buffer: " + Catch(() => commands.SetComputeBufferParam(shader, 0, "Input", null)));
            Log("negative kernel: " + Catch(() => commands.DispatchCompute(shader, -1, 1, 1, 1)));
            Log("negative kernel indirect: " + Catch(() => commands.DispatchCompute(shader, -1, arguments, 0)));
            Log("indirect without arguments: " + Catch(() => commands.DispatchCompute(shader, 0, null, 0)));
            Log("nothing recorded: " + (commands.sizeInBytes == 0));
            commands.SetComputeFloatParam(shader, "_Value", 6.5f);
            commands.SetComputeIntParams(shader, "_Ints", 3, 4);
            commands.SetComputeVectorParam(shader, "_Vec", new Vector4 { x = 1, y = 1, z = 1, w = 9 });
            commands.SetComputeFloatParams(shader, "_Unused", (float[])null);
            commands.SetComputeBufferParam(shader, 0, "Input", input);
            commands.DispatchCompute(shader, 0, 4, 5, 6);
            commands.DispatchCompute(shader, 0, arguments, 8);
            s_Kept.Add(input);
            s_Kept.Add(arguments);
            return commands;
        }

        public static void GraphicsCalls()
        {
            ComputeBuffer counter = new ComputeBuffer(2, 4, ComputeBufferType.Counter);
            Log("negative index: " + Catch(() => KavriEngine.Graphics.SetRandomWriteTarget(-1, null)));
            Log("index past the targets: " + Catch(() => KavriEngine.Graphics.SetRandomWriteTarget(4, counter)));
            Log("null buffer: " + Catch(() => KavriEngine.Graphics.SetRandomWriteTarget(0, null)));
            KavriEngine.Graphics.SetRandomWriteTarget(1, counter);
            KavriEngine.Graphics.SetRandomWriteTarget(2, counter, true);
            KavriEngine.Graphics.ClearRandomWriteTargets();
            KavriEngine.Graphics.DrawProceduralIndirect(MeshTopology.Triangles, null);
            ComputeBuffer arguments = new ComputeBuffer(4, 4, ComputeBufferType.IndirectArguments);
            KavriEngine.Graphics.DrawProceduralIndirect(MeshTopology.Triangles, arguments, 4);
            KavriEngine.Graphics.DrawProcedural(MeshTopology.Triangles, 6);
            Log("null commands: " + Catch(() => KavriEngine.Graphics.ExecuteCommandBuffer(null)));
            CommandBuffer commands = new CommandBuffer();
            commands.SetGlobalBuffer("_RunNow", counter);
            commands.CopyCounterValue(counter, arguments, 4);
            KavriEngine.Graphics.ExecuteCommandBuffer(commands);
            commands.Release();
            Log("released commands: " + Catch(() => KavriEngine.Graphics.ExecuteCommandBufferAsync(commands, 2)));

            CommandBuffer stale = new CommandBuffer();
            stale.CopyCounterValue(counter, arguments, 8);
            stale.SetRandomWriteTarget(3, counter);
            stale.SetRandomWriteTarget(2, arguments, true);
            counter.Release();
            KavriEngine.Graphics.DrawProceduralIndirect(MeshTopology.Triangles, arguments, 4);
            arguments.Release();
            KavriEngine.Graphics.ExecuteCommandBuffer(stale);
            stale.Release();
        }

        public static void IndirectMeshDraws(Mesh mesh, Material material, Camera camera)
        {
            ComputeBuffer arguments = new ComputeBuffer(5, 4, ComputeBufferType.IndirectArguments);
            ComputeBuffer released = new ComputeBuffer(5, 4, ComputeBufferType.IndirectArguments);
            released.Release();
            Bounds bounds = new Bounds();
            bounds.center = new Vector3 { x = 1, y = 2, z = 3 };
            bounds.extents = new Vector3 { x = 4, y = 4, z = 4 };
            Log("released arguments first: " + Catch(() => KavriEngine.Graphics.DrawMeshInstancedIndirect(null, 0, null, bounds, released)));
            Log("null material: " + Catch(() => KavriEngine.Graphics.DrawMeshInstancedIndirect(mesh, 0, null, bounds, arguments)));
            Log("null mesh: " + Catch(() => KavriEngine.Graphics.DrawMeshInstancedIndirect(null, 0, material, bounds, arguments)));
            KavriEngine.Graphics.DrawMeshInstancedIndirect(mesh, 0, material, bounds, arguments, 4);
            KavriEngine.Graphics.DrawMeshInstancedIndirect(mesh, 0, material, bounds, arguments, 8, new MaterialPropertyBlock(),
                KavriEngine.Rendering.ShadowCastingMode.Off, false, 3, camera);
            arguments.Release();
        }

        public static void LightIndices(IntPtr handle)
        {
            object boxed = new CullResults();
            typeof(CullResults).GetField("cullResults", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(boxed, handle);
            CullResults results = (CullResults)boxed;
            ComputeBuffer small = new ComputeBuffer(2, 4);
            ComputeBuffer enough = new ComputeBuffer(2, 8);
            Log("null buffer: " + Catch(() => results.FillLightIndices(null)));
            Log("too small: " + Catch(() => results.FillLightIndices(small)));
            Log("enough: " + Catch(() => results.FillLightIndices(enough)));
            int[] indices = new int[4];
            enough.GetData(indices);
            Log("indices: " + Join(indices));
            small.Release();
            Log("released: " + Catch(() => results.FillLightIndices(small)));
            enough.Release();
        }
    }
}
