// NamedObject: renaming keeps the shared string for equal text and replaces it otherwise.
#include "Runtime/Scene/NamedObject.h"

#include <gtest/gtest.h>

TEST(NamedObject, EqualTextKeepsTheSharedStringAndNewTextReplacesIt)
{
    NamedObject object(kMemBaseObject);
    EXPECT_STREQ("", object.GetName());
    object.SetName("Rock material");
    const char* first = object.GetName();
    object.SetName("Rock material");
    EXPECT_EQ(first, object.GetName());
    object.SetName("Sand material");
    EXPECT_STREQ("Sand material", object.GetName());
}
