// Navigation data made and rebuilt at run time: the data object, the build settings, sources and
// markups that cross to the engine as plain records, and the builder.
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using KavriEngine;

namespace KavriEngine.AI
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed class NavMeshData : Object
    {
        public NavMeshData() { Internal_Create(this, 0); }
        public NavMeshData(int agentTypeID) { Internal_Create(this, agentTypeID); }

        public Bounds sourceBounds { get { Bounds b; INTERNAL_get_sourceBounds(out b); return b; } }
        public Vector3 position { get { Vector3 v; INTERNAL_get_position(out v); return v; } set { INTERNAL_set_position(ref value); } }
        public Quaternion rotation { get { Quaternion q; INTERNAL_get_rotation(out q); return q; } set { INTERNAL_set_rotation(ref value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Create(NavMeshData mono, int agentTypeID);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_sourceBounds(out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_position(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_position(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_rotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_rotation(ref Quaternion value);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct NavMeshBuildDebugSettings
    {
        byte m_Flags;
        public byte flags { get { return m_Flags; } set { m_Flags = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct NavMeshBuildSettings
    {
        int m_AgentTypeID;
        float m_AgentRadius;
        float m_AgentHeight;
        float m_AgentSlope;
        float m_AgentClimb;
        float m_LedgeDropHeight;
        float m_MaxJumpAcrossDistance;
        float m_MinRegionArea;
        int m_OverrideVoxelSize;
        float m_VoxelSize;
        int m_OverrideTileSize;
        int m_TileSize;
        int m_AccuratePlacement;
        NavMeshBuildDebugSettings m_Debug;

        public int agentTypeID { get { return m_AgentTypeID; } set { m_AgentTypeID = value; } }
        public float agentRadius { get { return m_AgentRadius; } set { m_AgentRadius = value; } }
        public float agentHeight { get { return m_AgentHeight; } set { m_AgentHeight = value; } }
        public float agentSlope { get { return m_AgentSlope; } set { m_AgentSlope = value; } }
        public float agentClimb { get { return m_AgentClimb; } set { m_AgentClimb = value; } }
        public float minRegionArea { get { return m_MinRegionArea; } set { m_MinRegionArea = value; } }
        public bool overrideVoxelSize { get { return m_OverrideVoxelSize != 0; } set { m_OverrideVoxelSize = value ? 1 : 0; } }
        public float voxelSize { get { return m_VoxelSize; } set { m_VoxelSize = value; } }
        public bool overrideTileSize { get { return m_OverrideTileSize != 0; } set { m_OverrideTileSize = value ? 1 : 0; } }
        public int tileSize { get { return m_TileSize; } set { m_TileSize = value; } }
        public NavMeshBuildDebugSettings debug { get { return m_Debug; } set { m_Debug = value; } }

        public string[] ValidationReport(Bounds buildBounds) { return INTERNAL_CALL_InternalValidationReport(ref this, ref buildBounds); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern string[] INTERNAL_CALL_InternalValidationReport(ref NavMeshBuildSettings buildSettings, ref Bounds buildBounds);
    }

    public enum NavMeshBuildSourceShape
    {
        Mesh = 0,
        Terrain = 1,
        Box = 2,
        Sphere = 3,
        Capsule = 4,
        ModifierBox = 5,
    }

    public enum NavMeshCollectGeometry
    {
        RenderMeshes = 0,
        PhysicsColliders = 1,
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct NavMeshBuildSource
    {
        Matrix4x4 m_Transform;
        Vector3 m_Size;
        NavMeshBuildSourceShape m_Shape;
        int m_Area;
        int m_InstanceID;
        int m_ComponentID;

        public Matrix4x4 transform { get { return m_Transform; } set { m_Transform = value; } }
        public Vector3 size { get { return m_Size; } set { m_Size = value; } }
        public NavMeshBuildSourceShape shape { get { return m_Shape; } set { m_Shape = value; } }
        public int area { get { return m_Area; } set { m_Area = value; } }
        public Object sourceObject { get { return InternalGetObject(m_InstanceID); } set { m_InstanceID = value != null ? value.GetInstanceID() : 0; } }
        public Component component { get { return InternalGetComponent(m_ComponentID); } set { m_ComponentID = value != null ? value.GetInstanceID() : 0; } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern Component InternalGetComponent(int instanceID);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Object InternalGetObject(int instanceID);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct NavMeshBuildMarkup
    {
        int m_OverrideArea;
        int m_Area;
        int m_IgnoreFromBuild;
        int m_InstanceID;

        public bool overrideArea { get { return m_OverrideArea != 0; } set { m_OverrideArea = value ? 1 : 0; } }
        public int area { get { return m_Area; } set { m_Area = value; } }
        public bool ignoreFromBuild { get { return m_IgnoreFromBuild != 0; } set { m_IgnoreFromBuild = value ? 1 : 0; } }
        public Transform root { get { return InternalGetRootGO(m_InstanceID); } set { m_InstanceID = value != null ? value.GetInstanceID() : 0; } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern Transform InternalGetRootGO(int instanceID);
    }

    public static class NavMeshBuilder
    {
        public static void CollectSources(Bounds includedWorldBounds, int includedLayerMask, NavMeshCollectGeometry geometry, int defaultArea,
            List<NavMeshBuildMarkup> markups, List<NavMeshBuildSource> results)
        {
            results.Clear();
            results.AddRange(INTERNAL_CALL_CollectSourcesInternal(includedLayerMask, ref includedWorldBounds, null, true, geometry, defaultArea, markups.ToArray()));
        }
        public static void CollectSources(Transform root, int includedLayerMask, NavMeshCollectGeometry geometry, int defaultArea,
            List<NavMeshBuildMarkup> markups, List<NavMeshBuildSource> results)
        {
            Bounds empty = new Bounds();
            results.Clear();
            results.AddRange(INTERNAL_CALL_CollectSourcesInternal(includedLayerMask, ref empty, root, false, geometry, defaultArea, markups.ToArray()));
        }
        public static NavMeshData BuildNavMeshData(NavMeshBuildSettings buildSettings, List<NavMeshBuildSource> sources, Bounds localBounds,
            Vector3 position, Quaternion rotation)
        {
            NavMeshData data = new NavMeshData(buildSettings.agentTypeID);
            data.position = position;
            data.rotation = rotation;
            UpdateNavMeshData(data, buildSettings, sources, localBounds);
            return data;
        }
        public static bool UpdateNavMeshData(NavMeshData data, NavMeshBuildSettings buildSettings, List<NavMeshBuildSource> sources, Bounds localBounds)
        {
            return INTERNAL_CALL_UpdateNavMeshDataListInternal(data, ref buildSettings, sources, ref localBounds);
        }
        public static AsyncOperation UpdateNavMeshDataAsync(NavMeshData data, NavMeshBuildSettings buildSettings, List<NavMeshBuildSource> sources, Bounds localBounds)
        {
            return INTERNAL_CALL_UpdateNavMeshDataAsyncListInternal(data, ref buildSettings, sources, ref localBounds);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern NavMeshBuildSource[] INTERNAL_CALL_CollectSourcesInternal(int includedLayerMask, ref Bounds includedWorldBounds, Transform root, bool useBounds, NavMeshCollectGeometry geometry, int defaultArea, NavMeshBuildMarkup[] markups);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_UpdateNavMeshDataListInternal(NavMeshData data, ref NavMeshBuildSettings buildSettings, object sources, ref Bounds localBounds);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern AsyncOperation INTERNAL_CALL_UpdateNavMeshDataAsyncListInternal(NavMeshData data, ref NavMeshBuildSettings buildSettings, object sources, ref Bounds localBounds);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Cancel(NavMeshData data);
    }
}
