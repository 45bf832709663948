// Scripts of the mesh scripting tests: blend shape editing, sub-mesh accessors, the device buffer
// index check and the skin copies, a mesh filter's meshes, each call's result or exception written to the test log.
using System;
using System.Collections.Generic;
using System.Reflection;
using KavriEngine;

namespace KavriTest.Meshes
{
    public static class MeshScripting
    {
        static string Catch(Action action)
        {
            try
            {
                action();
                return "ok";
            }
            catch (TargetInvocationException e)
            {
                return e.InnerException.GetType().FullName + ": " + e.InnerException.Message;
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

        // The engine-facing calls scripts do not see.
        static object CallHidden(Mesh mesh, string name, params object[] arguments)
        {
            return typeof(Mesh).GetMethod(name, BindingFlags.NonPublic | BindingFlags.Instance).Invoke(mesh, arguments);
        }

        static Mesh MakeMesh(int vertexCount)
        {
            Mesh mesh = new Mesh();
            Vector3[] positions = new Vector3[vertexCount];
            for (int i = 0; i < vertexCount; ++i)
                positions[i].x = i;
            mesh.vertices = positions;
            return mesh;
        }

        // A filter's shared and own mesh and its renderer's second mesh.
        public static void FilterAndRenderer(MeshFilter filter, MeshRenderer renderer, Mesh streams)
        {
            Mesh shared = filter.sharedMesh;
            Log("shared " + shared.vertexCount);
            Mesh own = filter.mesh;
            Log("own " + own.vertexCount + ", new " + (own.GetInstanceID() != shared.GetInstanceID()) + ", kept "
                + (filter.sharedMesh.GetInstanceID() == own.GetInstanceID()) + ", again " + (filter.mesh.GetInstanceID() == own.GetInstanceID()));
            filter.mesh = null;
            Log("cleared " + (filter.sharedMesh == null));
            filter.sharedMesh = shared;
            Log("back " + (filter.sharedMesh.GetInstanceID() == shared.GetInstanceID()));
            renderer.additionalVertexStreams = streams;
            Log("streams " + (renderer.additionalVertexStreams.GetInstanceID() == streams.GetInstanceID()));
            renderer.additionalVertexStreams = null;
            Log("no streams " + (renderer.additionalVertexStreams == null));
        }

        public static void BlendShapes()
        {
            Mesh mesh = MakeMesh(3);
            Vector3[] deltas = new Vector3[3];
            deltas[1].y = 1;
            Vector3[] normals = new Vector3[3];
            normals[2].z = 0.5f;
            Log("smile 50: " + Catch(() => mesh.AddBlendShapeFrame("smile", 50, deltas, normals, null)));
            Log("smile 100: " + Catch(() => mesh.AddBlendShapeFrame("smile", 100, deltas, null, null)));
            Log("smile 100 again: " + Catch(() => mesh.AddBlendShapeFrame("smile", 100, deltas, null, null)));
            Log("short deltas: " + Catch(() => mesh.AddBlendShapeFrame("frown", 1, new Vector3[2], null, null)));
            Log("frown: " + Catch(() => mesh.AddBlendShapeFrame("frown", 1, deltas, null, null)));
            Log("smile after frown: " + Catch(() => mesh.AddBlendShapeFrame("smile", 200, deltas, null, null)));
            Log("shapes " + mesh.blendShapeCount + ", smile frames " + mesh.GetBlendShapeFrameCount(0) + ", weights "
                + mesh.GetBlendShapeFrameWeight(0, 0) + " " + mesh.GetBlendShapeFrameWeight(0, 1));
            Log("index of frown " + mesh.GetBlendShapeIndex("frown") + ", of none " + mesh.GetBlendShapeIndex("none") + ", name 1 "
                + mesh.GetBlendShapeName(1));
            Log("name 5: " + Catch(() => mesh.GetBlendShapeName(5)));
            Log("frame count -1: " + Catch(() => mesh.GetBlendShapeFrameCount(-1)));
            Log("weight of frame 2: " + Catch(() => mesh.GetBlendShapeFrameWeight(0, 2)));
            Vector3[] outVertices = new Vector3[3];
            Vector3[] outNormals = new Vector3[3];
            Vector3[] outTangents = new Vector3[3];
            outTangents[0].x = 7;
            Log("frame 0: " + Catch(() => mesh.GetBlendShapeFrameVertices(0, 0, outVertices, outNormals, outTangents)) + " " + outVertices[1].y
                + " " + outNormals[2].z + " " + outTangents[0].x);
            Log("short output: " + Catch(() => mesh.GetBlendShapeFrameVertices(0, 0, new Vector3[1], null, null)));
            mesh.ClearBlendShapes();
            Log("cleared " + mesh.blendShapeCount);
            KavriEngine.Object.DestroyImmediate(mesh);
            Log("destroyed: " + Catch(() => mesh.ClearBlendShapes()).Split(':')[0]);
        }

        public static void SubMeshesAndBuffers()
        {
            Mesh mesh = MakeMesh(4);
            mesh.subMeshCount = 2;
            Log("sub-meshes " + mesh.subMeshCount + ", topology " + mesh.GetTopology(1) + ", start " + mesh.GetIndexStart(1) + ", count "
                + mesh.GetIndexCount(1) + ", base " + mesh.GetBaseVertex(1));
            Log("topology 2: " + Catch(() => mesh.GetTopology(2)));
            Log("start -1: " + Catch(() => mesh.GetIndexStart(-1)));
            Log("count 9: " + Catch(() => mesh.GetIndexCount(9)));
            Log("base 2: " + Catch(() => mesh.GetBaseVertex(2)));
            mesh.subMeshCount = -1;
            Log("after -1: " + mesh.subMeshCount);
            Log("has vertices " + CallHidden(mesh, "HasChannel", 0) + ", tangents " + CallHidden(mesh, "HasChannel", 7) + ", -1 "
                + CallHidden(mesh, "HasChannel", -1));
            CallHidden(mesh, "PrintErrorCantAccessChannel", 4);
            Log("buffer 2: " + Catch(() => mesh.GetNativeVertexBufferPtr(2)));
            KavriEngine.Object.DestroyImmediate(mesh);
        }

        public static void ChannelsAndTriangles()
        {
            Mesh mesh = MakeMesh(3);
            Vector3[] normals = new Vector3[3];
            normals[1].z = 1;
            mesh.normals = normals;
            Vector2[] uvs = new Vector2[3];
            uvs[2].y = 0.5f;
            mesh.uv3 = uvs;
            Color32[] colors = new Color32[3];
            colors[0].g = 200;
            mesh.colors32 = colors;
            mesh.triangles = new int[] { 0, 1, 2 };
            Log("normals " + mesh.normals.Length + " " + mesh.normals[1].z + ", uv3 " + mesh.uv3[2].y + ", uv " + mesh.uv.Length + ", colors32 "
                + mesh.colors32[0].g + ", tangents " + mesh.tangents.Length + ", triangles " + string.Join(",", mesh.GetTriangles(0)));
            Log("has normals " + CallHidden(mesh, "HasChannel", 1) + ", uv3 " + CallHidden(mesh, "HasChannel", 5) + ", uv4 "
                + CallHidden(mesh, "HasChannel", 6));
            mesh.RecalculateTangents();
            Log("tangents after recalculation " + mesh.tangents.Length + ", has " + CallHidden(mesh, "HasChannel", 7));
            mesh.normals = null;
            Log("normals removed: " + mesh.normals.Length);
            mesh.UploadMeshData(true);
            Log("readable " + mesh.isReadable + ", vertices " + mesh.vertices.Length + ", uv2 " + mesh.uv2.Length);
            KavriEngine.Object.DestroyImmediate(mesh);
        }

        static Matrix4x4 Translation(float x)
        {
            Matrix4x4 m = new Matrix4x4();
            m.m00 = 1; m.m11 = 1; m.m22 = 1; m.m33 = 1;
            m.m03 = x;
            return m;
        }

        public static void Combine()
        {
            Mesh source = MakeMesh(3);
            source.triangles = new int[] {0, 1, 2};
            CombineInstance[] parts = new CombineInstance[2];
            for (int i = 0; i < 2; ++i)
            {
                parts[i].mesh = source;
                parts[i].transform = Translation(10 * i);
            }
            Log("instance id kept: " + (parts[1].mesh.GetInstanceID() == source.GetInstanceID()) + ", same wrapper " + ReferenceEquals(parts[1].mesh, source));
            Mesh merged = new Mesh();
            merged.CombineMeshes(parts);
            Vector3[] positions = merged.vertices;
            Log("merged: " + positions.Length + " vertices, " + merged.subMeshCount + " sub-mesh, x " + positions[1].x + " " + positions[4].x
                + ", triangles " + string.Join(",", merged.triangles));
            Mesh separate = new Mesh();
            separate.CombineMeshes(parts, false, false);
            Log("separate: " + separate.subMeshCount + " sub-meshes, x " + separate.vertices[4].x);
            Log("null: " + Catch(() => merged.CombineMeshes(null)));
            KavriEngine.Object.DestroyImmediate(merged);
            KavriEngine.Object.DestroyImmediate(separate);
            KavriEngine.Object.DestroyImmediate(source);
        }

        public static void SkinAndBindPoses()
        {
            Mesh mesh = MakeMesh(2);
            Log("no skin: " + mesh.boneWeights.Length + " weights, " + mesh.bindposes.Length + " poses");
            BoneWeight[] weights = new BoneWeight[2];
            weights[0].weight0 = 1;
            weights[1].weight0 = 0.25f;
            weights[1].weight1 = 0.75f;
            weights[1].boneIndex1 = 3;
            mesh.boneWeights = weights;
            Matrix4x4[] poses = new Matrix4x4[1];
            poses[0].m03 = 5;
            poses[0].m00 = poses[0].m11 = poses[0].m22 = poses[0].m33 = 1;
            mesh.bindposes = poses;
            BoneWeight[] back = mesh.boneWeights;
            Log("weights " + back.Length + ": " + back[1].weight1 + " on " + back[1].boneIndex1 + ", poses " + mesh.bindposes.Length + ": "
                + mesh.bindposes[0].m03);
            List<BoneWeight> list = new List<BoneWeight>();
            mesh.GetBoneWeights(list);
            Log("list " + list.Count + ": " + list[0].weight0);
            MethodInfo weightsInto = typeof(Mesh).GetMethod("GetBoneWeightsNonAllocImpl", BindingFlags.NonPublic | BindingFlags.Instance);
            MethodInfo posesInto = typeof(Mesh).GetMethod("GetBindposesNonAllocImpl", BindingFlags.NonPublic | BindingFlags.Instance);
            Log("weights into 1: " + Catch(() => weightsInto.Invoke(mesh, new object[] { new BoneWeight[1] })));
            Log("poses into 0: " + Catch(() => posesInto.Invoke(mesh, new object[] { new Matrix4x4[0] })));
            Matrix4x4[] room = new Matrix4x4[3];
            Log("poses into 3: " + Catch(() => posesInto.Invoke(mesh, new object[] { room })) + " " + room[0].m03 + " " + room[1].m03);
            mesh.boneWeights = new BoneWeight[0];
            Log("cleared skin: " + mesh.boneWeights.Length);
            KavriEngine.Object.DestroyImmediate(mesh);
        }

        static Vector3 V3(float x, float y, float z) { Vector3 v = new Vector3(); v.x = x; v.y = y; v.z = z; return v; }
        static Vector4 V4(float x, float y, float z, float w) { Vector4 v = new Vector4(); v.x = x; v.y = y; v.z = z; v.w = w; return v; }
        static Color32 C32(byte r, byte g) { Color32 c = new Color32(); c.r = r; c.g = g; c.a = 255; return c; }

        static string Join(int[] values)
        {
            return values == null ? "null" : "[" + string.Join(",", values) + "]";
        }

        // Three sub-meshes: a triangle at base vertex 0, one at base vertex 2 and a quad.
        static Mesh ThreeSubMeshes()
        {
            Mesh mesh = MakeMesh(6);
            mesh.subMeshCount = 3;
            mesh.SetTriangles(new int[] { 0, 1, 2 }, 0);
            mesh.SetTriangles(new int[] { 0, 1, 3 }, 1, true, 2);
            mesh.SetIndices(new int[] { 0, 1, 2, 3 }, MeshTopology.Quads, 2);
            return mesh;
        }

        public static void IndexArrays()
        {
            Mesh mesh = ThreeSubMeshes();
            Log("all " + Join(mesh.triangles) + ", without base " + Join(mesh.GetTriangles(-1, false)));
            Log("sub-mesh 1 " + Join(mesh.GetTriangles(1)) + " " + Join(mesh.GetTriangles(1, false)) + ", indices " + Join(mesh.GetIndices(1, false)));
            Log("quad triangles " + Join(mesh.GetTriangles(2)) + ", indices " + Join(mesh.GetIndices(2)));
            int[] exact = new int[15];
            CallHidden(mesh, "GetTrianglesNonAllocImpl", exact, -1, true);
            int[] longer = new int[] { 9, 9, 9, 9, 9 };
            CallHidden(mesh, "GetIndicesNonAllocImpl", longer, 2, true);
            Log("non-alloc " + Join(exact) + ", longer " + Join(longer));
            int[] shorter = new int[] { 7, 7 };
            Log("short triangles: " + Catch(() => CallHidden(mesh, "GetTrianglesNonAllocImpl", shorter, 0, true)) + " " + Join(shorter));
            Log("short indices: " + Catch(() => CallHidden(mesh, "GetIndicesNonAllocImpl", shorter, 2, false)) + " " + Join(shorter));
            List<int> list = new List<int> { 5 };
            mesh.GetIndices(list, 1);
            Log("list " + Join(list.ToArray()));
            mesh.SetIndices(new int[] { 1, 2, 3, 4 }, MeshTopology.Lines, -1);
            Log("set -1: sub-meshes " + mesh.subMeshCount + ", " + mesh.GetTopology(0) + " " + Join(mesh.GetIndices(0)));
            Log("count past the array: " + Catch(() => CallHidden(mesh, "SetIndicesImpl", 0, 0, new int[] { 0, 1, 2 }, 4, true, 0)));
            Log("topology 7: " + Catch(() => CallHidden(mesh, "SetIndicesImpl", 0, 7, new int[] { 0, 1, 2 }, 3, true, 0)));
            Log("after refusals " + Join(mesh.GetIndices(0)));
            KavriEngine.Object.DestroyImmediate(mesh);
            Log("destroyed triangles: " + Catch(() => mesh.GetTriangles(0, true)));
            Log("destroyed non-alloc: " + Catch(() => CallHidden(mesh, "GetIndicesNonAllocImpl", exact, 0, true)));
        }

        public static void ChannelArrays()
        {
            Mesh mesh = MakeMesh(2);
            List<Vector4> uv4 = new List<Vector4> { V4(1, 2, 3, 4), V4(5, 6, 7, 8) };
            mesh.SetUVs(1, uv4);
            Vector2[] asVector2 = (Vector2[])CallHidden(mesh, "GetAllocArrayFromChannelImpl", 4, false, 2);
            Vector3[] asVector3 = (Vector3[])CallHidden(mesh, "GetAllocArrayFromChannelImpl", 4, false, 3);
            Log("uv2 as 2 " + asVector2[1].x + " " + asVector2[1].y + ", as 3 " + asVector3[1].z + ", as 5 "
                + (CallHidden(mesh, "GetAllocArrayFromChannelImpl", 4, false, 5) == null));
            List<Vector3> positions = new List<Vector3>();
            mesh.GetVertices(positions);
            Vector2[] positions2 = (Vector2[])CallHidden(mesh, "GetAllocArrayFromChannelImpl", 0, false, 2);
            Log("vertices " + positions.Count + " x " + positions[1].x + ", as Vector2 " + positions2.Length);
            mesh.SetColors(new List<Color32> { C32(255, 0), C32(0, 51) });
            List<Color> colors = new List<Color>();
            mesh.GetColors(colors);
            Color32[] colors32 = (Color32[])CallHidden(mesh, "GetAllocArrayFromChannelImpl", 2, true, 0);
            Log("colours " + colors[1].g + ", as Color32 " + colors32[1].g);
            mesh.SetNormals(new List<Vector3> { V3(0, 0, 1), V3(0, 1, 0) });
            List<Vector3> normals = new List<Vector3>();
            mesh.GetNormals(normals);
            Log("normals " + normals[0].z + " " + normals[1].y);
            Vector3[] three = new Vector3[3];
            CallHidden(mesh, "GetArrayFromChannelImpl", 1, false, 3, three);
            Log("into a longer array " + three[1].y);
            Log("into a shorter array: " + Catch(() => CallHidden(mesh, "GetArrayFromChannelImpl", 1, false, 3, new Vector3[1])));
            Log("into the wrong type: " + Catch(() => CallHidden(mesh, "GetArrayFromChannelImpl", 1, false, 3, new Vector2[2])));
            Log("set from the wrong type: " + Catch(() => CallHidden(mesh, "SetArrayForChannelImpl", 7, false, 4, new Vector3[2], 2)));
            Log("set past the array: " + Catch(() => CallHidden(mesh, "SetArrayForChannelImpl", 1, false, 3, new Vector3[2], 3)));
            CallHidden(mesh, "SetArrayForChannelImpl", 9, false, 3, new Vector3[2], 2);
            CallHidden(mesh, "SetArrayForChannelImpl", 5, false, 5, new Vector4[2], 2);
            Log("channel 9 and uv3 of 5 set nothing: uv3 " + CallHidden(mesh, "HasChannel", 5));
            mesh.SetNormals((List<Vector3>)null);
            mesh.GetNormals(normals);
            Log("normals cleared " + CallHidden(mesh, "HasChannel", 1) + " " + normals.Count);
            KavriEngine.Object.DestroyImmediate(mesh);
            Log("destroyed: " + Catch(() => mesh.GetVertices(positions)));
        }
    }
}
