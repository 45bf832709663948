// What a scriptable pipeline's cull hands to scripts: the visible lights and reflection probes in
// the engine's own record layouts, and the calls on the native cull behind a CullResults value.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KavriEngine.Experimental.Rendering
{
    [Flags]
    public enum VisibleLightFlags
    {
        None = 0,
        IntersectsNearPlane = 1,
        IntersectsFarPlane = 2,
    }

    [Flags]
    public enum CullFlag
    {
        None = 0,
        OcclusionCull = 2,
        NeedsLighting = 4,
        StereoCull = 8,
    }

    public enum ReflectionProbeSortOptions
    {
        None = 0,
        Importance = 1,
        Size = 2,
        ImportanceThenSize = 3,
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct LODParameters
    {
        public int isOrthographic;
        public Vector3 cameraPosition;
        public float fieldOfView;
        public float orthoSize;
        public int cameraPixelHeight;
    }

    // The engine's culling record, field for field; a camera fills it and the cull reads it.
    [StructLayout(LayoutKind.Sequential)]
    public unsafe struct ScriptableCullingParameters
    {
        int m_UnusedWord;
        LODParameters m_LODParameters;
        fixed float m_CullingPlanes[40];
        int m_CullingPlaneCount;
        int m_CullingMask;
        ulong m_SceneMask;
        fixed float m_LayerFarCullDistances[32];
        int m_LayerCull;
        Matrix4x4 m_CullingMatrix;
        Vector3 m_Position;
        float m_ShadowDistance;
        int m_CullingFlags;
        int m_ReflectionProbeSortOptions;

        // The camera values the shadow culling reads.
        Rect m_PixelRect;
        Vector3 m_ViewDirection;
        float m_ProjectionNear;
        float m_ProjectionFar;
        float m_NearClip;
        float m_FarClip;
        float m_Aspect;
        Matrix4x4 m_CameraToWorld;
        Matrix4x4 m_WorldToClip;
        Matrix4x4 m_ClipToWorld;
        Matrix4x4 m_ShadowCullingMatrix;
        Matrix4x4 m_ProjectionForProjectionRange;
        Matrix4x4 m_StereoViewProjection0;
        Matrix4x4 m_StereoViewProjection1;
        Matrix4x4 m_WorldToCamera;
        Vector3 m_BillboardUp;
        Vector3 m_BillboardRight;
        Vector3 m_TransformForward;
        Vector3 m_EulerAngles;
        Vector3 m_CameraVelocity;
        float m_FarPlaneWorldWidth;
        int m_ReservedWord;
        fixed float m_ShadowCullingPlanes[24];
        fixed float m_ShadowCullingPlanesCopy[24];
        fixed float m_ShadowCullingSetup[4];
        fixed float m_RawLayerCullDistances[32];
        int m_SphericalLayerCulling;

        int m_CameraWord;
        int m_CameraCullingMask;
        int m_CameraInstanceId;
        int m_CustomScene;
        int m_CameraType;

        Matrix4x4 m_StereoView;
        Matrix4x4 m_StereoProjection;
        float m_StereoSeparation;

        public int cullingPlaneCount { get { return m_CullingPlaneCount; } set { m_CullingPlaneCount = value; } }
        public int cullingMask { get { return m_CullingMask; } set { m_CullingMask = value; } }
        public CullFlag cullingFlags { get { return (CullFlag)m_CullingFlags; } set { m_CullingFlags = (int)value; } }
        public float shadowDistance { get { return m_ShadowDistance; } set { m_ShadowDistance = value; } }
        public ReflectionProbeSortOptions reflectionProbeSortOptions
        {
            get { return (ReflectionProbeSortOptions)m_ReflectionProbeSortOptions; }
            set { m_ReflectionProbeSortOptions = (int)value; }
        }
        public LODParameters lodParameters { get { return m_LODParameters; } set { m_LODParameters = value; } }
        public Matrix4x4 cullingMatrix { get { return m_CullingMatrix; } set { m_CullingMatrix = value; } }
        public Vector3 position { get { return m_Position; } set { m_Position = value; } }
        public int layerCull { get { return m_LayerCull; } set { m_LayerCull = value; } }
        public bool isOrthographic { get { return m_LODParameters.isOrthographic != 0; } }

        public Plane GetCullingPlane(int index)
        {
            if (index < 0 || index >= 10)
                throw new IndexOutOfRangeException("Invalid plane number");
            fixed (float* planes = m_CullingPlanes)
                return new Plane(new Vector3 { x = planes[index * 4], y = planes[index * 4 + 1], z = planes[index * 4 + 2] }, planes[index * 4 + 3]);
        }

        public void SetCullingPlane(int index, Plane plane)
        {
            if (index < 0 || index >= 10)
                throw new IndexOutOfRangeException("Invalid plane number");
            fixed (float* planes = m_CullingPlanes)
            {
                planes[index * 4] = plane.normal.x;
                planes[index * 4 + 1] = plane.normal.y;
                planes[index * 4 + 2] = plane.normal.z;
                planes[index * 4 + 3] = plane.distance;
            }
        }

        public float GetLayerCullDistance(int layerIndex)
        {
            if (layerIndex < 0 || layerIndex >= 32)
                throw new IndexOutOfRangeException("Invalid layer number");
            fixed (float* distances = m_LayerFarCullDistances)
                return distances[layerIndex];
        }

        public void SetLayerCullDistance(int layerIndex, float distance)
        {
            if (layerIndex < 0 || layerIndex >= 32)
                throw new IndexOutOfRangeException("Invalid layer number");
            fixed (float* distances = m_LayerFarCullDistances)
                distances[layerIndex] = distance;
        }
    }

    // The culling primitives of one shadow view: up to ten planes and a sphere (a negative
    // infinite radius: none).
    [StructLayout(LayoutKind.Sequential)]
    public unsafe struct ShadowSplitData
    {
        public int cullingPlaneCount;
        fixed float m_CullingPlanes[40];
        public Vector4 cullingSphere;

        public Plane GetCullingPlane(int index)
        {
            if (index < 0 || index >= 10)
                throw new IndexOutOfRangeException("index");
            fixed (float* planes = m_CullingPlanes)
                return new Plane(new Vector3 { x = planes[index * 4], y = planes[index * 4 + 1], z = planes[index * 4 + 2] }, planes[index * 4 + 3]);
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct VisibleLight
    {
        public int lightType;
        public Color finalColor;
        public Rect screenRect;
        public Matrix4x4 localToWorld;
        public float range;
        public float spotAngle;
        internal int instanceId;
        public VisibleLightFlags flags;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct VisibleReflectionProbe
    {
        public Bounds bounds;
        public Matrix4x4 localToWorld;
        public Vector4 hdr;
        public Vector3 boxOffset;
        public float blendDistance;
        public int importance;
        public int boxProjection;
        internal int instanceId;
        internal int textureId;
    }

    // The lists are filled by the cull; the handle words name the native cull, which the render
    // context owns and destroys.
    [StructLayout(LayoutKind.Sequential)]
    public struct CullResults
    {
        public List<VisibleLight> visibleLights;
        public List<VisibleLight> visibleOffscreenVertexLights;
        public List<VisibleReflectionProbe> visibleReflectionProbes;
        internal IntPtr cullResults;
        internal IntPtr cullResultsHandle;

        public static bool GetCullingParameters(Camera camera, out ScriptableCullingParameters cullingParameters)
        {
            return GetCullingParameters(camera, false, out cullingParameters);
        }

        public static unsafe bool GetCullingParameters(Camera camera, bool stereoAware, out ScriptableCullingParameters cullingParameters)
        {
            return GetCullingParameters_Internal(camera, stereoAware, out cullingParameters, sizeof(ScriptableCullingParameters));
        }

        // The native cull belongs to the render context from here on; false when it failed.
        public static bool Cull(ref ScriptableCullingParameters parameters, ScriptableRenderContext renderLoop, ref CullResults results)
        {
            if (results.visibleLights == null)
                results.visibleLights = new List<VisibleLight>();
            if (results.visibleOffscreenVertexLights == null)
                results.visibleOffscreenVertexLights = new List<VisibleLight>();
            if (results.visibleReflectionProbes == null)
                results.visibleReflectionProbes = new List<VisibleReflectionProbe>();
            INTERNAL_CALL_Internal_Cull(ref parameters, ref renderLoop, ref results);
            return results.cullResults != IntPtr.Zero;
        }

        public FilterResults visibleRenderers { get { return new FilterResults(cullResults); } }

        public int GetLightIndicesCount()
        {
            return GetLightIndicesCount(cullResults);
        }

        public void FillLightIndices(ComputeBuffer computeBuffer)
        {
            FillLightIndices(cullResults, computeBuffer);
        }

        public int[] GetLightIndexMap()
        {
            return GetLightIndexMap(cullResults);
        }

        public void SetLightIndexMap(int[] mapping)
        {
            SetLightIndexMap(cullResults, mapping);
        }

        public bool GetShadowCasterBounds(int lightIndex, out Bounds outBounds)
        {
            return GetShadowCasterBounds(cullResults, lightIndex, out outBounds);
        }

        public bool ComputeSpotShadowMatricesAndCullingPrimitives(int activeLightIndex, out Matrix4x4 viewMatrix, out Matrix4x4 projMatrix,
            out ShadowSplitData shadowSplitData)
        {
            return ComputeSpotShadowMatricesAndCullingPrimitives(cullResults, activeLightIndex, out viewMatrix, out projMatrix, out shadowSplitData);
        }

        public bool ComputePointShadowMatricesAndCullingPrimitives(int activeLightIndex, int cubemapFace, float fovBias, out Matrix4x4 viewMatrix,
            out Matrix4x4 projMatrix, out ShadowSplitData shadowSplitData)
        {
            return ComputePointShadowMatricesAndCullingPrimitives(cullResults, activeLightIndex, cubemapFace, fovBias, out viewMatrix, out projMatrix,
                out shadowSplitData);
        }

        public bool ComputeDirectionalShadowMatricesAndCullingPrimitives(int activeLightIndex, int splitIndex, int splitCount, Vector3 splitRatio,
            int shadowResolution, float shadowNearPlaneOffset, out Matrix4x4 viewMatrix, out Matrix4x4 projMatrix, out ShadowSplitData shadowSplitData)
        {
            return INTERNAL_CALL_ComputeDirectionalShadowMatricesAndCullingPrimitives(cullResults, activeLightIndex, splitIndex, splitCount,
                ref splitRatio, shadowResolution, shadowNearPlaneOffset, out viewMatrix, out projMatrix, out shadowSplitData);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool ComputeSpotShadowMatricesAndCullingPrimitives(IntPtr cullResults, int activeLightIndex, out Matrix4x4 viewMatrix,
            out Matrix4x4 projMatrix, out ShadowSplitData shadowSplitData);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool ComputePointShadowMatricesAndCullingPrimitives(IntPtr cullResults, int activeLightIndex, int cubemapFace, float fovBias,
            out Matrix4x4 viewMatrix, out Matrix4x4 projMatrix, out ShadowSplitData shadowSplitData);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_ComputeDirectionalShadowMatricesAndCullingPrimitives(IntPtr cullResults, int activeLightIndex,
            int splitIndex, int splitCount, ref Vector3 splitRatio, int shadowResolution, float shadowNearPlaneOffset, out Matrix4x4 viewMatrix,
            out Matrix4x4 projMatrix, out ShadowSplitData shadowSplitData);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetCullingParameters_Internal(Camera camera, bool stereoAware, out ScriptableCullingParameters cullingParameters,
            int managedCullingParametersSize);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_Cull(ref ScriptableCullingParameters parameters, ref ScriptableRenderContext renderLoop,
            ref CullResults results);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GetLightIndicesCount(IntPtr cullResults);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void FillLightIndices(IntPtr cullResults, ComputeBuffer computeBuffer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int[] GetLightIndexMap(IntPtr cullResults);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetLightIndexMap(IntPtr cullResults, int[] mapping);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetShadowCasterBounds(IntPtr cullResults, int lightIndex, out Bounds outBounds);
    }
}
