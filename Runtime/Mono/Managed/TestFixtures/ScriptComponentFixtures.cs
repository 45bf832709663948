// Script classes of the script component tests: each callback logs its name, so that the tests
// compare whole sequences; some destroy their own component or throw inside a callback.
using System;
using System.Runtime.CompilerServices;
using KavriEngine;

namespace KavriTest.Lifecycle
{
    public static class NativeTest
    {
        // Destroys the component at once (registered by the script component test program).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyImmediate(KavriEngine.Object target);
    }

    public class Everything : MonoBehaviour
    {
        void __internalAwake() { TestLog.Add("__internalAwake"); }
        void Awake() { TestLog.Add("Awake"); }
        void OnEnable() { TestLog.Add("OnEnable"); }
        void Main() { TestLog.Add("Main"); }
        void Start() { TestLog.Add("Start"); }
        void Update() { TestLog.Add("Update"); }
        void FixedUpdate() { TestLog.Add("FixedUpdate"); }
        void LateUpdate() { TestLog.Add("LateUpdate"); }
        void OnDisable() { TestLog.Add("OnDisable"); }
        void OnDestroy() { TestLog.Add("OnDestroy"); }
    }

    // Only the callbacks every edge case looks at.
    public class Plain : MonoBehaviour
    {
        protected void Log(string what) { TestLog.Add(what); }
        void Awake() { Log("Awake"); }
        void OnEnable() { Log("OnEnable"); }
        void Start() { Log("Start"); }
        void Update() { Log("Update"); }
        void OnDisable() { Log("OnDisable"); }
        void OnDestroy() { Log("OnDestroy"); }
    }

    public class DestroyInAwake : MonoBehaviour
    {
        void Awake() { TestLog.Add("Awake"); NativeTest.DestroyImmediate(this); TestLog.Add("Awake end"); }
        void OnEnable() { TestLog.Add("OnEnable"); }
        void Start() { TestLog.Add("Start"); }
        void OnDisable() { TestLog.Add("OnDisable"); }
        void OnDestroy() { TestLog.Add("OnDestroy"); }
    }

    public class DestroyInOnEnable : MonoBehaviour
    {
        void Awake() { TestLog.Add("Awake"); }
        void OnEnable() { TestLog.Add("OnEnable"); NativeTest.DestroyImmediate(this); }
        void Start() { TestLog.Add("Start"); }
        void OnDisable() { TestLog.Add("OnDisable"); }
        void OnDestroy() { TestLog.Add("OnDestroy"); }
    }

    public class DestroyInOnDisable : MonoBehaviour
    {
        void Awake() { TestLog.Add("Awake"); }
        void OnEnable() { TestLog.Add("OnEnable"); }
        void OnDisable() { TestLog.Add("OnDisable"); NativeTest.DestroyImmediate(this); }
        void OnDisableINTERNAL() { TestLog.Add("OnDisableINTERNAL"); }
        void OnDestroy() { TestLog.Add("OnDestroy"); }
    }

    public class ThrowInAwake : MonoBehaviour
    {
        void Awake() { TestLog.Add("Awake"); throw new InvalidOperationException("awake failed"); }
        void OnEnable() { TestLog.Add("OnEnable"); }
        void Update() { TestLog.Add("Update"); }
        void OnDisable() { TestLog.Add("OnDisable"); }
    }

    public class FirstInOrder : MonoBehaviour
    {
        void Update() { TestLog.Add("First"); }
    }

    public class SecondInOrder : MonoBehaviour
    {
        void Update() { TestLog.Add("Second"); }
    }

    public class ScriptObject : ScriptableObject
    {
        void Awake() { TestLog.Add("Awake"); }
        void OnEnable() { TestLog.Add("OnEnable"); }
        void OnDisable() { TestLog.Add("OnDisable"); }
        void OnDisableINTERNAL() { TestLog.Add("OnDisableINTERNAL"); }
        void OnDestroy() { TestLog.Add("OnDestroy"); }
    }
}
