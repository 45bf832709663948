// Scene events the engine raises when scenes are loaded, unloaded or made active.
using System;
using System.Runtime.InteropServices;

namespace KavriEngine.SceneManagement
{
    public enum SceneLoadMode
    {
        Single = 0,
        Additive = 1
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Scene
    {
        int m_Handle;

        public int handle { get { return m_Handle; } }
    }

    public class SceneManager
    {
        public static event Action<Scene, SceneLoadMode> sceneLoaded;
        public static event Action<Scene> sceneUnloaded;
        public static event Action<Scene, Scene> activeSceneChanged;

        static void Internal_SceneLoaded(Scene scene, SceneLoadMode mode)
        {
            if (sceneLoaded != null)
                sceneLoaded(scene, mode);
        }

        static void Internal_SceneUnloaded(Scene scene)
        {
            if (sceneUnloaded != null)
                sceneUnloaded(scene);
        }

        static void Internal_ActiveSceneChanged(Scene previousActiveScene, Scene newActiveScene)
        {
            if (activeSceneChanged != null)
                activeSceneChanged(previousActiveScene, newActiveScene);
        }
    }
}
