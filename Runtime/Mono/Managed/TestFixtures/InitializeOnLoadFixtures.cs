// Static methods a runtime-initialise-on-load list names; each logs its name.
using System;
using KavriEngine;

namespace KavriTest.InitializeOnLoad
{
    public class Boot
    {
        static void EngineBefore() { TestLog.Add("EngineBefore"); }
        static void EngineAfter() { TestLog.Add("EngineAfter"); }
        static void GameBefore() { TestLog.Add("GameBefore"); }
        static void GameAfter() { TestLog.Add("GameAfter"); }
        static void Throws() { throw new InvalidOperationException("initialise-on-load method threw"); }
    }

    // Found through its base class.
    public class DerivedBoot : Boot
    {
    }
}
