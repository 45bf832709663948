// The Mesh class's internal calls from managed code against the real latest runtime: meshes made
// by scripts, blend shape editing with its exceptions, the checked sub-mesh accessors, the device
// buffer index check, the skin and bind-pose arrays, and the index and channel arrays.
#include "Runtime/Bindings/MeshBindings.h"
#include "Runtime/Bindings/ObjectBindings.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Testing/ScriptFixtureTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs one compiled fixture method per test and compares its log with a list of expected lines, in
// order and letter by letter, exception messages included. Most of the work happens in the managed
// fixture, which builds the meshes and turns exceptions into text. Two tests also capture the
// engine's reports, for refusals that are logged and not raised. The last test builds its objects
// natively and invokes the method itself, because it has wrappers to pass.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
// The object bindings are needed beside the mesh ones because the scripts also work with instance
// ids and destroyed meshes.
void RegisterMeshScriptingBindings()
{
    RegisterMeshBindings();
    RegisterObjectBindings();
}

class MeshScripting : public ScriptFixtureTest
{
protected:
    // The registration function is handed over as a pointer, not called here; the base class
    // decides when it runs.
    MeshScripting() : ScriptFixtureTest("KavriTest.Meshes", "MeshScripting", RegisterMeshScriptingBindings) {}
};
}

TEST_F(MeshScripting, BlendShapesAreEditedAndQueriedWithTheirExceptions)
{
    // Frame weights within a shape must rise strictly, so 50 then 100 is accepted and a second 100
    // is refused. Adding under the name of the latest shape appends a frame; once frown has
    // followed, smile counts as a duplicate name. The totals of 2 shapes and 2 smile frames show
    // that refused calls added nothing. Looking up an unknown name gives -1, while an index
    // outside the range raises.
    const Lines expected = {
        "smile 50: ok",
        "smile 100: ok",
        "smile 100 again: System.ArgumentException: Blend shape frame weight must be greather than previous frame weight",
        "short deltas: System.ArgumentException: AddBlendShape() input arrays size must match mesh vertex count",
        "frown: ok",
        "smile after frown: System.ArgumentException: Blend shape name already exists",
        "shapes 2, smile frames 2, weights 50 100",
        "index of frown 1, of none -1, name 1 frown",
        "name 5: System.ArgumentException: Blend shape index out of range.",
        "frame count -1: System.ArgumentException: Blend shape index out of range.",
        "weight of frame 2: System.ArgumentException: Blend shape frame index out of range.",
        "frame 0: ok 1 0.5 0",
        "short output: System.ArgumentException: GetBlendShapeFrameVertices() output arrays size must match mesh vertex count",
        "cleared 0",
        "destroyed: System.NullReferenceException",
    };
    EXPECT_EQ(expected, Run("BlendShapes"));
}

TEST_F(MeshScripting, SubMeshAccessorsAndBufferIndicesRaiseForIndicesOutsideTheMesh)
{
    // Must exist before Run, so that the reports made during the script are caught.
    LogTestCapture capture;
    // With 2 sub-meshes the valid indices are 0 and 1, so 2 is already refused. Setting the count
    // to -1 does not raise: the count stays 2 and a report is logged. Asking for channel -1
    // answers False. The range [0,0) is empty, so there every buffer index is refused.
    const Lines expected = {
        "sub-meshes 2, topology Triangles, start 0, count 0, base 0",
        "topology 2: System.ArgumentException: Sub-mesh index 2 is out of range [0,2)",
        "start -1: System.ArgumentException: Sub-mesh index -1 is out of range [0,2)",
        "count 9: System.ArgumentException: Sub-mesh index 9 is out of range [0,2)",
        "base 2: System.ArgumentException: Sub-mesh index 2 is out of range [0,2)",
        "after -1: 2",
        "has vertices True, tangents False, -1 False",
        "buffer 2: System.ArgumentException: Invalid buffer index - got 2, should be [0,0)",
    };
    EXPECT_EQ(expected, Run("SubMeshesAndBuffers"));
    std::vector<std::string> reports;
    // Keeps only the first line of a report. Without a line break, find gives npos and substr
    // returns the whole text.
    for (const CapturedListenerCall& call : EngineReportsOf(capture))
        reports.push_back(call.text.substr(0, call.text.find('\n')));
    // Comparing whole vectors also fixes the number and order of the reports, so an extra one
    // fails the test.
    EXPECT_EQ((std::vector<std::string>{"subMeshCount can't be set to negative value",
                  "Not allowed to access uv2 on mesh '' (isReadable is false; Read/Write must be enabled in import settings)"}),
        reports);
}

TEST_F(MeshScripting, CombineMeshesMergesOrKeepsSubMeshesAndRaisesForANullArray)
{
    // Merging gives one sub-mesh whose indices run on from 0,1,2 to 3,4,5 across the 6 vertices;
    // keeping them apart leaves 2 sub-meshes. The instance id and wrapper must survive the call.
    // The line break in the last entry belongs to the exception's message, and the log holds it as
    // one line.
    const Lines expected = {
        "instance id kept: True, same wrapper True",
        "merged: 6 vertices, 1 sub-mesh, x 1 11, triangles 0,1,2,3,4,5",
        "separate: 2 sub-meshes, x 1",
        "null: System.ArgumentNullException: Value cannot be null.\nParameter name: combine",
    };
    EXPECT_EQ(expected, Run("Combine"));
}

TEST_F(MeshScripting, SkinAndBindPosesRoundTripAndShortArraysRaise)
{
    // An array shorter than the mesh's data raises: 1 element for 2 weights, 0 for 1 pose. A
    // longer one is accepted, as with 3 elements for the single pose, where the 5 is followed by
    // 0. A mesh without skin gives empty arrays, not an exception.
    const Lines expected = {
        "no skin: 0 weights, 0 poses",
        "weights 2: 0.75 on 3, poses 1: 5",
        "list 2: 1",
        "weights into 1: System.ArgumentException: Bone weights array holds 1 elements, the mesh has 2",
        "poses into 0: System.ArgumentException: Bind poses array holds 0 elements, the mesh has 1",
        "poses into 3: ok 5 0",
        "cleared skin: 0",
    };
    EXPECT_EQ(expected, Run("SkinAndBindPoses"));
}

TEST_F(MeshScripting, ChannelsRoundTripAndAnUnreadableMeshRefusesThemWithTheChannelName)
{
    LogTestCapture capture;
    // A channel the mesh lacks reads as length 0 without a report, as uv does here. An unreadable
    // mesh also gives length 0, so only the reports checked below tell the two apart.
    const Lines expected = {
        "normals 3 1, uv3 0.5, uv 0, colors32 200, tangents 0, triangles 0,1,2",
        "has normals True, uv3 True, uv4 False",
        "tangents after recalculation 3, has True",
        "normals removed: 0",
        "readable False, vertices 0, uv2 0",
    };
    EXPECT_EQ(expected, Run("ChannelsAndTriangles"));
    std::vector<std::string> reports;
    for (const CapturedListenerCall& call : EngineReportsOf(capture))
        reports.push_back(call.text.substr(0, call.text.find('\n')));
    // One report for each refused read, in the order the script read them, each naming its own
    // channel.
    EXPECT_EQ((std::vector<std::string>{"Not allowed to access vertices on mesh '' (isReadable is false; Read/Write must be enabled in import settings)",
                  "Not allowed to access uv2 on mesh '' (isReadable is false; Read/Write must be enabled in import settings)"}),
        reports);
}

TEST_F(MeshScripting, IndexArraysSpanSubMeshesWithOrWithoutTheirBaseVertexAndShortArraysRaise)
{
    // Sub-mesh 1 has base vertex 2: its stored 0,1,3 reads as 2,3,5 with the base added. The quad
    // 0,1,2,3 becomes the triangles 0,1,2 and 0,2,3. Reading 4 indices into 5 elements leaves the
    // last, 9, untouched. Short arrays still hold 7,7 after the exception, so the length is
    // checked before anything is written, and refused writes leave 1,2,3,4 in place.
    const Lines expected = {
        "all [0,1,2,2,3,5,0,1,2,0,2,3], without base [0,1,2,0,1,3,0,1,2,0,2,3]",
        "sub-mesh 1 [2,3,5] [0,1,3], indices [0,1,3]",
        "quad triangles [0,1,2,0,2,3], indices [0,1,2,3]",
        "non-alloc [0,1,2,2,3,5,0,1,2,0,2,3,0,0,0], longer [0,1,2,3,9]",
        "short triangles: System.ArgumentException: Index array holds 2 elements, the mesh gives 3 [7,7]",
        "short indices: System.ArgumentException: Index array holds 2 elements, the mesh gives 4 [7,7]",
        "list [2,3,5]",
        "set -1: sub-meshes 1, Lines [1,2,3,4]",
        "count past the array: System.ArgumentException: Index count 4 is outside the array's 3 elements",
        "topology 7: System.ArgumentException: Mesh topology 7 is not one of the mesh topologies",
        "after refusals [1,2,3,4]",
        "destroyed triangles: System.NullReferenceException: ",
        "destroyed non-alloc: System.NullReferenceException: ",
    };
    EXPECT_EQ(expected, Run("IndexArrays"));
}

TEST_F(MeshScripting, ChannelArraysFollowTheComponentCountAndRefuseArraysOfAnotherSize)
{
    // Element types are checked by size in bytes: an 8-byte element cannot receive a channel that
    // takes 12, nor a 12-byte one supply a channel that takes 16. The colour 0.2 reads as 51 in
    // byte form, 0.2 times 255. A channel number or component count outside the range is ignored
    // without an exception, so uv3 stays absent.
    const Lines expected = {
        "uv2 as 2 5 6, as 3 7, as 5 True",
        "vertices 2 x 1, as Vector2 2",
        "colours 0.2, as Color32 51",
        "normals 1 1",
        "into a longer array 1",
        "into a shorter array: System.ArgumentException: Vertex channel array holds 1 elements, the mesh has 2",
        "into the wrong type: System.ArgumentException: Vertex channel array elements are 8 bytes, channel 1 takes 12",
        "set from the wrong type: System.ArgumentException: Vertex channel array elements are 12 bytes, channel 7 takes 16",
        "set past the array: System.ArgumentException: Vertex channel count 3 is outside the array's 2 elements",
        "channel 9 and uv3 of 5 set nothing: uv3 False",
        "normals cleared False 0",
        "destroyed: System.NullReferenceException: ",
    };
    EXPECT_EQ(expected, Run("ChannelArrays"));
}

TEST_F(MeshScripting, AFiltersSharedAndOwnMeshAndTheRenderersStreamsReachScripts)
{
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("Rock");
    MeshFilter* filter = objects.Make<MeshFilter>();
    MeshRenderer* renderer = objects.Make<MeshRenderer>();
    gameObject->AddComponentInternal(filter);
    gameObject->AddComponentInternal(renderer);
    Mesh* shared = objects.Make<Mesh>();
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    shared->SetVertices(positions, 3);
    // Given no vertices here; it only has to be a mesh distinct from the shared one.
    Mesh* streams = objects.Make<Mesh>();
    filter->SetSharedMesh(shared->GetInstanceID());

    std::string failure;
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    // Looked up by hand with an argument count of 3, which must match the array below in both
    // number and order.
    MonoMethod* method = runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Meshes", "MeshScripting"), "FilterAndRenderer", 3);
    void* arguments[3] = {GetOrCreateScriptingWrapper(filter), GetOrCreateScriptingWrapper(renderer), GetOrCreateScriptingWrapper(streams)};
    runtime.Invoke(method, nullptr, arguments, &failure);
    EXPECT_EQ("", failure);
    // The filter's own mesh is a new object with the same 3 vertices, and asking again returns
    // that same copy.
    const Lines expected = {"shared 3", "own 3, new True, kept True, again True", "cleared True", "back True", "streams True", "no streams True"};
    EXPECT_EQ(expected, runtime.GetTestLogLines());
    runtime.ClearTestLog();
    // By now the script has put the shared mesh back and removed the streams, so the renderer must
    // resolve to the native mesh itself, not to the filter's copy.
    EXPECT_EQ(shared, renderer->GetResolvedMesh());
    // The filter's own copy is registered like any object; nothing else frees it here.
    dynamic_array<Object*> meshes(kMemTempAlloc);
    // Gathers the meshes into a separate list first, so deleting one inside the loop does not
    // disturb the walk.
    CollectObjectsOfType(&kTypeRecordMesh, meshes);
    int owned = 0;
    for (Object* object : meshes)
        if (static_cast<Mesh*>(object)->GetOwnerID() == filter->GetInstanceID())
        {
            ++owned;
            DeleteObject(object);
        }
    // Exactly one copy: reading the filter's own mesh repeatedly must not make another.
    EXPECT_EQ(1, owned);
}
