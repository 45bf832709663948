// Scripts of the GL and global shader property tests: each call's result or exception written to
// the test log; the native side checks what reached the device.
using System;
using System.Collections.Generic;
using System.Reflection;
using KavriEngine;

namespace KavriTest.Graphics
{
    public static class GraphicsScripting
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

        static string Show(Vector4 v)
        {
            return v.x + " " + v.y + " " + v.z + " " + v.w;
        }

        static string Show(Vector3 v)
        {
            return v.x + " " + v.y + " " + v.z;
        }

        static Bounds Box(float x, float extent)
        {
            Bounds box = new Bounds();
            box.center = new Vector3 { x = x };
            box.extents = new Vector3 { x = extent, y = extent, z = extent };
            return box;
        }

        public static void Geometry()
        {
            Matrix4x4 identity = new Matrix4x4 { m00 = 1, m11 = 1, m22 = 1, m33 = 1 };
            Log("five planes: " + Catch(() => GeometryUtility.CalculateFrustumPlanes(identity, new Plane[5])));
            Log("null planes: " + Catch(() => GeometryUtility.CalculateFrustumPlanes(identity, null)));
            Plane[] planes = GeometryUtility.CalculateFrustumPlanes(identity);
            Log("left: " + Show(planes[0].normal) + " " + planes[0].distance + ", far: " + Show(planes[5].normal) + " " + planes[5].distance);
            Log("no planes: " + GeometryUtility.TestPlanesAABB(new Plane[0], Box(50, 1)));
            Log("inside: " + GeometryUtility.TestPlanesAABB(planes, Box(0, 0.5f)) + ", outside: " + GeometryUtility.TestPlanesAABB(planes, Box(5, 1))
                + ", touching: " + GeometryUtility.TestPlanesAABB(planes, Box(2, 1)));
            Vector3[] points = { new Vector3(), new Vector3 { x = 2, y = 4, z = 6 } };
            Bounds bounds = GeometryUtility.CalculateBounds(points, identity);
            Log("bounds: " + Show(bounds.center) + ", " + Show(bounds.extents));
            Matrix4x4 moved = identity;
            moved.m03 = 10;
            Log("moved: " + Show(GeometryUtility.CalculateBounds(points, moved).center));
        }

        // material: a one-pass material; the blits draw to the screen.
        public static void Blits(Material material)
        {
            Log("no material: " + Catch(() => KavriEngine.Graphics.Blit(null, (Material)null, 0)));
            Log("no offsets: " + Catch(() => KavriEngine.Graphics.BlitMultiTap(null, null, material, (Vector2[])null)));
            Log("screen pass: " + Catch(() => KavriEngine.Graphics.Blit(null, material, 0)));
        }

        static string Names(Material[] materials, Material shared)
        {
            string text = materials.Length.ToString();
            foreach (Material m in materials)
                text += " " + (ReferenceEquals(m, null) ? "null" : ReferenceEquals(m, shared) ? "shared" : "other");
            return text;
        }

        // texture: a render texture; material: a one-pass material; mesh: a quad; camera: a camera;
        // anchor: a transform to take probes at.
        public static void TargetsAndDraws(RenderTexture texture, Material material, Mesh mesh, Camera camera, Transform anchor)
        {
            RenderBuffer color = texture.colorBuffer, depth = texture.depthBuffer;
            Log("null colours: " + Catch(() => KavriEngine.Graphics.SetRenderTarget((RenderBuffer[])null, depth)));
            Log("no colours: " + Catch(() => KavriEngine.Graphics.SetRenderTarget(new RenderBuffer[0], depth)));
            Log("no depth: " + Catch(() => KavriEngine.Graphics.SetRenderTarget(color, new RenderBuffer())));
            Log("no colour: " + Catch(() => KavriEngine.Graphics.SetRenderTarget(new RenderBuffer(), depth)));
            // The ninth buffer is never looked at.
            RenderBuffer[] nine = new RenderBuffer[9];
            for (int i = 0; i < 8; ++i)
                nine[i] = color;
            Log("nine colours: " + Catch(() => KavriEngine.Graphics.SetRenderTarget(nine, depth)));
            Log("texture level and face: " + Catch(() => KavriEngine.Graphics.SetRenderTarget(texture, 1, CubemapFace.PositiveY)));
            RenderTargetSetup bare = new RenderTargetSetup();
            bare.color = new RenderBuffer[] { color };
            bare.depth = depth;
            Log("setup without actions: " + Catch(() => KavriEngine.Graphics.SetRenderTarget(bare)));
            Log("setup without colours: " + Catch(() => KavriEngine.Graphics.SetRenderTarget(new RenderTargetSetup())));
            RenderTargetSetup setup = new RenderTargetSetup(new RenderBuffer[] { color }, depth, 0, CubemapFace.Unknown,
                new[] { KavriEngine.Rendering.RenderBufferLoadAction.DontCare }, new[] { KavriEngine.Rendering.RenderBufferStoreAction.DontCare },
                KavriEngine.Rendering.RenderBufferLoadAction.DontCare, KavriEngine.Rendering.RenderBufferStoreAction.DontCare);
            Log("setup: " + Catch(() => KavriEngine.Graphics.SetRenderTarget(setup)));

            Matrix4x4 identity = new Matrix4x4 { m00 = 1, m11 = 1, m22 = 1, m33 = 1 };
            Log("draw before a pass: " + Catch(() => KavriEngine.Graphics.DrawMeshNow(mesh, identity)));
            Log("pass -1: " + material.SetPass(-1));
            Log("draw after a refused pass: " + Catch(() => KavriEngine.Graphics.DrawMeshNow(mesh, identity)));
            Log("pass 0: " + material.SetPass(0));
            Log("draw: " + Catch(() => KavriEngine.Graphics.DrawMeshNow(mesh, identity)));
            Log("draw at: " + Catch(() => KavriEngine.Graphics.DrawMeshNow(mesh, new Vector3 { y = 2 }, new Quaternion { w = 1 }, 0)));
            Log("null mesh now: " + Catch(() => KavriEngine.Graphics.DrawMeshNow(null, identity)));

            Matrix4x4 moved = identity;
            moved.m03 = 4;
            Log("queued: " + Catch(() => KavriEngine.Graphics.DrawMesh(mesh, moved, material, 3)));
            Log("queued for the camera: " + Catch(() => KavriEngine.Graphics.DrawMesh(mesh, identity, material, 2, camera, 0, null,
                KavriEngine.Rendering.ShadowCastingMode.Off, false, anchor, true)));
            Log("queued without material: " + Catch(() => KavriEngine.Graphics.DrawMesh(mesh, identity, null, 0)));
            Matrix4x4[] matrices = { identity, moved, moved };
            Log("instanced past the array: " + Catch(() => KavriEngine.Graphics.DrawMeshInstanced(mesh, 0, material, matrices, 10)));
            Log("instanced without matrices: " + Catch(() => KavriEngine.Graphics.DrawMeshInstanced(mesh, 0, material, null)));
        }

        // empty: a renderer without material slots; threeSlots: one with three; shared: a material.
        public static void RendererMaterials(Renderer empty, Renderer threeSlots, Material shared)
        {
            Log("empty shared: " + ReferenceEquals(empty.sharedMaterial, null) + ", own: " + ReferenceEquals(empty.material, null)
                + ", slots " + empty.sharedMaterials.Length);
            empty.sharedMaterial = shared;
            Log("empty after set: " + Names(empty.sharedMaterials, shared));
            threeSlots.sharedMaterial = shared;
            Log("three after set: " + Names(threeSlots.sharedMaterials, shared));
            Material own = threeSlots.material;
            Log("own is a copy " + !ReferenceEquals(own, shared) + ", again same " + ReferenceEquals(threeSlots.material, own)
                + ", shared now own " + ReferenceEquals(threeSlots.sharedMaterial, own));
            Log("own array: " + Names(threeSlots.materials, own));
            threeSlots.sharedMaterials = new Material[] { shared, null };
            Log("array set: " + Names(threeSlots.sharedMaterials, shared));
            threeSlots.lightmapScaleOffset = new Vector4 { x = 2, y = 3, z = 0.5f, w = 0.25f };
            Renderer unbound = (Renderer)Activator.CreateInstance(typeof(Renderer), true);
            Log("unbound: " + Catch(() => { Material m = unbound.sharedMaterial; }));
        }

        // For the native side's calls that take lists.
        public static object NewVectorList(int count)
        {
            List<Vector4> list = new List<Vector4>();
            for (int i = 0; i < count; ++i)
                list.Add(new Vector4 { x = -1 });
            return list;
        }

        public static string DescribeVectorList(object list)
        {
            List<Vector4> vectors = (List<Vector4>)list;
            string text = vectors.Count + " of " + vectors.Capacity + ":";
            foreach (Vector4 v in vectors)
                text += " " + Show(v);
            return text;
        }

        // material: a one-pass material; its arrays live on its own sheet.
        public static void MaterialArrays(Material material)
        {
            Log("null array: " + Catch(() => material.SetFloatArray("_MatFloats", (float[])null)));
            Log("empty list: " + Catch(() => material.SetColorArray("_MatColors", new List<Color>())));
            material.SetFloatArray("_MatFloats", new float[] { 1, 2, 3 });
            float[] floats = material.GetFloatArray("_MatFloats");
            Log("floats: " + floats.Length + " " + floats[2]);
            List<float> list = new List<float>(new float[10]);
            int capacity = list.Capacity;
            material.GetFloatArray(Shader.PropertyToID("_MatFloats"), list);
            Log("float list: " + list.Count + " " + list[0] + " capacity kept " + (list.Capacity == capacity));
            material.SetColorArray("_MatColors", new List<Color> { new Color { r = 0.25f, a = 1 }, new Color { g = 0.5f } });
            Color[] colors = material.GetColorArray("_MatColors");
            Log("colors: " + colors.Length + " " + colors[0].r + " " + colors[1].g);
            List<Vector4> vectors = new List<Vector4>();
            material.GetVectorArray("_MatColors", vectors);
            Log("colors as vectors: " + vectors.Count + " " + vectors[1].y);
            material.SetMatrixArray("_MatMatrices", new Matrix4x4[] { new Matrix4x4 { m00 = 3 }, new Matrix4x4 { m33 = 4 } });
            List<Matrix4x4> matrices = new List<Matrix4x4>();
            material.GetMatrixArray("_MatMatrices", matrices);
            Log("matrices: " + matrices.Count + " " + matrices[0].m00 + " " + material.GetMatrixArray("_MatMatrices")[1].m33);
            List<Color> missing = new List<Color> { new Color() };
            material.GetColorArray("_MatNever", missing);
            Log("missing: " + (material.GetVectorArray("_MatNever") == null) + " list " + missing.Count);
            Log("null list: " + Catch(() => material.GetFloatArray("_MatFloats", (List<float>)null)));
        }

        public static void GlobalTextures(Texture texture)
        {
            Log("missing: " + ReferenceEquals(Shader.GetGlobalTexture("_GlobalTexNever"), null));
            Shader.SetGlobalTexture("_GlobalTex", texture);
            Log("same: " + ReferenceEquals(Shader.GetGlobalTexture(Shader.PropertyToID("_GlobalTex")), texture));
            Shader.SetGlobalTexture(Shader.PropertyToID("_GlobalTex"), null);
            Log("cleared: " + ReferenceEquals(Shader.GetGlobalTexture("_GlobalTex"), null));
        }

        public static void PluginEvents(IntPtr callback)
        {
            Log("null callback: " + Catch(() => GL.IssuePluginEvent(IntPtr.Zero, 1)));
            Log("callback: " + Catch(() => GL.IssuePluginEvent(callback, 7)));
        }

        public static void PluginEventById()
        {
            Log("event 9: " + Catch(() => GL.IssuePluginEvent(9)));
        }

        public static void ClearWithSkybox(Camera camera)
        {
            Log("null camera: " + Catch(() => GL.ClearWithSkybox(true, null)));
            Log("keep depth: " + Catch(() => GL.ClearWithSkybox(false, camera)));
            Log("clear depth: " + Catch(() => GL.ClearWithSkybox(true, camera)));
        }

        public static void PropertyBlocks()
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            Log("new block empty: " + block.isEmpty);
            Log("missing: " + block.GetFloat("_BlockNever") + ", " + Show(block.GetVector("_BlockNever")) + ", identity "
                + (block.GetMatrix("_BlockNever").m00 == 1 && block.GetMatrix("_BlockNever").m33 == 1) + ", array null "
                + (block.GetFloatArray("_BlockNever") == null));
            block.SetFloat("_BlockF", 2.5f);
            block.SetInt("_BlockI", 9);
            block.SetVector("_BlockV", new Vector4 { x = 1, y = 2, z = 3, w = 4 });
            block.SetColor("_BlockC", new Color { r = 0.5f, g = 0.25f, b = 1, a = 0.5f });
            block.SetMatrix("_BlockM", new Matrix4x4 { m00 = 7, m33 = 1 });
            Color c = block.GetColor("_BlockC");
            Log("values: " + block.GetFloat("_BlockF") + " " + block.GetInt("_BlockI") + " " + Show(block.GetVector("_BlockV"))
                + " " + c.r + " " + c.g + " " + c.b + " " + c.a + " " + block.GetMatrix("_BlockM").m00);
            Log("null array: " + Catch(() => block.SetFloatArray("_BlockA", (float[])null)));
            block.SetVectorArray("_BlockA", new Vector4[] { new Vector4 { w = 1 }, new Vector4 { w = 2 }, new Vector4 { w = 3 } });
            Log("vectors: " + block.GetVectorArray("_BlockA").Length + " " + block.GetVectorArray("_BlockA")[2].w);
            List<Matrix4x4> matrices = new List<Matrix4x4>();
            block.SetMatrixArray(Shader.PropertyToID("_BlockMs"), new Matrix4x4[] { new Matrix4x4 { m11 = 5 } });
            block.GetMatrixArray(Shader.PropertyToID("_BlockMs"), matrices);
            Log("matrix list: " + matrices.Count + " " + matrices[0].m11);
            block.Clear();
            Log("cleared empty: " + block.isEmpty + ", float " + block.GetFloat("_BlockF"));
            MaterialPropertyBlock unmade = (MaterialPropertyBlock)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(MaterialPropertyBlock));
            Log("no sheet: " + Catch(() => { bool empty = unmade.isEmpty; }));
        }

        public static void GLModes()
        {
            Log("begin 0: " + Catch(() => GL.Begin(0)));
            Log("begin 3: " + Catch(() => GL.Begin(3)));
            Log("begin quads: " + Catch(() =>
            {
                GL.Begin(GL.QUADS);
                GL.Color(new Color { r = 1, g = 0, b = 0, a = 1 });
                GL.Vertex3(0, 0, 0);
                GL.Vertex3(0, 1, 0);
                GL.Vertex3(1, 1, 0);
                GL.Vertex3(1, 0, 0);
                GL.End();
            }));
        }

        public static void GLMatrices()
        {
            for (int i = 0; i < 16; ++i)
                GL.PushMatrix();
            for (int i = 0; i < 16; ++i)
                GL.PopMatrix();
            GL.PopMatrix();
            GL.LoadOrtho();
            Matrix4x4 ortho = GL.modelview;
            Log("ortho view identity: " + (ortho.m00 == 1 && ortho.m11 == 1 && ortho.m22 == 1 && ortho.m33 == 1 && ortho.m03 == 0));
            GL.LoadPixelMatrix(0, 200, 0, 100);
            Rect viewport = new Rect();
            viewport.x = 10.4f;
            viewport.y = 20.6f;
            viewport.width = 100.2f;
            viewport.height = 50;
            GL.Viewport(viewport);
            GL.wireframe = true;
            Log("wireframe: " + GL.wireframe);
            GL.wireframe = false;
        }

        public static void GlobalValues()
        {
            Log("null id: " + Shader.PropertyToID(null));
            Log("same id: " + (Shader.PropertyToID("_ScriptGlobal") == Shader.PropertyToID("_ScriptGlobal")));
            Shader.SetGlobalInt("_ScriptGlobal", 7);
            Log("int as float: " + Shader.GetGlobalFloat("_ScriptGlobal"));
            Shader.SetGlobalFloat("_ScriptGlobalF", -2.75f);
            Log("float as int: " + Shader.GetGlobalInt("_ScriptGlobalF"));
            Log("missing vector: " + Show(Shader.GetGlobalVector("_ScriptNeverSet")));
            Matrix4x4 missing = Shader.GetGlobalMatrix("_ScriptNeverSet");
            Log("missing matrix identity: " + (missing.m00 == 1 && missing.m11 == 1 && missing.m22 == 1 && missing.m33 == 1 && missing.m01 == 0));
            Shader.SetGlobalVector("_ScriptGlobalV", new Vector4 { x = 1, y = 2, z = 3, w = 4 });
            Log("vector: " + Show(Shader.GetGlobalVector("_ScriptGlobalV")));
            Shader.SetGlobalColor("_ScriptGlobalC", new Color { r = 0.5f, g = 0.25f, b = 1, a = 0 });
            Color c = Shader.GetGlobalColor("_ScriptGlobalC");
            Log("color: " + c.r + " " + c.g + " " + c.b + " " + c.a);
            Matrix4x4 m = new Matrix4x4 { m00 = 2, m11 = 3, m22 = 4, m33 = 1, m03 = 5 };
            Shader.SetGlobalMatrix("_ScriptGlobalM", m);
            Matrix4x4 read = Shader.GetGlobalMatrix("_ScriptGlobalM");
            Log("matrix: " + read.m00 + " " + read.m11 + " " + read.m22 + " " + read.m03);
            Shader.SetGlobalVector("_WorldSpaceCameraPos", new Vector4 { x = 9, y = 8, z = 7, w = 1 });
            Log("builtin vector: " + Show(Shader.GetGlobalVector("_WorldSpaceCameraPos")));
        }

        public static void GlobalArrays()
        {
            Log("null array: " + Catch(() => Shader.SetGlobalFloatArray("_ScriptArray", (float[])null)));
            Log("empty array: " + Catch(() => Shader.SetGlobalFloatArray("_ScriptArray", new float[0])));
            Shader.SetGlobalFloatArray("_ScriptArray", new float[] { 1, 2, 3, 4 });
            float[] floats = Shader.GetGlobalFloatArray("_ScriptArray");
            Log("floats: " + floats.Length + " " + floats[0] + " " + floats[3]);

            List<float> list = new List<float>();
            for (int i = 0; i < 10; ++i)
                list.Add(-1);
            int capacity = list.Capacity;
            Shader.GetGlobalFloatArray("_ScriptArray", list);
            Log("list: " + list.Count + " " + list[0] + " " + list[3] + " capacity kept " + (list.Capacity == capacity));
            Shader.GetGlobalFloatArray("_ScriptArrayMissing", list);
            Log("missing list: " + list.Count + " capacity kept " + (list.Capacity == capacity));
            List<float> small = new List<float>();
            small.Add(0);
            Shader.GetGlobalFloatArray("_ScriptArray", small);
            Log("grown list: " + small.Count + " " + small[3]);

            Shader.SetGlobalFloat("_ScriptPlain", 3);
            Log("plain as array: " + (Shader.GetGlobalFloatArray("_ScriptPlain") == null));
            Shader.SetGlobalFloatArray("_ScriptSingle", new float[] { 7 });
            Log("one-element array: " + Shader.GetGlobalFloatArray("_ScriptSingle").Length);
            Log("missing array: " + (Shader.GetGlobalVectorArray("_ScriptArrayMissing") == null));

            Shader.SetGlobalVectorArray("_ScriptVectors", new Vector4[] { new Vector4 { x = 1 }, new Vector4 { y = 2 } });
            Vector4[] vectors = Shader.GetGlobalVectorArray("_ScriptVectors");
            Log("vectors: " + vectors.Length + " " + Show(vectors[1]));
            List<Vector4> vectorList = new List<Vector4>();
            Shader.GetGlobalVectorArray("_ScriptVectors", vectorList);
            Log("vector list: " + vectorList.Count + " " + Show(vectorList[0]));
            // A later, longer array keeps the first size.
            Shader.SetGlobalVectorArray("_ScriptVectors", new Vector4[3]);
            Log("vectors after longer: " + Shader.GetGlobalVectorArray("_ScriptVectors").Length);

            // A count past the array's end (the engine-facing call takes any) is cut to the array.
            typeof(Shader).GetMethod("SetGlobalFloatArrayImpl", BindingFlags.NonPublic | BindingFlags.Static)
                .Invoke(null, new object[] { Shader.PropertyToID("_ScriptShortArray"), new float[] { 5, 6 }, 5000 });
            float[] cut = Shader.GetGlobalFloatArray("_ScriptShortArray");
            Log("count past the array: " + cut.Length + " " + cut[1]);

            Shader.SetGlobalMatrixArray("_ScriptMatrices", new Matrix4x4[] { new Matrix4x4 { m00 = 1 }, new Matrix4x4 { m33 = 6 } });
            Matrix4x4[] matrices = Shader.GetGlobalMatrixArray("_ScriptMatrices");
            Log("matrices: " + matrices.Length + " " + matrices[1].m33);
            List<Matrix4x4> matrixList = new List<Matrix4x4>();
            Shader.GetGlobalMatrixArray("_ScriptMatrices", matrixList);
            Log("matrix list: " + matrixList.Count + " " + matrixList[0].m00);
        }
    }
    // The GUI elements' calls on elements made natively: screen rects for a camera and for the
    // screen, hit tests, colour, inset and border, and the texture.
    public static class GUIScripting
    {
        static void Log(string line)
        {
            TestLog.Add(line);
        }

        static string Show(Rect r)
        {
            return r.x + " " + r.y + " " + r.width + " " + r.height;
        }

        static Vector3 At(float x, float y)
        {
            return new Vector3 { x = x, y = y };
        }

        // Graphics.DrawTexture's record as the engine assembly lays it out, filled through reflection.
        public static object DrawTextureRecord(Texture texture, Material material)
        {
            Type type = typeof(Texture).Assembly.GetType("KavriEngine.Internal_DrawTextureArguments");
            object record = Activator.CreateInstance(type);
            BindingFlags flags = BindingFlags.Public | BindingFlags.Instance;
            Rect screen = new Rect { x = 10, y = 20, width = 100, height = 50 };
            Rect source = new Rect { width = 1, height = 1 };
            type.GetField("screenRect", flags).SetValue(record, screen);
            type.GetField("sourceRect", flags).SetValue(record, source);
            type.GetField("leftBorder", flags).SetValue(record, 8);
            type.GetField("rightBorder", flags).SetValue(record, 4);
            type.GetField("topBorder", flags).SetValue(record, 2);
            type.GetField("bottomBorder", flags).SetValue(record, 6);
            type.GetField("color", flags).SetValue(record, new Color32 { r = 1, g = 2, b = 3, a = 4 });
            type.GetField("borderWidths", flags).SetValue(record, new Vector4 { x = 1, y = 2, z = 3, w = 4 });
            type.GetField("cornerRadiuses", flags).SetValue(record, new Vector4 { x = 5, y = 6, z = 7, w = 8 });
            type.GetField("pass", flags).SetValue(record, -1);
            type.GetField("texture", flags).SetValue(record, texture);
            type.GetField("mat", flags).SetValue(record, material);
            return record;
        }

        // texture: 64 x 64; material: one pass. Each form draws at once on the device.
        public static void DrawTextures(Texture texture, Material material)
        {
            Rect screen = new Rect { x = 10, y = 20, width = 100, height = 50 };
            KavriEngine.Graphics.DrawTexture(screen, texture, material);
            KavriEngine.Graphics.DrawTexture(screen, texture, 8, 4, 2, 6, material);
            KavriEngine.Graphics.DrawTexture(screen, texture, new Rect { x = 0.5f, width = 0.5f, height = 1 }, 0, 0, 0, 0,
                new Color { r = 1, g = 2, b = -1, a = 0.5f }, material, 0);
            KavriEngine.Graphics.DrawTexture(screen, texture, material, 3);
            KavriEngine.Graphics.DrawTexture(screen, null, material);
        }

        public static void Elements(GUITexture square, GUITexture other, GUILayer layer, Camera camera)
        {
            Log("camera rect: " + Show(square.GetScreenRect(camera)) + ", screen rect: " + Show(square.GetScreenRect()));
            Log("edges: " + square.HitTest(At(368, 268), camera) + " " + square.HitTest(At(432, 300), camera) + " " + square.HitTest(At(400, 332)));
            Log("layer: " + ReferenceEquals(layer.HitTest(At(400, 300)), square) + ", outside: " + ReferenceEquals(layer.HitTest(At(10, 10)), null));
            square.color = new Color { r = 2, g = 0.5f, b = 0, a = 1 };
            Color color = square.color;
            Log("color: " + color.r + " " + color.g);
            Rect inset = square.pixelInset;
            inset.width = 80;
            square.pixelInset = inset;
            Log("inset: " + Show(square.pixelInset));
            other.border = square.border;
            Log("border not shared: " + !ReferenceEquals(square.border, square.border));
            try
            {
                other.border = null;
                Log("null border: ok");
            }
            catch (Exception e)
            {
                Log("null border: " + e.GetType().FullName);
            }
            Texture texture = square.texture;
            other.texture = texture;
            Log("texture: " + ReferenceEquals(other.texture, texture) + ", " + (texture != null));
            square.texture = null;
            Log("cleared: " + ReferenceEquals(square.texture, null));
        }
    }

    // Variant collections by keyword names, their warm-up and the warm-up of every shader.
    public static class VariantCollectionScripting
    {
        static void Log(string line)
        {
            TestLog.Add(line);
        }

        static ShaderVariantCollection.ShaderVariant Variant(Shader shader, int passType, params string[] keywords)
        {
            return new ShaderVariantCollection.ShaderVariant(shader, (KavriEngine.Rendering.PassType)passType, keywords);
        }

        public static void Collect(Shader shader)
        {
            var collection = new ShaderVariantCollection();
            var variant = Variant(shader, 4, " KW_B\t", "KW_A", "");
            Log("add: " + collection.Add(variant) + ", same set again: " + collection.Add(Variant(shader, 4, "KW_A", "KW_B")));
            Log("contains: " + collection.Contains(Variant(shader, 4, "KW_B", "KW_A")) + " " + collection.Contains(Variant(shader, 8, "KW_A")));
            Log("refused: " + collection.Add(Variant(null, 0)) + " " + collection.Add(Variant(shader, -1)) + " " + collection.Add(Variant(shader, 15)));
            collection.Add(Variant(shader, 8));
            Log("counts: " + collection.shaderCount + " " + collection.variantCount + " " + collection.isWarmedUp);
            collection.WarmUp();
            Log("warmed: " + collection.isWarmedUp);
            Log("remove: " + collection.Remove(variant) + " " + collection.Remove(variant) + " " + collection.isWarmedUp + " " + collection.variantCount);
            collection.Clear();
            Log("cleared: " + collection.shaderCount + " " + collection.variantCount);
            // Reaches the native warm-up (an unbound call would throw); the test device draws nothing.
            Shader.WarmupAllShaders();
            Log("every shader warmed up");
        }
    }
}
