// The float property binding table: paths bound by their CRC-32, curves reaching the property's
// getter and setter with their object, object-reference curves refused, the first of two equal
// paths winning and a full table taking nothing more.
#include "Runtime/Objects/FloatPropertyBindingTable.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Drives the table from registration to binding to value access, using getters and setters that
// log their calls here. The log is shared by the whole file, so a test clears it before the calls
// it wants to compare. Bindings are made through BindPath or filled by hand with a hash, which
// lets GetBoundType be checked apart from BindPath.
std::vector<std::string> s_Calls;
// A made-up address that is only compared, never dereferenced.
Object* const kTarget = reinterpret_cast<Object*>(uintptr_t(0x1000));

// Each N is a separate function, so the log and the result tell which property was reached: N = 1
// returns 1.5.
template<int N>
float Get(Object* target)
{
    s_Calls.push_back("get " + std::to_string(N) + (target == kTarget ? " target" : " other"));
    return float(N) + 0.5f;
}

template<int N>
void Set(Object* target, float value)
{
    // std::to_string writes six decimals, so 2.5 is logged as 2.500000.
    s_Calls.push_back("set " + std::to_string(N) + (target == kTarget ? " target " : " other ") + std::to_string(value));
}

uint32_t Hash(const char* path)
{
    return ComputeCRC32(path, std::strlen(path));
}

GenericBinding Binding(bool isPPtrCurve)
{
    GenericBinding binding = {};
    binding.isPPtrCurve = isPPtrCurve ? 1 : 0;
    return binding;
}
} // namespace

TEST(FloatPropertyBindingTable, ACurveOnAPropertyPathReachesItsGetterAndSetter)
{
    FloatPropertyBindingTable table;
    table.AddProperty("m_Color.r", &kTypeRecordFloat, Get<0>, Set<0>);
    table.AddProperty("m_Parameters.widthMultiplier", &kTypeRecordFloat, Get<1>, Set<1>);
    table.AddProperty("m_DrawHalo", &kTypeRecordBool, Get<2>, Set<2>);

    GenericBinding binding = Binding(false);
    ASSERT_TRUE(table.BindPath(binding, EngineString("m_Parameters.widthMultiplier", kMemString), false));
    EXPECT_EQ(Hash("m_Parameters.widthMultiplier"), binding.attribute);
    BoundCurve curve = {};
    curve.customBinding = &table;
    curve.targetObject = kTarget;
    // The target is not looked at: any object of the registered class binds.
    EXPECT_EQ(&kTypeRecordFloat, table.GetBoundType(nullptr, binding, curve));
    EXPECT_EQ(1, FloatPropertyBindingTable::GetPropertyIndex(curve));

    s_Calls.clear();
    EXPECT_EQ(1.5f, table.GetFloatValue(curve));
    table.SetFloatValue(curve, 2.5f);
    EXPECT_EQ((std::vector<std::string>{"get 1 target", "set 1 target 2.500000"}), s_Calls);

    // The same binding and curve are used again: the new hash and index replace those of the
    // earlier property.
    ASSERT_TRUE(table.BindPath(binding, EngineString("m_DrawHalo", kMemString), false));
    EXPECT_EQ(&kTypeRecordBool, table.GetBoundType(kTarget, binding, curve));
    EXPECT_EQ(2, FloatPropertyBindingTable::GetPropertyIndex(curve));
}

TEST(FloatPropertyBindingTable, UnknownPathsObjectReferenceCurvesAndAnEmptyTableBindNothing)
{
    FloatPropertyBindingTable empty;
    GenericBinding binding = Binding(false);
    BoundCurve curve = {};
    EXPECT_FALSE(empty.BindPath(binding, EngineString("m_Parameters.widthMultiplier", kMemString), false));
    // Filled in by hand because the refused BindPath stored nothing; the lookup then fails for
    // lack of properties.
    binding.attribute = Hash("m_Parameters.widthMultiplier");
    EXPECT_EQ(nullptr, empty.GetBoundType(kTarget, binding, curve));

    FloatPropertyBindingTable table;
    table.AddProperty("m_Parameters.widthMultiplier", &kTypeRecordFloat, Get<0>, Set<0>);
    // An arbitrary marker that shows whether a refusal wrote to the binding.
    binding.attribute = 77;
    // The start of a registered path is not enough, since the whole path is hashed.
    EXPECT_FALSE(table.BindPath(binding, EngineString("m_Parameters.width", kMemString), false));
    EXPECT_EQ(77u, binding.attribute) << "a refused path leaves the binding alone";
    EXPECT_FALSE(table.BindPath(binding, EngineString("m_Parameters.widthMultiplier", kMemString), true));
    GenericBinding reference = Binding(true);
    // The hash is a registered one, so the null answer can only come from the object-reference
    // flag.
    reference.attribute = Hash("m_Parameters.widthMultiplier");
    EXPECT_EQ(nullptr, table.GetBoundType(kTarget, reference, curve));
}

TEST(FloatPropertyBindingTable, TheSixteenthPropertyIsFoundTheFirstOfTwoEqualPathsWinsAndAFullTableTakesNoMore)
{
    FloatPropertyBindingTable table;
    table.AddProperty("same", &kTypeRecordFloat, Get<0>, Set<0>);
    table.AddProperty("same", &kTypeRecordBool, Get<1>, Set<1>);
    // Fourteen more fill the table to 16, and each name's number equals its index. The temporary
    // string may die after the call because only its hash is kept.
    for (int i = 2; i < FloatPropertyBindingTable::kMaxProperties; ++i)
        table.AddProperty(("p" + std::to_string(i)).c_str(), &kTypeRecordFloat, Get<2>, Set<2>);
    EXPECT_EQ(16, table.GetPropertyCount());
    EXPECT_EQ(0, table.FindPropertyIndex(Hash("same")));
    EXPECT_EQ(15, table.FindPropertyIndex(Hash("p15")));
    {
        LogTestCapture capture;
        table.AddProperty("seventeenth", &kTypeRecordFloat, Get<3>, Set<3>);
        // Stops the test here if nothing was logged, as the next lines index the first entry.
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_NE(0u, capture.listened[0].mode & kLogModeAssert) << "a seventeenth property is reported as an assertion";
        EXPECT_NE(std::string::npos, capture.listened[0].text.find(kFloatPropertyTableFullMessage));
    }
    EXPECT_EQ(16, table.GetPropertyCount());
    // The refused property would have brought Get<3>.
    EXPECT_TRUE(table.getters[15] == &Get<2>) << "the last entry is untouched";
    EXPECT_EQ(-1, table.FindPropertyIndex(Hash("seventeenth")));

    GenericBinding binding = Binding(false);
    BoundCurve curve = {};
    ASSERT_TRUE(table.BindPath(binding, EngineString("same", kMemString), false));
    // The second registration has the bool type, so the float type and index 0 both point to the
    // first.
    EXPECT_EQ(&kTypeRecordFloat, table.GetBoundType(kTarget, binding, curve));
    EXPECT_EQ(0, FloatPropertyBindingTable::GetPropertyIndex(curve));
}
