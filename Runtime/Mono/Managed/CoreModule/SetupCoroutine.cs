// The managed half of coroutines: stepping an enumerator and starting a coroutine by method name.
using System;
using System.Collections;
using System.Reflection;

namespace KavriEngine
{
    internal class SetupCoroutine
    {
        // Steps the enumerator once; the engine reads the bool at returnValueAddress.
        static unsafe void InvokeMoveNext(IEnumerator enumerator, IntPtr returnValueAddress)
        {
            if (returnValueAddress == IntPtr.Zero)
                throw new ArgumentException("Return value address cannot be 0.", "returnValueAddress");
            *(bool*)returnValueAddress.ToPointer() = enumerator.MoveNext();
        }

        // Calls the named instance method of behaviour (its own or a base class's, public or not)
        // that takes no argument, or one when variable is given, and returns what it returns (the
        // coroutine's enumerator).
        static object InvokeMember(object behaviour, string name, object variable)
        {
            int wanted = variable != null ? 1 : 0;
            const BindingFlags flags = BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.DeclaredOnly;
            for (Type type = behaviour.GetType(); type != null; type = type.BaseType)
            {
                foreach (MethodInfo method in type.GetMethods(flags))
                {
                    if (method.Name != name || method.GetParameters().Length != wanted)
                        continue;
                    return method.Invoke(behaviour, wanted == 1 ? new object[] { variable } : null);
                }
            }
            throw new MissingMethodException(behaviour.GetType().FullName, name);
        }
    }
}
