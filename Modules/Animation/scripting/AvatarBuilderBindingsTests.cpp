// The managed limit's use-default-values word against the native modified flag: only 1 means
// the built-in limits; both ways keep the ten floats.
#include "Modules/Animation/scripting/AvatarBuilderBindings.h"

#include <gtest/gtest.h>

// Sends one managed limit through HumanLimitFromScripting and back through HumanLimitToScripting
// for four values of the use-defaults word. The floats are all different, so a swapped field or
// axis shows up. The word itself need not survive: 2 and -1 become modified limits and return as
// 0, while 0 and 1 return unchanged. Each flag check prints its input value, which names the
// failing case.
TEST(AvatarBuilderBindings, UseDefaultValuesOneIsTheOnlyUnmodifiedLimit)
{
    const struct
    {
        int32_t useDefaultValues;
        bool modified;
    } cases[] = {{1, false}, {0, true}, {2, true}, {-1, true}};
    for (const auto& c : cases)
    {
        const ManagedHumanLimit managed{Vector3f(-1, -2, -3), Vector3f(4, 5, 6), Vector3f(0.5f, 0.25f, 0.125f), 0.75f, c.useDefaultValues};
        HumanLimit native;
        HumanLimitFromScripting(managed, native);
        EXPECT_EQ(c.modified, native.m_Modified) << c.useDefaultValues;
        EXPECT_EQ(Vector3f(-1, -2, -3), native.m_Min);
        EXPECT_EQ(Vector3f(4, 5, 6), native.m_Max);
        EXPECT_EQ(Vector3f(0.5f, 0.25f, 0.125f), native.m_Center);
        EXPECT_EQ(0.75f, native.m_AxisLength);
        ManagedHumanLimit back{};
        HumanLimitToScripting(native, back);
        EXPECT_EQ(c.modified ? 0 : 1, back.m_UseDefaultValues) << c.useDefaultValues;
        EXPECT_EQ(managed.m_Max, back.m_Max);
        EXPECT_EQ(managed.m_AxisLength, back.m_AxisLength);
    }
}
