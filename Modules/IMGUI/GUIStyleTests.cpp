/*
 * Checks which of a style's eight state slots GetStyleState picks for a set of flags, and how
 * GetStyleRect applies fixed sizes. The table test builds a fresh style per case and gives slots
 * odd or even background ids. OddResolves then stands in for the texture lookup, so no texture has
 * to exist. The chosen state is compared with the expected slot by address, since two slots may
 * hold equal values.
 */
#include "Modules/IMGUI/GUIStyle.h"

#include <gtest/gtest.h>

namespace
{
// Odd instance ids stand for backgrounds that resolve, even non-zero ones for dead references.
bool OddResolves(const GUIStyleState& state)
{
    return (state.m_Background & 1) != 0;
}

// The values go straight into GetStateSlot, so their order must match its slots 0 to 7.
enum Slot
{
    N, H, A, F, ON, OH, OA, OF
};
} // namespace

TEST(GUIStyleStateChoice, Table)
{
    struct Case
    {
        const char* name;
        std::vector<int> withBackground; // slots whose background resolves
        std::vector<int> deadBackground; // slots whose background no longer resolves
        bool enabled, hover, active, on, focus;
        int expected;
    };
    // In the case with a dead focus slot, slot 3 gets the even id 8 and slot 1 the odd id 3, so
    // slot 1 is expected although hover is false.
    const Case cases[] = {
        {"only normal, hovered", {N}, {}, true, true, false, false, false, N},
        {"only normal, on and focused", {N}, {}, true, true, true, true, true, N},
        {"hover", {N, H}, {}, true, true, false, false, false, H},
        {"hover slot without the flag", {N, H}, {}, true, false, false, false, false, N},
        {"focus falls back to hover without the flag", {N, H}, {F}, true, false, false, false, true, H},
        {"focus", {N, H, F}, {}, true, true, false, false, true, F},
        {"active needs hover", {N, A}, {}, true, false, true, false, false, N},
        {"active", {N, H, A}, {}, true, true, true, false, false, A},
        {"disabled", {N, H, A}, {}, false, true, true, false, false, N},
        {"dead hover reference", {N}, {H}, true, true, false, false, false, N},
        {"on, disabled", {N, ON, OH}, {}, false, true, false, true, false, ON},
        {"on, disabled, no on-normal", {N, OH}, {}, false, true, false, true, false, N},
        {"on hover without the flag", {N, ON, OH}, {}, true, false, false, true, false, ON},
        {"on hover", {N, ON, OH}, {}, true, true, false, true, false, OH},
        {"on active", {N, ON, OH, OA}, {}, true, true, true, true, false, OA},
        {"on focus", {N, ON, OF}, {}, true, false, false, true, true, OF},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GUIStyle style;
        for (int slot : c.withBackground)
            style.GetStateSlot(slot)->m_Background = 2 * slot + 1;
        // Adding 2 keeps slot 0 non-zero: its dead id is 2, not the 0 that means no background.
        for (int slot : c.deadBackground)
            style.GetStateSlot(slot)->m_Background = 2 * slot + 2;
        const GUIStyleState& chosen = style.GetStyleState(c.enabled, c.hover, c.active, c.on, c.focus, OddResolves);
        EXPECT_EQ(style.GetStateSlot(c.expected), &chosen);
    }
}

TEST(GUIStyleStateChoice, SlotsAndFixedSizes)
{
    GUIStyle style;
    EXPECT_EQ(&style.m_OnFocused, style.GetStateSlot(7));
    EXPECT_EQ(nullptr, style.GetStateSlot(8));
    EXPECT_EQ(nullptr, style.GetStateSlot(-1));
    // Only the height is fixed at first, so the width of 100 must come through unchanged.
    style.m_FixedHeight = 30;
    EXPECT_EQ(Rectf(10, 20, 100, 30), style.GetStyleRect(Rectf(10, 20, 100, 50)));
    style.m_FixedWidth = 7;
    EXPECT_EQ(Rectf(10, 20, 7, 30), style.GetStyleRect(Rectf(10, 20, 100, 50)));
}
