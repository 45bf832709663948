// What the UI runtime tests run: a subscriber counting the canvases' will-render event, the
// vertex-stream conversions with good and bad lists and indices, and calls on live canvas
// renderers and on wrappers whose native object is gone.
using System;
using System.Collections.Generic;
using KavriEngine;

namespace KavriTest.UI
{
    public static class UIScripting
    {
        static int s_Calls;

        static void Log(string line) { TestLog.Add(line); }

        // The engine's value types have fields only.
        static Vector2 V2(float x, float y) { return new Vector2 { x = x, y = y }; }
        static Vector3 V3(float x, float y, float z) { return new Vector3 { x = x, y = y, z = z }; }
        static Vector4 V4(float x, float y, float z, float w) { return new Vector4 { x = x, y = y, z = z, w = w }; }
        static Color32 C32(byte r, byte g, byte b, byte a) { return new Color32 { r = r, g = g, b = b, a = a }; }
        static Color Col(float r, float g, float b, float a) { return new Color { r = r, g = g, b = b, a = a }; }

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

        static void OnWillRender()
        {
            ++s_Calls;
            Log("will render " + s_Calls);
        }

        public static void Subscribe()
        {
            s_Calls = 0;
            Canvas.willRenderCanvases += OnWillRender;
        }

        public static void Unsubscribe()
        {
            Canvas.willRenderCanvases -= OnWillRender;
        }

        static List<Vector2> Uvs(int count, float offset)
        {
            var list = new List<Vector2>(count);
            for (int i = 0; i < count; ++i)
                list.Add(V2(offset + i, offset - i));
            return list;
        }

        // The lists are made at their exact capacity: an index is checked against the item slots.
        public static void VertexStreams()
        {
            var positions = new List<Vector3>(3) { V3(0, 0, 0), V3(10, 0, 0), V3(10, 20, 0) };
            var colors = new List<Color32>(3) { C32(255, 0, 0, 255), C32(0, 255, 0, 255), C32(0, 0, 255, 128) };
            var normals = new List<Vector3>(3) { V3(0, 0, -1), V3(0, 0, -1), V3(0, 1, 0) };
            var tangents = new List<Vector4>(3) { V4(1, 0, 0, -1), V4(1, 0, 0, -1), V4(0, 0, 1, 1) };
            List<Vector2> uv0 = Uvs(3, 0), uv1 = Uvs(3, 1), uv2 = Uvs(3, 2), uv3 = Uvs(3, 3);

            var verts = new List<UIVertex>();
            Log("create: " + Catch(() => CanvasRenderer.CreateUIVertexStream(verts, positions, colors, uv0, uv1, uv2, uv3, normals, tangents,
                new List<int> { 2, 0, 1, 2 })));
            Log("vertices " + verts.Count + ": x " + verts[0].position.x + " " + verts[1].position.x + ", blue alpha " + verts[0].color.a +
                ", uv3 " + verts[3].uv3.x + ", normal y " + verts[0].normal.y + ", tangent w " + verts[2].tangent.w);

            var untouched = new List<UIVertex>();
            Log("index 3: " + Catch(() => CanvasRenderer.CreateUIVertexStream(untouched, positions, colors, uv0, uv1, uv2, uv3, normals, tangents,
                new List<int> { 0, 1, 3 })) + ", " + untouched.Count + " written");
            Log("index -1: " + Catch(() => CanvasRenderer.CreateUIVertexStream(untouched, positions, colors, uv0, uv1, uv2, uv3, normals, tangents,
                new List<int> { -1 })) + ", " + untouched.Count + " written");
            Log("short uv2: " + Catch(() => CanvasRenderer.CreateUIVertexStream(untouched, positions, colors, uv0, uv1, Uvs(2, 2), uv3, normals, tangents,
                new List<int> { 0, 1, 2 })) + ", " + untouched.Count + " written");
            Log("null colours: " + Catch(() => CanvasRenderer.CreateUIVertexStream(untouched, positions, null, uv0, uv1, uv2, uv3, normals, tangents,
                new List<int> { 0 })));
            Log("null indices: " + Catch(() => CanvasRenderer.CreateUIVertexStream(untouched, positions, colors, uv0, uv1, uv2, uv3, normals, tangents, null)));

            var outPositions = new List<Vector3> { V3(7, 7, 7) };
            var outColors = new List<Color32>();
            var outNormals = new List<Vector3>();
            var outTangents = new List<Vector4>();
            var outIndices = new List<int>();
            List<Vector2> o0 = new List<Vector2>(), o1 = new List<Vector2>(), o2 = new List<Vector2>(), o3 = new List<Vector2>();
            Log("split: " + Catch(() => CanvasRenderer.SplitUIVertexStreams(verts, outPositions, outColors, o0, o1, o2, o3, outNormals, outTangents,
                outIndices)));
            Log("split " + outPositions.Count + " positions, x " + outPositions[0].x + ", " + outColors.Count + " colours, uv1 " + o1[1].x + ", " +
                outIndices.Count + " indices");
            Log("split null: " + Catch(() => CanvasRenderer.SplitUIVertexStreams(verts, outPositions, outColors, o0, o1, null, o3, outNormals, outTangents,
                outIndices)));
        }

        public static void LiveRenderer(CanvasRenderer renderer)
        {
            renderer.SetColor(Col(0.25f, 0.5f, 1.0f, 0.75f));
            Log("colour " + renderer.GetColor().g + ", alpha " + renderer.GetAlpha());
            renderer.materialCount = 3;
            Log("materials " + renderer.materialCount + ", slot 1 null " + (renderer.GetMaterial(1) == null));
            Log("-1 materials: " + Catch(() => renderer.materialCount = -1) + ", still " + renderer.materialCount);
            Log("-2 pop materials: " + Catch(() => renderer.popMaterialCount = -2) + ", still " + renderer.popMaterialCount);
            Log("depth " + renderer.relativeDepth + ", culled " + renderer.cull);
        }

        static string Kind(Action action)
        {
            return Catch(action).Split(':')[0];
        }

        public static void GoneReceivers(CanvasRenderer renderer, Canvas canvas, CanvasGroup group)
        {
            Log("renderer colour: " + Kind(() => renderer.SetColor(Col(1, 0, 0, 1))));
            Log("renderer cull: " + Kind(() => { bool culled = renderer.cull; }));
            Log("renderer mesh: " + Kind(() => renderer.SetMesh(null)));
            Log("canvas scale: " + Kind(() => { float scale = canvas.scaleFactor; }));
            Log("canvas mode: " + Kind(() => canvas.renderMode = RenderMode.WorldSpace));
            Log("group alpha: " + Kind(() => group.alpha = 0.5f));
            Log("utility null rect: " + Kind(() => RectTransformUtility.PixelAdjustRect(null, canvas)));
        }
    }
}
