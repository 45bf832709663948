// The input manager's stored form in data files of our own writer: version 2 read back by the
// stream reader (files without type trees) and the type-tree reader, the stored field order, a
// version-1 project gaining the Submit and Cancel axes, and button names that are no keys.
#include "Runtime/Input/InputManager.h"

#include "Runtime/Input/KeyNames.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/ResourceImage.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Tools/DataWriter/SerializedFileWriter.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Checks that an InputManager survives being stored and loaded, both as whole files held in memory
// and as bare transfer bytes read with or without a type tree. ModelOf turns a class that has a
// Transfer method into a file model, OpenedManagerFile writes and opens that model, and its Read
// fills a manager and tells which reader ran. Tests of the current layout pass an InputManager as
// the layout. Tests of other layouts pass a StoredManager, whose different fields send the load
// through the type-tree reader.
constexpr int32_t kInputManagerPersistentTypeID = 13;
// ModelOf stores the object under this id and OpenedManagerFile::Read asks for it by the same id,
// so the two must stay in step.
constexpr int64_t kManagerLocalID = 2;

// A project's axes that differ from the defaults in every stored field.
void FillProjectAxes(InputManager& manager)
{
    // A new manager already holds the default axes; without the clear, "Steer" would not be at
    // index 0, where the tests look for it.
    manager.GetAxes().clear();
    InputAxis& steer = manager.GetAxes().push_back(InputAxis("Steer"));
    steer.descriptiveName = "Right";
    steer.descriptiveNegativeName = "Left";
    // Buttons are codes in memory and names in the file, so the names chosen here are ones
    // KeyNames knows: "page up" is 273 + 7 = 280, and "joystick 16 button 19" is 350 + 20 * 15 +
    // 19 = 669.
    steer.positiveButton = KeyNameToKeyCode(EngineString("page up"));
    steer.negativeButton = KeyNameToKeyCode(EngineString("joystick 16 button 19"));
    steer.altPositiveButton = KeyNameToKeyCode(EngineString("mouse 6"));
    steer.altNegativeButton = KeyNameToKeyCode(EngineString("["));
    steer.gravity = 2.5f;
    steer.dead = 0.25f;
    steer.sensitivity = 7.0f;
    steer.snap = true;
    steer.invert = true;
    steer.type = kInputAxisJoystickAxis;
    steer.axis = 27;
    steer.joyNum = 16;
    // Only the name and one button are set, so this axis also carries the constructor's values
    // through storage. The round-trip test later presses 'q' to reach it by its name.
    InputAxis& named = manager.GetAxes().push_back(InputAxis("A name longer than the fifteen inline characters"));
    named.positiveButton = 'q';
}

// Compares the axes pairwise and in order; floats must match exactly, since storing them involves
// no rounding. A failed size check leaves only this helper, and the calling test goes on.
void ExpectSameAxes(const InputManager& read, const InputManager& written)
{
    ASSERT_EQ(read.GetAxes().size(), written.GetAxes().size());
    for (size_t i = 0; i < read.GetAxes().size(); ++i)
    {
        const InputAxis& a = read.GetAxes()[i];
        const InputAxis& b = written.GetAxes()[i];
        EXPECT_EQ(a.GetName(), b.GetName()) << i;
        // The expected hash is computed afresh from the written name, so a reader that restores
        // the name but leaves an old hash in place fails here.
        EXPECT_EQ(a.GetNameHash(), HashInputAxisName(b.GetName().c_str(), b.GetName().size())) << i;
        EXPECT_EQ(a.descriptiveName, b.descriptiveName) << i;
        EXPECT_EQ(a.descriptiveNegativeName, b.descriptiveNegativeName) << i;
        EXPECT_EQ(a.positiveButton, b.positiveButton) << i;
        EXPECT_EQ(a.negativeButton, b.negativeButton) << i;
        EXPECT_EQ(a.altPositiveButton, b.altPositiveButton) << i;
        EXPECT_EQ(a.altNegativeButton, b.altNegativeButton) << i;
        EXPECT_EQ(a.gravity, b.gravity) << i;
        EXPECT_EQ(a.dead, b.dead) << i;
        EXPECT_EQ(a.sensitivity, b.sensitivity) << i;
        EXPECT_EQ(a.snap, b.snap) << i;
        EXPECT_EQ(a.invert, b.invert) << i;
        EXPECT_EQ(a.type, b.type) << i;
        EXPECT_EQ(a.axis, b.axis) << i;
        EXPECT_EQ(a.joyNum, b.joyNum) << i;
    }
}

// One file of our writer holding one InputManager, opened from memory.
struct OpenedManagerFile
{
    // Declared before the reader that points at it and the file that reads through that reader.
    // Members are destroyed in reverse order, so the bytes outlive both users; keep this order.
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
    MemoryCacheReader reader{&bytes};
    SerializedFile file{kMemSerialization};
    // Starts at a value other than 0, so the tests' check for 0 can pass only through what the
    // open call returned.
    int result = -2;

    // Writes the model to bytes and opens them at once. GoogleTest's fatal assertions can't be
    // used in a constructor, so an empty write is only recorded here, and each test asserts on
    // result before it reads.
    explicit OpenedManagerFile(const SerializedFileModel& model)
    {
        std::string error;
        const std::vector<uint8_t> data = WriteSerializedFile(model, &error);
        EXPECT_FALSE(data.empty()) << error;
        // The written data is a local that ends with the constructor, so it is put into the member
        // the reader was built on. This must come before the open call, which reads through that
        // reader.
        bytes.assign(data.data(), data.data() + data.size());
        result = file.InitializeReadFromReader(&reader, false, ResourceImageGroup(), 0, 0, kSerializedFileReadToEnd);
    }

    // The manager as the loader reads it; whether the type-tree reader was used.
    bool Read(InputManager& manager)
    {
        // ReadObject reports the choice of reader through this flag, which is then the return
        // value.
        bool safeRead = false;
        file.ReadObject(kManagerLocalID, kCreateObjectDefault, true, nullptr, &safeRead, manager);
        return safeRead;
    }
};

// Registers the layout under InputManager's type id and name even when it is a StoredManager. The
// loader therefore takes the data for an InputManager whose stored fields differ from the class's
// own.
template<class Layout>
SerializedFileModel ModelOf(Layout& layout, bool typeTrees)
{
    SerializedFileModel model;
    model.formatVersion = 17;
    // Without trees the file does not describe its fields, and only the class's own layout can be
    // read back. The tests that store a StoredManager therefore pass true.
    model.hasTypeTrees = typeTrees;
    AddTransferredType(model, kInputManagerPersistentTypeID, layout, "InputManager");
    AddTransferredObject(model, kManagerLocalID, 0, layout);
    return model;
}

// GoogleTest calls SetUp before each test body, so the class numbering is in place before a test
// writes or reads by type id.
class InputManagerTransferTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureEngineClassesNumbered(); }
};

// An older or foreign stored layout: the axis records of a given version with their buttons by
// name, under a manager of a given version.
struct StoredAxis
{
    EngineString name{kMemString};
    EngineString positive{kMemString};
    EngineString negative{kMemString};
    float sensitivity = 1.0f;
    int32_t type = 0;

    // The tree must name the record as the manager's own axes are named, which the field-order
    // test shows to be InputAxis, although the C++ type here is another.
    static const char* GetTypeString() { return "InputAxis"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The record's version stays at 3 in all cases; the tests vary only the version of the
        // manager around it.
        transfer.SetVersion(3);
        // The names are those of the real axis record, so the type-tree reader can match them.
        // Fields left out, such as gravity and dead, are absent from the file, and that makes this
        // a different layout.
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(negative, "negativeButton");
        transfer.Transfer(positive, "positiveButton");
        transfer.Transfer(sensitivity, "sensitivity");
        transfer.Transfer(type, "type");
    }
};

struct StoredManager
{
    // OneStoredAxis overwrites this before the model is built. It becomes the stored version of
    // the manager, which decides whether the load adds Submit and Cancel.
    int version = 1;
    dynamic_array<StoredAxis> axes{kMemTempAlloc};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(axes, "m_Axes");
    }
};

// Builds a manager with the single axis "Thrust". The positive button is the caller's, so a test
// can pass a name that is no key, while the negative one is always a valid name.
StoredManager OneStoredAxis(int version, const char* positive)
{
    StoredManager stored;
    stored.version = version;
    StoredAxis& axis = stored.axes.push_back(StoredAxis());
    axis.name = "Thrust";
    axis.positive = positive;
    axis.negative = "left shift";
    return stored;
}
}

TEST_F(InputManagerTransferTest, Version2RoundTripThroughTheStreamAndTypeTreeReaders)
{
    InputManager written(kMemDefault);
    FillProjectAxes(written);
    // With true, the file carries a tree made from the class itself. Read must still answer false,
    // because a tree equal to the current layout needs no conversion.
    for (bool typeTrees : {false, true})
    {
        OpenedManagerFile opened(ModelOf(written, typeTrees));
        ASSERT_EQ(opened.result, 0);
        InputManager read(kMemDefault);
        EXPECT_FALSE(opened.Read(read)) << "the class layout itself is read by the stream reader";
        ExpectSameAxes(read, written);
        // The hash is current after the read: the axes answer by name.
        read.SetKeyState('q', true);
        EXPECT_TRUE(read.GetButtonDown(EngineString("A name longer than the fifteen inline characters")));
    }
    // The converting reader over the same layout gives the same manager, and writes the same bytes.
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(written, tree, 0);
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(written);
    InputManager typed(kMemDefault);
    ReadWithTypeTree(typed, tree, bytes);
    ExpectSameAxes(typed, written);
    // Writing the converted manager again and comparing bytes also catches a stored field that
    // ExpectSameAxes does not compare.
    EXPECT_EQ(WriteWithStreamTransfer(typed), bytes);
    // The defaults too: 18 axes, and none is added to a version-2 project.
    InputManager defaults(kMemDefault);
    InputManager readDefaults(kMemDefault);
    // The tree made from the project's manager serves here too: it describes the fields, not the
    // values, and the number of axes comes from the bytes.
    ReadWithTypeTree(readDefaults, tree, WriteWithStreamTransfer(defaults));
    ExpectSameAxes(readDefaults, defaults);
}

TEST_F(InputManagerTransferTest, StoredFieldsInTheirOrderWithButtonsAsKeyNames)
{
    InputManager manager(kMemDefault);
    FillProjectAxes(manager);
    // Leaves only "Steer", so the count at the start of the bytes is 1 and the button names
    // searched for below belong to one axis.
    manager.GetAxes().resize_initialized(1);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(manager, tree, 0);
    EXPECT_EQ(TypeTreeNodeAt(tree.Root())->m_Version, 2);
    const std::vector<StoredTreeField> root = RootFields(tree);
    ASSERT_EQ(root.size(), 1u);
    EXPECT_EQ(root[0].name, "m_Axes");
    EXPECT_EQ(root[0].type, "vector");
    const std::string dump = DumpTree(tree);
    const char* const order[] = {"data Type:InputAxis", "m_Name Type:string", "descriptiveName Type:string",
        "descriptiveNegativeName Type:string", "negativeButton Type:string", "positiveButton Type:string", "altNegativeButton Type:string",
        "altPositiveButton Type:string", "gravity Type:float", "dead Type:float", "sensitivity Type:float", "snap Type:bool",
        "invert Type:bool", "type Type:int", "axis Type:int", "joyNum Type:int"};
    // Each search starts where the previous field was found, so a field stored too early is not
    // found and the test fails. The search is case sensitive: "positiveButton" can't match inside
    // "altPositiveButton".
    size_t at = 0;
    for (const char* field : order)
    {
        const size_t found = dump.find(field, at);
        ASSERT_NE(found, std::string::npos) << field << "\n" << dump;
        at = found;
    }
    // The bytes: count, name, the two descriptive names, then the buttons' names.
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(manager);
    EXPECT_EQ(ReadAt<int32_t>(bytes, 0), 1);
    const std::string text(bytes.begin(), bytes.end());
    const size_t negative = text.find("joystick 16 button 19");
    const size_t positive = text.find("page up");
    const size_t altNegative = text.find("[");
    const size_t altPositive = text.find("mouse 6");
    EXPECT_LT(negative, positive);
    EXPECT_LT(positive, altNegative);
    EXPECT_LT(altNegative, altPositive);
    // A code with no name (past the table) is stored as the empty name and read back as 0.
    manager.GetAxes()[0].positiveButton = 700;
    InputManager read(kMemDefault);
    ReadWithStreamTransfer(read, WriteWithStreamTransfer(manager));
    EXPECT_EQ(read.GetAxes()[0].positiveButton, 0);
}

TEST_F(InputManagerTransferTest, Version1ProjectsGainSubmitAndCancel)
{
    struct Case
    {
        int version;
        // Axes expected after the load: the one stored, plus three added ones (two named Submit,
        // one Cancel) for versions 0 and 1, which makes 4. Version 2 adds none.
        size_t axes;
    };
    for (const Case& c : {Case{1, 4}, Case{0, 4}, Case{2, 1}})
    {
        StoredManager stored = OneStoredAxis(c.version, "space");
        OpenedManagerFile opened(ModelOf(stored, true));
        ASSERT_EQ(opened.result, 0);
        InputManager read(kMemDefault);
        EXPECT_TRUE(opened.Read(read)) << "another layout goes through the type-tree reader";
        ASSERT_EQ(read.GetAxes().size(), c.axes) << c.version;
        const InputAxis& thrust = read.GetAxes()[0];
        EXPECT_STREQ(thrust.GetName().c_str(), "Thrust");
        // "space" is code 32, and "left shift" is entry 4 of the modifiers that begin at 300,
        // hence 304.
        EXPECT_EQ(thrust.positiveButton, 32);
        EXPECT_EQ(thrust.negativeButton, 304);
        // Fields the layout does not store keep what the axis read into had: the loader resets
        // the manager to the default axes first, whose first is the keyboard "Horizontal".
        EXPECT_EQ(thrust.dead, 0.001f);
        EXPECT_EQ(thrust.gravity, 3.0f);
        if (c.axes == 4)
        {
            // The added axes follow the stored one. The two Submit axes differ in their buttons,
            // so they are told apart by position, not by name.
            EXPECT_STREQ(read.GetAxes()[1].GetName().c_str(), "Submit");
            EXPECT_STREQ(KeyCodeToKeyName(read.GetAxes()[1].positiveButton).c_str(), "return");
            EXPECT_STREQ(read.GetAxes()[2].GetName().c_str(), "Submit");
            EXPECT_STREQ(KeyCodeToKeyName(read.GetAxes()[2].altPositiveButton).c_str(), "space");
            EXPECT_STREQ(read.GetAxes()[3].GetName().c_str(), "Cancel");
            EXPECT_STREQ(KeyCodeToKeyName(read.GetAxes()[3].altPositiveButton).c_str(), "joystick button 1");
        }
    }
}

TEST_F(InputManagerTransferTest, ButtonNamesThatAreNoKeysReadAsZero)
{
    // Each name just misses the table: the lookup is case sensitive, joysticks are numbered 1 to
    // 16, and mouse buttons 0 to 6.
    for (const char* name : {"Space", "no such key", "joystick 17 button 0", "mouse 7", ""})
    {
        StoredManager stored = OneStoredAxis(2, name);
        OpenedManagerFile opened(ModelOf(stored, true));
        ASSERT_EQ(opened.result, 0);
        InputManager read(kMemDefault);
        opened.Read(read);
        ASSERT_EQ(read.GetAxes().size(), 1u);
        EXPECT_EQ(read.GetAxes()[0].positiveButton, 0) << name;
        // Such a button is never held.
        read.SetKeyState(0, true);
        // Code 0 has just been marked as pressed. If a button of 0 counted as a real key, this
        // step would move the axis away from 0.
        read.ProcessInput(0.1f);
        EXPECT_EQ(read.GetAxis(EngineString("Thrust")), 0.0f) << name;
    }
}

TEST_F(InputManagerTransferTest, ReferenceRemappingOnlyRenewsTheNameHashes)
{
    InputManager manager(kMemDefault);
    // Assigning the field directly leaves the cached hash at the old name's value, which gives the
    // transfer below something to renew.
    manager.GetAxes()[0].m_Name = "Renamed";
    RemapAdd remapper;
    PPtrRemapTransfer transfer(0, true);
    transfer.SetGenerateIDFunctor(&remapper);
    manager.VirtualTransfer(transfer);
    // The remapper records the references it is shown; an empty record means the manager passed it
    // none.
    EXPECT_TRUE(remapper.seen.empty());
    EXPECT_EQ(manager.GetAxes()[0].GetNameHash(), HashInputAxisName("Renamed", 7));
    EXPECT_TRUE(manager.HasAxis(EngineString("Renamed")));
}
