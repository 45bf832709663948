// Meshes as scripts see them: creation, channel presence, sub-meshes, device buffers, blend shapes,
// bone weights and bind poses. The native side checks every index and array it is handed.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine
{
    public enum MeshTopology
    {
        Triangles = 0,
        Quads = 2,
        Lines = 3,
        LineStrip = 4,
        Points = 5,
    }

    // Four influences of one vertex, laid out as the native skin entry.
    [StructLayout(LayoutKind.Sequential)]
    public struct BoneWeight
    {
        private float m_Weight0;
        private float m_Weight1;
        private float m_Weight2;
        private float m_Weight3;
        private int m_BoneIndex0;
        private int m_BoneIndex1;
        private int m_BoneIndex2;
        private int m_BoneIndex3;

        public float weight0 { get { return m_Weight0; } set { m_Weight0 = value; } }
        public float weight1 { get { return m_Weight1; } set { m_Weight1 = value; } }
        public float weight2 { get { return m_Weight2; } set { m_Weight2 = value; } }
        public float weight3 { get { return m_Weight3; } set { m_Weight3 = value; } }
        public int boneIndex0 { get { return m_BoneIndex0; } set { m_BoneIndex0 = value; } }
        public int boneIndex1 { get { return m_BoneIndex1; } set { m_BoneIndex1 = value; } }
        public int boneIndex2 { get { return m_BoneIndex2; } set { m_BoneIndex2 = value; } }
        public int boneIndex3 { get { return m_BoneIndex3; } set { m_BoneIndex3 = value; } }
    }

    // One source of a combined mesh, laid out as the native combining record (104 bytes).
    [StructLayout(LayoutKind.Sequential)]
    public struct CombineInstance
    {
        private int m_MeshInstanceID;
        private int m_SubMeshIndex;
        private Matrix4x4 m_Transform;
        private Vector4 m_LightmapScaleOffset;
        private Vector4 m_RealtimeLightmapScaleOffset;

        public Mesh mesh
        {
            get { return Mesh.FromInstanceID(m_MeshInstanceID); }
            set { m_MeshInstanceID = ReferenceEquals(value, null) ? 0 : value.GetInstanceID(); }
        }
        public int subMeshIndex { get { return m_SubMeshIndex; } set { m_SubMeshIndex = value; } }
        public Matrix4x4 transform { get { return m_Transform; } set { m_Transform = value; } }
        public Vector4 lightmapScaleOffset { get { return m_LightmapScaleOffset; } set { m_LightmapScaleOffset = value; } }
        public Vector4 realtimeLightmapScaleOffset { get { return m_RealtimeLightmapScaleOffset; } set { m_RealtimeLightmapScaleOffset = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class Mesh : Object
    {
        public Mesh()
        {
            Internal_Create(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_Create(Mesh mono);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Mesh FromInstanceID(int id);

        // Channels, by shader channel: 0 positions, 1 normals, 2 colours, 3-6 texture coordinates, 7 tangents.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void PrintErrorCantAccessChannel(int channel);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern bool HasChannel(int channel);

        public extern int vertexCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern bool isReadable
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Channel reads and writes of a mesh that is not readable report the refusal and give an
        // empty array or change nothing.
        bool CanAccess(int channel)
        {
            if (isReadable)
                return true;
            PrintErrorCantAccessChannel(channel);
            return false;
        }

        public Vector3[] vertices
        {
            get { return CanAccess(0) ? GetVerticesImpl() : new Vector3[0]; }
            set { if (CanAccess(0)) SetVerticesImpl(value); }
        }
        public Vector3[] normals
        {
            get { return CanAccess(1) ? GetNormalsImpl() : new Vector3[0]; }
            set { if (CanAccess(1)) SetNormalsImpl(value); }
        }
        public Color[] colors
        {
            get { return CanAccess(2) ? GetColorsImpl() : new Color[0]; }
            set { if (CanAccess(2)) SetColorsImpl(value); }
        }
        public Color32[] colors32
        {
            get { return CanAccess(2) ? GetColors32Impl() : new Color32[0]; }
            set { if (CanAccess(2)) SetColors32Impl(value); }
        }
        public Vector2[] uv { get { return GetUV(0); } set { SetUV(0, value); } }
        public Vector2[] uv2 { get { return GetUV(1); } set { SetUV(1, value); } }
        public Vector2[] uv3 { get { return GetUV(2); } set { SetUV(2, value); } }
        public Vector2[] uv4 { get { return GetUV(3); } set { SetUV(3, value); } }
        public Vector4[] tangents
        {
            get { return CanAccess(7) ? GetTangentsImpl() : new Vector4[0]; }
            set { if (CanAccess(7)) SetTangentsImpl(value); }
        }

        Vector2[] GetUV(int set) { return CanAccess(3 + set) ? GetUVImpl(set) : new Vector2[0]; }
        void SetUV(int set, Vector2[] values) { if (CanAccess(3 + set)) SetUVImpl(set, values); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Vector3[] GetVerticesImpl();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetVerticesImpl(Vector3[] values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Vector3[] GetNormalsImpl();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetNormalsImpl(Vector3[] values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Color[] GetColorsImpl();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetColorsImpl(Color[] values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Color32[] GetColors32Impl();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetColors32Impl(Color32[] values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Vector4[] GetTangentsImpl();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetTangentsImpl(Vector4[] values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Vector2[] GetUVImpl(int set);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetUVImpl(int set, Vector2[] values);

        // --- Triangles, indices, recalculation and upload ---
        public int[] triangles
        {
            get { return CanAccess(0) ? GetTrianglesImpl(-1, true) : new int[0]; }
            set { if (CanAccess(0)) SetTrianglesImpl(value, 0, true, 0); }
        }
        public int[] GetTriangles(int submesh) { return GetTriangles(submesh, true); }
        public int[] GetTriangles(int submesh, bool applyBaseVertex)
        {
            return CanAccess(0) ? GetTrianglesImpl(submesh, applyBaseVertex) : new int[0];
        }
        public void GetTriangles(List<int> triangles, int submesh) { GetTriangles(triangles, submesh, true); }
        public void GetTriangles(List<int> triangles, int submesh, bool applyBaseVertex)
        {
            if (triangles == null)
                throw new ArgumentNullException("triangles");
            triangles.Clear();
            if (CanAccess(0))
                triangles.AddRange(GetTrianglesImpl(submesh, applyBaseVertex));
        }
        public int[] GetIndices(int submesh) { return GetIndices(submesh, true); }
        public int[] GetIndices(int submesh, bool applyBaseVertex)
        {
            return CanAccess(0) ? GetIndicesImpl(submesh, applyBaseVertex) : new int[0];
        }
        // Fills the list through one array of the sub-mesh's index count.
        public void GetIndices(List<int> indices, int submesh) { GetIndices(indices, submesh, true); }
        public void GetIndices(List<int> indices, int submesh, bool applyBaseVertex)
        {
            if (indices == null)
                throw new ArgumentNullException("indices");
            indices.Clear();
            if (!CanAccess(0))
                return;
            int[] values = new int[GetIndexCountImpl(submesh)];
            GetIndicesNonAllocImpl(values, submesh, applyBaseVertex);
            indices.AddRange(values);
        }
        public void SetTriangles(int[] triangles, int submesh) { SetTriangles(triangles, submesh, true, 0); }
        public void SetTriangles(int[] triangles, int submesh, bool calculateBounds, int baseVertex)
        {
            if (CanAccess(0))
                SetTrianglesImpl(triangles, submesh, calculateBounds, baseVertex);
        }
        public void SetTriangles(List<int> triangles, int submesh) { SetTriangles(triangles, submesh, true, 0); }
        public void SetTriangles(List<int> triangles, int submesh, bool calculateBounds, int baseVertex)
        {
            SetIndices(triangles == null ? null : triangles.ToArray(), MeshTopology.Triangles, submesh, calculateBounds, baseVertex);
        }
        public void SetIndices(int[] indices, MeshTopology topology, int submesh) { SetIndices(indices, topology, submesh, true, 0); }
        public void SetIndices(int[] indices, MeshTopology topology, int submesh, bool calculateBounds)
        {
            SetIndices(indices, topology, submesh, calculateBounds, 0);
        }
        public void SetIndices(int[] indices, MeshTopology topology, int submesh, bool calculateBounds, int baseVertex)
        {
            if (CanAccess(0))
                SetIndicesImpl(submesh, (int)topology, indices, indices == null ? 0 : indices.Length, calculateBounds, baseVertex);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern int[] GetTrianglesImpl(int submesh, bool applyBaseVertex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern int[] GetIndicesImpl(int submesh, bool applyBaseVertex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void GetTrianglesNonAllocImpl([Out] int[] values, int submesh, bool applyBaseVertex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void GetIndicesNonAllocImpl([Out] int[] values, int submesh, bool applyBaseVertex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetIndicesImpl(int submesh, int topology, int[] indices, int arraySize, bool calculateBounds, int baseVertex);

        // --- Channel arrays by shader channel (the list forms of the channel properties) ---
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Array GetAllocArrayFromChannelImpl(int channel, bool asColor32, int dimension);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void GetArrayFromChannelImpl(int channel, bool asColor32, int dimension, Array values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetArrayForChannelImpl(int channel, bool asColor32, int dimension, Array values, int arraySize);

        void GetListFromChannel<T>(List<T> list, int channel, bool asColor32, int dimension)
        {
            if (list == null)
                throw new ArgumentNullException("list");
            list.Clear();
            if (!CanAccess(channel) || !HasChannel(channel))
                return;
            T[] values = new T[vertexCount];
            GetArrayFromChannelImpl(channel, asColor32, dimension, values);
            list.AddRange(values);
        }
        void SetListForChannel<T>(List<T> list, int channel, bool asColor32, int dimension)
        {
            if (CanAccess(channel))
                SetArrayForChannelImpl(channel, asColor32, dimension, list == null ? null : list.ToArray(), list == null ? 0 : list.Count);
        }

        public void GetVertices(List<Vector3> vertices) { GetListFromChannel(vertices, 0, false, 3); }
        public void SetVertices(List<Vector3> inVertices) { SetListForChannel(inVertices, 0, false, 3); }
        public void GetNormals(List<Vector3> normals) { GetListFromChannel(normals, 1, false, 3); }
        public void SetNormals(List<Vector3> inNormals) { SetListForChannel(inNormals, 1, false, 3); }
        public void GetTangents(List<Vector4> tangents) { GetListFromChannel(tangents, 7, false, 4); }
        public void SetTangents(List<Vector4> inTangents) { SetListForChannel(inTangents, 7, false, 4); }
        public void GetColors(List<Color> colors) { GetListFromChannel(colors, 2, false, 4); }
        public void SetColors(List<Color> inColors) { SetListForChannel(inColors, 2, false, 4); }
        public void GetColors(List<Color32> colors) { GetListFromChannel(colors, 2, true, 4); }
        public void SetColors(List<Color32> inColors) { SetListForChannel(inColors, 2, true, 4); }
        public void GetUVs(int channel, List<Vector2> uvs) { GetListFromChannel(uvs, UVChannel(channel), false, 2); }
        public void GetUVs(int channel, List<Vector3> uvs) { GetListFromChannel(uvs, UVChannel(channel), false, 3); }
        public void GetUVs(int channel, List<Vector4> uvs) { GetListFromChannel(uvs, UVChannel(channel), false, 4); }
        public void SetUVs(int channel, List<Vector2> uvs) { SetListForChannel(uvs, UVChannel(channel), false, 2); }
        public void SetUVs(int channel, List<Vector3> uvs) { SetListForChannel(uvs, UVChannel(channel), false, 3); }
        public void SetUVs(int channel, List<Vector4> uvs) { SetListForChannel(uvs, UVChannel(channel), false, 4); }

        static int UVChannel(int set)
        {
            if (set < 0 || set > 3)
                throw new ArgumentException("The texture coordinate set must be 0 to 3");
            return 3 + set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetTrianglesImpl(int[] triangles, int submesh, bool calculateBounds, int baseVertex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RecalculateBounds();
        public void RecalculateNormals() { if (CanAccess(1)) RecalculateNormalsImpl(); }
        public void RecalculateTangents() { if (CanAccess(7)) RecalculateTangentsImpl(); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void RecalculateNormalsImpl();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void RecalculateTangentsImpl();
        public void UploadMeshData(bool markNoLongerReadable) { UploadMeshDataImpl(markNoLongerReadable); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void UploadMeshDataImpl(bool markNoLongerReadable);
        public void Clear() { ClearImpl(true); }
        public void Clear(bool keepVertexLayout) { ClearImpl(keepVertexLayout); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void ClearImpl(bool keepVertexLayout);

        // --- Sub-meshes ---
        public extern int subMeshCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public MeshTopology GetTopology(int submesh) { return (MeshTopology)GetTopologyImpl(submesh); }
        public uint GetIndexStart(int submesh) { return GetIndexStartImpl(submesh); }
        public uint GetIndexCount(int submesh) { return GetIndexCountImpl(submesh); }
        public uint GetBaseVertex(int submesh) { return GetBaseVertexImpl(submesh); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern int GetTopologyImpl(int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern uint GetIndexStartImpl(int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern uint GetIndexCountImpl(int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern uint GetBaseVertexImpl(int submesh);

        // --- Device buffers ---
        public extern int vertexBufferCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern IntPtr GetNativeVertexBufferPtr(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern IntPtr GetNativeIndexBufferPtr();

        // --- Blend shapes ---
        public extern int blendShapeCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ClearBlendShapes();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetBlendShapeIndex(string blendShapeName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string GetBlendShapeName(int shapeIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetBlendShapeFrameCount(int shapeIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetBlendShapeFrameWeight(int shapeIndex, int frameIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void GetBlendShapeFrameVertices(int shapeIndex, int frameIndex, Vector3[] deltaVertices, Vector3[] deltaNormals, Vector3[] deltaTangents);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void AddBlendShapeFrame(string shapeName, float frameWeight, Vector3[] deltaVertices, Vector3[] deltaNormals, Vector3[] deltaTangents);

        // --- Skin and bind poses ---
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern int GetBoneWeightCount();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void GetBoneWeightsNonAllocImpl([Out] BoneWeight[] values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void GetBindposesNonAllocImpl([Out] Matrix4x4[] values);

        public extern BoneWeight[] boneWeights
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern Matrix4x4[] bindposes
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public void CombineMeshes(CombineInstance[] combine) { CombineMeshes(combine, true, true, false); }
        public void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes) { CombineMeshes(combine, mergeSubMeshes, true, false); }
        public void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes, bool useMatrices)
        {
            CombineMeshes(combine, mergeSubMeshes, useMatrices, false);
        }
        public void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes, bool useMatrices, bool hasLightmapData)
        {
            CombineMeshesImpl(combine, mergeSubMeshes, useMatrices, hasLightmapData);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void CombineMeshesImpl(CombineInstance[] combine, bool mergeSubMeshes, bool useMatrices, bool hasLightmapData);

        // Fills the list without keeping a second array alive.
        public void GetBoneWeights(List<BoneWeight> weights)
        {
            if (weights == null)
                throw new ArgumentNullException("weights");
            BoneWeight[] values = new BoneWeight[GetBoneWeightCount()];
            GetBoneWeightsNonAllocImpl(values);
            weights.Clear();
            weights.AddRange(values);
        }

        public void GetBindposes(List<Matrix4x4> bindposes)
        {
            if (bindposes == null)
                throw new ArgumentNullException("bindposes");
            Matrix4x4[] values = this.bindposes;
            bindposes.Clear();
            bindposes.AddRange(values);
        }
    }
}
