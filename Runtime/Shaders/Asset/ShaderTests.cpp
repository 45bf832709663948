// The Shader asset: production by type id, the stored form with its platform table (the running
// platform's entry only, bounded and unpacked), the stream write that drops program data, loading
// onto the error shader, blob entries, file-safe names, level of detail and deferred changes.
#include "Runtime/Shaders/Asset/Shader.h"

#include "Runtime/AssetBundles/Decompressor.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/ShaderMaterialsProvider.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Tools/DataWriter/ShaderData.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>
#include <string>
#include <vector>

namespace
{
    // Brings the type registry to a usable state however much of it an earlier test has set up. A
    // missing "GameObject" record means the core classes are not there, so they are registered
    // first and then given runtime indices. If the records exist but Shader has no valid index,
    // only the indices are assigned.
    void EnsureClassesRegistered()
    {
        if (FindTypeByName("GameObject") == nullptr)
        {
            RegisterCoreClasses();
            GetTypeRegistry()->AssignRuntimeTypeIndices();
        }
        else if (!kTypeRecordShader.HasValidRuntimeTypeIndex())
            GetTypeRegistry()->AssignRuntimeTypeIndices();
    }

    // The caller owns the result and must end it with DeleteObject. Registration comes first
    // because production goes through the Shader type record.
    Shader* NewShader()
    {
        EnsureClassesRegistered();
        return static_cast<Shader*>(ProduceObject(&kTypeRecordObject, &kTypeRecordShader, 0, kMemShader, kCreateObjectDefault));
    }

    // A device answering a chosen renderer number, as the backend device.
    class RendererDevice : public RecordingGfxDevice
    {
    public:
        explicit RendererDevice(int32_t renderer) { m_Renderer = GfxDeviceRenderer(renderer); }
    };

    // Makes a device of the chosen renderer the backend for as long as this object lives. The
    // destructor sets the backend to null, not to the device before it, so two of these must not
    // be nested.
    struct BackendDevice
    {
        explicit BackendDevice(int32_t renderer) : device(renderer) { SetBackendGfxDevice(&device); }
        ~BackendDevice() { SetBackendGfxDevice(nullptr); }
        RendererDevice device;
    };

    // Builds a blob of two entries that differ in length and content, so that a mix-up of either
    // shows. Blob(0x11, 300) holds 300 bytes of 0x11 and then 150 bytes of 0x12.
    std::vector<uint8_t> Blob(uint8_t fill, size_t entrySize)
    {
        return BuildShaderProgramBlob({std::vector<uint8_t>(entrySize, fill), std::vector<uint8_t>(entrySize / 2, uint8_t(fill + 1))});
    }

    // The stored form of a shader with programs for two platforms.
    ShaderFileData TwoPlatformShader()
    {
        // The order of the AddPlatform calls sets the position in the platform table: platform 15
        // is element 0 and platform 4 is element 1. Tests that edit element 0 rely on this.
        ShaderFileData data;
        data.m_Name = "ObjectName";
        data.m_ParsedForm = MakeSimpleParsedShader("Kavri/Two Platforms");
        data.AddPlatform(15, Blob(0x11, 300));
        data.AddPlatform(4, Blob(0x22, 200));
        return data;
    }

    // Installs a materials provider that notes the argument of each call to its first callback,
    // and removes it on destruction. The second callback does nothing and the third is null.
    struct MaterialsRecorder
    {
        // The list is static because the callback is a lambda without captures and can't reach the
        // recorder object. It outlives a recorder, which is why the constructor clears it.
        static std::vector<Shader*>& Replaced()
        {
            static std::vector<Shader*> s_Replaced;
            return s_Replaced;
        }
        MaterialsRecorder()
        {
            Replaced().clear();
            // The provider is installed by address, so it is static and stays valid for as long as
            // it is in use.
            static const ShaderMaterialsProvider provider = {[](Shader* s) { Replaced().push_back(s); }, [](Shader*) {}, nullptr};
            SetShaderMaterialsProvider(&provider);
        }
        ~MaterialsRecorder() { SetShaderMaterialsProvider(nullptr); }
    };
}

TEST(Shader, ProducedByTypeId48WithAnEmptyParsedForm)
{
    EnsureClassesRegistered();
    const TypeRecord* record = FindTypeByName("Shader");
    ASSERT_EQ(&kTypeRecordShader, record);
    EXPECT_EQ(48, record->persistentTypeID);
    Shader* shader = NewShader();
    ASSERT_NE(nullptr, shader);
    EXPECT_EQ(&kTypeRecordShader, shader->GetType());
    ASSERT_NE(nullptr, shader->GetParsedForm());
    EXPECT_TRUE(shader->GetParsedForm()->m_SubShaders.empty());
    // Before anything is read, the shader already answers with the shared error form and counts as
    // unsupported.
    EXPECT_EQ(GetSharedErrorRuntimeShader(), shader->GetRuntimeShader());
    EXPECT_FALSE(shader->IsSupported());
    shader->SetName("Named");
    EXPECT_STREQ("Named", shader->GetName());
    EXPECT_STREQ("Named", shader->GetShaderName().c_str());
    DeleteObject(shader);
}

// Reads the same bytes once per renderer. The renderer decides the wanted platform, and the
// unpacked blob, the log and the entry lookup must all agree with that choice.
TEST(Shader, ReadUnpacksOnlyTheRunningPlatform)
{
    struct Case
    {
        int32_t renderer;
        std::vector<uint8_t> expected;
        bool reported;
    };
    const Case cases[] = {
        {17, Blob(0x22, 200), false}, // OpenGL core: platform 15
        {11, Blob(0x11, 300), true},  // OpenGL ES 3: platform 9 is missing, the first is used
        {4, Blob(0x11, 300), false},  // the null device takes the first silently
    };
    // The swap below exchanges only the platform numbers, while offsets, lengths and packed data
    // stay where they are. Platform 4 therefore names the 0x11 blob at element 0 and platform 15
    // the 0x22 blob at element 1, which is why renderer 17 expects Blob(0x22, 200).
    ShaderFileData data = TwoPlatformShader();
    // Platform 15 second in the list, so that the choice shows.
    std::swap(data.platforms[0], data.platforms[1]);
    const std::vector<uint8_t> bytes = TransferToBytes(data, false, 0);
    for (const Case& c : cases)
    {
        BackendDevice device(c.renderer);
        LogTestCapture capture;
        Shader* shader = NewShader();
        ReadWithStreamTransfer(*shader, bytes);
        EXPECT_EQ(c.expected, std::vector<uint8_t>(shader->GetProgramBlob().begin(), shader->GetProgramBlob().end())) << "renderer " << c.renderer;
        EXPECT_EQ(c.reported, !capture.listened.empty()) << "renderer " << c.renderer;
        if (c.reported)
        {
            ASSERT_FALSE(capture.listened.empty());
            EXPECT_EQ("Desired shader compiler platform 9 is not available in shader blob\n", capture.listened[0].text);
        }
        // The object's own name and the parsed form's name are stored separately, and reading must
        // keep both.
        EXPECT_STREQ("ObjectName", shader->NamedObject::GetName());
        EXPECT_STREQ("Kavri/Two Platforms", shader->GetParsedForm()->m_Name.c_str());
        // Reading only stores the data. The runtime form is still to be built, so the shader asks
        // for a rebuild and has no runtime shader yet.
        EXPECT_TRUE(shader->NeedsRebuild());
        EXPECT_EQ(nullptr, shader->GetRuntimeShader());

        const uint8_t* entry = nullptr;
        uint32_t size = 0;
        ASSERT_TRUE(shader->GetProgramBlobEntry(1, &entry, &size));
        // Byte 16 is the low byte of the second entry's length: a 4-byte count comes first, then
        // an offset and a length of 4 bytes each per entry. The lengths here, 150 and 100, fit in
        // one byte, so that byte is the whole value.
        EXPECT_EQ(uint32_t(c.expected[16]), size);
        // The blob has two entries, so index 2 is the first one out of range. A failed lookup must
        // also overwrite the results left by the successful one above.
        EXPECT_FALSE(shader->GetProgramBlobEntry(2, &entry, &size));
        EXPECT_EQ(nullptr, entry);
        EXPECT_EQ(0u, size);
        DeleteObject(shader);
    }
}

// Each case damages one field of the table. The shader must still load, with an empty program
// blob, and log either one message or none.
TEST(Shader, CorruptPlatformTablesLoadNoPrograms)
{
    // Renderer 17 wants platform 15, which is element 0 of the unswapped table, so each edit of
    // element 0 hits the entry that is really unpacked.
    BackendDevice device(17);
    struct Case
    {
        const char* what;
        void (*corrupt)(ShaderFileData&);
        const char* message;
    };
    // A null message means the entry is passed over silently. That holds for an offset equal to
    // the blob size, the first position outside it, and for a stated length of zero. In the LZ4
    // case a run of 0xFF bytes keeps extending the literal length, until it asks for far more
    // input than there is.
    const Case cases[] = {
        {"lengths differ", [](ShaderFileData& d) { d.offsets.pop_back(); }, "has a corrupt program table"},
        {"entry past the blob", [](ShaderFileData& d) { d.compressedLengths[0] += 4096; }, "could not be decompressed"},
        {"offset wraps in 32 bits", [](ShaderFileData& d) { d.compressedLengths[0] = 0xFFFFFFF0u; }, "could not be decompressed"},
        {"not LZ4 data", [](ShaderFileData& d) { for (uint32_t i = 0; i < d.compressedLengths[0]; ++i) d.compressedBlob[d.offsets[0] + i] = 0xFF; }, "could not be decompressed"},
        {"stated length too large", [](ShaderFileData& d) { d.decompressedLengths[0] += 16; }, "could not be decompressed"},
        {"offset outside the blob", [](ShaderFileData& d) { d.offsets[0] = uint32_t(d.compressedBlob.size()); }, nullptr},
        {"zero length", [](ShaderFileData& d) { d.decompressedLengths[0] = 0; }, nullptr},
    };
    for (const Case& c : cases)
    {
        ShaderFileData data = TwoPlatformShader();
        c.corrupt(data);
        LogTestCapture capture;
        Shader* shader = NewShader();
        ReadWithStreamTransfer(*shader, TransferToBytes(data, false, 0));
        EXPECT_TRUE(shader->GetProgramBlob().empty()) << c.what;
        if (c.message != nullptr)
        {
            ASSERT_EQ(1u, capture.listened.size()) << c.what;
            EXPECT_NE(std::string::npos, capture.listened[0].text.find(c.message)) << capture.listened[0].text;
        }
        else
            EXPECT_TRUE(capture.listened.empty()) << c.what;
        const uint8_t* entry;
        uint32_t size;
        EXPECT_FALSE(shader->GetProgramBlobEntry(0, &entry, &size));
        DeleteObject(shader);
    }
}

// Looks up single entries in blobs that are stored and unpacked without trouble but whose inner
// table may lie. Each lookup must check the count, the table position and the entry's range.
TEST(Shader, BlobEntriesMustLieInsideTheBlob)
{
    BackendDevice device(17);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> blob;
        uint32_t index;
        bool found;
    };
    std::vector<uint8_t> good = BuildShaderProgramBlob({{1, 2, 3}, {4, 5}});
    std::vector<uint8_t> lengthPast = good;
    // Byte 8 starts the first entry's length, which grows from 3 to 255 and runs past the end of
    // the blob.
    lengthPast[8] = 0xFF;
    std::vector<uint8_t> offsetWraps = good;
    // Bytes 12 to 15 hold the second entry's offset, which becomes 0xFFFFFFF0.
    offsetWraps[12] = 0xF0;
    offsetWraps[13] = offsetWraps[14] = offsetWraps[15] = 0xFF;
    std::vector<uint8_t> countPast = good;
    // With a count of 9, index 5 passes the comparison with the count. Its table entry would start
    // at byte 4 + 5 * 8 = 44, so only a check against the blob's size can refuse it.
    countPast[0] = 9;
    const Case cases[] = {
        {"first", good, 0, true},
        {"second", good, 1, true},
        {"index equal to the count", good, 2, false},
        {"length past the end", lengthPast, 0, false},
        {"offset wrapping in 32 bits", offsetWraps, 1, false},
        {"count larger than the table", countPast, 5, false},
        {"too short for a count", {1, 0}, 0, false},
    };
    for (const Case& c : cases)
    {
        ShaderFileData data;
        data.m_ParsedForm = MakeSimpleParsedShader("Kavri/Blob");
        data.AddPlatform(15, c.blob);
        Shader* shader = NewShader();
        ReadWithStreamTransfer(*shader, TransferToBytes(data, false, 0));
        // Both results start with values that a failed lookup must replace. The pointer is read
        // through only when the entry was found.
        const uint8_t* entry = reinterpret_cast<const uint8_t*>(1);
        uint32_t size = 1;
        EXPECT_EQ(c.found, shader->GetProgramBlobEntry(c.index, &entry, &size)) << c.what;
        if (c.found)
        {
            EXPECT_EQ(c.index == 0 ? 3u : 2u, size);
            EXPECT_EQ(c.index == 0 ? 1 : 4, entry[0]);
        }
        else
        {
            EXPECT_EQ(nullptr, entry);
            EXPECT_EQ(0u, size);
        }
        DeleteObject(shader);
    }
}

// A stream write keeps the names, the parsed form and the dependencies, but leaves out the
// platform table and sets the baked flag. The expected bytes come from a separately built
// ShaderFileData to which no platform was added.
TEST(Shader, StreamWriteDropsProgramDataAndMarksBaked)
{
    BackendDevice device(17);
    Shader* shader = NewShader();
    ShaderFileData data = TwoPlatformShader();
    // A null reference is enough here: the list must come back with one element, whatever it
    // points to.
    data.m_Dependencies.push_back(PPtr<Shader>(0));
    ReadWithStreamTransfer(*shader, TransferToBytes(data, false, 0));
    ASSERT_FALSE(shader->GetProgramBlob().empty());
    const std::vector<uint8_t> written = WriteWithStreamTransfer(*shader);

    ShaderFileData expected;
    expected.m_Name = "ObjectName";
    expected.m_ParsedForm = MakeSimpleParsedShader("Kavri/Two Platforms");
    expected.m_Dependencies.push_back(PPtr<Shader>(0));
    expected.m_ShaderIsBaked = true;
    EXPECT_EQ(TransferToBytes(expected, false, 0), written);

    Shader* again = NewShader();
    ReadWithStreamTransfer(*again, written);
    EXPECT_TRUE(again->GetProgramBlob().empty());
    EXPECT_TRUE(again->GetShaderIsBaked());
    EXPECT_EQ(1u, again->GetDependencies().size());
    ASSERT_EQ(1u, again->GetParsedForm()->m_SubShaders.size());
    EXPECT_EQ(6u, again->GetParsedForm()->m_SubShaders[0].m_Passes[0].m_ProgramMask);
    // Writing what was read back must give the same bytes, so a second round trip loses nothing
    // more.
    EXPECT_EQ(written, WriteWithStreamTransfer(*again));
    DeleteObject(again);
    DeleteObject(shader);
}

// Reading through a type tree must give the same result as the direct read. Platform 15 is element
// 0 here, so the 0x11 blob is expected.
TEST(Shader, TypeTreeReadMatchesTheStreamRead)
{
    BackendDevice device(17);
    // The tree names its references by class name: the classes must be registered first.
    EnsureClassesRegistered();
    ShaderFileData data = TwoPlatformShader();
    TypeTree tree = BuildTypeTree(data, "Shader", 0);
    Shader* shader = NewShader();
    ReadWithTypeTree(*shader, tree, TransferToBytes(data, false, 0));
    EXPECT_EQ(Blob(0x11, 300), std::vector<uint8_t>(shader->GetProgramBlob().begin(), shader->GetProgramBlob().end()));
    EXPECT_STREQ("Kavri/Two Platforms", shader->GetParsedForm()->m_Name.c_str());
    // The engine's own tree describes the same layout as the writer's.
    TypeTree own(kMemTempAlloc);
    GenerateTypeTree(*shader, own, 0);
    EXPECT_EQ(DumpTree(tree), DumpTree(own));
    DeleteObject(shader);
}

namespace
{
    // Takes the place of runtime construction and always fails, which drives a loading shader onto
    // the error form.
    RuntimeShader* ConstructNothing(SerializedShader&, dynamic_array<PPtr<Shader>>&, bool, Shader*)
    {
        return nullptr;
    }
}

// Loading with failed construction must still leave the shader in a finished state: no rebuild
// pending, parsed form and program blob released, and the shared error form in use.
TEST(Shader, LoadingWithoutRuntimeConstructionFallsToTheErrorShader)
{
    BackendDevice device(17);
    SetCreateRuntimeShaderFunctionForTests(ConstructNothing);
    struct Case
    {
        const char* parsedName;
        const char* expectedName;
    };
    // A parsed name replaces the object's name on loading. An empty one leaves the name set
    // before, so "Kept" survives in the second case.
    const Case cases[] = {{"Kavri/Loaded", "Kavri/Loaded"}, {"", "Kept"}};
    for (const Case& c : cases)
    {
        ShaderFileData data = TwoPlatformShader();
        data.m_ParsedForm.m_Name = c.parsedName;
        Shader* shader = NewShader();
        shader->SetName("Kept");
        ReadWithStreamTransfer(*shader, TransferToBytes(data, false, 0));
        // The capture starts after the read, so the count below covers OnLoaded alone.
        LogTestCapture capture;
        shader->OnLoaded();
        EXPECT_STREQ(c.expectedName, shader->GetName());
        EXPECT_FALSE(shader->NeedsRebuild());
        EXPECT_EQ(nullptr, shader->GetParsedForm());
        EXPECT_TRUE(shader->GetProgramBlob().empty());
        EXPECT_FALSE(shader->IsSupported());
        EXPECT_EQ(GetSharedErrorRuntimeShader(), shader->GetRuntimeShader());
        // The warning arrives as two printed pieces, first the prefix and then the text with the
        // name. The name must already be the final one when it is printed.
        ASSERT_EQ(2u, capture.printed.size());
        EXPECT_EQ("WARNING: Shader ", capture.printed[0].text);
        EXPECT_EQ(std::string("Unsupported: '") + c.expectedName + "' - Setting to default shader.\n", capture.printed[1].text);
        const uint8_t* entry;
        uint32_t size;
        EXPECT_FALSE(shader->GetProgramBlobEntry(0, &entry, &size));
        // Built once: loading again does nothing more.
        shader->EnsureBuilt();
        EXPECT_EQ(2u, capture.printed.size());
        DeleteObject(shader);
    }
    SetCreateRuntimeShaderFunctionForTests(nullptr);
}

TEST(Shader, FileSafeNamesAndTheChecksBeforeAPath)
{
    Shader* shader = NewShader();
    // Each character that can't stand in a file name becomes one dash, so the length stays the
    // same: "*?" at the end turns into "--".
    shader->SetName("Kavri/Legacy:Diffuse*?");
    EXPECT_STREQ("Kavri-Legacy-Diffuse--", shader->GetFileSafeName().c_str());
    shader->NamedObject::SetName("a<b>c|d\"e\\f");
    EXPECT_STREQ("a-b-c-d-e-f", shader->GetFileSafeName().c_str());
    DeleteObject(shader);

    struct Case
    {
        const char* name;
        bool safe;
    };
    // Refused are the empty name, names that begin with a dot and names with control characters,
    // 0x7F included. Dots further inside are allowed, as in "a..b".
    const Case cases[] = {{"Standard", true}, {"", false}, {"..", false}, {".hidden", false}, {"a\nb", false},
        {"tab\there", false}, {"del\x7f", false}, {"a..b", true}, {"-Kavri-", true}};
    for (const Case& c : cases)
        EXPECT_EQ(c.safe, IsSafeShaderFileName(EngineString(c.name))) << c.name;
}

TEST(Shader, CompilerPlatformTable)
{
    // The index is the renderer number. The read test depends on three of these: 17 gives 15, 11
    // gives 9 and 4 gives 21. Two renderers may share a platform, as 2 and 18 do with platform 4.
    const int32_t expected[24] = {21, 21, 4, 21, 21, 21, 21, 21, 5, 21, 21, 9, 10, 11, 12, 21, 14, 15, 4, 16, 17, 18, 19, 20};
    for (int32_t renderer = 0; renderer < 24; ++renderer)
        EXPECT_EQ(expected[renderer], GetShaderCompilerPlatform(renderer)) << renderer;
}

// Both settings are global to the process, so the values found at the start are put back for the
// tests that follow.
TEST(Shader, GlobalLimitsAndRenderPipeline)
{
    const int32_t before = Shader::GetGlobalMaximumLOD();
    Shader::SetGlobalMaximumLOD(300);
    EXPECT_EQ(300, Shader::GetGlobalMaximumLOD());
    Shader::SetGlobalMaximumLOD(before);
    EXPECT_EQ(before, Shader::GetGlobalMaximumLOD());

    const EngineString previous = Shader::GetGlobalRenderPipeline();
    Shader::SetGlobalRenderPipeline(EngineString("KavriForward"));
    EXPECT_STREQ("KavriForward", Shader::GetGlobalRenderPipeline().c_str());
    Shader::SetGlobalRenderPipeline(previous);

    // Without a runtime form of its own, an unsupported shader has no limit to change.
    Shader* shader = NewShader();
    shader->SetMaximumLOD(100);
    // The limit read back is that of the shared error form, or -1 when there is none. The 100 set
    // above must not show up in either case.
    EXPECT_EQ(GetSharedErrorRuntimeShader() != nullptr ? GetSharedErrorRuntimeShader()->GetMaximumLOD() : -1, shader->GetMaximumLOD());
    DeleteObject(shader);
}

// Scheduling only notes a change, and ProcessPendingShaderChanges carries it out. Repeated and
// null requests must collapse into one materials step per run.
TEST(Shader, PendingChangesAreCarriedOutOnce)
{
    // Earlier tests may leave changes scheduled by their pass applications.
    ProcessPendingShaderChanges();
    MaterialsRecorder materials;
    // With nothing scheduled, the step must not call the materials at all.
    ProcessPendingShaderChanges();
    EXPECT_TRUE(MaterialsRecorder::Replaced().empty());

    Shader* shader = NewShader();
    ScheduleShaderDrop(nullptr);
    ScheduleShaderDrop(shader);
    ScheduleShaderDrop(shader);
    ScheduleShaderRecheck(shader);
    ProcessPendingShaderChanges();
    // The shader is on the error form already: skipped; the materials step runs once.
    EXPECT_EQ(GetSharedErrorRuntimeShader(), shader->GetRuntimeShader());
    // Three drops and one recheck give a single call. Its argument is null, not the shader,
    // because the step covers all materials at once.
    EXPECT_EQ((std::vector<Shader*>{nullptr}), MaterialsRecorder::Replaced());
    ProcessPendingShaderChanges();
    EXPECT_EQ(1u, MaterialsRecorder::Replaced().size());

    // Destroying a shader hands it to the materials too.
    shader->CleanupBeforeDestroy();
    EXPECT_EQ((std::vector<Shader*>{nullptr, shader}), MaterialsRecorder::Replaced());
    EXPECT_EQ(nullptr, shader->GetParsedForm());
    DeleteObject(shader);
}

TEST(Shader, LastSetPassIsForgottenWhenTheShaderGoes)
{
    Shader* shader = NewShader();
    LastSetPassRecord& record = GetLastSetPassRecord();
    // The record refers to the shader by instance ID, so cleanup has to find the match and set the
    // pass index to -1. Otherwise a later object could be taken for the shader that was last set.
    record.instanceID = shader->GetInstanceID();
    record.passIndex = 2;
    shader->CleanupBeforeDestroy();
    EXPECT_EQ(-1, record.passIndex);
    // The record is shared, so it goes back to its default state before the next test.
    record = LastSetPassRecord();
    DeleteObject(shader);
}

// When the error shader can't be found, each getter must answer null, and releasing the built-in
// shaders must cope with an empty cache.
TEST(Shader, MissingErrorShaderLeavesTheCacheEmpty)
{
    LogTestCapture capture;
    EXPECT_EQ(nullptr, GetBuiltinErrorShader());
    EXPECT_EQ(nullptr, GetCachedErrorShader());
    EXPECT_EQ(nullptr, GetSharedErrorRuntimeShader());
    ReleaseBuiltinShaders();
    EXPECT_EQ(nullptr, GetSharedErrorRuntimeShader());
}

// Eight threads schedule changes while this thread carries them out, which exercises the locking
// between the two sides. The shader must stay alive until the threads are joined and the last step
// has run.
TEST(Shader, SchedulingFromManyThreadsWhileTheStepRuns)
{
    MaterialsRecorder materials;
    Shader* shader = NewShader();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([shader, t] {
            for (int i = 0; i < 1000; ++i)
            {
                // Mixes the kinds of request within each thread. In thread 0, i = 0 drops null, i
                // = 1 rechecks the shader and i = 2 drops the shader.
                if ((i + t) % 2 == 0)
                    ScheduleShaderDrop(i % 3 == 0 ? nullptr : shader);
                else
                    ScheduleShaderRecheck(shader);
            }
        });
    for (int i = 0; i < 50; ++i)
        ProcessPendingShaderChanges();
    for (std::thread& thread : threads)
        thread.join();
    // Requests made after the last of the 50 steps are still waiting, and this run picks them up.
    // It must follow the joins, or more could arrive after it.
    ProcessPendingShaderChanges();
    // How many steps found work depends on timing, so only a lower bound can be checked.
    const size_t runs = MaterialsRecorder::Replaced().size();
    EXPECT_GE(runs, 1u);
    // Everything was carried out: the next step finds nothing to do.
    ProcessPendingShaderChanges();
    EXPECT_EQ(runs, MaterialsRecorder::Replaced().size());
    DeleteObject(shader);
}

namespace
{
    // Runtime construction as far as the dependencies go: the parsed form's pairs, copied.
    RuntimeShader* RuntimeFormWithDependencies(SerializedShader& parsedForm, dynamic_array<PPtr<Shader>>&, bool, Shader*)
    {
        RuntimeShader* runtime = KAVRI_NEW(RuntimeShader, kMemShader)();
        for (const SerializedShaderDependency& dependency : parsedForm.m_Dependencies)
            runtime->AddDependency(dependency.from, dependency.to);
        return runtime;
    }

    // The arguments of one call to the provider's find callback. The list is noted by size only.
    struct FindCall
    {
        std::string name;
        size_t listSize;
        bool restrict;
    };
    std::vector<FindCall> s_FindCalls;
    // The answer RecordFind gives, whatever name it is asked for.
    Shader* s_Found = nullptr;
    Shader* RecordFind(const EngineString& name, dynamic_array<PPtr<Shader>>& shaders, bool restrict)
    {
        s_FindCalls.push_back(FindCall{name.c_str(), shaders.size(), restrict});
        return s_Found;
    }
}

// A role is looked up among the runtime form's pairs, and the shader name paired with it goes to
// the provider's find callback. RecordFind shows both what was asked and whether anything was
// asked at all.
TEST(Shader, GetDependencyFindsTheFillingShaderByItsName)
{
    SetCreateRuntimeShaderFunctionForTests(RuntimeFormWithDependencies);
    static const ShaderMaterialsProvider provider = {[](Shader*) {}, [](Shader*) {}, RecordFind};
    SetShaderMaterialsProvider(&provider);
    s_FindCalls.clear();

    ShaderFileData data;
    data.m_ParsedForm = MakeSimpleParsedShader("Kavri/With Dependencies");
    SerializedShaderDependency basemap, empty;
    basemap.from = "BaseMapShader";
    basemap.to = "Kavri/Base";
    // Only the role is set, so this pair has an empty shader name and must not lead to a search.
    empty.from = "AddPassShader";
    data.m_ParsedForm.m_Dependencies.push_back(basemap);
    data.m_ParsedForm.m_Dependencies.push_back(empty);
    // One null reference gives the shader's dependency list a size of 1, which the recorded call
    // is checked against.
    data.m_Dependencies.push_back(PPtr<Shader>(0));
    data.m_ShaderIsBaked = true;
    Shader* shader = NewShader();
    ReadWithStreamTransfer(*shader, TransferToBytes(data, false, 0));
    shader->RebuildRuntimeShader();
    ASSERT_NE(nullptr, shader->GetRuntimeShader());
    // Shows that the constructed form is in use. On the error form, the lookups below would not
    // see the pairs.
    ASSERT_NE(GetSharedErrorRuntimeShader(), shader->GetRuntimeShader());

    Shader* other = NewShader();
    s_Found = other;
    EXPECT_EQ(other, shader->GetDependency("BaseMapShader"));
    ASSERT_EQ(1u, s_FindCalls.size());
    EXPECT_EQ("Kavri/Base", s_FindCalls[0].name);
    EXPECT_EQ(1u, s_FindCalls[0].listSize) << "the shader's own dependency list";
    EXPECT_TRUE(s_FindCalls[0].restrict);
    // A pair without a shader name, an unknown role and a role differing in case or length find
    // nothing and never ask.
    for (const char* role : {"AddPassShader", "Unknown", "basemapshader", "BaseMapShader2", "BaseMap"})
        EXPECT_EQ(nullptr, shader->GetDependency(role)) << role;
    EXPECT_EQ(1u, s_FindCalls.size());

    SetCreateRuntimeShaderFunctionForTests(nullptr);
    SetShaderMaterialsProvider(nullptr);
    // The materials' default finds nothing.
    EXPECT_EQ(nullptr, shader->GetDependency("BaseMapShader"));
    DeleteObject(other);
    DeleteObject(shader);
}
