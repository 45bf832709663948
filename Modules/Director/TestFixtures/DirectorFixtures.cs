// Scripts of the director's runtime tests: a director reached from a script after its native
// object is gone.
using System;
using KavriEngine;
using KavriEngine.Playables;

namespace KavriTest.Director
{
    public static class DirectorFixtures
    {
        static string Try(Action action)
        {
            try
            {
                action();
                return "ok";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": '" + e.Message + "'";
            }
        }

        public static void CallEverything(PlayableDirector director)
        {
            TestLog.Add("Play " + Try(() => director.Play()));
            TestLog.Add("time " + Try(() => { double t = director.time; }));
            TestLog.Add("SetGenericBinding " + Try(() => director.SetGenericBinding(null, null)));
            bool found;
            TestLog.Add("GetReferenceValue " + Try(() => director.GetReferenceValue(new PropertyName(), out found)));
            TestLog.Add("state " + Try(() => { PlayState s = director.state; }));
        }

        public static void References(PlayableDirector director, KavriEngine.Object value)
        {
            PropertyName name = PropertyName.FromId(7);
            bool found;
            KavriEngine.Object got = director.GetReferenceValue(name, out found);
            TestLog.Add("absent " + found + " " + (got == null));
            director.SetReferenceValue(name, null);
            got = director.GetReferenceValue(name, out found);
            TestLog.Add("null " + found + " " + (got == null));
            director.SetReferenceValue(name, value);
            got = director.GetReferenceValue(name, out found);
            TestLog.Add("value " + found + " " + (got == value));
            director.ClearReferenceValue(name);
            got = director.GetReferenceValue(name, out found);
            TestLog.Add("cleared " + found + " " + (got == null));
            TestLog.Add("binding " + (director.GetGenericBinding(value) == null) + " " + director.HasGenericBinding(value));
        }
    }
}
