// Scripts of the particle system runtime tests: settings written as a game script does, one
// operation at a time, the calls' answers to missing systems and bad arguments, particles and
// custom data through arrays and lists, and the extern list of the module's assembly.
using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using KavriEngine;

namespace KavriTest.ParticleSystemScripting
{
    public static class ParticleSystemFixtures
    {
        static Color C(float r, float g, float b, float a)
        {
            Color c;
            c.r = r;
            c.g = g;
            c.b = b;
            c.a = a;
            return c;
        }

        // One write (or read) through the scripting interface, chosen by op.
        public static void Apply(ParticleSystem ps, int op, float value)
        {
            ParticleSystem.MainModule main = ps.main;
            ParticleSystem.EmissionModule emission = ps.emission;
            switch (op)
            {
                case 0: main.startLifetimeMultiplier = value; break;
                case 1: main.duration = value; break;
                case 2: main.simulationSpeed = value; break;
                case 3: main.startSizeX = new ParticleSystem.MinMaxCurve(value); break;
                case 4: main.startSpeed = value; break;
                case 5: emission.burstCount = (int)value; break;
                case 6: ps.startLifetime = value; break;
                case 7: ps.playbackSpeed = value; break;
                case 8: main.startColor = new ParticleSystem.MinMaxGradient(C(value, 0, 0, 1)); break;
                case 9: main.maxParticles = (int)value; break;
                case 10: main.loop = value != 0; break;
                case 11: ps.customData.SetVectorComponentCount(ParticleSystemCustomData.Custom1, (int)value); break;
                case 12: ps.customData.SetMode(ParticleSystemCustomData.Custom2, (ParticleSystemCustomDataMode)(int)value); break;
                case 13: emission.rateOverTimeMultiplier = value; break;
                case 14: TestLog.Add("" + (main.startLifetimeMultiplier)); break;
                case 15: ps.randomSeed = (uint)value; break;
                case 16: main.startLifetime = new ParticleSystem.MinMaxCurve(value, null); break;
                case 17: emission.rateOverTime = new ParticleSystem.MinMaxCurve(-value, value); break;
                case 18: TestLog.Add("" + (ps.playbackSpeed)); break;
                case 19: TestLog.Add("" + (ps.particleCount)); break;
                case 20: main.startDelay = new ParticleSystem.MinMaxCurve(value); break;
                case 21: main.gravityModifierMultiplier = value; break;
                case 22: main.stopAction = (ParticleSystemStopAction)(int)value; break;
                case 23: main.scalingMode = (ParticleSystemScalingMode)(int)value; break;
                case 24: ps.customData.SetColor(ParticleSystemCustomData.Custom1, new ParticleSystem.MinMaxGradient(C(value, 0, 0, 1))); break;
                case 25: ps.customData.SetVector(ParticleSystemCustomData.Custom2, 3, new ParticleSystem.MinMaxCurve(value)); break;
                case 26: { ParticleSystem.CustomDataModule custom = ps.customData; custom.enabled = value != 0; } break;
                default: throw new Exception("no operation " + op);
            }
        }

        // The settings written without a wait, many times over, while an update job may run.
        public static void WriteMainSettings(ParticleSystem ps, int rounds)
        {
            ParticleSystem.MainModule main = ps.main;
            for (int i = 0; i < rounds; i++)
            {
                main.duration = 1 + (i % 5);
                main.simulationSpeed = 0.5f + (i % 3);
                main.loop = (i % 2) == 0;
                main.useUnscaledTime = (i % 3) == 0;
                main.scalingMode = (ParticleSystemScalingMode)(i % 3);
                main.simulationSpace = (ParticleSystemSimulationSpace)(i % 2);
                main.stopAction = ParticleSystemStopAction.None;
                main.maxParticles = 500 + i;
                main.prewarm = (i % 2) == 1;
                main.useRigidbodyForVelocity = (i % 2) == 0;
                main.customSimulationSpace = null;
                main.playOnAwake = (i % 2) == 0;
            }
            main.loop = true;
            main.duration = 5;
        }

        static ParticleSystem.Particle[] s_Particles;

        // For the benchmarks: every particle read copies times into one array.
        public static int GetParticlesRepeatedly(ParticleSystem ps, int copies)
        {
            if (s_Particles == null || s_Particles.Length != ps.particleCount)
                s_Particles = new ParticleSystem.Particle[ps.particleCount];
            int read = 0;
            for (int i = 0; i < copies; i++)
                read += ps.GetParticles(s_Particles);
            return read;
        }

        // For the benchmarks: a module property written and read back count times.
        public static float SetterRoundTrips(ParticleSystem ps, int count)
        {
            ParticleSystem.EmissionModule emission = ps.emission;
            float sum = 0;
            for (int i = 0; i < count; i++)
            {
                emission.rateOverTimeMultiplier = i & 63;
                sum += emission.rateOverTimeMultiplier;
            }
            return sum;
        }

        public static void PlainGetterOfAStructWithoutSystem()
        {
            ParticleSystem.MainModule main = default(ParticleSystem.MainModule);
            TestLog.Add("" + ("multiplier " + main.startLifetimeMultiplier + " enabled " + main.enabled));
        }

        public static void CurveGetterOfAStructWithoutSystem()
        {
            ParticleSystem.MainModule main = default(ParticleSystem.MainModule);
            TestLog.Add("" + (main.startLifetime.mode));
        }

        public static void SetterOfAStructWithoutSystem()
        {
            ParticleSystem.EmissionModule emission = default(ParticleSystem.EmissionModule);
            emission.burstCount = 3;
        }

        public static void CurveGetterOfADestroyedSystem(ParticleSystem ps)
        {
            TestLog.Add("" + ("multiplier " + ps.main.startLifetimeMultiplier));
            TestLog.Add("" + (ps.main.startLifetime.mode));
        }

        public static void PlayADestroyedSystem(ParticleSystem ps) { ps.Play(); }

        // Curves and gradients read and dropped, each read in a frame of its own, then collected.
        [MethodImpl(MethodImplOptions.NoInlining)]
        static string ReadOnce(ParticleSystem ps)
        {
            ParticleSystem.MainModule main = ps.main;
            return main.startLifetime.mode + " " + main.startColor.mode;
        }

        public static void DropHandedOutValues(ParticleSystem ps, int rounds)
        {
            string modes = "";
            for (int i = 0; i < rounds; ++i)
                modes = ReadOnce(ps);
            TestLog.Add(modes);
            for (int pass = 0; pass < 2; ++pass)
            {
                GC.Collect();
                GC.WaitForPendingFinalizers();
            }
        }

        // The plane slots skip the owner check: the count needs no system, the slot raises plainly.
        public static void PlaneOfADestroyedSystem(ParticleSystem ps)
        {
            TestLog.Add("planes " + ps.collision.maxPlaneCount);
            TestLog.Add("plane " + (ps.collision.GetPlane(0) == null));
        }

        // One property of the component itself, by name: read and logged, or written from a number.
        static string Text(object value)
        {
            if (value is bool)
                return (bool)value ? "1" : "0";
            if (value is float)
                return ((float)value).ToString("R", System.Globalization.CultureInfo.InvariantCulture);
            if (value.GetType().IsEnum)
                return ((int)value).ToString();
            if (value is Color)
            {
                Color c = (Color)value;
                return Text(c.r) + " " + Text(c.g) + " " + Text(c.b) + " " + Text(c.a);
            }
            if (value is Vector3)
            {
                Vector3 v = (Vector3)value;
                return Text(v.x) + " " + Text(v.y) + " " + Text(v.z);
            }
            return Convert.ToString(value, System.Globalization.CultureInfo.InvariantCulture);
        }

        public static void GetComponentProperty(ParticleSystem ps, string name)
        {
            TestLog.Add(Text(typeof(ParticleSystem).GetProperty(name).GetValue(ps, null)));
        }

        public static void SetComponentProperty(ParticleSystem ps, string name, float value)
        {
            PropertyInfo p = typeof(ParticleSystem).GetProperty(name);
            object converted = value;
            if (p.PropertyType == typeof(bool))
                converted = value != 0.0f;
            else if (p.PropertyType == typeof(int))
                converted = (int)value;
            else if (p.PropertyType == typeof(uint))
                converted = (uint)value;
            else if (p.PropertyType.IsEnum)
                converted = Enum.ToObject(p.PropertyType, (int)value);
            else if (p.PropertyType == typeof(Color))
                converted = C(value, value, value, 1);
            else if (p.PropertyType == typeof(Vector3))
            {
                Vector3 v;
                v.x = value;
                v.y = -value;
                v.z = 2 * value;
                converted = v;
            }
            p.SetValue(ps, converted, null);
        }

        public static void StreamTwoWithoutSystem() { TestLog.Add("" + (default(ParticleSystem.CustomDataModule).GetMode((ParticleSystemCustomData)2))); }
        public static void ComponentFourWithoutSystem() { TestLog.Add("" + (default(ParticleSystem.CustomDataModule).GetVector(ParticleSystemCustomData.Custom1, 4).mode)); }
        public static void StreamZeroWithoutSystem() { TestLog.Add("" + (default(ParticleSystem.CustomDataModule).GetMode(ParticleSystemCustomData.Custom1))); }
        public static void NullCustomData(ParticleSystem ps) { ps.GetCustomParticleData(null, ParticleSystemCustomData.Custom1); }
        public static void CustomDataStreamFive(ParticleSystem ps) { ps.GetCustomParticleData(new List<Vector4>(), (ParticleSystemCustomData)5); }

        public static void BurstsWithoutSystem()
        {
            ParticleSystem.EmissionModule emission = default(ParticleSystem.EmissionModule);
            emission.SetBurst(0, new ParticleSystem.Burst(1.0f, 5));
            ParticleSystem.Burst read = emission.GetBurst(0);
            TestLog.Add("" + ("without " + read.cycleCount + " " + (read.count.curveMax == null)));
        }

        public static void Bursts(ParticleSystem ps)
        {
            ParticleSystem.EmissionModule emission = ps.emission;
            ParticleSystem.Burst none = emission.GetBurst(0);
            TestLog.Add("" + ("none " + none.time + " " + none.count.constant + " " + none.cycleCount + " " + none.repeatInterval));
            emission.burstCount = 2;
            emission.SetBurst(0, new ParticleSystem.Burst(0.5f, new ParticleSystem.MinMaxCurve(10), 3, 2.0f));
            emission.SetBurst(1, new ParticleSystem.Burst(-1.0f, new ParticleSystem.MinMaxCurve(-4), -1, 0.0f));
            emission.SetBurst(9, new ParticleSystem.Burst(7.0f, 7));
            emission.SetBurst(-2, new ParticleSystem.Burst(7.0f, 7));
            ParticleSystem.Burst first = emission.GetBurst(0);
            ParticleSystem.Burst second = emission.GetBurst(5);
            TestLog.Add("" + ("first " + first.time + " " + first.count.constant + " " + first.cycleCount + " " + first.repeatInterval));
            TestLog.Add("" + ("fifth " + second.time + " " + second.count.constant + " " + second.cycleCount + " " + second.repeatInterval));
        }

        public static void CurveWithNullMaximum(ParticleSystem ps)
        {
            ParticleSystem.MainModule main = ps.main;
            main.startSpeed = new ParticleSystem.MinMaxCurve(4.0f, null);
            ParticleSystem.MinMaxCurve read = main.startSpeed;
            TestLog.Add("" + ("curve " + read.mode + " " + read.curveMultiplier + " " + (read.curveMax != null)));
            ParticleSystem.MinMaxCurve constant = new ParticleSystem.MinMaxCurve(6.0f);
            main.startSpeed = constant;
            read = main.startSpeed;
            TestLog.Add("" + ("constant " + read.mode + " " + read.constantMin + " " + read.constantMax));
        }

        public static void GradientRoundTrip(ParticleSystem ps)
        {
            ParticleSystem.MainModule main = ps.main;
            main.startColor = new ParticleSystem.MinMaxGradient(new Gradient(), null);
            ParticleSystem.MinMaxGradient read = main.startColor;
            TestLog.Add("" + ("gradients " + read.mode + " " + (read.gradientMin != null) + " " + (read.gradientMax != null)));
        }

        public static void RoundTripParticles(ParticleSystem ps, int count)
        {
            ps.Emit(count);
            ParticleSystem.Particle[] particles = new ParticleSystem.Particle[count + 5];
            int n = ps.GetParticles(particles);
            if (n != count)
                throw new Exception("read " + n + " of " + count);
            for (int i = 0; i < n; i++)
            {
                Vector3 p;
                p.x = i;
                p.y = 2 * i;
                p.z = -i;
                particles[i].position = p;
                particles[i].startLifetime = 4.0f;
                particles[i].remainingLifetime = 1.0f + (i % 3);
                particles[i].randomSeed = (uint)(1000 + i);
            }
            ps.SetParticles(particles, n);
            ParticleSystem.Particle[] back = new ParticleSystem.Particle[n];
            if (ps.GetParticles(back) != n)
                throw new Exception("read back fewer");
            for (int i = 0; i < n; i++)
            {
                if (back[i].position.x != i || back[i].position.y != 2 * i || back[i].randomSeed != (uint)(1000 + i))
                    throw new Exception("particle " + i + " changed");
                if (Math.Abs(back[i].startLifetime - 4.0f) > 1e-5f || Math.Abs(back[i].remainingLifetime - (1.0f + (i % 3))) > 1e-4f)
                    throw new Exception("lifetimes of " + i + ": " + back[i].startLifetime + " " + back[i].remainingLifetime);
            }
            List<Vector4> data = new List<Vector4>();
            for (int i = 0; i < n; i++)
            {
                Vector4 v;
                v.x = i;
                v.y = 1;
                v.z = 2;
                v.w = -i;
                data.Add(v);
            }
            ps.SetCustomParticleData(data, ParticleSystemCustomData.Custom2);
            List<Vector4> read = new List<Vector4>();
            int got = ps.GetCustomParticleData(read, ParticleSystemCustomData.Custom2);
            if (got != n || read.Count != n || read[n - 1].x != n - 1 || read[n - 1].w != -(n - 1))
                throw new Exception("custom data " + got + " " + read.Count);
            List<Vector4> other = new List<Vector4>();
            ps.GetCustomParticleData(other, ParticleSystemCustomData.Custom1);
            TestLog.Add("" + ("particles " + n + " custom " + got + " unset " + other.Count + " " + other[0].x));
        }

        public static void EmitWithLifetimeZero(ParticleSystem ps)
        {
            ps.startLifetime = 0.0f;
            ps.Emit(10);
            TestLog.Add("" + ("emitted " + ps.particleCount));
        }

        public static void CollisionEventsOfNullObject(ParticleSystem ps)
        {
            List<ParticleCollisionEvent> events = new List<ParticleCollisionEvent>();
            try
            {
                ps.GetCollisionEvents(null, events);
                TestLog.Add("" + ("no exception"));
            }
            catch (NullReferenceException)
            {
                TestLog.Add("" + ("raised with " + events.Count + " of " + ps.GetSafeCollisionEventSize()));
            }
        }

        public static void TriggerWrite(ParticleSystem ps, int offset, int count)
        {
            List<ParticleSystem.Particle> list = new List<ParticleSystem.Particle>();
            for (int i = 0; i < 3; i++)
            {
                ParticleSystem.Particle p = new ParticleSystem.Particle();
                Vector3 v;
                v.x = 10 + i;
                v.y = 0;
                v.z = 0;
                p.position = v;
                p.startLifetime = 5;
                p.remainingLifetime = 5;
                list.Add(p);
            }
            ps.SetTriggerParticles(ParticleSystemTriggerEventType.Enter, list, offset, count);
        }

        public static void TriggerLists(ParticleSystem ps)
        {
            List<ParticleSystem.Particle> list = new List<ParticleSystem.Particle>();
            list.Add(new ParticleSystem.Particle());
            int n = ps.GetTriggerParticles(ParticleSystemTriggerEventType.Enter, list);
            TestLog.Add("" + ("enter " + n + " " + list.Count + " " + ps.GetSafeTriggerParticlesSize(ParticleSystemTriggerEventType.Enter)));
            ParticleSystemExtensionsImplCaller.SetTrigger(ps, 7, list, 0, 1);
        }

        // A list whose size claims more items than its item array holds (as a hostile or broken
        // list would): bindings must read no element past the items.
        static List<T> Overclaimed<T>(T item, int items, int claimed)
        {
            List<T> list = new List<T>(items);
            for (int i = 0; i < items; ++i)
                list.Add(item);
            typeof(List<T>).GetField("_size", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(list, claimed);
            return list;
        }

        // Every binding that reads a managed array or list, with a count past its elements: one
        // line per binding, the count it worked with.
        public static void ArrayCounts(ParticleSystem ps, ParticleSystemRenderer renderer, GameObject go, Mesh a, Mesh b)
        {
            ParticleSystem.Particle[] three = new ParticleSystem.Particle[3];
            TestLog.Add("GetParticles " + ps.GetParticles(three));

            ParticleSystem.Particle moved = three[0];
            Vector3 at;
            at.x = 42;
            at.y = at.z = 0;
            moved.position = at;
            ps.SetTriggerParticles(ParticleSystemTriggerEventType.Enter, Overclaimed(moved, 1, 1000), 0, 5);
            List<ParticleSystem.Particle> entered = Overclaimed(moved, 1, 1000);
            ParticleSystem.Particle[] all = new ParticleSystem.Particle[10];
            ps.GetParticles(all);
            TestLog.Add("SetTriggerParticles " + all[2].position.x + " " + all[0].position.x + " GetTriggerParticles "
                + ps.GetTriggerParticles(ParticleSystemTriggerEventType.Enter, entered) + " " + entered.Count);

            TestLog.Add("GetCollisionEventsDeprecated " + ps.GetCollisionEvents(go, new ParticleCollisionEvent[1]));
            List<ParticleCollisionEvent> events = Overclaimed(new ParticleCollisionEvent(), 1, 1000);
            TestLog.Add("GetCollisionEvents " + ps.GetCollisionEvents(go, events) + " " + events.Count);

            ps.SetParticles(three, 1000);
            TestLog.Add("SetParticles " + ps.particleCount);

            Vector4 five;
            five.x = five.y = five.z = five.w = 5;
            ps.SetCustomParticleData(Overclaimed(five, 2, 1000), ParticleSystemCustomData.Custom1);
            List<Vector4> custom = Overclaimed(five, 1, 1000);
            TestLog.Add("GetCustomParticleData " + ps.GetCustomParticleData(custom, ParticleSystemCustomData.Custom1) + " " + custom.Count + " " + custom[1].x + " " + custom[2].x);

            renderer.SetActiveVertexStreams(Overclaimed(ParticleSystemVertexStream.Color, 2, 1000));
            List<ParticleSystemVertexStream> streams = Overclaimed(ParticleSystemVertexStream.UV, 1, 1000);
            renderer.GetActiveVertexStreams(streams);
            TestLog.Add("SetActiveVertexStreams " + renderer.activeVertexStreamsCount + " GetActiveVertexStreams " + streams.Count);

            renderer.SetMeshes(new Mesh[] { a, b }, 10);
            TestLog.Add("SetMeshes " + renderer.meshCount + " GetMeshes " + renderer.GetMeshes(new Mesh[1]));
        }

        public static void VertexStreams(ParticleSystemRenderer renderer)
        {
            List<ParticleSystemVertexStream> streams = new List<ParticleSystemVertexStream>();
            renderer.SetActiveVertexStreams(streams);
            TestLog.Add("" + ("empty " + renderer.activeVertexStreamsCount));
            streams.Add(ParticleSystemVertexStream.Color);
            streams.Add(ParticleSystemVertexStream.UV);
            renderer.SetActiveVertexStreams(streams);
            List<ParticleSystemVertexStream> read = new List<ParticleSystemVertexStream>();
            renderer.GetActiveVertexStreams(read);
            TestLog.Add("" + ("without position " + renderer.activeVertexStreamsCount + " " + read.Count + " " + read[0] + " " + read[1] + " " + read[2]));
            renderer.renderMode = (ParticleSystemRenderMode)65540;
            TestLog.Add("" + ("mode " + (int)renderer.renderMode));
        }

        public static void Meshes(ParticleSystemRenderer renderer, Mesh a, Mesh b, Mesh c, Mesh d, Mesh e, Mesh f)
        {
            renderer.SetMeshes(new Mesh[] { a, b, c, d, e, f }, 6);
            TestLog.Add("six " + renderer.meshCount);
            renderer.SetMeshes(new Mesh[] { a, b }, 2);
            TestLog.Add("two " + renderer.meshCount);
            renderer.SetMeshes(new Mesh[] { null, null, c }, -1);
            Mesh[] read = new Mesh[4];
            int n = renderer.GetMeshes(read);
            TestLog.Add("third " + renderer.meshCount + " " + n + " " + ReferenceEquals(read[0], c) + " " + ReferenceEquals(read[1], null));
            renderer.mesh = d;
            TestLog.Add("mesh " + ReferenceEquals(renderer.mesh, d));
        }

        public static void TrailAndMask(ParticleSystemRenderer renderer, Material material, int mask)
        {
            TestLog.Add("trail before " + ReferenceEquals(renderer.trailMaterial, null));
            renderer.trailMaterial = material;
            TestLog.Add("trail after " + ReferenceEquals(renderer.trailMaterial, material));
            renderer.maskInteraction = (SpriteMaskInteraction)mask;
        }

        public static void Playback(ParticleSystem ps)
        {
            ps.Play(false);
            ps.Emit(10);
            ParticleSystem.Particle[] shorter = new ParticleSystem.Particle[3];
            ParticleSystem.Particle[] longer = new ParticleSystem.Particle[20];
            longer[15].randomSeed = 777;
            TestLog.Add("read " + ps.GetParticles(shorter) + " " + ps.GetParticles(longer) + " " + longer[15].randomSeed);
            ps.SetParticles(shorter, -1);
            TestLog.Add("set whole " + ps.particleCount);
            ps.Stop(false, ParticleSystemStopBehavior.StopEmitting);
            TestLog.Add("stop emitting " + ps.IsAlive(false) + " " + ps.particleCount + " " + ps.isEmitting);
            ps.Stop(false, ParticleSystemStopBehavior.StopEmittingAndClear);
            TestLog.Add("stop and clear " + ps.IsAlive(false) + " " + ps.particleCount + " " + ps.isStopped);
            ps.Simulate(0.5f, false, true, true);
            TestLog.Add("simulated paused " + ps.isPaused);
            ps.randomSeed = 5;
            TestLog.Add("seed " + ps.useAutoRandomSeed + " " + ps.randomSeed);
        }

        public static void PlayOnAwake(ParticleSystem ps, bool value)
        {
            ParticleSystem.MainModule main = ps.main;
            main.playOnAwake = value;
        }

        public static void EmitAndCurrentValues(ParticleSystem ps)
        {
            ps.Play(false);
            ParticleSystem.EmitParams given = new ParticleSystem.EmitParams();
            Vector3 at;
            at.x = 3;
            at.y = 4;
            at.z = 5;
            given.position = at;
            given.startLifetime = 7;
            given.startSize = 0.25f;
            Color32 colour;
            colour.r = 10;
            colour.g = 20;
            colour.b = 30;
            colour.a = 40;
            given.startColor = colour;
            ps.Emit(given, 5);
            ParticleSystem.Particle one = new ParticleSystem.Particle();
            one.position = at;
            one.startLifetime = 2;
            one.remainingLifetime = 1;
            one.startSize = 0.5f;
            one.startColor = colour;
            ps.Emit(one);
            ParticleSystem.Particle[] read = new ParticleSystem.Particle[10];
            int n = ps.GetParticles(read);
            TestLog.Add("emitted " + n + " at " + read[0].position.x + " " + read[0].position.z + " lifetime " + read[0].startLifetime
                + " last " + read[n - 1].remainingLifetime + " of " + read[n - 1].startLifetime);
            Vector3 size3 = read[0].GetCurrentSize3D(ps);
            Color32 current = read[0].GetCurrentColor(ps);
            TestLog.Add("current " + read[0].GetCurrentSize(ps) + " " + size3.x + " " + size3.y + " " + size3.z + " " + current.r + " " + current.a);
            ParticleCollisionEvent none = new ParticleCollisionEvent();
            TestLog.Add("collider " + ReferenceEquals(none.colliderComponent, null));
        }

        public static void ManagedSizes()
        {
            TestLog.Add("particle " + Marshal.SizeOf(typeof(ParticleSystem.Particle)) + " event " + Marshal.SizeOf(typeof(ParticleCollisionEvent)));
        }

        // Every internal call the module's assembly declares, one line each.
        public static void ListExterns()
        {
            Assembly assembly = typeof(ParticleSystem).Assembly;
            foreach (Type type in assembly.GetTypes())
            {
                string name = type.FullName.Replace('+', '/');
                foreach (MethodInfo method in type.GetMethods(BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static | BindingFlags.Instance | BindingFlags.DeclaredOnly))
                    if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                        TestLog.Add("" + (name + "::" + method.Name));
            }
        }
    }

    // The trigger write with a type no list has, through the public extension.
    static class ParticleSystemExtensionsImplCaller
    {
        public static void SetTrigger(ParticleSystem ps, int type, List<ParticleSystem.Particle> list, int offset, int count)
        {
            ps.SetTriggerParticles((ParticleSystemTriggerEventType)type, list, offset, count);
        }
    }
}
