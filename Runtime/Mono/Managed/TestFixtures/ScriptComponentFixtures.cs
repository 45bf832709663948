// Script classes of the script component tests: each callback logs its name, so that the tests
// compare whole sequences; some destroy their own component or throw inside a callback.
using System;
using System.Collections;
using System.Globalization;
using System.Runtime.CompilerServices;
using KavriEngine;

namespace KavriTest.Lifecycle
{
    public static class NativeTest
    {
        // Destroys the component at once (registered by the script component test program).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyImmediate(KavriEngine.Object target);

        // The asynchronous operation the test program made for the yield tests.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AsyncOperation PendingOperation();

        // Collects everything and runs the finalisers that became due (on the finaliser thread).
        public static void CollectAndFinalize()
        {
            for (int i = 0; i < 3; ++i)
            {
                GC.Collect();
                GC.WaitForPendingFinalizers();
            }
        }
    }

    // Start is a coroutine that logs, yields one kind of value, and logs again when resumed.
    public abstract class Yielder : MonoBehaviour
    {
        protected abstract object Yielded();
        IEnumerator Start()
        {
            TestLog.Add("begin");
            yield return Yielded();
            TestLog.Add("resumed");
        }
        protected IEnumerator Inner()
        {
            TestLog.Add("inner");
            yield return null;
            TestLog.Add("inner end");
        }
    }

    public class YieldNull : Yielder { protected override object Yielded() { return null; } }
    public class YieldSeconds : Yielder { protected override object Yielded() { return new WaitForSeconds(0.25f); } }
    public class YieldFixedUpdate : Yielder { protected override object Yielded() { return new WaitForFixedUpdate(); } }
    public class YieldEndOfFrame : Yielder { protected override object Yielded() { return new WaitForEndOfFrame(); } }
    public class YieldEnumerator : Yielder { protected override object Yielded() { return Inner(); } }
    public class YieldCoroutine : Yielder { protected override object Yielded() { return StartCoroutine(Inner()); } }
    public class YieldOperation : Yielder { protected override object Yielded() { return NativeTest.PendingOperation(); } }
    public class YieldOperationThenSpin : MonoBehaviour
    {
        IEnumerator Start()
        {
            yield return NativeTest.PendingOperation();
            while (true)
                yield return null;
        }
    }
    public class YieldOther : Yielder { protected override object Yielded() { return "any object"; } }
    public class YieldNaN : Yielder { protected override object Yielded() { return new WaitForSeconds(float.NaN); } }

    // Two coroutines wait for the same third one: the second is refused.
    public class DoubleWait : MonoBehaviour
    {
        IEnumerator Start()
        {
            Coroutine shared = StartCoroutine(Spin(2));
            StartCoroutine(WaitFor(shared, "first"));
            StartCoroutine(WaitFor(shared, "second"));
            yield break;
        }
        IEnumerator Spin(int frames)
        {
            for (int i = 0; i < frames; ++i)
                yield return null;
            TestLog.Add("shared end");
        }
        IEnumerator WaitFor(Coroutine other, string name)
        {
            yield return other;
            TestLog.Add(name + " resumed");
        }
    }

    // Coroutines started by name, each logging its tag every frame until stopped.
    public class Spinner : MonoBehaviour
    {
        IEnumerator Spin(object tag)
        {
            while (true)
            {
                yield return null;
                TestLog.Add("spin " + tag);
            }
        }
        // Mode 0 waits a frame at a time, mode 1 waits for a coroutine that never ends.
        IEnumerator Mixed(object mode)
        {
            if ((int)mode == 1)
                yield return StartCoroutine(Forever());
            while (true)
            {
                yield return null;
                TestLog.Add("mixed");
            }
        }
        IEnumerator Forever()
        {
            while (true)
                yield return null;
        }
        IEnumerator Other()
        {
            while (true)
            {
                yield return null;
                TestLog.Add("other");
            }
        }
        public void StartMany(int count)
        {
            for (int i = 0; i < count; ++i)
                StartCoroutine(Once());
        }
        IEnumerator Once()
        {
            yield return null;
        }
        void Stop(string name) { StopCoroutine(name); }
    }

    // Receivers of the test program's own messages.
    public class Messages : MonoBehaviour
    {
        void OnKavriTestInt(int value) { TestLog.Add("int " + value); }
        void OnKavriTestFloat(float value) { TestLog.Add("float " + value.ToString(CultureInfo.InvariantCulture)); }
        void OnKavriTestBool(bool value) { TestLog.Add("bool " + value); }
        void OnKavriTestEnabledOnly() { TestLog.Add("enabled only"); }
        void OnKavriTestMasked() { TestLog.Add("masked"); }
        void OnKavriTestManaged(Messages other) { TestLog.Add("managed " + (other == this)); }
        void OnKavriTestObject(KavriEngine.Object other) { TestLog.Add("object " + (other == this)); }
        IEnumerator OnKavriTestRoutine()
        {
            TestLog.Add("routine");
            yield return null;
            TestLog.Add("routine resumed");
        }
    }

    // The benchmarks' scripts: an empty Update, and a coroutine that yields null every frame.
    public class BenchUpdater : MonoBehaviour
    {
        void Update() {}
    }

    public class BenchSpinner : MonoBehaviour
    {
        void Update() {}
        IEnumerator Start()
        {
            while (true)
                yield return null;
        }
    }

    // The player's own messages.
    public class Quitter : MonoBehaviour
    {
        void OnApplicationQuit() { TestLog.Add("quit"); }
        void OnApplicationPause(bool paused) { TestLog.Add("pause " + paused); }
    }

    // Methods called by name with one optional argument.
    public class Calls : MonoBehaviour
    {
        void TakeInt(int value) { TestLog.Add("int " + value); }
        void TakeFloat(float value) { TestLog.Add("float " + value.ToString(CultureInfo.InvariantCulture)); }
        void TakeDouble(double value) { TestLog.Add("double " + value.ToString(CultureInfo.InvariantCulture)); }
        void TakeString(string value) { TestLog.Add("string " + value); }
        void TakeObject(object value) { TestLog.Add("object " + value); }
        void TakeBehaviour(MonoBehaviour value) { TestLog.Add("behaviour " + (value == this)); }
        void NoParameters() { TestLog.Add("none"); }
        void TwoParameters(int a, int b) { TestLog.Add("two"); }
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

    public class ThrowInSecondUpdate : MonoBehaviour
    {
        int m_Frame;
        void Update()
        {
            ++m_Frame;
            TestLog.Add("Update " + m_Frame);
            if (m_Frame == 2)
                throw new InvalidOperationException("update failed");
        }
    }

    // The instance exists when the constructor throws.
    public class ThrowInConstructor : MonoBehaviour
    {
        public ThrowInConstructor()
        {
            TestLog.Add("constructor");
            throw new InvalidOperationException("constructor failed");
        }
    }

    public class WithOnGUI : MonoBehaviour
    {
        void OnEnable() { TestLog.Add("OnEnable"); }
        void OnGUI() { TestLog.Add("OnGUI"); }
    }

    // The camera-side and audio-side callbacks; Start shows when the first call ran it.
    public class RenderCallbacks : MonoBehaviour
    {
        void Start() { TestLog.Add("Start"); }
        void OnGUI() { TestLog.Add("OnGUI"); }
        void OnRenderObject() { TestLog.Add("OnRenderObject"); }
        void OnRenderImage(KavriTest.Scripts.RenderTexture source, KavriTest.Scripts.RenderTexture destination)
        {
            TestLog.Add("OnRenderImage " + (source == null ? "null" : "source") + " " + (destination == null ? "null" : "destination"));
        }
        void OnAudioFilterRead(float[] data, int channels) {}
    }

    // The frame's cameras as scripts list them, and the refusals of a list too short or missing.
    public class CameraList : MonoBehaviour
    {
        public void List(Camera camera)
        {
            Camera[] all = Camera.allCameras;
            TestLog.Add("count " + Camera.allCamerasCount + " " + all.Length + " " + (all[0] == camera));
            Camera[] room = new Camera[3];
            TestLog.Add("filled " + Camera.GetAllCameras(room) + " " + (room[0] == camera) + " " + (room[2] == null));
            try { Camera.GetAllCameras(new Camera[0]); } catch (System.ArgumentException e) { TestLog.Add(e.Message); }
            try { Camera.GetAllCameras(null); } catch (System.NullReferenceException) { TestLog.Add("null list"); }
            TestLog.Add("current " + (Camera.current == camera));
        }
    }

    // A camera's render messages, its managed render events, and Camera.Render from script (once
    // more from OnPreRender when asked: a nested render of the same camera is ignored).
    public class CameraRenderMessages : MonoBehaviour
    {
        Camera again;
        void OnPreCull() { TestLog.Add("OnPreCull"); }
        void OnPreRender()
        {
            TestLog.Add("OnPreRender");
            if (again != null)
            {
                Camera camera = again;
                again = null;
                camera.Render();
            }
        }
        void OnPostRender() { TestLog.Add("OnPostRender"); }
        static void CullingStarts(Camera camera) { TestLog.Add("cullingStarts"); }
        static void RenderingStarts(Camera camera) { TestLog.Add("renderingStarts"); }
        static void RenderingEnded(Camera camera) { TestLog.Add("renderingEnded"); }

        public void RenderNow(Camera camera)
        {
            Camera.cullingStarts += CullingStarts;
            Camera.renderingStarts += RenderingStarts;
            Camera.renderingEnded += RenderingEnded;
            camera.Render();
            Camera.cullingStarts -= CullingStarts;
            Camera.renderingStarts -= RenderingStarts;
            Camera.renderingEnded -= RenderingEnded;
            TestLog.Add("rendered");
        }

        public void RenderAgainFromPreRender(Camera camera)
        {
            again = camera;
            camera.Render();
            TestLog.Add("rendered");
        }

        // Camera.RenderToCubemap with no target: an error and false, nothing rendered.
        public void RenderIntoNoCubemap(Camera camera)
        {
            TestLog.Add("cubemap " + camera.RenderToCubemap((Cubemap)null) + " " + camera.RenderToCubemap((RenderTexture)null, 3));
        }
    }

    // A camera's internal calls from script: values logged in hundredths.
    public class CameraCalls : MonoBehaviour
    {
        // Whole hundredths, so that no runtime prints a negative zero.
        static int H(float value) { return (int)Math.Round(value * 100); }

        static string Of(Vector3 v) { return H(v.x) + " " + H(v.y) + " " + H(v.z); }

        static string Of(Rect r) { return H(r.x) + " " + H(r.y) + " " + H(r.width) + " " + H(r.height); }

        public void Convert(Camera camera)
        {
            Vector3 world = new Vector3 { x = 1, y = 0, z = 10 };
            Vector3 screen = camera.WorldToScreenPoint(world);
            Vector3 viewport = camera.WorldToViewportPoint(world);
            TestLog.Add("screen " + Of(screen) + ", viewport " + Of(viewport));
            TestLog.Add("world " + Of(camera.ScreenToWorldPoint(screen)) + ", " + Of(camera.ViewportToWorldPoint(viewport)));
            TestLog.Add("between " + Of(camera.ScreenToViewportPoint(screen)) + ", " + Of(camera.ViewportToScreenPoint(viewport)));
            Ray ray = camera.ScreenPointToRay(new Vector3 { x = 32, y = 32, z = 0 });
            Ray viewportRay = camera.ViewportPointToRay(new Vector3 { x = 0.5f, y = 0.5f, z = 0 });
            TestLog.Add("rays " + Of(ray.origin) + " " + Of(ray.direction) + ", " + Of(viewportRay.origin) + " " + Of(viewportRay.direction));
            camera.rect = new Rect { x = 0, y = 0, width = 0.5f, height = 1 };
            TestLog.Add("pixels " + camera.pixelWidth + " x " + camera.pixelHeight + ", scaled " + camera.scaledPixelWidth + " x " +
                camera.scaledPixelHeight + ", rect " + Of(camera.pixelRect) + ", aspect " + H(camera.aspect));
            camera.pixelRect = new Rect { x = 16, y = 0, width = 16, height = 32 };
            camera.aspect = 3;
            TestLog.Add("viewport " + Of(camera.rect) + ", aspect " + H(camera.aspect));
            camera.ResetAspect();
            camera.targetDisplay = 0;
            TestLog.Add("aspect " + H(camera.aspect) + ", display " + camera.targetDisplay);
            Matrix4x4 culling = camera.cullingMatrix;
            culling.m03 = 7;
            camera.cullingMatrix = culling;
            TestLog.Add("culling " + H(camera.cullingMatrix.m03));
            camera.ResetCullingMatrix();
            TestLog.Add("reset " + H(camera.cullingMatrix.m03));
            foreach (string warning in camera.GetCameraBufferWarnings())
                TestLog.Add("warning " + warning);
        }

        // Screen buffers: none (refused), two, then one.
        public void ScreenBuffers(Camera camera)
        {
            camera.SetTargetBuffers(new RenderBuffer[0], new RenderBuffer());
            camera.SetTargetBuffers(new RenderBuffer[] { new RenderBuffer(), new RenderBuffer() }, new RenderBuffer());
        }

        public void ScreenBuffer(Camera camera)
        {
            camera.SetTargetBuffers(new RenderBuffer(), new RenderBuffer());
        }
    }

    public class OpaqueImageEffect : MonoBehaviour
    {
        [ImageEffectOpaque, ImageEffectTransformsToLDR]
        void OnRenderImage(KavriTest.Scripts.RenderTexture source, KavriTest.Scripts.RenderTexture destination) {}
    }

    public class AfterScaleImageEffect : MonoBehaviour
    {
        [ImageEffectAfterScale]
        void OnRenderImage(KavriTest.Scripts.RenderTexture source, KavriTest.Scripts.RenderTexture destination) {}
    }

    // Destroys itself from its first render-object call, so the walk must go on without it.
    public class RenderObjectSelfDestroyer : MonoBehaviour
    {
        void OnRenderObject()
        {
            TestLog.Add("OnRenderObject destroys");
            NativeTest.DestroyImmediate(this);
        }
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
