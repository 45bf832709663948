// Scripts of the physics runtime tests: queries, the settings' checks, dead components and a
// collision reporter, each saying what it saw through the test log.
using System;
using System.Globalization;
using KavriEngine;

namespace KavriTest.Physics3D
{
    public static class PhysicsScripting
    {
        static string F(float value) { return value.ToString("F3", CultureInfo.InvariantCulture); }

        static Vector3 V(float x, float y, float z)
        {
            Vector3 v;
            v.x = x;
            v.y = y;
            v.z = z;
            return v;
        }

        // A box at the origin on layer 0 and a trigger box at x = 3 on layer 0; rays along +x
        // from x = -5.
        public static void Rays()
        {
            RaycastHit hit;
            bool found = Physics.Raycast(V(-5, 0, 0), V(2, 0, 0), out hit, 100.0F, ~0, QueryTriggerInteraction.Ignore);
            TestLog.Add("hit " + found + " " + (hit.collider != null ? hit.collider.name : "none") + " " + F(hit.distance) + " " + F(hit.point.x) +
                " " + F(hit.normal.x));
            found = Physics.Raycast(V(-5, 0, 0), V(1, 0, 0), out hit, 100.0F, 1 << 5, QueryTriggerInteraction.Ignore);
            TestLog.Add("masked " + found + " " + (hit.collider == null));
            found = Physics.Raycast(V(-5, 0, 0), V(0, 0, 0), out hit);
            TestLog.Add("no direction " + found);
            TestLog.Add("short " + Physics.Raycast(V(-5, 0, 0), V(1, 0, 0), 2.0F));
            RaycastHit[] all = Physics.RaycastAll(V(-5, 0, 0), V(1, 0, 0), 100.0F, ~0, QueryTriggerInteraction.Collide);
            TestLog.Add("all " + all.Length);
            all = Physics.RaycastAll(V(-5, 0, 0), V(1, 0, 0), 100.0F, ~0, QueryTriggerInteraction.Ignore);
            TestLog.Add("all without triggers " + all.Length + " " + all[0].collider.name);
            RaycastHit[] one = new RaycastHit[1];
            int count = Physics.RaycastNonAlloc(V(-5, 0, 0), V(1, 0, 0), one, 100.0F, ~0, QueryTriggerInteraction.Collide);
            TestLog.Add("non-alloc " + count + " " + (one[0].collider != null));
            RaycastHit[] none = new RaycastHit[0];
            TestLog.Add("non-alloc empty " + Physics.RaycastNonAlloc(V(-5, 0, 0), V(1, 0, 0), none, 100.0F, ~0, QueryTriggerInteraction.Collide));
            Collider[] near = Physics.OverlapSphere(V(0, 0, 0), 0.1F);
            TestLog.Add("overlap " + near.Length + " " + near[0].name);
            TestLog.Add("check " + Physics.CheckSphere(V(0, 5, 0), 0.5F));
            Quaternion identity;
            identity.x = identity.y = identity.z = 0.0F;
            identity.w = 1.0F;
            found = Physics.BoxCast(V(-5, 0, 0), V(0.25F, 0.25F, 0.25F), V(1, 0, 0), out hit, identity, 100.0F, ~0, QueryTriggerInteraction.Ignore);
            TestLog.Add("box cast " + found + " " + F(hit.distance));
            TestLog.Add("capsule cast all " + Physics.CapsuleCastAll(V(-5, -0.2F, 0), V(-5, 0.2F, 0), 0.25F, V(1, 0, 0), 100.0F, ~0, QueryTriggerInteraction.Collide).Length);
            Collider[] two = new Collider[1];
            TestLog.Add("box overlap non-alloc " + Physics.OverlapBoxNonAlloc(V(1.5F, 0, 0), V(2, 1, 1), two, identity, ~0, QueryTriggerInteraction.Collide) + " " + (two[0] != null));
            try
            {
                Vector3 direction;
                float distance;
                Physics.ComputePenetration(null, V(0, 0, 0), identity, null, V(0, 0, 0), identity, out direction, out distance);
            }
            catch (ArgumentNullException e)
            {
                TestLog.Add("penetration " + e.ParamName);
            }
        }

        public static void Settings()
        {
            Physics.sleepVelocity = 5.0F;
            Physics.maxAngularVelocity = 7.0F;
            TestLog.Add("obsolete " + F(Physics.sleepVelocity) + " " + F(Physics.maxAngularVelocity));
            Physics.gravity = V(0, -3, 0);
            TestLog.Add("gravity " + F(Physics.gravity.y));
            foreach (int subdivisions in new int[] { 0, 1, 16, 17 })
            {
                Bounds bounds = new Bounds();
                try
                {
                    Physics.RebuildBroadphaseRegions(bounds, subdivisions);
                    TestLog.Add("regions " + subdivisions + " ok");
                }
                catch (ArgumentException e)
                {
                    TestLog.Add("regions " + subdivisions + " " + e.Message);
                }
            }
            Physics.autoSimulation = true;
            Physics.Simulate(0.02F);
        }

        public static void IgnoreNull(Collider collider)
        {
            try
            {
                Physics.IgnoreCollision(collider, null);
            }
            catch (NullReferenceException e)
            {
                TestLog.Add("second null [" + e.Message + "]");
            }
            try
            {
                Physics.IgnoreCollision(null, collider);
            }
            catch (NullReferenceException e)
            {
                TestLog.Add("first null [" + e.Message + "]");
            }
        }

        // The components were destroyed: every call raises with an empty message.
        public static void Dead(Rigidbody body, Collider collider, CharacterController controller)
        {
            try { float mass = body.mass; TestLog.Add("mass read " + mass); }
            catch (NullReferenceException e) { TestLog.Add("body [" + e.Message + "]"); }
            try { body.AddForce(V(1, 0, 0)); TestLog.Add("force added"); }
            catch (NullReferenceException e) { TestLog.Add("force [" + e.Message + "]"); }
            try { bool trigger = collider.isTrigger; TestLog.Add("trigger read " + trigger); }
            catch (NullReferenceException e) { TestLog.Add("collider [" + e.Message + "]"); }
            try { controller.SimpleMove(V(1, 0, 0)); TestLog.Add("moved"); }
            catch (NullReferenceException e) { TestLog.Add("controller [" + e.Message + "]"); }
        }

        public static void Materials(Collider plain, Collider shared)
        {
            PhysicMaterial own = plain.material;
            TestLog.Add("own " + own.name + " " + (plain.material == own) + " " + (plain.sharedMaterial == own));
            PhysicMaterial ice = new PhysicMaterial("Ice");
            ice.dynamicFriction = 0.25F;
            TestLog.Add("made " + ice.name + " " + (ice.GetInstanceID() < 0) + " " + F(ice.dynamicFriction));
            shared.sharedMaterial = ice;
            PhysicMaterial copy = shared.material;
            TestLog.Add("copy " + copy.name + " " + (copy != ice) + " " + F(copy.dynamicFriction) + " " + (shared.material == copy) + " " + (shared.sharedMaterial == copy));
            PhysicMaterial.dynamicFriction2 = 3.0F;
            TestLog.Add("obsolete " + F(PhysicMaterial.dynamicFriction2));
            shared.sharedMaterial = null;
            TestLog.Add("cleared " + (shared.sharedMaterial == null));
        }

        public static void Joints(SpringJoint joint, Rigidbody other)
        {
            joint.spring = 40.0F;
            joint.maxDistance = 2.0F;
            joint.breakForce = 100.0F;
            joint.anchor = V(0, 1, 0);
            joint.connectedBody = other;
            TestLog.Add("spring " + F(joint.spring) + " " + F(joint.maxDistance) + " " + F(joint.breakForce) + " " + F(joint.anchor.y) + " " +
                (joint.connectedBody == other));
            joint.connectedBody = null;
            TestLog.Add("unconnected " + (joint.connectedBody == null));
        }

        public static void Hinge(HingeJoint hinge)
        {
            JointLimits limits = new JointLimits();
            limits.min = -30.0F;
            limits.max = 45.0F;
            limits.bounciness = 0.5F;
            limits.bounceMinVelocity = 0.25F;
            limits.contactDistance = 0.125F;
            hinge.limits = limits;
            hinge.useLimits = true;
            JointMotor motor = new JointMotor();
            motor.targetVelocity = 90.0F;
            motor.force = 10.0F;
            motor.freeSpin = 1;
            hinge.motor = motor;
            JointLimits back = hinge.limits;
            JointMotor motorBack = hinge.motor;
            TestLog.Add("limits " + F(back.min) + " " + F(back.max) + " " + F(back.bounciness) + " " + F(back.bounceMinVelocity) + " " +
                F(back.contactDistance) + " " + hinge.useLimits);
            TestLog.Add("motor " + F(motorBack.targetVelocity) + " " + F(motorBack.force) + " " + motorBack.freeSpin);
        }

        public static void Configurable(ConfigurableJoint joint)
        {
            JointDrive drive = new JointDrive();
            drive.positionSpring = 5.0F;
            drive.positionDamper = 0.5F;
            drive.maximumForce = 20.0F;
            joint.slerpDrive = drive;
            joint.xMotion = 1;
            SoftJointLimit limit = new SoftJointLimit();
            limit.limit = 0.75F;
            joint.linearLimit = limit;
            JointDrive back = joint.slerpDrive;
            TestLog.Add("drive " + F(back.positionSpring) + " " + F(back.positionDamper) + " " + F(back.maximumForce) + " motion " + joint.xMotion +
                " limit " + F(joint.linearLimit.limit));
        }

        public static void Live(Rigidbody body, BoxCollider box)
        {
            body.mass = 2.5F;
            body.velocity = V(1, 2, 3);
            body.sleepVelocity = 4.0F;
            box.size = V(2, 3, 4);
            TestLog.Add("body " + F(body.mass) + " " + F(body.velocity.z) + " " + F(body.sleepVelocity) + " " + body.useGravity);
            TestLog.Add("box " + F(box.size.y) + " " + (box.attachedRigidbody == body) + " " + box.enabled);
        }
    }

    public class CollisionReporter : MonoBehaviour
    {
        void OnCollisionEnter(Collision collision)
        {
            ContactPoint[] contacts = collision.contacts;
            TestLog.Add("enter " + collision.collider.name + " speed " + collision.relativeVelocity.magnitude.ToString("F2", CultureInfo.InvariantCulture) +
                " contacts " + (contacts.Length > 0) + " normal " + (contacts.Length > 0 ? contacts[0].normal.x.ToString("F2", CultureInfo.InvariantCulture) : "none") +
                " this " + (contacts.Length > 0 && contacts[0].thisCollider != null ? contacts[0].thisCollider.name : "none"));
        }
    }

    public class ControllerHitReporter : MonoBehaviour
    {
        void OnControllerColliderHit(ControllerColliderHit hit)
        {
            TestLog.Add("hit " + hit.collider.name + " normal " + hit.normal.y.ToString("F2", CultureInfo.InvariantCulture) + " controller " +
                (hit.controller != null) + " down " + (hit.moveDirection.y < 0));
        }
    }
    // The ray benchmarks' scripts, casting the same rays as their native baselines.
    public static class PhysicsBench
    {
        // Ray n of count: straight down from 30 m onto the lattice of boxes, 100 per row.
        public static int Rays(int count)
        {
            Vector3 down;
            down.x = 0.0F;
            down.y = -1.0F;
            down.z = 0.0F;
            int hits = 0;
            for (int n = 0; n < count; ++n)
            {
                Vector3 origin;
                origin.x = (float)(n % 100) * 0.15F - 7.5F;
                origin.y = 30.0F;
                origin.z = (float)(n / 100) * 0.15F - 7.5F;
                RaycastHit hit;
                if (Physics.Raycast(origin, down, out hit, 100.0F, ~0, QueryTriggerInteraction.Ignore))
                    ++hits;
            }
            return hits;
        }

        // count rays along +x from x = -1 through the row of boxes; the hits of all of them.
        public static int RaysThroughRow(int count)
        {
            Vector3 origin;
            origin.x = -1.0F;
            origin.y = 0.0F;
            origin.z = 0.0F;
            Vector3 along;
            along.x = 1.0F;
            along.y = 0.0F;
            along.z = 0.0F;
            int hits = 0;
            for (int n = 0; n < count; ++n)
                hits += Physics.RaycastAll(origin, along, 1000.0F, ~0, QueryTriggerInteraction.Ignore).Length;
            return hits;
        }
    }
}
