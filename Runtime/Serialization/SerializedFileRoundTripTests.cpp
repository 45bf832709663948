// Serialized files written by our own data writer and opened, looked up and read back here: every
// format in both byte orders with and without type trees, companion resource files, the header's
// refusals, the lookups and type patches of the tables, object reads and their mismatch reports,
// and truncation and byte-flip sweeps.
#include "Runtime/Serialization/SerializedFile.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/MemoryReportCapture.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/CachedStreamReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/ObsoleteTypeRemapping.h"
#include "Runtime/Serialization/ResourceImage.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/SerializedFileRoundTripObject.h"
#include "Runtime/Testing/SweepPositions.h"
#include "Tools/DataWriter/SampleFiles.h"
#include "Tools/DataWriter/SerializedFileWriter.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    // The header refusal test builds its expected description from this same constant, so the path
    // the reader reports and the path in that text cannot drift apart.
    const char kMemoryPath[] = "memory:/roundtrip";

    // Keeps the text of the captured listener calls in the order they arrived. Tests rely on that
    // order: a report that comes after a stream error is looked for at the back.
    std::vector<std::string> Texts(const LogTestCapture& capture)
    {
        std::vector<std::string> texts;
        for (const CapturedListenerCall& call : capture.listened)
            texts.push_back(call.text);
        return texts;
    }

    // A stream in memory with a name, as the file's messages show it.
    class NamedMemoryReader : public MemoryCacheReader
    {
    public:
        explicit NamedMemoryReader(dynamic_array<uint8_t>* bytes) : MemoryCacheReader(bytes) {}
        EngineString GetPathName() const override { return EngineString(kMemoryPath); }
    };

    // One file opened from bytes in memory.
    struct OpenedFile
    {
        // The order of these members matters. The reader is built with the address of the bytes,
        // and the file reads objects through the reader long after the constructor has run.
        // Members are destroyed in reverse, so the file goes first, then the reader, then the
        // bytes.
        dynamic_array<uint8_t> bytes{kMemTempAlloc};
        NamedMemoryReader reader{&bytes};
        SerializedFile file{kMemSerialization};
        // Starts at a value that differs from 0, 1 and -1, the results the tests expect, so a
        // result that was not assigned cannot pass for one of them.
        int result = -2;

        // By default the whole buffer is the file. A file embedded in a larger buffer gives its
        // first byte and its end instead, as in 100 and 100 plus the inner size for the container
        // test.
        OpenedFile(const std::vector<uint8_t>& data, uint32_t options = 0, uint32_t readOffset = 0, uint32_t readEnd = kSerializedFileReadToEnd)
        {
            // The bytes are copied, so the caller may pass a temporary vector. An empty vector
            // gives an empty range, which is what the truncation sweeps pass for length 0.
            bytes.assign(data.data(), data.data() + data.size());
            result = file.InitializeReadFromReader(&reader, false, ResourceImageGroup(), options, readOffset, readEnd);
        }
    };

    // Builds the model that nearly all tests start from and then alter: one type, two objects of
    // it and one external file. Many expectations depend on its layout. Model object 0 has the
    // wide id (or 7) and the fields of Fill(2), while model object 1 has id -3 and the fields of
    // Fill(1).
    SerializedFileModel RoundTripModel(int formatVersion, bool bigEndian, bool typeTrees)
    {
        SerializedFileModel model;
        model.formatVersion = formatVersion;
        model.bigEndian = bigEndian;
        model.hasTypeTrees = typeTrees;
        RoundTripObject prototype(kMemTempAlloc);
        AddTransferredType(model, kRoundTripPersistentTypeID, prototype, kRoundTripClassName);

        RoundTripObject first(kMemTempAlloc);
        first.Fill(1);
        RoundTripObject second(kMemTempAlloc);
        second.Fill(2);
        // Written out of order: the table is sorted on reading.
        AddTransferredObject(model, formatVersion >= 14 ? kSampleWideLocalID : 7, 0, second);
        // Format versions below 14 get the small id 7 for the other object because the wide one is
        // used from 14 on. The negative id here sorts before either of them, so reading has to
        // swap the two.
        AddTransferredObject(model, -3, 0, first);

        if (formatVersion >= 11)
            model.scriptTypes.push_back(SerializedFileScriptType{1, 11500000});
        // Script types name files by an index in which 1 means this first external. The script
        // type {1, 11500000} above therefore points into sharedassets1.assets, and tests that
        // change the path or GUID of this entry change what that script refers to.
        SerializedFileExternal external;
        // The four bytes of this word differ from one another, and so do those of the last word. A
        // value read in the wrong byte order, or put in the wrong word, therefore cannot compare
        // equal.
        external.guid.data[0] = 0x01020304u;
        external.guid.data[3] = 0xA0B0C0D0u;
        external.type = 3;
        external.pathName = "sharedassets1.assets";
        model.externals.push_back(external);
        return model;
    }

    // Uses EXPECT rather than ASSERT because a fatal assertion needs a function returning void.
    // After a failed write the test carries on with empty bytes, so the writer's error printed
    // here is the one to look at first.
    std::vector<uint8_t> Write(const SerializedFileModel& model)
    {
        std::string error;
        std::vector<uint8_t> bytes = WriteSerializedFile(model, &error);
        EXPECT_FALSE(bytes.empty()) << error;
        return bytes;
    }

    struct RoundTripCase
    {
        int formatVersion;
        bool bigEndian;
        bool typeTrees;
    };

    // Test names must be unique and made of letters, digits and underscores. Format 17,
    // big-endian, without trees becomes Format17BigNoTrees.
    std::string CaseName(const testing::TestParamInfo<RoundTripCase>& info)
    {
        return "Format" + std::to_string(info.param.formatVersion) + (info.param.bigEndian ? "Big" : "Little") + (info.param.typeTrees ? "Trees" : "NoTrees");
    }

    std::vector<RoundTripCase> AllRoundTripCases()
    {
        // Formats 2 to 12 give one case per byte order, 11 x 2 = 22. Formats 13 to 17 give two per
        // byte order, 5 x 2 x 2 = 20. That makes 42 cases, and raising the upper bound to a new
        // format adds four.
        std::vector<RoundTripCase> cases;
        for (int version = 2; version <= 17; ++version)
        {
            for (bool big : {false, true})
            {
                cases.push_back({version, big, true});
                // Type trees are optional from format 13 only.
                if (version >= 13)
                    cases.push_back({version, big, false});
            }
        }
        return cases;
    }

    class SerializedFileRoundTrip : public testing::TestWithParam<RoundTripCase> {};
}

TEST_P(SerializedFileRoundTrip, TablesAndObjectsReadBackAsWritten)
{
    const RoundTripCase& c = GetParam();
    SerializedFileModel model = RoundTripModel(c.formatVersion, c.bigEndian, c.typeTrees);
    // The writer object is kept, instead of using Write, because its layout tells where it placed
    // the objects, and the byte starts are compared with that further down.
    SerializedFileWriter writer(model);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.WriteToBuffer(bytes)) << writer.GetError();

    OpenedFile opened(bytes);
    ASSERT_EQ(0, opened.result);
    const SerializedFile& file = opened.file;
    EXPECT_EQ(c.bigEndian ? 1 : 0, file.GetFileEndianness());
    EXPECT_EQ(c.formatVersion < 13 || c.typeTrees, file.HasTypeTrees());
    // The platform is compared from format 8 on. Older formats leave the -2 that a newly made file
    // starts with. The 19 is the value the model carries when a test does not set its own.
    EXPECT_EQ(c.formatVersion >= 8 ? 19 : -2, file.GetTargetPlatform());
    EXPECT_EQ(kReadingSerializedFileOption, file.GetLoadOptions() & kReadingSerializedFileOption);

    ASSERT_EQ(1u, file.GetTypes().size());
    ASSERT_NE(nullptr, file.GetTypes()[0].m_Type);
    EXPECT_EQ(kRoundTripPersistentTypeID, file.GetTypes()[0].m_Type->persistentTypeID);
    EXPECT_EQ(file.HasTypeTrees(), file.GetTypes()[0].m_TypeTree != nullptr);

    // Must repeat the choice made in RoundTripModel, since the lookups below search for the id
    // that was really written.
    const int64_t wideID = c.formatVersion >= 14 ? kSampleWideLocalID : 7;
    ASSERT_EQ(2u, file.GetObjects().size());
    EXPECT_EQ(-3, file.GetObjects()[0].m_LocalIdentifier);
    EXPECT_EQ(wideID, file.GetObjects()[1].m_LocalIdentifier);
    // The writer placed the second model object first.
    EXPECT_EQ(writer.GetLayout().objectStarts[1], file.GetByteStart(-3));
    // The layout lists starts in model order, but the table read back is sorted by id. Index 0 of
    // the layout therefore belongs to the wide id, which stands at index 1 of the table.
    EXPECT_EQ(writer.GetLayout().objectStarts[0], file.GetByteStart(wideID));
    EXPECT_EQ(model.objects[1].data.size(), file.GetByteSize(-3));
    EXPECT_EQ(wideID, file.GetHighestLocalID());

    if (c.formatVersion >= 11)
    {
        ASSERT_EQ(1u, file.GetScriptTypes().size());
        EXPECT_EQ(1, file.GetScriptTypes()[0].m_FileIndex);
        EXPECT_EQ(11500000, file.GetScriptTypes()[0].m_LocalIdentifier);
    }
    ASSERT_EQ(1u, file.GetExternalReferences().size());
    const ExternalFileReference& external = file.GetExternalReferences()[0];
    EXPECT_STREQ("sharedassets1.assets", external.m_PathName.c_str());
    // Formats 2 to 4 are checked for the path name alone; the type and GUID of an external are
    // expected back from format 5 on.
    if (c.formatVersion >= 5)
    {
        EXPECT_EQ(3, external.m_Type);
        EXPECT_EQ(0x01020304u, external.m_GUID.data[0]);
        EXPECT_EQ(0xA0B0C0D0u, external.m_GUID.data[3]);
    }

    // The number doubles as the argument of Fill: 1 is the object with id -3 and 2 the one with
    // the wide id, matching how RoundTripModel filled them.
    for (int which : {1, 2})
    {
        RoundTripObject read(kMemTempAlloc);
        // A marker address that no tree can have. For a file without trees the expected value is
        // null, so starting from null would not show whether ReadObject wrote the output at all.
        const TypeTree* tree = reinterpret_cast<const TypeTree*>(1);
        bool safeRead = true;
        LogTestCapture capture;
        opened.file.ReadObject(which == 1 ? -3 : wideID, kCreateObjectDefault, true, &tree, &safeRead, read);
        EXPECT_EQ(file.GetTypes()[0].m_TypeTree, tree);
        EXPECT_TRUE(read.IsPersistent());
        // Starts with the fields of a newly made object and is filled just when the file can be
        // read. In the unreadable case the comparison thus proves that ReadObject left the fields
        // alone.
        RoundTripObject expected(kMemTempAlloc);
        // A big-endian file without type trees has no way to read its objects.
        if (!(c.bigEndian && !file.HasTypeTrees()))
            expected.Fill(which);
        if (c.formatVersion == 3)
        {
            // Format 3 trees store no meta flags, so they cannot say where the current layout
            // aligns: the fields before the first alignment are all they describe faithfully.
            EXPECT_EQ(expected.m_Count, read.m_Count);
            EXPECT_EQ(expected.m_Scale, read.m_Scale);
            EXPECT_EQ(expected.m_Enabled, read.m_Enabled);
            EXPECT_EQ(expected.m_Layer, read.m_Layer);
            // Skips the checks on messages, on the remaining fields and on the kind of read, none
            // of which is settled for format 3.
            continue;
        }
        EXPECT_TRUE(Texts(capture).empty()) << capture.AllPrinted();
        EXPECT_TRUE(read.SameFields(expected)) << "object " << which;
        // A safe read needs a stored tree, plus a reason to use it: big-endian data or a layout
        // that differs from the class. With trees, format 17 little-endian has layout state 0 and
        // expects false, while its big-endian twin expects true. Without trees the answer is false
        // in both orders.
        EXPECT_EQ(file.HasTypeTrees() && (c.bigEndian || file.GetTypes()[0].m_LayoutState != 0), safeRead);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, SerializedFileRoundTrip, testing::ValuesIn(AllRoundTripCases()), CaseName);

TEST(SerializedFileRead, CurrentLittleEndianFileWithTheClassLayoutIsStreamRead)
{
    OpenedFile opened(Write(RoundTripModel(17, false, true)));
    ASSERT_EQ(0, opened.result);
    RoundTripObject read(kMemTempAlloc);
    bool safeRead = true;
    // The flag starts as true, so the false expected below must have been written by this call.
    // The third argument decides whether the object is marked persistent, and the tree output may
    // be null when the caller does not want it.
    opened.file.ReadObject(-3, kCreateObjectDefault, false, nullptr, &safeRead, read);
    EXPECT_FALSE(safeRead);
    EXPECT_EQ(0, opened.file.GetTypes()[0].m_LayoutState);
    EXPECT_FALSE(read.IsPersistent());
}

TEST(SerializedFileRead, StoredTreeOfAnotherLayoutIsSafeReadAndComparedOnce)
{
    SerializedFileModel model = RoundTripModel(17, false, true);
    // The file stores an older layout: one field fewer than the class has now.
    OlderRoundTripObject older;
    older.m_Count = 44;
    older.m_Name.Assign("older");
    // Replaces the tree but keeps the type id, so the entry still resolves to the same class and
    // the difference shows up in the layout alone.
    model.types[0].typeTree.emplace(BuildTypeTree(older, kRoundTripClassName));
    // The data has to be encoded in the same layout as the stored tree, because a safe read finds
    // the fields by that tree. Both objects are replaced since both are read below.
    model.objects[0].data = TransferToBytes(older, false);
    model.objects[1].data = TransferToBytes(older, false);
    OpenedFile opened(Write(model));
    ASSERT_EQ(0, opened.result);

    // The first read has to find out that the layouts differ and leaves layout state 1 behind. The
    // second object shares the type entry, so its read meets that state already set and must take
    // the same path.
    for (int64_t id : {int64_t(-3), kSampleWideLocalID})
    {
        RoundTripObject read(kMemTempAlloc);
        bool safeRead = false;
        LogTestCapture capture;
        opened.file.ReadObject(id, kCreateObjectDefault, true, nullptr, &safeRead, read);
        EXPECT_TRUE(Texts(capture).empty());
        EXPECT_TRUE(safeRead);
        // A new object is made for each id, so the count of one holds for a single read and does
        // not add up over the loop.
        EXPECT_EQ(1, read.m_ResetCount);
        EXPECT_EQ(44, read.m_Count);
        EXPECT_STREQ("older", read.m_Name.c_str());
        EXPECT_EQ(1, opened.file.GetTypes()[0].m_LayoutState);
    }
}

TEST(SerializedFileRead, SizeMismatchesAreReportedWithTheBytesReadFirst)
{
    // The change is applied to the size stored in the object table, while the data itself stays as
    // written. A change of +1 makes the table promise a byte more than the layout uses, and -1 a
    // byte less.
    struct Case
    {
        bool typeTrees;
        int sizeChange;
        bool reported;
    };
    // Stream reads are exact; a safe read may leave bytes behind but not run past its size.
    const Case kCases[] = {
        {false, +1, true},
        {false, -1, true},
        {true, +4, false},
    };
    for (const Case& c : kCases)
    {
        SerializedFileModel model = RoundTripModel(17, false, c.typeTrees);
        if (c.typeTrees)
        {
            // A stored layout that differs forces the safe read.
            OlderRoundTripObject older;
            // Both the tree and the data of model object 0 move to the older layout. Object 1
            // keeps the newer data, which does no harm here because this test does not read it.
            model.types[0].typeTree.emplace(BuildTypeTree(older, kRoundTripClassName));
            model.objects[0].data = TransferToBytes(older, false);
        }
        // The first object placed, so that a larger size still ends inside the file.
        const uint32_t size = uint32_t(model.objects[0].data.size());
        // For data of 100 bytes, a change of -1 makes the table say 99 and +1 makes it say 101.
        // The casts go through int so that the negative change is added as a signed number.
        model.objects[0].byteSizeOverride = uint32_t(int(size) + c.sizeChange);
        OpenedFile opened(Write(model));
        ASSERT_EQ(0, opened.result);
        RoundTripObject read(kMemTempAlloc);
        LogTestCapture capture;
        opened.file.ReadObject(kSampleWideLocalID, kCreateObjectDefault, true, nullptr, nullptr, read);
        if (!c.reported)
        {
            EXPECT_TRUE(Texts(capture).empty());
            continue;
        }
        // A range one byte short also makes the stream report reading past it, first.
        ASSERT_EQ(c.sizeChange < 0 ? 2u : 1u, Texts(capture).size());
        // Placeholder classes of an unregistered id have no factory. A stream stopped short reads
        // up to the last whole field that fits.
        const std::string expectedEnd = " bytes but expected " + std::to_string(int(size) + c.sizeChange) + " bytes)\n";
        // With a surplus byte the read uses the full original size. With a byte missing, the last
        // field no longer fits and its 8 bytes stay unread, so data of 100 bytes reports 92 read
        // against 99 expected.
        const std::string readBytes = c.sizeChange > 0 ? std::to_string(size) : std::to_string(size - 8);
        // The mismatch report is the last message in both cases, whereas its index is 0 or 1
        // depending on whether the stream complained before it.
        EXPECT_EQ("Mismatched serialization in the unknown class with type id '" + std::to_string(kRoundTripPersistentTypeID) + "'. (Read " + readBytes + expectedEnd,
            Texts(capture).back());
    }
}

TEST(SerializedFileRead, MismatchMessagesNameTheClassAsWellAsTheyCan)
{
    TypeRecord withFactory;
    withFactory.className = "Texture2D";
    withFactory.persistentTypeID = 28;
    // Having a factory is what separates the builtin class wording from the unknown class wording
    // below. This one returns null, which is enough because the report needs no object.
    withFactory.factory = [](MemLabel, ObjectCreationMode) -> Object* { return nullptr; };
    TypeRecord withoutFactory;
    withoutFactory.persistentTypeID = 5001;
    struct Case
    {
        const TypeRecord* type;
        const char* message;
    };
    const Case kCases[] = {
        {nullptr, "Mismatched serialization in an unknown class. (Read 10 bytes but expected 12 bytes)\n"},
        {&withFactory, "Mismatched serialization in the builtin class 'Texture2D'. (Read 10 bytes but expected 12 bytes)\n"},
        {&withoutFactory, "Mismatched serialization in the unknown class with type id '5001'. (Read 10 bytes but expected 12 bytes)\n"},
        {&kTypeRecordMonoBehaviour, "A script behaviour (script unknown or not yet loaded) has a different serialization layout when loading. "
                                    "(Read 10 bytes but expected 12 bytes)\nDid you #ifdef KAVRI_EDITOR a section of your serialized properties in any of your scripts?\n"},
    };
    for (const Case& c : kCases)
    {
        LogTestCapture capture;
        // The expected size comes before the size read, the reverse of the order in the message:
        // 12 and 10 here print as 'Read 10 bytes but expected 12 bytes'. The last argument is the
        // object, null when there is none to ask for its script name.
        ReportMismatchedSerialization(c.type, 12, 10, nullptr);
        ASSERT_EQ(1u, Texts(capture).size());
        EXPECT_EQ(c.message, Texts(capture)[0]);
    }
}

TEST(SerializedFileRead, ScriptBehaviourWhoseScriptIsFoundIsNamedInTheReport)
{
    RoundTripObject behaviour(kMemTempAlloc);
    // The provider is shared by the whole process, not tied to this file or object. Returning true
    // says that the name was filled in, which switches the report from the unknown script wording
    // to the probable name.
    SetScriptBehaviourClassNameProvider([](Object&, EngineString& name) {
        name.Assign("Game.PlayerMotor");
        return true;
    });
    LogTestCapture capture;
    ReportMismatchedSerialization(&kTypeRecordMonoBehaviour, 8, 9, &behaviour);
    // Cleared before the assertion on purpose. A failed ASSERT returns from the test at once, and
    // a provider left in place would then change the reports in later tests.
    SetScriptBehaviourClassNameProvider(nullptr);
    ASSERT_EQ(1u, Texts(capture).size());
    // A position of 0 means the message begins with this text. Whatever follows the byte counts is
    // left open here, while the wording without a provider is compared in full by the test above.
    EXPECT_EQ(0u, Texts(capture)[0].find("A script behaviour (probably Game.PlayerMotor?) has a different serialization layout when loading. (Read 9 bytes but expected 8 bytes)"));
}

TEST(SerializedFileRead, TransferFlagsCarryTheFileOptionsByteOrderAndLoadingThread)
{
    struct Case
    {
        bool bigEndian;
        uint32_t options;
        ObjectCreationMode mode;
        uint32_t flags;
    };
    // The first case is the base, 0x101. Against it, loading off the main thread adds 0x800000, a
    // big-endian file adds 0x200, and the last case, with the builtin resources option, adds
    // 0x1000000. A changed bit in one case therefore points at the input that differs from the
    // base.
    const Case kCases[] = {
        {false, 0, kCreateObjectDefault, 0x101u},
        {false, 0, kCreateObjectFromNonMainThread, 0x800101u},
        {true, 0, kCreateObjectDefault, 0x301u},
        {false, kBuiltinResourcesOption, kCreateObjectDefaultNoLock, 0x1000101u},
    };
    for (const Case& c : kCases)
    {
        OpenedFile opened(Write(RoundTripModel(17, c.bigEndian, true)), c.options);
        ASSERT_EQ(0, opened.result);
        RoundTripObject read(kMemTempAlloc);
        opened.file.ReadObject(-3, c.mode, true, nullptr, nullptr, read);
        EXPECT_EQ(c.flags, read.m_LastFlags) << c.mode;
    }
}

TEST(SerializedFileRead, AbsentLocalIdLeavesTheObjectAndOutputsUntouched)
{
    OpenedFile opened(Write(RoundTripModel(17, false, true)));
    ASSERT_EQ(0, opened.result);
    RoundTripObject read(kMemTempAlloc);
    const TypeTree* tree = reinterpret_cast<const TypeTree*>(1);
    bool safeRead = true;
    // The tree pointer keeps its marker and the object stays as it was made, but the safe read
    // flag does change, from true to false. Callers can read that flag after a failed lookup, yet
    // it does not tell them that the lookup failed.
    opened.file.ReadObject(12345, kCreateObjectDefault, true, &tree, &safeRead, read);
    EXPECT_FALSE(safeRead);
    EXPECT_EQ(reinterpret_cast<const TypeTree*>(1), tree);
    EXPECT_FALSE(read.IsPersistent());
    EXPECT_TRUE(read.SameFields(RoundTripObject(kMemTempAlloc)));
}

TEST(SerializedFileRead, BuiltinResourceFilesGiveTheirObjectsHideFlags63)
{
    OpenedFile opened(Write(RoundTripModel(17, false, true)), kBuiltinResourcesOption);
    ASSERT_EQ(0, opened.result);
    RoundTripObject read(kMemTempAlloc);
    // The option was given when the file was opened, so this shows it travelling from the file's
    // load options to the object that is read.
    opened.file.ReadObject(-3, kCreateObjectDefault, true, nullptr, nullptr, read);
    EXPECT_EQ(63u, read.GetHideFlags());
}

TEST(SerializedFileRead, ObjectsOfAContainerFileAreReadFromTheReadOffset)
{
    std::vector<uint8_t> inner = Write(RoundTripModel(17, false, true));
    // The inner file lies at byte 100 with 50 bytes of filler behind it. The filler is not zero,
    // so a read that forgot to add the offset, or that ran past the end, would bring in bytes that
    // do not match the expected fields.
    std::vector<uint8_t> container(100 + inner.size() + 50, 0xEE);
    memcpy(container.data() + 100, inner.data(), inner.size());
    // The read end is a position in the container, not a length: for an inner file of 2000 bytes
    // it is 2100. The sizes and starts inside the inner header still count from its own first
    // byte.
    OpenedFile opened(container, 0, 100, uint32_t(100 + inner.size()));
    ASSERT_EQ(0, opened.result);
    RoundTripObject read(kMemTempAlloc);
    opened.file.ReadObject(kSampleWideLocalID, kCreateObjectDefault, true, nullptr, nullptr, read);
    RoundTripObject expected(kMemTempAlloc);
    expected.Fill(2);
    EXPECT_TRUE(read.SameFields(expected));
}

// ---- header ----

TEST(SerializedFileOpening, HeaderRefusalsAndNewerVersions)
{
    struct Case
    {
        const char* what;
        SerializedFileFaults faults;
        int result;
    };
    std::vector<Case> cases;
    cases.push_back({"19 bytes", {}, -1});
    cases.back().faults.truncateAt = 19;
    // Version 18 is one above the newest format these tests read and gives 1, which the load error
    // message turns into advice about a newer file. Version 1 lies below the oldest and gives the
    // general -1, so the two ends must not be merged into one check.
    cases.push_back({"version 18", {}, 1});
    cases.back().faults.version = 18;
    cases.push_back({"version 1", {}, -1});
    cases.back().faults.version = 1;
    cases.push_back({"metadata size all ones", {}, -1});
    cases.back().faults.metadataSize = 0xFFFFFFFFu;
    cases.push_back({"file size past the end", {}, -1});
    cases.back().faults.fileSize = 0x7FFFFFF0u;
    cases.push_back({"file size zero", {}, -1});
    cases.back().faults.fileSize = 0;
    cases.push_back({"data offset past the file", {}, -1});
    cases.back().faults.dataOffset = 0xFFFFFF00u;
    cases.push_back({"metadata past the file", {}, -1});
    cases.back().faults.metadataSize = 0xFFFFFF00u;
    cases.push_back({"endianness 2", {}, -1});
    cases.back().faults.endianness = 2;
    for (const Case& c : cases)
    {
        // A new model is built for each case, so one fault is present at a time and a refusal can
        // be put down to it.
        SerializedFileModel model = RoundTripModel(17, false, true);
        model.faults = c.faults;
        OpenedFile opened(Write(model));
        EXPECT_EQ(c.result, opened.result) << c.what;
    }
}

TEST(SerializedFileOpening, HeaderEndiannessByteWinsOverTheSwappedOption)
{
    OpenedFile little(Write(RoundTripModel(17, false, true)), kSwapEndianOption);
    ASSERT_EQ(0, little.result);
    EXPECT_EQ(0, little.file.GetFileEndianness());
    // The swap option stays in the load options although the header byte decided the byte order.
    // Code that wants the order of a file must ask for its endianness and not test the option.
    EXPECT_EQ(kSwapEndianOption | kReadingSerializedFileOption, little.file.GetLoadOptions());
    OpenedFile big(Write(RoundTripModel(17, true, true)));
    ASSERT_EQ(0, big.result);
    EXPECT_EQ(1, big.file.GetFileEndianness());
}

TEST(SerializedFileOpening, OldFormatReadsItsEndiannessAtTheStartOfTheTrailingMetadata)
{
    SerializedFileModel model = RoundTripModel(8, true, true);
    SerializedFileWriter writer(model);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.WriteToBuffer(bytes));
    // The stored file size covers the whole buffer, metadata included, even though the metadata
    // comes last in this format.
    EXPECT_EQ(bytes.size(), writer.GetLayout().fileSize);
    OpenedFile opened(bytes);
    ASSERT_EQ(0, opened.result);
    EXPECT_EQ(1, opened.file.GetFileEndianness());
    // No data offset: starts count from the file's first byte.
    EXPECT_EQ(writer.GetLayout().objectStarts[1], opened.file.GetByteStart(-3));
}

TEST(SerializedFileOpening, HeaderReadAgainGivesTheSameTables)
{
    OpenedFile opened(Write(RoundTripModel(10, false, true)));
    ASSERT_EQ(0, opened.result);
    // A second read must replace the tables and not append to them; otherwise there would now be
    // two types and four objects. The script types stay at zero because format 10 is older than
    // 11, where RoundTripModel starts adding them.
    EXPECT_EQ(0, opened.file.ReadHeaderWithOptions(0));
    EXPECT_EQ(1u, opened.file.GetTypes().size());
    EXPECT_EQ(2u, opened.file.GetObjects().size());
    EXPECT_EQ(0u, opened.file.GetScriptTypes().size());
    EXPECT_EQ(1u, opened.file.GetExternalReferences().size());
}

TEST(SerializedFileOpening, ReadHeaderWithOptionsWithoutAReaderSucceeds)
{
    SerializedFile file(kMemSerialization);
    // With no stream there is no header byte to overrule the option, so the swapped order is taken
    // from it. The call succeeds having read nothing, whereas ReadHeader on the same file returns
    // -1.
    EXPECT_EQ(0, file.ReadHeaderWithOptions(kSwapEndianOption));
    EXPECT_EQ(1, file.GetFileEndianness());
    EXPECT_EQ(kSwapEndianOption | kReadingSerializedFileOption, file.GetLoadOptions());
    EXPECT_EQ(-1, file.ReadHeader());
}

TEST(SerializedFileOpening, NewFileStartsEmptyWithOneReference)
{
    // Made on the heap because the file is reference counted and starts with one reference held by
    // its maker. The final Release at the end of the test gives that reference up, and the pointer
    // must not be used after it.
    SerializedFile* file = KAVRI_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
    EXPECT_EQ(1, file->GetReferenceCount());
    EXPECT_EQ(-2, file->GetTargetPlatform());
    // A highest id of 0 does not mean that an object 0 exists: an empty file gives the same
    // answer. That is why the availability of id 0 is checked as well.
    EXPECT_EQ(0, file->GetHighestLocalID());
    EXPECT_FALSE(file->IsAvailable(0));
    file->AddRef();
    EXPECT_EQ(2, file->GetReferenceCount());
    file->Release();
    EXPECT_EQ(1, file->GetReferenceCount());
    file->Release();
}

TEST(SerializedFileOpening, BuiltinResourceNamesChooseTheirOptionIgnoringCase)
{
    struct Case
    {
        const char* path;
        uint32_t options;
    };
    const Case kCases[] = {
        {"library/kavri default resources", kBuiltinResourcesOption},
        {"Library/Kavri Default Resources", kBuiltinResourcesOption},
        {"LIBRARY/KAVRI EDITOR RESOURCES", kBuiltinResourcesOption},
        {"library/kavri default resources2", 0},
        {"sharedassets0.assets", 0},
    };
    // The whole path must match apart from case. The name with a trailing 2 is there to catch a
    // comparison that looks at the beginning alone.
    for (const Case& c : kCases)
        EXPECT_EQ(c.options, SerializedFileOptionsForPath(EngineString(c.path))) << c.path;
}

TEST(SerializedFileOpening, LoadErrorMessagesNameThePath)
{
    // Success gives an empty text, so a caller has to look at the code before showing the message.
    // Code 1 has wording of its own, and -1 gets the general one.
    EXPECT_STREQ("", GetSerializedFileLoadErrorMessage(0, EngineString("level0")).c_str());
    EXPECT_STREQ("Failed to load 'level0' because its serialized file version is higher than what this version of Kavri supports.",
        GetSerializedFileLoadErrorMessage(1, EngineString("level0")).c_str());
    EXPECT_STREQ("Unknown error occurred while loading 'level0'.", GetSerializedFileLoadErrorMessage(-1, EngineString("level0")).c_str());
}

// Each damaged file is refused with -1 and keeps the check it failed with the values it saw, for
// its opener to log; the file itself logs no such line, and a refusal with a message of its own
// gets no description.
TEST(SerializedFileOpening, RefusedHeadersNameTheCheckTheyFailed)
{
    struct Case
    {
        const char* what;
        int formatVersion;
        // A plain function pointer, so the lambdas in the table must not capture anything. They
        // run on a fresh model and may set writer faults or change the model itself.
        void (*damage)(SerializedFileModel& model);
        SerializedFileCheck check;
        bool detailLine;
    };
    // Similar damage can fail different checks, depending on how far off the value is. A metadata
    // size of all ones fails the size check, while 1 << 30 passes that one and fails the range
    // check for ending past the file. Likewise a file size of 0 is a size failure, and one larger
    // than the stream a range failure.
    const Case kCases[] = {
        {"stream shorter than a header", 17, [](SerializedFileModel& m) { m.faults.truncateAt = 19; }, SerializedFileCheck::kSize, true},
        {"metadata size of all ones", 17, [](SerializedFileModel& m) { m.faults.metadataSize = 0xFFFFFFFFu; }, SerializedFileCheck::kSize, true},
        {"file size 0", 17, [](SerializedFileModel& m) { m.faults.fileSize = 0; }, SerializedFileCheck::kSize, true},
        {"old format with metadata size 0", 7, [](SerializedFileModel& m) { m.faults.metadataSize = 0; }, SerializedFileCheck::kSize, true},
        {"spare byte after the block", 17, [](SerializedFileModel& m) { m.faults.metadataTrailer = {0}; }, SerializedFileCheck::kSize, true},
        {"format version 1", 17, [](SerializedFileModel& m) { m.faults.version = 1; }, SerializedFileCheck::kVersion, true},
        {"foreign build target", 17, [](SerializedFileModel& m) { m.targetPlatform = 18; }, SerializedFileCheck::kVersion, false},
        {"byte order byte 2", 17, [](SerializedFileModel& m) { m.faults.endianness = 2; }, SerializedFileCheck::kByteOrder, true},
        {"file larger than the stream", 17, [](SerializedFileModel& m) { m.faults.fileSize = 1u << 20; }, SerializedFileCheck::kRange, true},
        {"data offset past the file", 17, [](SerializedFileModel& m) { m.faults.dataOffset = 1u << 30; }, SerializedFileCheck::kRange, true},
        {"metadata past the file", 17, [](SerializedFileModel& m) { m.faults.metadataSize = 1u << 30; }, SerializedFileCheck::kRange, true},
        {"object data past the file", 17, [](SerializedFileModel& m) { m.objects[0].byteSizeOverride = 1u << 20; }, SerializedFileCheck::kRange, true},
        {"type count too large", 17, [](SerializedFileModel& m) { m.faults.typeCount = 1 << 20; }, SerializedFileCheck::kTable, true},
        {"object count too large", 17, [](SerializedFileModel& m) { m.faults.objectCount = 1 << 20; }, SerializedFileCheck::kTable, true},
        {"object of a type outside the table", 17, [](SerializedFileModel& m) { m.objects[0].typeIndex = 5; }, SerializedFileCheck::kTable, true},
        {"external count too large", 17, [](SerializedFileModel& m) { m.faults.externalCount = 1 << 20; }, SerializedFileCheck::kTable, true},
        {"no types before format 16", 15, [](SerializedFileModel& m) { m.faults.typeCount = 0; }, SerializedFileCheck::kTable, false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        SerializedFileModel model = RoundTripModel(c.formatVersion, false, true);
        c.damage(model);
        // Written before the capture starts, so the messages searched below come from opening the
        // file and not from writing it.
        const std::vector<uint8_t> bytes = Write(model);
        LogTestCapture capture;
        OpenedFile opened(bytes);
        EXPECT_EQ(-1, opened.result);
        EXPECT_EQ(c.check, opened.file.GetFailedCheck()) << SerializedFileCheckName(opened.file.GetFailedCheck());
        const std::string named = std::string("Serialized file '") + kMemoryPath + "' failed its " + SerializedFileCheckName(c.check) + " check: ";
        const std::string described = opened.file.DescribeFailedCheck().c_str();
        if (c.detailLine)
            EXPECT_EQ(0u, described.find(named)) << described;
        else
            EXPECT_EQ("", described);
        // The description is left for the opener to log. If the file logged it too, the same
        // refusal would appear twice in the log.
        for (const CapturedListenerCall& call : capture.listened)
            EXPECT_EQ(std::string::npos, call.text.find("' failed its ")) << call.text;
    }
}

TEST(SerializedFileOpening, FileThatOpensHasNoFailedCheck)
{
    OpenedFile opened(Write(RoundTripModel(17, false, true)));
    ASSERT_EQ(0, opened.result);
    EXPECT_EQ(SerializedFileCheck::kNone, opened.file.GetFailedCheck());
}

namespace
{
    class SerializedFileOnDisk : public FileSystemTestFixture
    {
    protected:
        void SetUp() override
        {
            FileSystemTestFixture::SetUp();
            // Remembers whether this fixture made the manager. A manager that existed before the
            // test belongs to someone else and must survive it, so TearDown cleans up just the one
            // made here.
            m_CreatedManager = GetAsyncReadManager() == nullptr;
            if (m_CreatedManager)
                InitializeAsyncReadManager();
        }
        void TearDown() override
        {
            // Undoes SetUp in reverse: the manager goes while the test file system still exists,
            // and the base fixture is torn down last.
            if (m_CreatedManager)
                CleanupAsyncReadManager();
            FileSystemTestFixture::TearDown();
        }
        bool m_CreatedManager = false;
    };
}

TEST_F(SerializedFileOnDisk, FilesOpenWithTheirResAndResGCompanionsButNotResS)
{
    struct Case
    {
        std::vector<const char*> companions;
        bool gpuImage;
        bool defaultImage;
    };
    // The res file supplies the default image and the resG file the GPU image, independently of
    // each other. A resS file is left out in each combination, so the streamed image is expected
    // to be null throughout.
    const Case kCases[] = {
        {{"res", "resS"}, false, true},
        {{"resG"}, true, false},
        {{"resS"}, false, false},
        {{"resG", "res", "resS"}, true, true},
    };
    for (const Case& c : kCases)
    {
        SerializedFileModel model = RoundTripModel(17, false, true);
        // The filler byte is the fourth character of the extension: 'G' for resG, 'S' for resS,
        // and for the three-letter res the terminating zero of the string, so its file holds 16
        // zero bytes.
        for (const char* extension : c.companions)
            model.resources.push_back(SerializedFileResource{std::string("level0.") + extension, std::vector<uint8_t>(16, uint8_t(extension[3]))});
        SerializedFileWriter writer(model);
        const std::string path = Full("level0");
        ASSERT_TRUE(writer.WriteToPath(path)) << writer.GetError();

        SerializedFile* file = nullptr;
        ASSERT_EQ(0, OpenSerializedFile(EngineString(path.c_str()), true, 0, file));
        ASSERT_NE(nullptr, file);
        EXPECT_EQ(c.gpuImage, file->GetResourceImage(kResourceImageGPU) != nullptr);
        EXPECT_EQ(c.defaultImage, file->GetResourceImage(kResourceImageDefault) != nullptr);
        EXPECT_EQ(nullptr, file->GetResourceImage(kResourceImageStreamed));
        RoundTripObject read(kMemTempAlloc);
        file->ReadObject(-3, kCreateObjectDefault, true, nullptr, nullptr, read);
        RoundTripObject expected(kMemTempAlloc);
        expected.Fill(1);
        EXPECT_TRUE(read.SameFields(expected));
        // Gives up the reference before the companions are deleted from disk.
        file->Release();
        // The cases share the path level0, so leftovers would leak into the next one. The res file
        // of the first case, for example, would give the second case a default image it must not
        // have. The main file needs no deletion because the next write replaces it.
        for (const char* extension : c.companions)
            unlink((path + "." + extension).c_str());
    }
}

TEST_F(SerializedFileOnDisk, MissingFileGivesMinusOneAndNoFile)
{
    // Starts as a marker address, so the null expected below proves that the failed call wrote the
    // output. Callers may therefore test the pointer without setting it first.
    SerializedFile* file = reinterpret_cast<SerializedFile*>(1);
    EXPECT_EQ(-1, OpenSerializedFile(Path("level0"), true, 0, file));
    EXPECT_EQ(nullptr, file);
}

// The memory that opening a file takes first under the serialization label cannot be had (from
// one allocation on, every one fails): the failure is reported, and opening gives -1 and no file.
TEST_F(SerializedFileOnDisk, FileWhoseMemoryCannotBeAllocatedGivesMinusOneAndNoFile)
{
    SerializedFileWriter writer(RoundTripModel(17, false, true));
    const std::string path = Full("level0");
    ASSERT_TRUE(writer.WriteToPath(path)) << writer.GetError();
    struct Case
    {
        const char* name;
        int successes; // allocations under the label served before every later one fails
    };
    // The rows follow the order in which opening allocates under this label, and the number is how
    // many allocations come before the one that fails. With 4, the file object, the reader and
    // both buffers succeed and the metadata block fails. If opening allocates in another order,
    // the names here have to move with it.
    const Case kCases[] = {
        {"file object", 0},
        {"cache reader", 1},
        {"first cache buffer", 2},
        {"second cache buffer", 3},
        {"metadata block", 4},
    };
    for (const Case& c : kCases)
    {
        SerializedFile* file = reinterpret_cast<SerializedFile*>(1);
        MemoryReportCapture reports;
        MemoryManager::FailAllocationsForTests(kMemSerialization, c.successes);
        const int result = OpenSerializedFile(EngineString(path.c_str()), false, 0, file);
        // Turns the failures off before anything is checked, because the setting is shared by the
        // process and would hit later allocations under the same label.
        MemoryManager::FailAllocationsForTests(kMemSerialization, -1);
        EXPECT_EQ(-1, result) << c.name;
        EXPECT_EQ(nullptr, file) << c.name;
        bool reported = false;
        // Other reports may be captured as well, so one out of memory report among them is enough.
        for (const CapturedMemoryReport& report : reports.GetReports())
            reported |= report.mode == kLogModeOutOfMemoryError;
        EXPECT_TRUE(reported) << c.name;
    }
    // After five failed attempts the same file must open normally, which shows that the failures
    // came from the allocator setting and left nothing behind that blocks a later open.
    SerializedFile* file = nullptr;
    ASSERT_EQ(0, OpenSerializedFile(EngineString(path.c_str()), false, 0, file));
    file->Release();
}

// ---- tables ----

TEST(SerializedFileTables, LookupsOrderLocalIdsAsSigned64BitValues)
{
    SerializedFileModel model = RoundTripModel(17, false, false);
    RoundTripObject data(kMemTempAlloc);
    // Drops the two standard objects but keeps type 0, which the new objects refer to.
    model.objects.clear();
    // Chosen to expose narrower or unsigned comparisons. Taken as unsigned, -1 would sort after
    // INT64_MAX; cut to 32 bits, 0x80000000 would turn negative and sort before 0. The order
    // written differs from the order expected.
    const int64_t kIds[] = {INT64_MAX, 0, INT64_MIN, -1, 0x80000000ll};
    for (int64_t id : kIds)
        AddTransferredObject(model, id, 0, data);
    OpenedFile opened(Write(model));
    ASSERT_EQ(0, opened.result);
    const dynamic_array<ObjectTableEntry>& objects = opened.file.GetObjects();
    ASSERT_EQ(5u, objects.size());
    const int64_t kSorted[] = {INT64_MIN, -1, 0, 0x80000000ll, INT64_MAX};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(kSorted[i], objects[i].m_LocalIdentifier);
        EXPECT_TRUE(opened.file.IsAvailable(kSorted[i]));
        EXPECT_EQ(opened.file.GetTypes()[0].m_Type, opened.file.GetTypeOfObject(kSorted[i]));
    }
    EXPECT_FALSE(opened.file.IsAvailable(1));
    EXPECT_EQ(nullptr, opened.file.GetTypeOfObject(-2));
    // The object exists, but the file was written without type trees, so null here says there is
    // no tree and not that the id is unknown.
    EXPECT_EQ(nullptr, opened.file.GetTypeTreeOfObject(0));
    EXPECT_EQ(INT64_MAX, opened.file.GetHighestLocalID());
}

TEST(SerializedFileTables, LookupsFindEachIdOfRunsWithGapsAndNothingBetween)
{
    SerializedFileModel model = RoundTripModel(17, false, false);
    RoundTripObject data(kMemTempAlloc);
    model.objects.clear();
    // Runs of two, three, two and one ids with gaps of different widths between them. Neighbouring
    // ids and lone ones both occur, so a search that treats runs in a special way is tested at
    // their edges.
    const int64_t kPresent[] = {-3, -2, 3, 4, 5, 9, 10, 20};
    for (int64_t id : kPresent)
        AddTransferredObject(model, id, 0, data);
    OpenedFile opened(Write(model));
    ASSERT_EQ(0, opened.result);
    for (int64_t id : kPresent)
    {
        EXPECT_TRUE(opened.file.IsAvailable(id)) << id;
        EXPECT_EQ(opened.file.GetTypes()[0].m_Type, opened.file.GetTypeOfObject(id)) << id;
    }
    // Covers the values next to each run, the inside of the gaps, both outer sides and the
    // extremes of the type. For the run 3 to 5 that means 2 and 6; for the lone 20 it means 19 and
    // 21.
    const int64_t kAbsent[] = {-4, -1, 0, 1, 2, 6, 7, 8, 11, 19, 21, INT64_MAX, INT64_MIN};
    for (int64_t id : kAbsent)
    {
        EXPECT_FALSE(opened.file.IsAvailable(id)) << id;
        EXPECT_EQ(nullptr, opened.file.GetTypeOfObject(id)) << id;
    }
}

TEST(SerializedFileTables, DuplicateLocalIdsAreRefused)
{
    SerializedFileModel model = RoundTripModel(17, false, true);
    // Lookups go by id, so two entries with the same one would make the answer ambiguous. The
    // whole file is refused instead of keeping one of them.
    model.objects[1].localIdentifier = model.objects[0].localIdentifier;
    OpenedFile opened(Write(model));
    EXPECT_EQ(-1, opened.result);
}

TEST(SerializedFileTables, ObjectInfoGivesTheScriptReferenceOrMinusOne)
{
    SerializedFileModel model = RoundTripModel(17, false, true);
    // Links the type to entry 0 of the script types, so the reference expected below is the {1,
    // 11500000} that RoundTripModel adds.
    model.types[0].scriptTypeIndex = 0;
    OpenedFile opened(Write(model));
    ASSERT_EQ(0, opened.result);
    const TypeRecord* type = nullptr;
    // The starting values differ from both expected answers, so each field checked below must have
    // been written by the call.
    ScriptTypeReference script{7, 7};
    MemLabel label = kMemDefault;
    ASSERT_TRUE(opened.file.GetObjectInfo(-3, type, script, label));
    EXPECT_EQ(kRoundTripPersistentTypeID, type->persistentTypeID);
    EXPECT_EQ(1, script.m_FileIndex);
    EXPECT_EQ(11500000, script.m_LocalIdentifier);
    EXPECT_EQ(kMemSerialization.identifier, label.identifier);
    EXPECT_FALSE(opened.file.GetObjectInfo(99, type, script, label));

    OpenedFile plain(Write(RoundTripModel(17, false, true)));
    // The reference still holds the values from the first file at this point. Getting -1 and 0
    // shows that a type without a script overwrites the output and does not leave the old one
    // standing.
    ASSERT_TRUE(plain.file.GetObjectInfo(-3, type, script, label));
    EXPECT_EQ(-1, script.m_FileIndex);
    EXPECT_EQ(0, script.m_LocalIdentifier);
}

TEST(SerializedFileTables, CollectLocalIDsSkipsClassesWithoutAFactory)
{
    SerializedFileModel model = RoundTripModel(17, false, false);
    RoundTripObject data(kMemTempAlloc);
    SerializedFileTypeEntry produced;
    produced.persistentTypeID = kTypeRecordMonoBehaviour.persistentTypeID;
    // Becomes type 1, next to the round trip type at index 0, and the object with id 50 below uses
    // it.
    model.types.push_back(produced);
    AddTransferredObject(model, 50, 1, data);
    OpenedFile opened(Write(model));
    ASSERT_EQ(0, opened.result);
    dynamic_array<int64_t> ids(kMemTempAlloc);
    opened.file.CollectLocalIDs(ids);
    // Whether this class has a factory depends on what is registered in the test program, so both
    // outcomes are accepted. The two round trip objects must be missing in either case, since
    // their placeholder class has no factory.
    const TypeRecord* behaviour = FindTypeByPersistentID(kTypeRecordMonoBehaviour.persistentTypeID);
    if (behaviour != nullptr && behaviour->factory != nullptr)
    {
        ASSERT_EQ(1u, ids.size());
        EXPECT_EQ(50, ids[0]);
    }
    else
        EXPECT_EQ(0u, ids.size());
    dynamic_array<int64_t> all(kMemTempAlloc);
    // The overload that takes a range of table entries does no filtering, so it gives the two
    // round trip objects and id 50, three in total.
    SerializedFile::CollectLocalIDs(opened.file.GetObjects().begin(), opened.file.GetObjects().end(), all);
    EXPECT_EQ(3u, all.size());
}

TEST(SerializedFileTables, ObsoleteTypeIdsGetAFreshEntryOfTheirSuccessorEach)
{
    SerializedFileModel model = RoundTripModel(17, false, true);
    // 241 is an obsolete id whose successor is 240. The hash word set next is a marker for
    // following the copy from the stored entry into the new ones.
    model.types[0].persistentTypeID = 241;
    model.types[0].typeHash.hashData.u32[0] = 0xABCDu;
    OpenedFile opened(Write(model));
    ASSERT_EQ(0, opened.result);
    const SerializedFile& file = opened.file;
    // The stored entry stays at index 0 and a new one is added per object: 1 + 2 = 3. The objects
    // then point at the added entries, so code must not assume that the type count matches what
    // was written.
    ASSERT_EQ(3u, file.GetTypes().size());
    for (const ObjectTableEntry& object : file.GetObjects())
    {
        const StoredTypeEntry& entry = file.GetTypes()[object.m_TypeIndex];
        ASSERT_NE(nullptr, entry.m_Type);
        EXPECT_EQ(240, entry.m_Type->persistentTypeID);
        EXPECT_EQ(0xABCDu, entry.m_TypeHash.hashData.u32[0]);
        ASSERT_NE(nullptr, entry.m_TypeTree);
        EXPECT_TRUE(TypeTreesEqual(entry.m_TypeTree->Root(), file.GetTypes()[0].m_TypeTree->Root()));
    }
    EXPECT_NE(file.GetObjects()[0].m_TypeIndex, file.GetObjects()[1].m_TypeIndex);
}

TEST(SerializedFileTables, ObsoleteIdTable)
{
    // The last three pairs map to themselves: a current id, an id with no replacement and the
    // value -1. Several old ids may share one successor, as the four that lead to 1055 do, so the
    // mapping cannot be reversed.
    const int32_t kPairs[][2] = {{241, 240}, {243, 273}, {245, 272}, {1011, 319}, {1012, 319}, {1046, 1055}, {1052, 1055}, {1053, 1055}, {1054, 1055}, {240, 240}, {1, 1}, {-1, -1}};
    for (const auto& pair : kPairs)
        EXPECT_EQ(pair[1], RemapObsoletePersistentTypeID(pair[0])) << pair[0];
    TypeRecord negative;
    negative.persistentTypeID = -5;
    TypeRecord none;
    none.persistentTypeID = -1;
    TypeRecord old;
    old.persistentTypeID = 1011;
    // A negative id other than -1 counts as obsolete but has no successor, so remapping it gives
    // null. Callers must be ready for a null record even after IsObsoleteTypeID returned true.
    EXPECT_TRUE(IsObsoleteTypeID(&negative));
    EXPECT_FALSE(IsObsoleteTypeID(&none));
    EXPECT_FALSE(IsObsoleteTypeID(nullptr));
    EXPECT_TRUE(IsObsoleteTypeID(&old));
    EXPECT_EQ(nullptr, RemapObsoleteTypeID(&negative));
    EXPECT_EQ(nullptr, RemapObsoleteTypeID(nullptr));
    ASSERT_NE(nullptr, RemapObsoleteTypeID(&old));
    EXPECT_EQ(319, RemapObsoleteTypeID(&old)->persistentTypeID);
}

TEST(SerializedFileTables, ScriptsOfTheDefaultResourcesBecomeTheBuiltinScriptType)
{
    struct Case
    {
        const char* path;
        uint32_t guidWord2;
        int64_t scriptLocalID;
        int32_t expectedType;
    };
    // Either sign is enough to recognise the default resources: the path, or the value 14 in GUID
    // word 2. The second row has a foreign path and is still recognised. The script's local id
    // must match as well, so 12001 stays a plain script behaviour with type 114.
    const Case kCases[] = {
        {"library/kavri default resources", 0x77, 12000, 218},
        {"somewhere else", 14, 12000, 218},
        {"library/kavri default resources", 0x77, 12001, 114},
        {"sharedassets1.assets", 0x77, 12000, 114},
    };
    for (const Case& c : kCases)
    {
        SerializedFileModel model = RoundTripModel(17, false, false);
        model.types[0].persistentTypeID = kMonoBehaviourPersistentTypeID;
        model.types[0].scriptTypeIndex = 0;
        model.scriptTypes[0] = SerializedFileScriptType{1, c.scriptLocalID};
        model.externals[0].pathName = c.path;
        // Clears the words that RoundTripModel had set, so the one assigned next is the sole part
        // of the GUID that can influence the result.
        model.externals[0].guid = GUID();
        model.externals[0].guid.data[2] = c.guidWord2;
        OpenedFile opened(Write(model));
        ASSERT_EQ(0, opened.result) << c.path;
        const TypeRecord* type = opened.file.GetTypeOfObject(-3);
        ASSERT_NE(nullptr, type);
        EXPECT_EQ(c.expectedType, type->persistentTypeID) << c.path << " " << c.scriptLocalID;
    }
}

TEST(SerializedFileTables, AddedExternalReferencesKeepTheirCopies)
{
    SerializedFile file(kMemSerialization);
    ExternalFileReference reference;
    reference.m_PathName.Assign("library/kavri default resources");
    reference.m_Type = 3;
    for (int i = 0; i < 1500; ++i)
        file.AddExternalRef(reference);
    ASSERT_EQ(1500u, file.GetExternalReferences().size());
    // Remembers where the first element lives so that the next addition can be shown to leave it
    // in place.
    const ExternalFileReference* first = &file.GetExternalReferences()[0];
    file.AddExternalRef(reference);
    EXPECT_EQ(first, &file.GetExternalReferences()[0]);
    EXPECT_STREQ("library/kavri default resources", file.GetExternalReferences()[1499].m_PathName.c_str());
    // The same external gives 218 for one local id and -1, meaning no builtin type, for the id
    // just below it.
    EXPECT_EQ(218, BuiltinScriptTypeID(reference, 12000));
    EXPECT_EQ(-1, BuiltinScriptTypeID(reference, 11999));
}

// ---- damage ----

namespace
{
    // Opens damaged bytes and, when they open, reads every object into the test class.
    void OpenAndReadAll(const std::vector<uint8_t>& bytes)
    {
        // A refusal is an acceptable outcome for damaged bytes, so the function returns without a
        // failure. What it demands is that a file which does open is consistent and that its
        // objects can be read to the end.
        OpenedFile opened(bytes);
        if (opened.result != 0)
            return;
        // The start is widened to 64 bits before the size is added. In 32 bits a damaged start of
        // 0xFFFFFFF0 plus a size of 0x20 would wrap to 0x10 and pass the bounds check. A failed
        // assertion leaves this function but not the sweep that called it.
        for (const ObjectTableEntry& object : opened.file.GetObjects())
        {
            // Every object lies inside the file.
            ASSERT_LE(uint64_t(object.m_ByteStart) + object.m_ByteSize, bytes.size());
            // The fields are not compared, since damaged data may well decode to other values.
            RoundTripObject read(kMemTempAlloc);
            opened.file.ReadObject(object.m_LocalIdentifier, kCreateObjectDefault, true, nullptr, nullptr, read);
        }
    }
}

TEST(SerializedFileDamage, EveryTruncationIsRefused)
{
    for (bool trees : {true, false})
    {
        std::vector<uint8_t> bytes = Write(RoundTripModel(17, false, trees));
        // Runs from the empty file to one byte short of the full size. The full length is left out
        // because that file is intact and would open.
        for (size_t length = 0; length < bytes.size(); ++length)
        {
            OpenedFile opened(std::vector<uint8_t>(bytes.begin(), bytes.begin() + length));
            EXPECT_EQ(-1, opened.result) << length;
        }
    }
}

TEST(SerializedFileDamage, EveryTruncationOfAnOldFormatIsRefused)
{
    // Format 8 has its metadata at the end, so a cut removes part of the tables, whereas a short
    // cut from format 17 above may remove nothing but object data. Both kinds have to be noticed.
    std::vector<uint8_t> bytes = Write(RoundTripModel(8, true, true));
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        OpenedFile opened(std::vector<uint8_t>(bytes.begin(), bytes.begin() + length));
        EXPECT_EQ(-1, opened.result) << length;
    }
}

namespace
{
    struct FlipCase
    {
        int formatVersion;
        // Combined with a byte by exclusive or, so any mask other than zero is sure to change it.
        // 0x01 makes a small change to a count or offset, 0x80 a large one, and 0xFF turns 0x10
        // into 0xEF.
        uint8_t mask;
    };
    class SerializedFileMetadataFlips : public testing::TestWithParam<FlipCase> {};
}

TEST_P(SerializedFileMetadataFlips, EveryFlippedHeaderOrMetadataByteGivesARefusalOrAConsistentFile)
{
    SerializedFileModel model = RoundTripModel(GetParam().formatVersion, false, true);
    SerializedFileWriter writer(model);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.WriteToBuffer(bytes));
    // The sweep stops where the metadata ends. Bytes of the objects are damaged by a separate test
    // below.
    const size_t metadataEnd = writer.GetLayout().metadataOffset + writer.GetLayout().metadataSize;
    // Takes in the messages that the many damaged files produce; nothing is asserted about their
    // text.
    LogTestCapture capture;
    for (size_t offset : SweepPositions(metadataEnd))
    {
        // Starts again from the intact bytes, so a single byte is damaged at a time and a failure
        // can be traced to its offset.
        std::vector<uint8_t> damaged = bytes;
        damaged[offset] ^= GetParam().mask;
        OpenAndReadAll(damaged);
    }
}

INSTANTIATE_TEST_SUITE_P(TwoFormats, SerializedFileMetadataFlips,
    testing::Values(FlipCase{9, 0x01}, FlipCase{9, 0xFF}, FlipCase{17, 0x01}, FlipCase{17, 0x80}, FlipCase{17, 0xFF}),
    [](const testing::TestParamInfo<FlipCase>& info) { return "Format" + std::to_string(info.param.formatVersion) + "Mask" + std::to_string(info.param.mask); });

TEST(SerializedFileDamage, ObjectDataFlipsNeverReadOutsideTheObject)
{
    // Written without type trees, so the objects are read straight through as a stream and a
    // damaged length inside the data reaches the reader directly.
    std::vector<uint8_t> bytes = Write(RoundTripModel(17, false, false));
    OpenedFile clean(bytes);
    ASSERT_EQ(0, clean.result);
    // The intact file is opened first to learn where the object lies. Its start can index the byte
    // vector directly because the file begins at byte 0 of the buffer.
    const uint32_t start = clean.file.GetByteStart(-3);
    const uint32_t size = clean.file.GetByteSize(-3);
    LogTestCapture capture;
    for (uint32_t offset = start; offset < start + size; ++offset)
    {
        std::vector<uint8_t> damaged = bytes;
        damaged[offset] ^= 0xFF;
        OpenAndReadAll(damaged);
    }
}

// Writes the seed corpus of the SerializedFile fuzz target from the writer's samples (run by hand
// with --gtest_also_run_disabled_tests from the source folder).
TEST(SerializedFileDamage, DISABLED_WriteSerializedFileFuzzSeeds)
{
    const std::string folder = "Runtime/Serialization/FuzzCorpus/SerializedFile/";
    for (const SampleFile& sample : MakeSampleFiles())
    {
        std::vector<uint8_t> bytes = Write(sample.model);
        FILE* out = fopen((folder + sample.name).c_str(), "wb");
        // The folder is not created here, so a wrong working directory shows up as a null handle,
        // with the path in the message.
        ASSERT_NE(nullptr, out) << folder + sample.name;
        fwrite(bytes.data(), 1, bytes.size(), out);
        fclose(out);
    }
    // Files of the class the fuzz target reads into.
    const RoundTripCase kOwn[] = {{17, false, true}, {17, true, true}, {17, false, false}, {9, false, true}};
    for (const RoundTripCase& c : kOwn)
    {
        std::vector<uint8_t> bytes = Write(RoundTripModel(c.formatVersion, c.bigEndian, c.typeTrees));
        // Little-endian format 17 without trees becomes roundtrip17-le-notypetrees. The name has
        // to reflect all three settings, or one seed would overwrite another.
        const std::string name = "roundtrip" + std::to_string(c.formatVersion) + (c.bigEndian ? "-be" : "-le") + (c.typeTrees ? "" : "-notypetrees");
        FILE* out = fopen((folder + name).c_str(), "wb");
        ASSERT_NE(nullptr, out) << folder + name;
        fwrite(bytes.data(), 1, bytes.size(), out);
        fclose(out);
    }
}
