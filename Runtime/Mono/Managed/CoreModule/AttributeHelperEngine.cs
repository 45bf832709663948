// Attribute questions the engine asks about script classes when it first meets them.
using System;
using System.Collections.Generic;

namespace KavriEngine
{
    internal static class AttributeHelperEngine
    {
        // The nearest class, from type up to MonoBehaviour, that forbids a second instance on one
        // game object; null when none does.
        static Type GetParentTypeDisallowingMultipleInclusion(Type type)
        {
            for (Type current = type; current != null && current != typeof(MonoBehaviour); current = current.BaseType)
            {
                if (current.IsDefined(typeof(SingleInstanceComponent), false))
                    return current;
            }
            return null;
        }

        // Every component type the class and its bases require, each once, nearest class first;
        // null when there is none.
        static Type[] GetRequiredComponents(Type klass)
        {
            List<Type> required = null;
            for (Type current = klass; current != null && current != typeof(MonoBehaviour); current = current.BaseType)
            {
                foreach (object attribute in current.GetCustomAttributes(typeof(RequiresComponents), false))
                {
                    if (required == null)
                        required = new List<Type>();
                    foreach (Type type in ((RequiresComponents)attribute).types)
                        AddOnce(required, type);
                }
            }
            return required == null ? null : required.ToArray();
        }

        static void AddOnce(List<Type> list, Type type)
        {
            if (type != null && !list.Contains(type))
                list.Add(type);
        }

        // A script of an editor assembly (built from an editor folder): it cannot be attached in
        // the player.
        static bool CheckIsEditorScript(Type klass)
        {
            return klass.Assembly.IsDefined(typeof(AssemblyIsEditorAssembly), false);
        }

        // The order the class asks for with DefaultExecutionOrder (inherited), else 0.
        static int GetDefaultExecutionOrderFor(Type klass)
        {
            object[] attributes = klass.GetCustomAttributes(typeof(DefaultExecutionOrder), true);
            if (attributes.Length == 0)
                return 0;
            return ((DefaultExecutionOrder)attributes[0]).order;
        }
    }
}
