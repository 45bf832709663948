// An editor assembly: its scripts are editor scripts, which the player refuses to attach.
using KavriEngine;

[assembly: AssemblyIsEditorAssembly]

namespace KavriTest
{
    public class EditorOnlyBehaviour : MonoBehaviour
    {
    }
}
