// The animatable width multiplier of line and trail renderers: the tables each class registers
// with an animation module, curves reading and writing the renderer's record through them (a
// record the frame's geometry work holds is replaced by the renderer's own copy), and nothing
// without a module or without the renderers' record lookup.
#include "Runtime/Effects/LineWidthBinding.h"

#include "Runtime/Effects/LineParameters.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Objects/FloatPropertyBindingTable.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ModuleInterfacesTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Two renderers at made-up addresses; the accessors never look inside the object themselves.
Object* const kLineRenderer = reinterpret_cast<Object*>(uintptr_t(0x1000));
Object* const kTrailRenderer = reinterpret_cast<Object*>(uintptr_t(0x2000));
// The slots the lookup below hands out. A write to a shared record replaces the pointer here,
// which is how the tests see whether a copy was made.
LineParameters* s_LineParameters = nullptr;
LineParameters* s_TrailParameters = nullptr;

// Compares addresses only. Any other address gives null, which the accessors treat as an object
// without a record.
LineParameters** FindParameters(Object& renderer)
{
    if (&renderer == kLineRenderer)
        return &s_LineParameters;
    if (&renderer == kTrailRenderer)
        return &s_TrailParameters;
    return nullptr;
}

// Runs each test against a recording module, the lookup above and one fresh record per renderer,
// on which the slot holds the only reference. No table is registered yet: a test registers the
// class it needs, then binds a curve.
class LineWidthBindingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetAnimationModule(&m_Module);
        SetLineRendererParametersProvider(FindParameters);
        s_LineParameters = LineParameters::Create(kMemRenderer);
        s_TrailParameters = LineParameters::Create(kMemRenderer);
    }
    void TearDown() override
    {
        // Tables are withdrawn while the module is still set, because unregistering reports to the
        // current module. The records go last, once the accessors can no longer reach them.
        UnregisterLineWidthMultiplierBinding();
        UnregisterTrailWidthMultiplierBinding();
        SetLineRendererParametersProvider(nullptr);
        SetAnimationModule(nullptr);
        s_LineParameters->Release();
        s_TrailParameters->Release();
    }

    // Binds the width path through the table registered last and returns the curve.
    BoundCurve Bind(Object* renderer)
    {
        // Needs an earlier registration, and one that is not a withdrawal, whose binding would be
        // null.
        const BindingRecordingAnimationModule::Registration& registration = m_Module.registrations.back();
        GenericBinding binding = {};
        EXPECT_TRUE(registration.binding->BindPath(binding, EngineString(kLineWidthMultiplierPropertyPath, kMemString), false));
        BoundCurve curve = {};
        curve.bindType = uint32_t(registration.bindingType);
        curve.customBinding = registration.binding;
        curve.targetObject = renderer;
        EXPECT_EQ(&kTypeRecordFloat, registration.binding->GetBoundType(renderer, binding, curve));
        // The width is the only property in the table, so its index is 0.
        EXPECT_EQ(0, FloatPropertyBindingTable::GetPropertyIndex(curve));
        return curve;
    }

    // Keeps an entry for each registration call, withdrawals included; those carry a null binding.
    BindingRecordingAnimationModule m_Module;
};
} // namespace

// The log grows to 1, 2 and then 3 entries. The second trail call finds its table pointer set and
// adds nothing, while the withdrawal appends an entry with a null binding instead of erasing the
// first one.
TEST_F(LineWidthBindingTest, EachClassRegistersOneTableUnderItsTypeAndWithdrawsItAtCleanup)
{
    RegisterTrailWidthMultiplierBinding();
    RegisterTrailWidthMultiplierBinding();
    ASSERT_EQ(1u, m_Module.registrations.size()) << "registered once";
    EXPECT_EQ(&kTypeRecordTrailRenderer, m_Module.registrations[0].type);
    EXPECT_EQ(30, m_Module.registrations[0].bindingType);
    RegisterLineWidthMultiplierBinding();
    ASSERT_EQ(2u, m_Module.registrations.size());
    EXPECT_EQ(&kTypeRecordLineRenderer, m_Module.registrations[1].type);
    EXPECT_EQ(29, m_Module.registrations[1].bindingType);
    // Each class has its own table, since the getter and setter are stored in it.
    EXPECT_NE(m_Module.registrations[0].binding, m_Module.registrations[1].binding);

    UnregisterTrailWidthMultiplierBinding();
    ASSERT_EQ(3u, m_Module.registrations.size());
    EXPECT_EQ(&kTypeRecordTrailRenderer, m_Module.registrations[2].type);
    EXPECT_EQ(30, m_Module.registrations[2].bindingType);
    EXPECT_EQ(nullptr, m_Module.registrations[2].binding);
}

// Only the slot refers to the trail record, so making it private keeps the same record and the
// pointer must not change.
TEST_F(LineWidthBindingTest, ACurveOnATrailRendererWritesItsRecordInPlaceWhenUnshared)
{
    RegisterTrailWidthMultiplierBinding();
    const BoundCurve curve = Bind(kTrailRenderer);
    EXPECT_EQ(30u, curve.bindType);
    LineParameters* const before = s_TrailParameters;
    curve.customBinding->SetFloatValue(curve, 2.5f);
    EXPECT_EQ(before, s_TrailParameters) << "no copy for the only holder";
    EXPECT_EQ(2.5f, s_TrailParameters->widthMultiplier);
    EXPECT_EQ(2.5f, curve.customBinding->GetFloatValue(curve));
    EXPECT_EQ(1.0f, s_LineParameters->widthMultiplier) << "the other renderer is untouched";
    curve.customBinding->SetFloatValue(curve, -3.0f);
    EXPECT_EQ(-3.0f, GetTrailRendererWidthMultiplier(kTrailRenderer)) << "stored unchecked";
}

// The extra reference plays the part of the frame's geometry work. It raises the count from 1 to
// 2, so the write puts a copy in the slot and gives up the renderer's reference on the old record,
// leaving each with a count of 1.
TEST_F(LineWidthBindingTest, ACurveOnALineRendererWhoseRecordTheFrameHoldsWritesIntoACopy)
{
    RegisterLineWidthMultiplierBinding();
    const BoundCurve curve = Bind(kLineRenderer);
    EXPECT_EQ(29u, curve.bindType);
    LineParameters* const held = s_LineParameters;
    held->AddRef();
    held->widthMultiplier = 4.0f;
    curve.customBinding->SetFloatValue(curve, 0.5f);
    ASSERT_NE(held, s_LineParameters);
    EXPECT_EQ(1, s_LineParameters->GetRefCount());
    EXPECT_EQ(0.5f, s_LineParameters->widthMultiplier);
    EXPECT_EQ(1, held->GetRefCount());
    EXPECT_EQ(4.0f, held->widthMultiplier) << "the geometry work keeps the width it started with";
    // This is the last reference on the old record; TearDown releases only the copy now in the
    // slot.
    held->Release();
}

TEST_F(LineWidthBindingTest, WithoutAModuleOrTheRenderersRecordLookupNothingHappens)
{
    SetAnimationModule(nullptr);
    RegisterTrailWidthMultiplierBinding();
    RegisterLineWidthMultiplierBinding();
    // No table was created without a module, so this returns before it looks for one.
    UnregisterTrailWidthMultiplierBinding();
    EXPECT_TRUE(m_Module.registrations.empty());

    SetLineRendererParametersProvider(nullptr);
    SetTrailRendererWidthMultiplier(kTrailRenderer, 7.0f);
    // A fresh record starts at 1, so an unchanged 1 shows that the write of 7 was dropped.
    EXPECT_EQ(1.0f, s_TrailParameters->widthMultiplier);
    // Reads 0 although the record holds 1, because the record cannot be found without the lookup.
    EXPECT_EQ(0.0f, GetTrailRendererWidthMultiplier(kTrailRenderer));
    SetLineRendererParametersProvider(FindParameters);
    // An object that is no line or trail renderer, and none at all.
    Object* const other = reinterpret_cast<Object*>(uintptr_t(0x3000));
    SetLineRendererWidthMultiplier(other, 7.0f);
    // Stopped by the null check before the lookup is called, whereas the other object gets as far
    // as the lookup and finds no record.
    SetLineRendererWidthMultiplier(nullptr, 7.0f);
    EXPECT_EQ(0.0f, GetLineRendererWidthMultiplier(other));
    EXPECT_EQ(1.0f, GetLineRendererWidthMultiplier(kLineRenderer));
}

// The renderers' classes run the registrations as their initialise and cleanup callbacks.
TEST_F(LineWidthBindingTest, TheClassCallbacksOfBothRenderersRegisterAndWithdraw)
{
    EnsureEngineClassesNumbered();
    int run = 0;
    for (const TypeRegistry::ClassCallbacks& callbacks : GetTypeRegistry()->GetClassCallbacks())
    {
        // Skips the other classes, so their initialise callbacks do not run here.
        if (callbacks.persistentTypeID != kTypeRecordLineRenderer.persistentTypeID && callbacks.persistentTypeID != kTypeRecordTrailRenderer.persistentTypeID)
            continue;
        ASSERT_NE(nullptr, callbacks.initialize);
        ASSERT_NE(nullptr, callbacks.cleanup);
        const bool line = callbacks.persistentTypeID == kTypeRecordLineRenderer.persistentTypeID;
        callbacks.initialize();
        // Stops the test before back() is called on an empty list.
        ASSERT_FALSE(m_Module.registrations.empty());
        EXPECT_EQ(line ? 29 : 30, m_Module.registrations.back().bindingType);
        EXPECT_NE(nullptr, m_Module.registrations.back().binding);
        // Cleaning up inside the loop makes the withdrawal the last entry, so the next line checks
        // this class and not the other one.
        callbacks.cleanup();
        EXPECT_EQ(nullptr, m_Module.registrations.back().binding);
        ++run;
    }
    // Without this count the test would pass even if neither class were in the registry.
    EXPECT_EQ(2, run);
}
