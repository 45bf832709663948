// Scripts of the module-struct runtime tests: a module struct taken from a system as a game
// script takes it, one property written or read through its internal calls, found by name so
// that one table of cases drives every struct; values are logged with all their digits, objects as their instance ids.
using System;
using System.Globalization;
using System.Reflection;
using KavriEngine;

namespace KavriTest.ParticleModules
{
    public static class ModuleStructFixtures
    {
        static object Module(ParticleSystem system, string module)
        {
            PropertyInfo accessor = typeof(ParticleSystem).GetProperty(module);
            if (accessor == null)
                throw new Exception("no module " + module);
            try
            {
                return accessor.GetValue(system, null);
            }
            catch (TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }

        // A struct made by a script instead of taken from a system.
        static object Detached(string module)
        {
            return Activator.CreateInstance(typeof(ParticleSystem).GetProperty(module).PropertyType);
        }

        static PropertyInfo Property(object module, string property)
        {
            PropertyInfo found = module.GetType().GetProperty(property);
            if (found == null)
                throw new Exception("no property " + property);
            return found;
        }

        // Reflection wraps what the call raised; the script sees the call's own exception.
        static object Invoke(PropertyInfo p, object module, object value, bool set)
        {
            try
            {
                if (set)
                {
                    p.SetValue(module, value, null);
                    return null;
                }
                return p.GetValue(module, null);
            }
            catch (TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }

        static object FromNumber(float value, Type type)
        {
            if (type == typeof(bool))
                return value != 0.0f;
            if (type == typeof(int))
                return (int)value;
            if (type.IsEnum)
                return Enum.ToObject(type, (int)value);
            if (type == typeof(LayerMask))
            {
                LayerMask mask = new LayerMask();
                mask.value = (int)value;
                return mask;
            }
            return value;
        }

        static string ToText(object value)
        {
            if (value == null)
                return "null";
            if (value is bool)
                return (bool)value ? "1" : "0";
            if (value is float)
                return ((float)value).ToString("R", CultureInfo.InvariantCulture);
            if (value is LayerMask)
                return ((LayerMask)value).value.ToString(CultureInfo.InvariantCulture);
            if (value.GetType().IsEnum)
                return ((int)value).ToString(CultureInfo.InvariantCulture);
            if (value is Vector3)
            {
                Vector3 v = (Vector3)value;
                return ToText(v.x) + " " + ToText(v.y) + " " + ToText(v.z);
            }
            if (value is Vector2)
            {
                Vector2 v = (Vector2)value;
                return ToText(v.x) + " " + ToText(v.y);
            }
            if (value is KavriEngine.Object)
                return ((KavriEngine.Object)value).GetInstanceID().ToString(CultureInfo.InvariantCulture);
            return Convert.ToString(value, CultureInfo.InvariantCulture);
        }

        public static void SetNumber(ParticleSystem system, string module, string property, float value)
        {
            object m = Module(system, module);
            PropertyInfo p = Property(m, property);
            Invoke(p, m, FromNumber(value, p.PropertyType), true);
        }

        public static void SetVector(ParticleSystem system, string module, string property, float x, float y, float z)
        {
            object m = Module(system, module);
            PropertyInfo p = Property(m, property);
            if (p.PropertyType == typeof(Vector2))
            {
                Vector2 v;
                v.x = x;
                v.y = y;
                Invoke(p, m, v, true);
            }
            else
            {
                Vector3 v;
                v.x = x;
                v.y = y;
                v.z = z;
                Invoke(p, m, v, true);
            }
        }

        public static void SetObject(ParticleSystem system, string module, string property, KavriEngine.Object value)
        {
            object m = Module(system, module);
            Invoke(Property(m, property), m, value, true);
        }

        public static void Get(ParticleSystem system, string module, string property)
        {
            object m = Module(system, module);
            TestLog.Add(ToText(Invoke(Property(m, property), m, null, false)));
        }

        // Reads and writes through a struct whose system is gone or was never there.
        public static void GetDetached(string module, string property)
        {
            object m = Detached(module);
            TestLog.Add(ToText(Invoke(Property(m, property), m, null, false)));
        }

        public static void SetDetached(string module, string property, float value)
        {
            object m = Detached(module);
            PropertyInfo p = Property(m, property);
            Invoke(p, m, FromNumber(value, p.PropertyType), true);
        }

        // A struct kept by a script while its system is destroyed.
        static object s_Held;

        public static void Hold(ParticleSystem system, string module)
        {
            s_Held = Module(system, module);
        }

        public static void GetHeld(string property)
        {
            TestLog.Add(ToText(Invoke(Property(s_Held, property), s_Held, null, false)));
        }

        public static void SetHeld(string property, float value)
        {
            PropertyInfo p = Property(s_Held, property);
            Invoke(p, s_Held, FromNumber(value, p.PropertyType), true);
        }

        static void SetValue(ParticleSystem system, string module, string property, object value)
        {
            object m = Module(system, module);
            Invoke(Property(m, property), m, value, true);
        }

        public static void SetConstant(ParticleSystem system, string module, string property, float value)
        {
            SetValue(system, module, property, new ParticleSystem.MinMaxCurve(value));
        }

        public static void SetTwoConstants(ParticleSystem system, string module, string property, float min, float max)
        {
            SetValue(system, module, property, new ParticleSystem.MinMaxCurve(min, max));
        }

        // A curve setting whose curve object is missing.
        public static void SetCurveWithoutCurve(ParticleSystem system, string module, string property, float multiplier)
        {
            SetValue(system, module, property, new ParticleSystem.MinMaxCurve(multiplier, (AnimationCurve)null));
        }

        // A gradient setting whose gradient object is missing.
        public static void SetGradientWithoutGradient(ParticleSystem system, string module, string property)
        {
            SetValue(system, module, property, new ParticleSystem.MinMaxGradient((Gradient)null));
        }

        // mode, constants, multiplier and whether the curves came back.
        public static void LogCurve(ParticleSystem system, string module, string property)
        {
            object m = Module(system, module);
            ParticleSystem.MinMaxCurve c = (ParticleSystem.MinMaxCurve)Invoke(Property(m, property), m, null, false);
            TestLog.Add((int)c.mode + " " + ToText(c.constantMin) + " " + ToText(c.constantMax) + " " + ToText(c.curveMultiplier) + " " +
                (c.curveMin != null ? "min" : "-") + " " + (c.curveMax != null ? "max" : "-"));
        }

        // Every internal call a module struct declares, as "Struct::Method", one line each.
        public static void LogInternalCalls(string module)
        {
            Type type = typeof(ParticleSystem).GetProperty(module).PropertyType;
            foreach (MethodInfo method in type.GetMethods(BindingFlags.Static | BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.DeclaredOnly))
                if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                    TestLog.Add(type.Name + "::" + method.Name);
        }
    }
}
