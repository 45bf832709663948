// Scripts of the navigation runtime tests: the exception conventions, plain records through the
// queries, an agent driven from a script, and navigation data built at run time.
using System;
using System.Collections.Generic;
using System.Globalization;
using KavriEngine;
using KavriEngine.AI;

namespace KavriTest.AI
{
    public static class NavigationScripting
    {
        static string F(float value) { return value.ToString("F2", CultureInfo.InvariantCulture); }

        static Vector3 V(float x, float y, float z)
        {
            Vector3 v;
            v.x = x;
            v.y = y;
            v.z = z;
            return v;
        }

        static string Catch(Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (NullReferenceException e)
            {
                return "NullReferenceException '" + e.Message + "'";
            }
        }

        // A destroyed agent's call raises with an empty message; a null path raises "(null)" even
        // before the (also missing) agent is looked at.
        public static void Exceptions(NavMeshAgent agent)
        {
            TestLog.Add("speed " + Catch(() => { float s = agent.speed; }));
            TestLog.Add("path " + Catch(() => agent.SetPath(null)));
            TestLog.Add("calculate " + Catch(() => agent.CalculatePath(V(0, 0, 0), null)));
            TestLog.Add("add data " + Catch(() => NavMesh.AddNavMeshData(null)));
            TestLog.Add("build " + Catch(() => NavMeshBuilder.UpdateNavMeshData(null, NavMesh.GetSettingsByID(0), new List<NavMeshBuildSource>(), new Bounds())));
        }

        public static void Queries()
        {
            NavMeshHit hit;
            bool found = NavMesh.SamplePosition(V(4, 1, 4), out hit, 5.0F, NavMesh.AllAreas);
            TestLog.Add("sample " + found + " " + F(hit.position.x) + " " + F(hit.position.y) + " " + F(hit.position.z) + " " + F(hit.distance) + " " + hit.mask);
            NavMeshPath path = new NavMeshPath();
            TestLog.Add("fresh path " + path.status + " " + path.corners.Length);
            bool ok = NavMesh.CalculatePath(V(1, 0, 1), V(14, 0, 6), NavMesh.AllAreas, path);
            Vector3[] corners = path.corners;
            TestLog.Add("path " + ok + " " + path.status + " " + F(corners[0].x) + " " + F(corners[corners.Length - 1].x));
            Vector3[] one = new Vector3[1];
            TestLog.Add("non alloc " + path.GetCornersNonAlloc(one));
            NavMeshBuildSettings unknown = NavMesh.GetSettingsByID(12345);
            TestLog.Add("unknown settings " + unknown.agentTypeID + " '" + NavMesh.GetSettingsNameFromID(12345) + "'");
            NavMesh.avoidancePredictionTime = -1.0F;
            NavMesh.pathfindingIterationsPerFrame = -5;
            TestLog.Add("clamped " + F(NavMesh.avoidancePredictionTime) + " " + NavMesh.pathfindingIterationsPerFrame);
            NavMeshTriangulation triangulation = NavMesh.CalculateTriangulation();
            TestLog.Add("triangulation " + (triangulation.vertices.Length > 0) + " " + (triangulation.indices.Length == 3 * triangulation.areas.Length));
        }

        public static void Agent(NavMeshAgent agent)
        {
            agent.speed = 5.0F;
            agent.areaMask = 5;
            agent.updateRotation = false;
            TestLog.Add("agent " + agent.isOnNavMesh + " " + F(agent.speed) + " " + agent.walkableMask + " " + agent.updatePosition + " " + agent.updateRotation + " " + agent.updateUpAxis);
            agent.areaMask = -1;
            TestLog.Add("destination " + agent.SetDestination(V(12, 0, 4)) + " " + agent.pathPending);
            OffMeshLinkData link = agent.currentOffMeshLinkData;
            TestLog.Add("link " + link.valid + " " + F(link.startPos.x));
        }

        // A floor built from one box source, added, and found by a query.
        public static void BuildAtRunTime()
        {
            NavMeshBuildSettings settings = NavMesh.GetSettingsByID(0);
            List<NavMeshBuildSource> sources = new List<NavMeshBuildSource>();
            NavMeshBuildSource box = new NavMeshBuildSource();
            box.shape = NavMeshBuildSourceShape.Box;
            box.size = V(10, 0.2F, 10);
            Matrix4x4 identity = new Matrix4x4();
            identity.m00 = 1; identity.m11 = 1; identity.m22 = 1; identity.m33 = 1;
            identity.m03 = 50; identity.m23 = 50;
            box.transform = identity;
            sources.Add(box);
            Bounds bounds = new Bounds();
            bounds.center = V(50, 0, 50);
            bounds.extents = V(6, 2, 6);
            NavMeshData data = new NavMeshData(0);
            TestLog.Add("update " + NavMeshBuilder.UpdateNavMeshData(data, settings, sources, bounds) + " report " + settings.ValidationReport(bounds).Length);
            NavMeshDataInstance instance = NavMesh.AddNavMeshData(data);
            NavMeshHit hit;
            bool found = NavMesh.SamplePosition(V(50, 1, 50), out hit, 2.0F, NavMesh.AllAreas);
            TestLog.Add("built " + instance.valid + " " + found + " " + F(hit.position.x) + " " + F(hit.position.z));
            NavMeshBuilder.UpdateNavMeshData(data, settings, null, bounds);
            TestLog.Add("null sources " + instance.valid);
            instance.Remove();
            TestLog.Add("removed " + instance.valid);
        }
    }
}
