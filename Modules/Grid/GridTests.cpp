// Grid conversions for every swizzle with the floor tolerance and its out-of-range answer, the
// setters' rules, the repair of stored values, the dimension message's walk down the hierarchy and
// the stored form.
#include "Modules/Grid/Grid.h"
#include "Modules/Grid/GridTestSupport.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// GoogleTest builds a new fixture for each test, so changes a test makes to the grid's fields do
// not reach the next one. Reset supplies the starting values the tests rely on: size 1, gap 0 and
// the XYZ swizzle.
class GridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesNumbered();
        grid.Reset();
    }
    Grid grid{kMemBaseObject};
};
}

TEST(GridFloor, ToleranceAndOutOfRangeAnswers)
{
    struct Case
    {
        float value;
        int32_t expected;
    } const cases[] = {
        {0.99995f, 1},                                       // within the tolerance below a border
        {0.9998f, 0},
        {-0.5f, -1},
        {2.5f, 2},                                           // a tie of the rounding is not a floor
        {-2.5f, -3},
        {3.0e9f, -2147483647 - 1},                           // outside the range
        {-3.0e9f, -2147483647 - 1},
        {std::numeric_limits<float>::quiet_NaN(), -2147483647 - 1},
        {std::numeric_limits<float>::infinity(), -2147483647 - 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, FloorCellComponent(c.value)) << c.value;
}

TEST_F(GridTest, DefaultGridConvertsWithTheTolerance)
{
    ExpectVector(Vector3f(2, -1, 3), grid.CellToLocal(int3_storage{2, -1, 3}), "CellToLocal");
    // Each component is floored on its own: x is lifted over the border to 1, y stays 0, and z
    // goes down to -1 rather than towards zero.
    ExpectCell(int3_storage{1, 0, -1}, grid.LocalToCell(Vector3f(0.99995f, 0, -0.5f)), "just below a border");
    ExpectCell(int3_storage{0, 0, 0}, grid.LocalToCell(Vector3f(0.9998f, 0, 0)), "outside the tolerance");
    const AABB one = grid.GetBoundsLocal(int3_storage{0, 0, 0});
    ExpectVector(Vector3f(0, 0, 0), one.m_Center, "one cell's centre is its origin corner");
    ExpectVector(Vector3f(0.5f, 0.5f, 0.5f), one.m_Extent, "one cell's extents");
    // The two overloads place their boxes differently. The single-cell one above is centred on the
    // cell's origin corner and so spans -0.5 to 0.5, while this one starts at the given origin and
    // spans 0 to 1.
    const AABB block = grid.GetBoundsLocal(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    ExpectVector(Vector3f(0.5f, 0.5f, 0.5f), block.m_Center, "block centre");
    ExpectVector(Vector3f(0.5f, 0.5f, 0.5f), block.m_Extent, "block extents");
}

// With size 2 and gap 0.5 the x pitch is 2.5, so cell 1 starts at 2.5 and local 5 is cell
// coordinate 5 / 2.5 = 2. The x extent is half the size, 1, and not half the pitch, 1.25.
TEST_F(GridTest, SizeAndGapMakeThePitch)
{
    grid.m_CellSize = Vector3f(2, 1, 1);
    grid.m_CellGap = Vector3f(0.5f, 0, 0);
    ExpectVector(Vector3f(2.5f, 0, 0), grid.CellToLocal(int3_storage{1, 0, 0}), "CellToLocal");
    ExpectVector(Vector3f(2, 0, 0), grid.LocalToCellInterpolated(Vector3f(5, 0, 0)), "LocalToCellInterpolated");
    // The gap is not part of one cell's extents, nor are the layout constants scaled.
    ExpectVector(Vector3f(1, 0.5f, 0.5f), grid.GetBoundsLocal(int3_storage{3, 0, 0}).m_Extent, "extents");
    ExpectVector(Vector3f(0.5f, 0.5f, 0.5f), grid.GetLayoutCellCenter(), "cell centre");
    EXPECT_EQ(4, grid.GetCellShapeVertexCount());
    const float* vertices = grid.GetCellShapeVertices();
    const float expected[16] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(expected[i], vertices[i]) << i;
}

// Size 0 plus gap 0 makes the x pitch 0, so any local x, here 7, maps to cell coordinate 0 without
// a division. The other axes keep their pitch of 1 and convert normally.
TEST_F(GridTest, ZeroPitchDividesToZero)
{
    grid.m_CellSize = Vector3f(0, 1, 1);
    ExpectVector(Vector3f(0, 1, 1), grid.LocalToCellInterpolated(Vector3f(7, 1, 1)), "x gives 0");
    ExpectCell(int3_storage{0, 1, 1}, grid.LocalToCell(Vector3f(7, 1, 1)), "floor(0.0001) is 0");
}

// YZX and ZXY undo each other, while the other four orders are their own inverse. Only those two
// would therefore reveal a conversion that applied Swizzle where InverseSwizzle is needed. The
// values 9 and -1 lie on either side of the enum range and must behave as XYZ in both directions.
TEST_F(GridTest, EverySwizzleRoundTripsAndUnknownValuesActAsXYZ)
{
    struct Case
    {
        // Chosen with three different components in the cell, so that no two swizzles give the
        // same local position by accident.
        int32_t swizzle;
        Vector3f local; // CellToLocal of cell (1, 2, 3)
    } const cases[] = {
        {0, Vector3f(1, 2, 3)}, {1, Vector3f(1, 3, 2)}, {2, Vector3f(2, 1, 3)}, {3, Vector3f(2, 3, 1)},
        {4, Vector3f(3, 1, 2)}, {5, Vector3f(3, 2, 1)}, {9, Vector3f(1, 2, 3)}, {-1, Vector3f(1, 2, 3)},
    };
    for (const Case& c : cases)
    {
        grid.m_CellSwizzle = c.swizzle;
        const std::string what = "swizzle " + std::to_string(c.swizzle);
        ExpectVector(c.local, grid.CellToLocal(int3_storage{1, 2, 3}), what.c_str());
        ExpectCell(int3_storage{1, 2, 3}, grid.LocalToCell(c.local), what.c_str());
        ExpectVector(Vector3f(1, 2, 3), Grid::InverseSwizzle(c.swizzle, Grid::Swizzle(c.swizzle, Vector3f(1, 2, 3))), what.c_str());
    }
    // Checks the inverse against a literal: YZX turns (1, 2, 3) into (2, 3, 1), and the inverse
    // must bring it back. The round trip above would also pass if both functions were wrong in
    // matching ways.
    ExpectVector(Vector3f(1, 2, 3), Grid::InverseSwizzle(kCellSwizzleYZX, Vector3f(2, 3, 1)), "YZX inverse");
}

TEST_F(GridTest, CheckConsistencyRepairsStoredValues)
{
    // The setters store unknown values unchanged, as the two checks before the repair confirm.
    grid.SetCellSwizzle(9);
    grid.SetCellLayout(3);
    EXPECT_EQ(9, grid.GetCellSwizzle());
    EXPECT_EQ(3, grid.GetCellLayout());
    // Written to the fields directly, because SetCellSize and SetCellGap ignore non-finite input
    // and the bad values would never arrive.
    grid.m_CellSize = Vector3f(std::numeric_limits<float>::quiet_NaN(), 1, 1);
    grid.m_CellGap = Vector3f(0, std::numeric_limits<float>::infinity(), 0);
    grid.CheckConsistency();
    EXPECT_EQ(0, grid.GetCellSwizzle());
    EXPECT_EQ(0, grid.GetCellLayout());
    ExpectVector(Vector3f(1, 1, 1), grid.GetCellSize(), "size");
    ExpectVector(Vector3f(0, 0, 0), grid.GetCellGap(), "gap");
}

// The message reaches the grid's game object and every descendant, except inside subtrees whose
// root carries an enabled grid; a disabled grid there does not stop the walk. A non-finite size
// changes nothing and sends nothing.
TEST(GridMessages, DimensionsChangedWalksTheHierarchy)
{
    EnsureEngineClassesNumbered();
    // Limits the recording to the one message under test; it stays in force until the end of the
    // scope.
    RecordingMessages recording({&kGridDimensionsChanged});
    SceneObjects objects;
    GameObject* root = objects.MakeGameObject("root");
    GameObject* child = objects.MakeGameObject("child", root);
    GameObject* grandchild = objects.MakeGameObject("grandchild", child);
    GameObject* inner = objects.MakeGameObject("inner", root);
    GameObject* belowInner = objects.MakeGameObject("belowInner", inner);
    GameObject* disabledRoot = objects.MakeGameObject("disabledRoot", root);
    GameObject* belowDisabled = objects.MakeGameObject("belowDisabled", disabledRoot);
    Grid* grid = objects.Make<Grid>();
    grid->Reset();
    root->AddComponentInternal(grid);
    Grid* innerGrid = objects.Make<Grid>();
    inner->AddComponentInternal(innerGrid);
    Grid* disabledGrid = objects.Make<Grid>();
    disabledRoot->AddComponentInternal(disabledGrid);
    // The qualified call runs Behaviour's SetEnabled instead of Grid's override, so only the base
    // class's handling of the flag takes part in the set-up.
    disabledGrid->Behaviour::SetEnabled(false);
    // Each recorder logs under its object's name, which makes the log show both who received the
    // message and in what order.
    for (GameObject* gameObject : {root, child, grandchild, inner, belowInner, disabledRoot, belowDisabled})
        objects.AddRecorder(gameObject, gameObject->GetName());

    // Drops whatever the set-up logged, so the emptiness check below concerns only the rejected
    // size.
    SceneTestLog().clear();
    grid->SetCellSize(Vector3f(std::numeric_limits<float>::quiet_NaN(), 1, 1));
    EXPECT_TRUE(SceneTestLog().empty());
    ExpectVector(Vector3f(1, 1, 1), grid->GetCellSize(), "unchanged");

    grid->SetCellSize(Vector3f(2, 2, 2));
    // Parents come before their children, and a branch is finished before the next sibling starts.
    // Neither inner nor belowInner appears, because inner carries an enabled grid; disabledRoot
    // and belowDisabled do, because the grid there is disabled.
    const std::vector<std::string> expected = {"OnGridDimensionsChanged root", "OnGridDimensionsChanged child",
        "OnGridDimensionsChanged grandchild", "OnGridDimensionsChanged disabledRoot", "OnGridDimensionsChanged belowDisabled"};
    EXPECT_EQ(expected, SceneTestLog());
}

// CellToWorld must agree with going through local space by hand, and WorldToCell must lead back to
// the same cell, including negative ones. With position 10 and scale 2, cell 1 on x lands at 10 +
// 1 * 2 = 12.
TEST(GridMessages, WorldConversionsFollowTheTransform)
{
    EnsureEngineClassesNumbered();
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("grid");
    gameObject->GetTransform()->SetPosition(Vector3f(10, 0, 0));
    gameObject->GetTransform()->SetLocalScale(Vector3f(2, 2, 2));
    Grid* grid = objects.Make<Grid>();
    grid->Reset();
    gameObject->AddComponentInternal(grid);
    for (const int3_storage cell : {int3_storage{1, 0, 0}, int3_storage{-3, 4, 0}, int3_storage{0, 0, 7}})
    {
        const Vector3f world = grid->CellToWorld(cell);
        ExpectVector(grid->LocalToWorld(grid->CellToLocal(cell)), world, "CellToWorld");
        ExpectCell(cell, grid->WorldToCell(world), "WorldToCell(CellToWorld(c))");
    }
    ExpectVector(Vector3f(12, 0, 0), grid->CellToWorld(int3_storage{1, 0, 0}), "scaled and moved");
}

// The stored form: eight values after the behaviour's, and type-tree nodes with their flags.
TEST(GridStoredForm, StreamAndTypeTree)
{
    EnsureEngineClassesNumbered();
    Grid grid(kMemBaseObject);
    grid.Reset();
    grid.m_CellSize = Vector3f(2, 3, 4);
    grid.m_CellGap = Vector3f(0.5f, 0, 0);
    grid.m_CellSwizzle = 3;
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(grid);
    ASSERT_GE(bytes.size(), 32u);
    // Eight values of four bytes make 32. Counting back from the end keeps the test independent of
    // how many bytes the behaviour's own fields take. From here the size starts at 0, the gap at
    // 12, the layout at 24 and the swizzle at 28.
    const size_t base = bytes.size() - 32;
    EXPECT_EQ(2.0f, ReadAt<float>(bytes, base));
    EXPECT_EQ(4.0f, ReadAt<float>(bytes, base + 8));
    EXPECT_EQ(0.5f, ReadAt<float>(bytes, base + 12));
    EXPECT_EQ(0, ReadAt<int32_t>(bytes, base + 24));
    EXPECT_EQ(3, ReadAt<int32_t>(bytes, base + 28));

    Grid copy(kMemBaseObject);
    copy.Reset();
    // The read must consume the whole stream, and writing the copy again must give identical
    // bytes, which also covers the fields not checked one by one.
    EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(copy, bytes));
    EXPECT_EQ(bytes, WriteWithStreamTransfer(copy));

    TypeTree tree(kMemTypeTree);
    {
        TypeTreeBuildTransfer build(tree, 0, nullptr, 0);
        build.AddNode("Base", "Grid", nullptr, 0);
        grid.VirtualTransfer(build);
        build.EndNode();
    }
    const std::vector<StoredTreeField> fields = RootFields(tree);
    ASSERT_GE(fields.size(), 4u);
    // The grid's own fields are the last four, after those of its base classes.
    const size_t first = fields.size() - 4;
    EXPECT_EQ("m_CellSize", fields[first].name);
    EXPECT_EQ("Vector3f", fields[first].type);
    // 0x800000 comes from Grid::Transfer and 0x200000 is added by GridFlowField, giving 0xA00000.
    // The two integers below are not flow fields and keep just the flags passed to them.
    EXPECT_EQ(0xA00000u, fields[first].metaFlags);
    EXPECT_EQ(0xA00000u, fields[first + 1].metaFlags);
    EXPECT_EQ("m_CellLayout", fields[first + 2].name);
    EXPECT_EQ(0x800001u, fields[first + 2].metaFlags);
    EXPECT_EQ(0x800000u, fields[first + 3].metaFlags);

    // A stored tree without the swizzle keeps the current value.
    Grid loaded(kMemBaseObject);
    loaded.Reset();
    // Starts at 5, unlike the stored 3, so the check below passes only if the swizzle was taken
    // from the bytes.
    loaded.m_CellSwizzle = 5;
    ReadWithTypeTree(loaded, tree, bytes);
    EXPECT_EQ(3, loaded.m_CellSwizzle);
    ExpectVector(Vector3f(2, 3, 4), loaded.m_CellSize, "size read by name");
}
