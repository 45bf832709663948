// Writes the engine assembly's source: one type forwarder for every public top-level type of the
// core module, so that the facade can never fall behind the module it forwards to.
// Usage: GenerateForwarders.exe <core module .dll> <output .cs>
using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using System.Text;

static class GenerateForwarders
{
    static int Main(string[] args)
    {
        if (args.Length != 2)
        {
            Console.Error.WriteLine("usage: GenerateForwarders.exe <core module .dll> <output .cs>");
            return 2;
        }
        Assembly module = Assembly.LoadFrom(args[0]);
        List<string> names = new List<string>();
        foreach (Type type in module.GetExportedTypes())
        {
            if (type.IsNested)
                continue;
            names.Add(CSharpName(type));
        }
        names.Sort(StringComparer.Ordinal);
        StringBuilder text = new StringBuilder();
        text.Append("// Generated from ").Append(Path.GetFileName(args[0])).Append(": do not edit.\n");
        text.Append("using System.Runtime.CompilerServices;\n\n");
        foreach (string name in names)
            text.Append("[assembly: TypeForwardedTo(typeof(").Append(name).Append("))]\n");
        string result = text.ToString();
        // Leave an unchanged file alone so that the facade is not rebuilt for nothing.
        if (File.Exists(args[1]) && File.ReadAllText(args[1]) == result)
            return 0;
        File.WriteAllText(args[1], result);
        return 0;
    }

    // Open generic types are forwarded by their unbound form: "global::N.KavriAction<,>".
    static string CSharpName(Type type)
    {
        string name = type.Name;
        int tick = name.IndexOf('`');
        string arity = "";
        if (tick >= 0)
        {
            int count = int.Parse(name.Substring(tick + 1));
            name = name.Substring(0, tick);
            arity = "<" + new string(',', count - 1) + ">";
        }
        string space = string.IsNullOrEmpty(type.Namespace) ? "" : type.Namespace + ".";
        return "global::" + space + name + arity;
    }
}
