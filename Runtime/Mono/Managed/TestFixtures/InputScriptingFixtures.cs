// Scripts of the input scripting tests: keys by code and by name with their refusals, an axis by
// name, and a transform moved through a component.
using System;
using KavriEngine;

namespace KavriTest.Input
{
    public static class InputScripting
    {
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

        public static void Keys()
        {
            TestLog.Add("none " + Catch(() => KavriEngine.Input.GetKey(KeyCode.None)));
            TestLog.Add("d " + Catch(() => KavriEngine.Input.GetKey(KeyCode.D)));
            TestLog.Add("a " + Catch(() => KavriEngine.Input.GetKey(KeyCode.A)));
            TestLog.Add("670 " + Catch(() => KavriEngine.Input.GetKey((KeyCode)670)));
            TestLog.Add("-1 " + Catch(() => KavriEngine.Input.GetKey((KeyCode)(-1))));
            TestLog.Add("right " + Catch(() => KavriEngine.Input.GetKeyDown("right")));
            TestLog.Add("left " + Catch(() => KavriEngine.Input.GetKeyDown("left")));
            TestLog.Add("Right " + Catch(() => KavriEngine.Input.GetKeyDown("Right")));
            TestLog.Add("empty " + Catch(() => KavriEngine.Input.GetKeyDown("")));
            TestLog.Add("null " + Catch(() => KavriEngine.Input.GetKeyDown(null)));
            TestLog.Add("Horizontal " + Catch(() => KavriEngine.Input.GetAxis("Horizontal")));
            TestLog.Add("Nothing " + Catch(() => KavriEngine.Input.GetAxis("Nothing")));
        }

        public static void Move(Component component)
        {
            Transform transform = component.transform;
            Vector3 position = transform.position;
            position.x += 1;
            transform.position = position;
            TestLog.Add("moved to " + transform.position.x + " " + transform.position.y + " " + transform.position.z);
        }
    }
}
