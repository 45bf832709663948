// Tests of copies through serialized data (write, read, compare, copy) and of the reference walk.
#include "Runtime/Serialization/SerializedCopy.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/ReferenceCollector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const char kMemoryCorrupted[] = "The file 'MemoryStream' is corrupted! Remove it and launch kavri again!\n[Position out of bounds!]";

// Type records with hand-set index ranges: CopyNode [1500, 1502) holds CopyNodeDerived 1501.
TypeRecord MakeRecord(const char* name, uint32_t index, uint32_t descendants)
{
    TypeRecord record;
    record.className = name;
    record.runtimeTypeIndex = index;
    record.descendantCount = descendants;
    return record;
}
// The count includes the class itself: 1500 + 2 ends the range at 1502, and a class without
// descendants has 1.
TypeRecord g_CopyNodeType = MakeRecord("CopyNode", 1500, 2);
TypeRecord g_CopyNodeDerivedType = MakeRecord("CopyNodeDerived", 1501, 1);
TypeRecord g_CopyOtherType = MakeRecord("CopyOther", 1600, 1);

// An object with a value, a text, three references and an optional field. It logs the calls a copy
// makes on its destination.
class CopyNode : public Object
{
public:
    CopyNode() : Object(kMemBaseObject) {}
    const TypeRecord* GetType() const override { return &g_CopyNodeType; }
    void CheckConsistency() override { calls.push_back("CheckConsistency"); }
    void OnLoaded() override { calls.push_back("OnLoaded"); }
    bool HasVariableSerializationLayout() const override { return variableLayout; }
    DECLARE_OBJECT_SERIALIZE()

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Object::Transfer(transfer);
        // Like a component's game object: left out of copies.
        if ((transfer.GetFlags() & kSerializeForCopyOption) == 0)
            transfer.Transfer(owner, "m_GameObject");
        transfer.Transfer(value, "m_Value");
        transfer.Transfer(label, "m_Label");
        // This makes the stored layout depend on the instance: two CopyNode objects can have
        // different type trees though their type record is the same.
        if (extended)
            transfer.Transfer(extra, "m_Extra");
        transfer.Transfer(strong, "m_Strong", kStrongPPtrMask);
        transfer.Transfer(weak, "m_Weak");
    }

    PPtr<Object> owner;
    int32_t value = 0;
    EngineString label;
    bool extended = false;
    int32_t extra = 0;
    bool variableLayout = false;
    PPtr<Object> strong;
    PPtr<Object> weak;
    // Names of the hooks in the order they ran, so a test can check both whether a copy happened
    // and its order of steps.
    std::vector<std::string> calls;
};
IMPLEMENT_OBJECT_SERIALIZE(CopyNode)

class CopyNodeDerived : public CopyNode
{
public:
    const TypeRecord* GetType() const override { return &g_CopyNodeDerivedType; }
};

// Lies outside the index range of CopyNode and has a single strong reference, so it can also be a
// link between two nodes in a walk.
class CopyOther : public Object
{
public:
    CopyOther() : Object(kMemBaseObject) {}
    const TypeRecord* GetType() const override { return &g_CopyOtherType; }
    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(next, "m_Next", kStrongPPtrMask);
    }
    PPtr<Object> next;
};
IMPLEMENT_OBJECT_SERIALIZE(CopyOther)

// Registers stack objects in the instance-id map for the test's duration.
class Registered
{
public:
    // Declare it after the object it registers. Locals are destroyed in reverse order, so the
    // object is still alive when the destructor takes it out of the map under the object mutex.
    explicit Registered(Object& object) : m_Object(object) { Object::AssignInstanceID(&object); }
    ~Registered()
    {
        LockObjectMutex();
        UnregisterObject(&m_Object);
        UnlockObjectMutex();
    }
    int32_t id() const { return m_Object.GetInstanceID(); }

private:
    Object& m_Object;
};

std::vector<std::string> Reported(const LogTestCapture& capture)
{
    std::vector<std::string> texts;
    // One trailing line feed is cut off, so the expected texts can be written without it.
    for (const CapturedListenerCall& call : capture.listened)
        texts.push_back(!call.text.empty() && call.text.back() == '\n' ? call.text.substr(0, call.text.size() - 1) : call.text);
    return texts;
}

// The three reference ids are fixed, so two filled nodes differ in value and label alone until a
// test changes more. The optional field is left as it was.
void Fill(CopyNode& node, int32_t value, const char* label)
{
    node.owner.SetInstanceID(77);
    node.value = value;
    node.label = label;
    node.strong.SetInstanceID(5);
    node.weak.SetInstanceID(9);
}
}

TEST(SerializedCopy, WriteThenReadGivesTheSameState)
{
    CopyNode source;
    Fill(source, 42, "forty-two");
    dynamic_array<uint8_t> bytes;
    LogTestCapture capture;
    // Flags of 0 are not a copy, so m_GameObject is written and read back as well.
    WriteObjectToVector(source, bytes, 0);
    CopyNode read;
    ReadObjectFromVector(read, bytes, 0);
    EXPECT_TRUE(capture.listened.empty());
    // Owner, value, label (4 + 9 + 3 padding), two references.
    EXPECT_EQ(12u + 4u + 16u + 24u, bytes.size());
    EXPECT_EQ(77, read.owner.GetInstanceID());
    EXPECT_EQ(42, read.value);
    EXPECT_STREQ("forty-two", read.label.c_str());
    EXPECT_EQ(5, read.strong.GetInstanceID());
    EXPECT_EQ(9, read.weak.GetInstanceID());
}

TEST(SerializedCopy, ReadingBeyondTheBytesReportsAfterTheCursor)
{
    CopyNode source;
    Fill(source, 1, "x");
    dynamic_array<uint8_t> bytes;
    WriteObjectToVector(source, bytes, 0);
    // The state takes 12 + 4 + 8 + 24 = 48 bytes, the label being 4 + 1 + 3 padding. Cutting it to
    // 44 breaks off m_Weak, the last field, while m_Value near the front can still be read.
    bytes.resize_uninitialized(bytes.size() - 4);
    CopyNode read;
    // Starts after the write, so the reports compared below come from the read.
    LogTestCapture capture;
    ReadObjectFromVector(read, bytes, 0);
    EXPECT_EQ((std::vector<std::string>{kMemoryCorrupted, kMemoryCorrupted, "Error while reading serialized data."}), Reported(capture));
    EXPECT_EQ(1, read.value);
}

TEST(SerializedCopy, CopyBetweenDifferentClassesLeavesTheDestinationUntouched)
{
    CopyNode source;
    Fill(source, 3, "three");
    CopyOther destination;
    // A recognizable id, to show that the refused copy wrote nothing here.
    destination.next.SetInstanceID(11);
    LogTestCapture capture;
    CopySerializedData(source, destination);
    EXPECT_EQ((std::vector<std::string>{"Source and Destination Types do not match"}), Reported(capture));
    EXPECT_EQ(11, destination.next.GetInstanceID());
}

TEST(SerializedCopy, CopyKeepsTheGameObjectAndThenChecksAndNotifies)
{
    CopyNode source;
    Fill(source, 8, "eight");
    CopyNode destination;
    // Copy mode leaves m_GameObject out of the bytes, so this id must survive while the other
    // fields are overwritten.
    destination.owner.SetInstanceID(123);
    LogTestCapture capture;
    CopySerializedData(source, destination);
    EXPECT_TRUE(capture.listened.empty());
    EXPECT_EQ(123, destination.owner.GetInstanceID());
    EXPECT_EQ(8, destination.value);
    EXPECT_STREQ("eight", destination.label.c_str());
    EXPECT_EQ(5, destination.strong.GetInstanceID());
    EXPECT_EQ((std::vector<std::string>{"CheckConsistency", "OnLoaded"}), destination.calls);
    EXPECT_TRUE(source.calls.empty());
}

TEST(SerializedCopy, CopyIfChangedDoesNothingForEqualState)
{
    CopyNode source;
    Fill(source, 8, "same");
    CopyNode destination;
    Fill(destination, 8, "same");
    // The comparison works on copy-mode bytes too, so a different owner must not count as a
    // change.
    destination.owner.SetInstanceID(1);
    CopySerializedDataIfChanged(source, destination);
    EXPECT_TRUE(destination.calls.empty());
    destination.value = 9;
    CopySerializedDataIfChanged(source, destination);
    EXPECT_EQ(8, destination.value);
    // Two calls are one CheckConsistency and one OnLoaded: the second attempt copied, the first
    // did not.
    EXPECT_EQ(2u, destination.calls.size());
}

TEST(SerializedCopy, SerializedDataEqualComparesSizesThenBytes)
{
    struct Case
    {
        const char* labelA;
        int32_t valueA;
        const char* labelB;
        int32_t valueB;
        bool equal;
    };
    // The label "abc" takes 4 + 3 + 1 = 8 bytes and "abcde" 4 + 5 + 3 = 12, so that pair already
    // differs in size. The labels "abc" and "abd" give equal sizes and differ in one byte.
    const Case cases[] = {
        {"abc", 1, "abc", 1, true},
        {"abc", 1, "abc", 2, false},
        {"abc", 1, "abcde", 1, false},
        {"abc", 1, "abd", 1, false},
    };
    for (const Case& c : cases)
    {
        CopyNode a;
        Fill(a, c.valueA, c.labelA);
        CopyNode b;
        Fill(b, c.valueB, c.labelB);
        // The owners differ in the equal case as well, which shows that they are not compared.
        b.owner.SetInstanceID(999);
        EXPECT_EQ(c.equal, SerializedDataEqual(a, b)) << c.labelB << " " << c.valueB;
    }
}

TEST(SerializedCopy, ObjectsWhoseLayoutCanVaryAreComparedByTypeTreeFirst)
{
    CopyNode source;
    Fill(source, 4, "four");
    source.variableLayout = true;
    // The source's tree now has m_Extra and the destination's does not, so the copy must be
    // refused before a byte is read.
    source.extended = true;
    source.extra = 44;
    CopyNode destination;
    {
        LogTestCapture capture;
        CopySerializedData(source, destination);
        EXPECT_EQ((std::vector<std::string>{"Source and Destination Types do not match"}), Reported(capture));
        EXPECT_EQ(0, destination.value);
        EXPECT_TRUE(destination.calls.empty());
    }
    // Now both trees have the field. The values still differ, 44 against 0, but a type tree
    // describes the layout and not the values.
    destination.extended = true;
    CopySerializedData(source, destination);
    EXPECT_EQ(44, destination.extra);
    EXPECT_EQ(4, destination.value);
}

TEST(ReferenceCollector, CycleOfStrongReferencesIsWalkedOncePerObject)
{
    CopyNode a;
    CopyNode b;
    CopyNode weaklyHeld;
    Registered ra(a);
    Registered rb(b);
    Registered rc(weaklyHeld);
    // The references a to b and b to a close a cycle, so a walk that did not remember its visits
    // would not end. The third object hangs on a weak reference and is registered, so its absence
    // from the result shows that weak references are not followed.
    a.strong.SetInstanceID(rb.id());
    a.weak.SetInstanceID(rc.id());
    b.strong.SetInstanceID(ra.id());

    InstanceIDSet collected;
    CollectReferencedObjects(ra.id(), collected);
    std::vector<int32_t> ids(collected.begin(), collected.end());
    // The set is expected in ascending id order, whichever of the two objects got the lower id.
    const int32_t low = ra.id() < rb.id() ? ra.id() : rb.id();
    const int32_t high = ra.id() < rb.id() ? rb.id() : ra.id();
    EXPECT_EQ((std::vector<int32_t>{low, high}), ids);
    // The walk never alters a reference.
    EXPECT_EQ(rb.id(), a.strong.GetInstanceID());
}

TEST(ReferenceCollector, NullOrMissingReferencesAddNothing)
{
    InstanceIDSet collected;
    // Id 0 is the null reference, and no object is registered under the other id.
    CollectReferencedObjects(0, collected);
    CollectReferencedObjects(-987654, collected);
    EXPECT_EQ(0u, collected.size());

    CopyNode a;
    Registered ra(a);
    a.strong.SetInstanceID(-987654);
    CollectReferencedObjects(ra.id(), collected);
    // The root itself is collected although its one strong reference leads nowhere.
    EXPECT_EQ(1u, collected.size());
    EXPECT_TRUE(collected.Contains(ra.id()));
}

TEST(ReferenceCollector, OfTypeKeepsInstancesOfTheClassAndItsDescendantsInIdOrder)
{
    CopyNode root;
    CopyOther other;
    CopyNodeDerived derived;
    Registered rr(root);
    Registered ro(other);
    Registered rd(derived);
    // The chain runs from root through other to derived. The middle object is not a CopyNode, so
    // derived is found only if the walk goes on through objects that the type filter leaves out.
    root.strong.SetInstanceID(ro.id());
    other.next.SetInstanceID(rd.id());

    dynamic_array<Object*> found;
    CollectReferencedObjectsOfType(rr.id(), found, &g_CopyNodeType);
    ASSERT_EQ(2u, found.size());
    // Run-time ids count down: the derived object, made last, has the lowest id.
    EXPECT_EQ(&derived, found[0]);
    EXPECT_EQ(&root, found[1]);

    dynamic_array<Object*> others;
    CollectReferencedObjectsOfType(rr.id(), others, &g_CopyOtherType);
    ASSERT_EQ(1u, others.size());
    EXPECT_EQ(&other, others[0]);
}
