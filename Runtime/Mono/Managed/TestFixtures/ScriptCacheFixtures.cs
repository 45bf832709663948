// Script classes the script cache tests classify and build method tables for: one or two methods
// each, every fixed-slot rule, every checker and every message parameter rule. The engine classes
// the checkers name stand in here (the tests install them in the core class table).
using System;
using System.Collections;
using KavriEngine;

namespace KavriTest.Scripts
{
    public class Texture : KavriEngine.Object {}
    public class RenderTexture : Texture {}
    public class BitStream {}
    public struct NetworkMessageInfo { public int sender; }
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class RPC : Attribute {}

    // Stands in for the core module's enumeration description maker: the description as text.
    public static class EnumInfo
    {
        public static string CreateEnumInfoFromNativeEnum(string[] names, int[] values, string[] annotations, bool isFlags)
        {
            return string.Join(",", names) + "|" + string.Join(",", Array.ConvertAll(values, v => v.ToString())) + "|" +
                string.Join(",", Array.ConvertAll(annotations, a => a ?? "null")) + "|" + isFlags;
        }
    }

    public class Player : MonoBehaviour
    {
        IEnumerator Update() { yield break; }
        void OnEnable(int value) {}
        void Awake() {}
    }

    public class CoroutineStart : MonoBehaviour
    {
        IEnumerator Start() { yield break; }
    }

    public class PlainStart : MonoBehaviour
    {
        void Start() {}
        void Main() {}
    }

    public class BaseScript : MonoBehaviour
    {
        public void Update() {}
        protected void OnGUI() {}
    }

    public class DerivedScript : BaseScript
    {
        public new void Update() {}
    }

    public class StaticUpdate : BaseScript
    {
        public static new void Update() {}
    }

    public class RenderImageOne : MonoBehaviour
    {
        void OnRenderImage(RenderTexture source) {}
    }

    public class RenderImageBases : MonoBehaviour
    {
        void OnRenderImage(Texture source, KavriEngine.Object destination) {}
    }

    public class RenderImageInts : MonoBehaviour
    {
        void OnRenderImage(int source, int destination) {}
    }

    public class NetworkViews : MonoBehaviour
    {
        void OnSerializeNetworkView(BitStream stream) {}
        void OnNetworkInstantiate(NetworkMessageInfo info) {}
        void OnAudioFilterRead(float[] data, int channels) {}
    }

    public class NetworkViewsWithInfo : MonoBehaviour
    {
        void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info) {}
        void OnNetworkInstantiate(int info) {}
    }

    public class NetworkViewsThree : MonoBehaviour
    {
        void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info, int extra) {}
    }

    // The object-typed message (parameter type Component) and the value-typed ones (int).
    public class MessageReceivers : MonoBehaviour
    {
        void OnTestObjectNone() {}
        void OnTestObjectAny(object value) {}
        void OnTestObjectSame(Component value) {}
        void OnTestObjectBase(KavriEngine.Object value) {}
        void OnTestObjectDerived(Transform value) {}
        void OnTestValueInt(int value) {}
        void OnTestValueWrong(Component value) {}
        void OnTestNamedClass(Display value) {}
        void OnTestNamedInt(int value) {}
        void OnTestManaged(Camera value) {}
        void OnTestHidden() {}
    }

    public class MessageMisfits : ScriptableObject
    {
        void OnTestNoParameter(int value) {}
        void OnApplicationPause(bool paused, bool again) {}
        void OnLevelWasLoaded(int level) {}
    }

    public class StateScript : MonoBehaviour
    {
        void OnStateEnter(Component component, int layer) {}
        void OnStateMachineEnter() {}
        void OnStateExit(int wrong) {}
    }

    public class NotDerived
    {
        void Update() {}
    }

    public abstract class AbstractScript : MonoBehaviour {}

    public abstract class AbstractGeneric<T> : MonoBehaviour {}

    public class GenericScript<T> : MonoBehaviour {}

    // Its parent is a closed generic class whose own parent is an ordinary one.
    public class ClosedGeneric : GenericScript<int> {}

    [DefaultExecutionOrder(7)]
    public class OrderedScript : MonoBehaviour {}

    public class RemoteBase : MonoBehaviour
    {
        [RPC] public virtual void Pong() {}
        [RPC] public static void StaticCall() {}
    }

    public class RemoteScript : RemoteBase
    {
        [RPC] void Ping() {}
        void NotRemote() {}
        [RPC] public override void Pong() {}
    }
}
