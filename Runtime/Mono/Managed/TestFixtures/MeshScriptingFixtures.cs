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
    }
}
