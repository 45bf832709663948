// Tests of persistent pointers: stored type names and resolution through the instance-id map.
#include "Runtime/Objects/PPtr.h"

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/InstanceIDMap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
TypeRecord g_PPtrTargetType;

class PPtrTarget : public Object
{
public:
    PPtrTarget() : Object(kMemBaseObject) {}
    const TypeRecord* GetType() const override { return &g_PPtrTargetType; }
    static const TypeRecord* GetTypeRecord() { return &g_PPtrTargetType; }
};
}

TEST(PPtr, StoredTypeNameIsPPtrOfTheClassNameAndKeptOnce)
{
    g_PPtrTargetType.className = "PPtrTarget";
    EXPECT_STREQ("PPtr<Object>", PPtr<Object>::GetTypeString());
    const char* first = PPtr<PPtrTarget>::GetTypeString();
    EXPECT_STREQ("PPtr<PPtrTarget>", first);
    EXPECT_EQ(first, PPtr<PPtrTarget>::GetTypeString());
    // A name that only extends another is a different name.
    EXPECT_STREQ("PPtr<PPtrTargetX>", GetPPtrTypeName("PPtrTargetX"));
    EXPECT_STREQ("PPtr<PPtrTarget>", GetPPtrTypeName("PPtrTarget"));
}

TEST(PPtr, ResolvesLiveObjectsAndGivesNullForZeroOrUnknownIds)
{
    PPtrTarget target;
    Object::AssignInstanceID(&target);
    PPtr<PPtrTarget> reference(target.GetInstanceID());
    EXPECT_EQ(&target, reference.Get());
    EXPECT_EQ(nullptr, PPtr<PPtrTarget>().Get());
    EXPECT_EQ(nullptr, PPtr<PPtrTarget>(-123456).Get());
    LockObjectMutex();
    UnregisterObject(&target);
    UnlockObjectMutex();
    EXPECT_EQ(nullptr, reference.Get());
}
