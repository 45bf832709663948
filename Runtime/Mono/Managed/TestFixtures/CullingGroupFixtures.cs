// Scripts of the culling group tests: the event record's layout as the runtime sees it, a group
// set up with spheres and distances whose events are logged, its queries and its refusals.
using System;
using System.Runtime.InteropServices;
using KavriEngine;

namespace KavriTest.Culling
{
    public static class CullingGroupScripting
    {
        static CullingGroup s_Group;
        static BoundingSphere[] s_Spheres;

        static string Catch(Func<object> action)
        {
            try
            {
                return "ok " + action();
            }
            catch (Exception e)
            {
                return e.GetType().FullName + ": " + e.Message;
            }
        }

        static BoundingSphere Sphere(float x, float radius)
        {
            Vector3 position = new Vector3();
            position.x = x;
            return new BoundingSphere(position, radius);
        }

        public static void Layout()
        {
            Type type = typeof(CullingGroupEvent);
            TestLog.Add("size " + Marshal.SizeOf(type) + " index " + Marshal.OffsetOf(type, "m_Index") + " previous " +
                Marshal.OffsetOf(type, "m_PrevState") + " current " + Marshal.OffsetOf(type, "m_ThisState"));
        }

        public static void Setup()
        {
            s_Group = new CullingGroup();
            s_Spheres = new BoundingSphere[] {Sphere(0, 1), Sphere(7, 0), Sphere(30, 0)};
            s_Group.SetBoundingSpheres(s_Spheres);
            s_Group.SetBoundingDistances(new float[] {5, 10});
            s_Group.SetDistanceReferencePoint(new Vector3());
            s_Group.onStateChanged = e => TestLog.Add("event " + e.index + " visible " + e.isVisible + " was " + e.wasVisible + " distance " + e.currentDistance);
            TestLog.Add("enabled " + s_Group.enabled + ", no camera " + (s_Group.targetCamera == null));
            TestLog.Add("index 3: " + Catch(() => s_Group.IsVisible(3)));
            TestLog.Add("first -1: " + Catch(() => s_Group.QueryIndices(true, new int[3], -1)));
        }

        public static void Check()
        {
            int[] result = new int[3];
            int visible = s_Group.QueryIndices(true, result, 0);
            TestLog.Add("visible " + visible + ": " + result[0] + " " + result[1]);
            TestLog.Add("band 2: " + s_Group.QueryIndices(2, result, 0) + ", sphere 1 visible " + s_Group.IsVisible(1) + " band " + s_Group.GetDistance(1));
            s_Group.EraseSwapBack(0);
            TestLog.Add("after erase: sphere 0 at " + s_Spheres[0].position.x + ", index 2: " + Catch(() => s_Group.GetDistance(2)));
            s_Group.Dispose();
            try
            {
                s_Group.IsVisible(0);
                TestLog.Add("disposed: no exception");
            }
            catch (Exception e)
            {
                TestLog.Add("disposed: " + e.GetType().FullName);
            }
        }
    }
}
