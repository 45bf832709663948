// Scripts of the 2D query runtime tests: each group calls the module's hand-written calls as a
// game script would and logs what came back, exceptions by their type and text.
using System;
using System.Globalization;
using System.Reflection;
using KavriEngine;

namespace KavriTest.Physics2D
{
    public static class QueryScripting
    {
        static string F(float value) { return value.ToString("F3", CultureInfo.InvariantCulture); }
        static Vector2 V(float x, float y) { return new Vector2 { x = x, y = y }; }
        static string Name(Collider2D collider) { return collider != null ? collider.name : "none"; }

        static void Try(string label, Action action)
        {
            try
            {
                action();
                TestLog.Add(label + " ok");
            }
            catch (Exception e)
            {
                TestLog.Add(label + " " + e.GetType().Name + ": " + e.Message);
            }
        }

        public static void Casts()
        {
            RaycastHit2D hit = KavriEngine.Physics2D.Raycast(V(0, 5), V(0, -1), 20);
            TestLog.Add("ray " + Name(hit.collider) + " " + F(hit.distance) + " " + F(hit.point.y));
            RaycastHit2D miss = KavriEngine.Physics2D.Raycast(V(50, 5), V(0, -1), 20);
            TestLog.Add("miss " + (miss.collider == null) + " " + F(miss.distance));
            RaycastHit2D[] all = KavriEngine.Physics2D.RaycastAll(V(0, 5), V(0, -1), 20);
            TestLog.Add("all " + all.Length + " " + Name(all[0].collider) + " " + Name(all[all.Length - 1].collider));
            TestLog.Add("none " + KavriEngine.Physics2D.RaycastAll(V(50, 5), V(0, -1), 20).Length);
            RaycastHit2D[] one = new RaycastHit2D[1];
            TestLog.Add("nonalloc " + KavriEngine.Physics2D.RaycastNonAlloc(V(0, 5), V(0, -1), one, 20) + " " + Name(one[0].collider));
            TestLog.Add("empty " + KavriEngine.Physics2D.RaycastNonAlloc(V(0, 5), V(0, -1), new RaycastHit2D[0], 20));
            TestLog.Add("line " + Name(KavriEngine.Physics2D.Linecast(V(0, 5), V(0, -5)).collider));
            TestLog.Add("circle " + Name(KavriEngine.Physics2D.CircleCast(V(0, 5), 0.25f, V(0, -1), 20).collider));
            TestLog.Add("box " + Name(KavriEngine.Physics2D.BoxCast(V(0, 5), V(0.5f, 0.5f), 0, V(0, -1), 20).collider));
        }

        public static void Overlaps()
        {
            TestLog.Add("point " + Name(KavriEngine.Physics2D.OverlapPoint(V(0, 0))));
            TestLog.Add("circle all " + KavriEngine.Physics2D.OverlapCircleAll(V(0, -1), 3).Length);
            Collider2D[] two = new Collider2D[1];
            TestLog.Add("circle nonalloc " + KavriEngine.Physics2D.OverlapCircleNonAlloc(V(0, -1), 3, two) + " " + (two[0] != null));
            TestLog.Add("area " + Name(KavriEngine.Physics2D.OverlapArea(V(2, 3), V(-2, 1))));
            TestLog.Add("nothing " + KavriEngine.Physics2D.OverlapPointAll(V(50, 50)).Length + " " + (KavriEngine.Physics2D.OverlapPoint(V(50, 50)) == null));
        }

        public static void Arguments(Collider2D collider)
        {
            QueryFilter2D filter = QueryFilter2D.CreateLegacyFilter(-1, float.NegativeInfinity, float.PositiveInfinity);
            Try("overlap null", () => KavriEngine.Physics2D.OverlapCollider(null, filter, new Collider2D[1]));
            Try("overlap results", () => KavriEngine.Physics2D.OverlapCollider(collider, filter, null));
            Try("contacts null", () => KavriEngine.Physics2D.GetContacts((Collider2D)null, filter, new ContactPoint2D[1]));
            Try("contacts pair", () => KavriEngine.Physics2D.GetContacts(collider, null, filter, new ContactPoint2D[1]));
            TestLog.Add("contacts empty " + KavriEngine.Physics2D.GetContacts(collider, filter, new ContactPoint2D[0]));
        }

        public static void Paths(PolygonCollider2D polygon, EdgeCollider2D edge, PolygonCollider2D gone)
        {
            Try("path -1", () => polygon.GetPath(-1));
            Try("path 3", () => polygon.GetPath(3));
            TestLog.Add("path 0 " + polygon.GetPath(0).Length + " points " + polygon.points.Length);
            Vector2[] line = edge.points;
            TestLog.Add("edge " + line.Length + " " + F(line[1].x));
            edge.points = new Vector2[] { V(0, 0) };
            TestLog.Add("edge kept " + edge.points.Length);
            edge.points = new Vector2[] { V(0, 0), V(1, 1), V(2, 0) };
            TestLog.Add("edge set " + edge.points.Length);
            Try("primitive sides", () => gone.CreatePrimitive(2, V(1, 1), V(0, 0)));
            Try("primitive gone", () => gone.CreatePrimitive(4, V(1, 1), V(0, 0)));
        }

        // The joint and effector members: setters clamp as the components do, value records come
        // back whole, a gone component raises.
        public static void Members(SliderJoint2D slider, WheelJoint2D wheel, TargetJoint2D target, AreaEffector2D area,
            PointEffector2D point, BuoyancyEffector2D buoyancy, ConstantForce2D force, SliderJoint2D gone)
        {
            JointTranslationLimits2D limits = new JointTranslationLimits2D { min = 5, max = -5 };
            slider.useLimits = false;
            slider.limits = limits;
            TestLog.Add("slider limits " + F(slider.limits.min) + " " + F(slider.limits.max) + " " + slider.useLimits);
            slider.motor = new JointMotor2D { motorSpeed = 2, maxMotorTorque = 2e6f };
            TestLog.Add("slider motor " + F(slider.motor.motorSpeed) + " " + F(slider.motor.maxMotorTorque) + " " + slider.useMotor);
            slider.useMotor = false;
            slider.angle = 2e6f;
            float measured = slider.angle;
            slider.autoConfigureAngle = false;
            slider.angle = 2e6f;
            TestLog.Add("slider angle " + F(measured) + " " + F(slider.angle));
            wheel.suspension = new JointSuspension2D { dampingRatio = 0.5f, frequency = 3, angle = 45 };
            JointSuspension2D suspension = wheel.suspension;
            TestLog.Add("wheel " + F(suspension.dampingRatio) + " " + F(suspension.frequency) + " " + F(suspension.angle));
            target.target = V(1, 2);
            target.dampingRatio = 3;
            TestLog.Add("target " + F(target.target.x) + " " + F(target.target.y) + " " + F(target.dampingRatio));
            area.forceAngle = 400;
            area.forceTarget = EffectorSelection2D.Collider;
            TestLog.Add("area " + F(area.forceAngle) + " " + area.forceTarget);
            point.distanceScale = 0;
            point.forceMode = EffectorForceMode2D.InverseSquared;
            TestLog.Add("point " + F(point.distanceScale) + " " + point.forceMode + " " + F(point.forceMagnitude));
            buoyancy.density = -1;
            buoyancy.flowAngle = -400;
            TestLog.Add("buoyancy " + F(buoyancy.density) + " " + F(buoyancy.flowAngle));
            force.force = V(3, 4);
            force.relativeForce = V(-1, 0);
            force.torque = 5;
            TestLog.Add("force " + F(force.force.y) + " " + F(force.relativeForce.x) + " " + F(force.torque));
            Try("gone", () => gone.angle = 1);
        }

        // The instance-id lookups answer only for their own class; a composite's path index outside
        // its paths writes nothing.
        public static void Lookups(CompositeCollider2D composite, int pathCount, int bodyID, int colliderID)
        {
            const BindingFlags flags = BindingFlags.NonPublic | BindingFlags.Static;
            MethodInfo collider = typeof(KavriEngine.Physics2D).GetMethod("GetColliderFromInstanceID", flags);
            MethodInfo body = typeof(KavriEngine.Physics2D).GetMethod("GetRigidbodyFromInstanceID", flags);
            TestLog.Add("collider of a body " + (collider.Invoke(null, new object[] { bodyID }) == null));
            TestLog.Add("collider " + collider.Invoke(null, new object[] { colliderID }).GetType().Name);
            TestLog.Add("body of a collider " + (body.Invoke(null, new object[] { colliderID }) == null));
            TestLog.Add("body " + ((Rigidbody2D)body.Invoke(null, new object[] { bodyID })).name);
            Vector2[] points = new Vector2[8];
            points[0] = V(7, 7);
            TestLog.Add("composite -1 " + composite.GetPath(-1, points) + " " + F(points[0].x));
            TestLog.Add("composite end " + composite.GetPath(pathCount, points) + " " + F(points[0].x));
            TestLog.Add("composite 0 " + composite.GetPath(0, points) + " " + (points[0].x != 7));
            TestLog.Add("composite short " + composite.GetPath(0, new Vector2[2]));
        }

        // Readings of live joints after the test has stepped the world.
        public static void Readings(SliderJoint2D slider)
        {
            TestLog.Add("slider speed " + F(slider.jointSpeed) + " force " + F(slider.GetMotorForce(0)) + " " + slider.limitState);
        }
    }
}
