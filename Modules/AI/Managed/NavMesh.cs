// The navigation module's static entry point for scripts: the callback invoked at the start of
// every navigation update, before agents and links move.
namespace KavriEngine.AI
{
    public static class NavMesh
    {
        public delegate void OnNavMeshPreUpdate();

        public static OnNavMeshPreUpdate onPreUpdate;

        // Called by the engine at the start of every navigation update.
        private static void Internal_CallOnNavMeshPreUpdate()
        {
            if (onPreUpdate != null)
                onPreUpdate();
        }
    }
}
