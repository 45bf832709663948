// The navigation module's static entry point for scripts: queries over the loaded navigation mesh,
// data instances and links added from scripts, the project's areas and agent types, and the
// callback invoked at the start of every navigation update, before agents and links move.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using KavriEngine;

namespace KavriEngine.AI
{
    [StructLayout(LayoutKind.Sequential)]
    public struct NavMeshHit
    {
        Vector3 m_Position;
        Vector3 m_Normal;
        float m_Distance;
        int m_Mask;
        int m_Hit;

        public Vector3 position { get { return m_Position; } set { m_Position = value; } }
        public Vector3 normal { get { return m_Normal; } set { m_Normal = value; } }
        public float distance { get { return m_Distance; } set { m_Distance = value; } }
        public int mask { get { return m_Mask; } set { m_Mask = value; } }
        public bool hit { get { return m_Hit != 0; } set { m_Hit = value ? 1 : 0; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct NavMeshLinkData
    {
        Vector3 m_StartPosition;
        Vector3 m_EndPosition;
        float m_CostModifier;
        int m_Bidirectional;
        float m_Width;
        int m_Area;
        int m_AgentTypeID;

        public Vector3 startPosition { get { return m_StartPosition; } set { m_StartPosition = value; } }
        public Vector3 endPosition { get { return m_EndPosition; } set { m_EndPosition = value; } }
        public float costModifier { get { return m_CostModifier; } set { m_CostModifier = value; } }
        public bool bidirectional { get { return m_Bidirectional != 0; } set { m_Bidirectional = value ? 1 : 0; } }
        public float width { get { return m_Width; } set { m_Width = value; } }
        public int area { get { return m_Area; } set { m_Area = value; } }
        public int agentTypeID { get { return m_AgentTypeID; } set { m_AgentTypeID = value; } }
    }

    public struct NavMeshDataInstance
    {
        internal int m_Handle;
        public bool valid { get { return m_Handle != 0 && NavMesh.IsValidNavMeshDataHandle(m_Handle); } }
        public void Remove() { NavMesh.RemoveNavMeshDataInternal(m_Handle); }
        public Object owner { get { return NavMesh.InternalGetOwner(m_Handle); } set { NavMesh.InternalSetOwner(m_Handle, value != null ? value.GetInstanceID() : 0); } }
    }

    public struct NavMeshLinkInstance
    {
        internal int m_Handle;
        public bool valid { get { return m_Handle != 0 && NavMesh.IsValidLinkHandle(m_Handle); } }
        public void Remove() { NavMesh.RemoveLinkInternal(m_Handle); }
        public Object owner { get { return NavMesh.InternalGetLinkOwner(m_Handle); } set { NavMesh.InternalSetLinkOwner(m_Handle, value != null ? value.GetInstanceID() : 0); } }
    }

    public struct NavMeshQueryFilter
    {
        float[] m_AreaCost;
        public int areaMask { get; set; }
        public int agentTypeID { get; set; }
        internal float[] costs { get { return m_AreaCost; } }
        public float GetAreaCost(int areaIndex) { return m_AreaCost == null ? 1.0F : m_AreaCost[areaIndex]; }
        public void SetAreaCost(int areaIndex, float cost)
        {
            if (m_AreaCost == null)
            {
                m_AreaCost = new float[32];
                for (int i = 0; i < 32; ++i)
                    m_AreaCost[i] = 1.0F;
            }
            m_AreaCost[areaIndex] = cost;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class NavMeshTriangulation
    {
        public Vector3[] vertices;
        public int[] indices;
        public int[] areas;
    }

    public static class NavMesh
    {
        public const int AllAreas = -1;

        public delegate void OnNavMeshPreUpdate();

        public static OnNavMeshPreUpdate onPreUpdate;

        // Called by the engine at the start of every navigation update.
        private static void Internal_CallOnNavMeshPreUpdate()
        {
            if (onPreUpdate != null)
                onPreUpdate();
        }

        public static bool Raycast(Vector3 sourcePosition, Vector3 targetPosition, out NavMeshHit hit, int areaMask)
        {
            return INTERNAL_CALL_Raycast(ref sourcePosition, ref targetPosition, out hit, areaMask);
        }
        public static bool Raycast(Vector3 sourcePosition, Vector3 targetPosition, out NavMeshHit hit, NavMeshQueryFilter filter)
        {
            return INTERNAL_CALL_RaycastFilter(ref sourcePosition, ref targetPosition, out hit, filter.agentTypeID, filter.areaMask);
        }
        public static bool FindClosestEdge(Vector3 sourcePosition, out NavMeshHit hit, int areaMask)
        {
            return INTERNAL_CALL_FindClosestEdge(ref sourcePosition, out hit, areaMask);
        }
        public static bool FindClosestEdge(Vector3 sourcePosition, out NavMeshHit hit, NavMeshQueryFilter filter)
        {
            return INTERNAL_CALL_FindClosestEdgeFilter(ref sourcePosition, out hit, filter.agentTypeID, filter.areaMask);
        }
        public static bool SamplePosition(Vector3 sourcePosition, out NavMeshHit hit, float maxDistance, int areaMask)
        {
            return INTERNAL_CALL_SamplePosition(ref sourcePosition, out hit, maxDistance, areaMask);
        }
        public static bool SamplePosition(Vector3 sourcePosition, out NavMeshHit hit, float maxDistance, NavMeshQueryFilter filter)
        {
            return INTERNAL_CALL_SamplePositionFilter(ref sourcePosition, out hit, maxDistance, filter.agentTypeID, filter.areaMask);
        }
        public static bool CalculatePath(Vector3 sourcePosition, Vector3 targetPosition, int areaMask, NavMeshPath path)
        {
            path.ClearCorners();
            return INTERNAL_CALL_CalculatePathInternal(ref sourcePosition, ref targetPosition, areaMask, path);
        }
        public static bool CalculatePath(Vector3 sourcePosition, Vector3 targetPosition, NavMeshQueryFilter filter, NavMeshPath path)
        {
            path.ClearCorners();
            return INTERNAL_CALL_CalculatePathFilterInternal(ref sourcePosition, ref targetPosition, path, filter.agentTypeID, filter.areaMask, filter.costs);
        }
        public static NavMeshTriangulation CalculateTriangulation() { return TriangulateInternal(); }
        public static float avoidancePredictionTime { get { return GetAvoidancePredictionTime(); } set { SetAvoidancePredictionTime(value); } }
        public static int pathfindingIterationsPerFrame { get { return GetPathfindingIterationsPerFrame(); } set { SetPathfindingIterationsPerFrame(value); } }

        public static NavMeshDataInstance AddNavMeshData(NavMeshData navMeshData)
        {
            NavMeshDataInstance instance;
            instance.m_Handle = AddNavMeshDataInternal(navMeshData);
            return instance;
        }
        public static NavMeshDataInstance AddNavMeshData(NavMeshData navMeshData, Vector3 position, Quaternion rotation)
        {
            NavMeshDataInstance instance;
            instance.m_Handle = INTERNAL_CALL_AddNavMeshDataTransformedInternal(navMeshData, ref position, ref rotation);
            return instance;
        }
        public static void RemoveNavMeshData(NavMeshDataInstance handle) { RemoveNavMeshDataInternal(handle.m_Handle); }
        public static NavMeshLinkInstance AddLink(NavMeshLinkData link, Vector3 position, Quaternion rotation)
        {
            NavMeshLinkInstance instance;
            instance.m_Handle = INTERNAL_CALL_AddLinkInternal(ref link, ref position, ref rotation);
            return instance;
        }
        public static void RemoveLink(NavMeshLinkInstance handle) { RemoveLinkInternal(handle.m_Handle); }
        public static NavMeshBuildSettings CreateSettings() { NavMeshBuildSettings s; INTERNAL_CALL_CreateSettings(out s); return s; }
        public static NavMeshBuildSettings GetSettingsByID(int agentTypeID) { NavMeshBuildSettings s; INTERNAL_CALL_GetSettingsByID(agentTypeID, out s); return s; }
        public static NavMeshBuildSettings GetSettingsByIndex(int index) { NavMeshBuildSettings s; INTERNAL_CALL_GetSettingsByIndex(index, out s); return s; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_Raycast(ref Vector3 sourcePosition, ref Vector3 targetPosition, out NavMeshHit hit, int areaMask);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_RaycastFilter(ref Vector3 sourcePosition, ref Vector3 targetPosition, out NavMeshHit hit, int agentTypeID, int areaMask);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_FindClosestEdge(ref Vector3 sourcePosition, out NavMeshHit hit, int areaMask);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_FindClosestEdgeFilter(ref Vector3 sourcePosition, out NavMeshHit hit, int agentTypeID, int areaMask);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_SamplePosition(ref Vector3 sourcePosition, out NavMeshHit hit, float maxDistance, int areaMask);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_SamplePositionFilter(ref Vector3 sourcePosition, out NavMeshHit hit, float maxDistance, int agentTypeID, int areaMask);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_CalculatePathInternal(ref Vector3 sourcePosition, ref Vector3 targetPosition, int areaMask, NavMeshPath path);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_CalculatePathFilterInternal(ref Vector3 sourcePosition, ref Vector3 targetPosition, NavMeshPath path, int agentTypeID, int areaMask, float[] costs);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetAreaCost(int areaIndex, float cost);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetLayerCost(int layer, float cost);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetAreaCost(int areaIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetLayerCost(int layer);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetAreaFromName(string areaName);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetNavMeshLayerFromName(string layerName);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern NavMeshTriangulation TriangulateInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Triangulate(out Vector3[] vertices, out int[] indices);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void AddOffMeshLinks();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void RestoreNavMesh();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetAvoidancePredictionTime(float t);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetAvoidancePredictionTime();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetPathfindingIterationsPerFrame(int iter);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetPathfindingIterationsPerFrame();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool IsValidNavMeshDataHandle(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool IsValidLinkHandle(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern Object InternalGetOwner(int dataID);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool InternalSetOwner(int dataID, int ownerID);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern Object InternalGetLinkOwner(int linkID);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool InternalSetLinkOwner(int linkID, int ownerID);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int AddNavMeshDataInternal(NavMeshData navMeshData);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_AddNavMeshDataTransformedInternal(NavMeshData navMeshData, ref Vector3 position, ref Quaternion rotation);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void RemoveNavMeshDataInternal(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_AddLinkInternal(ref NavMeshLinkData link, ref Vector3 position, ref Quaternion rotation);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void RemoveLinkInternal(int handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_CreateSettings(out NavMeshBuildSettings value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void RemoveSettings(int agentTypeID);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetSettingsByID(int agentTypeID, out NavMeshBuildSettings value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetSettingsByIndex(int index, out NavMeshBuildSettings value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetSettingsCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetSettingsNameFromID(int agentTypeID);
    }

    // A path found by a query: the native path (first field) and the cached corners (second).
    [StructLayout(LayoutKind.Sequential)]
    public sealed class NavMeshPath
    {
        internal System.IntPtr m_Ptr;
        internal Vector3[] m_corners;

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern NavMeshPath();
        ~NavMeshPath() { DestroyNavMeshPath(); }

        public Vector3[] corners
        {
            get
            {
                if (m_corners == null)
                    m_corners = CalculateCornersInternal();
                return m_corners;
            }
        }
        public void ClearCorners()
        {
            ClearCornersInternal();
            m_corners = null;
        }
        public extern NavMeshPathStatus status { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void DestroyNavMeshPath();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetCornersNonAlloc(Vector3[] results);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Vector3[] CalculateCornersInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ClearCornersInternal();
    }

    public enum NavMeshPathStatus
    {
        PathComplete = 0,
        PathPartial = 1,
        PathInvalid = 2,
    }
}
