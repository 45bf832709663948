// The description's "line" and "trail" entries: bad entries are refused with their place, and good
// ones read their points or recording settings, width curve, gradient and shape settings.
#include "Tools/DataBuilder/LineDescription.h"

#include "Tools/DataBuilder/GameDescription.h"

#include <gtest/gtest.h>

#include <string>

// Runs complete game descriptions through ParseGameDescription, so the entry readers are tested
// together with the place that the outer parsing puts in their errors. Each test first feeds
// entries with one mistake apiece and then a good entry. The scalar settings checked in the good
// entries differ from the struct defaults, so a key that was silently ignored would show. Only the
// description structs are checked; no renderer is made.
TEST(LineDescription, BadEntriesAreRefusedWithTheirPlace)
{
    struct Case
    {
        const char* line;
        // A fragment that the error must contain, not the complete message, so the wording can
        // change as long as the place stays.
        const char* where;
    };
    // Several cases sit just outside a limit: 91 cap vertices against 90, one gradient key against
    // the minimum of 2. The case with "loop" set to 1 checks that a number is not taken for a
    // bool.
    const Case cases[] = {
        {R"(5)", "line: expected an object"},
        {R"({"positions": [[0, 0]]})", "line.positions"},
        {R"({"positions": 3})", "line.positions"},
        {R"({"widthCurve": []})", "line.widthCurve"},
        {R"({"widthCurve": [[0]]})", "line.widthCurve"},
        {R"({"gradient": [{"time": 0, "color": [1, 1, 1, 1]}]})", "line.gradient"},
        {R"({"gradient": [{"time": 0, "color": [1, 1, 1, 1]}, {"time": 2, "color": [1, 1, 1, 1]}]})", "line.gradient"},
        {R"({"gradient": [{"time": 0, "color": [1, 1, 1, 1]}, {"time": 1, "color": [1, 1, 1]}]})", "line.gradient"},
        {R"({"numCapVertices": 91})", "line.numCapVertices"},
        {R"({"numCornerVertices": -1})", "line.numCornerVertices"},
        {R"({"alignment": "sideways"})", "line.alignment"},
        {R"({"textureMode": "mirror"})", "line.textureMode"},
        {R"({"loop": 1})", "line.loop"},
        {R"({"widthMultiplier": -1})", "line.widthMultiplier"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        const std::string json = std::string(R"({"scenes": [{"path": "a", "objects": [{"name": "Ribbon", "line": )") + c.line + "}]}]}";
        // Both are made anew for each case, so an error left by an earlier one cannot satisfy the
        // check.
        GameDescription description;
        std::string error;
        EXPECT_FALSE(ParseGameDescription(json.c_str(), description, error));
        EXPECT_NE(std::string::npos, error.find(c.where)) << error;
    }
    GameDescription description;
    std::string error;
    // Asserted rather than expected, because the lines below index into scenes and roots and need
    // a successful parse.
    ASSERT_TRUE(ParseGameDescription(R"({"scenes": [{"path": "a", "objects": [{"name": "R", "line": {"positions": [[0, 0, 0], [1, 2, 3]],
        "widthCurve": [[0, 0.2], [1, 0.05]], "gradient": [{"time": 0, "color": [1, 0, 0, 1]}, {"time": 1, "color": [0, 0, 1, 0.5]}],
        "numCapVertices": 4, "loop": true, "useWorldSpace": false, "alignment": "transformZ", "textureMode": "tile"}}]}]})",
        description, error))
        << error;
    const LineObjectDescription& line = description.scenes[0].roots[0].line;
    EXPECT_TRUE(line.present);
    ASSERT_EQ(2u, line.positions.size());
    // The z of the second point checks the order of the points and of their axes at once.
    EXPECT_EQ(3.0f, line.positions[1][2]);
    ASSERT_EQ(2u, line.widthCurve.size());
    EXPECT_EQ(0.05f, line.widthCurve[1][1]);
    ASSERT_EQ(2u, line.gradient.size());
    EXPECT_EQ(0.5f, line.gradient[1].color[3]);
    EXPECT_EQ(4, line.numCapVertices);
    EXPECT_TRUE(line.loop);
    EXPECT_FALSE(line.useWorldSpace);
    // These are indices into the reader's name tables, where "transformZ" and "tile" are each the
    // second name.
    EXPECT_EQ(1, line.alignment);
    EXPECT_EQ(1, line.textureMode);
}

// Trails have their own recording settings but share the appearance reader with lines, so a few
// appearance keys are enough here.
TEST(LineDescription, TrailEntriesReadTheirRecordingAndAppearance)
{
    // The empty gradient shows that the shared appearance checks also apply to trails.
    for (const char* bad : {R"({"time": -1})", R"({"minVertexDistance": "far"})", R"({"autodestruct": 1})", R"({"gradient": []})"})
    {
        const std::string json = std::string(R"({"scenes": [{"path": "a", "objects": [{"name": "T", "trail": )") + bad + "}]}]}";
        GameDescription description;
        std::string error;
        EXPECT_FALSE(ParseGameDescription(json.c_str(), description, error)) << bad;
        EXPECT_NE(std::string::npos, error.find("trail")) << error;
    }
    GameDescription description;
    std::string error;
    ASSERT_TRUE(ParseGameDescription(R"({"scenes": [{"path": "a", "objects": [{"name": "T", "trail": {"time": 2.5, "minVertexDistance": 0.2,
        "autodestruct": true, "widthCurve": [[0, 0.3], [1, 0]], "numCapVertices": 2}}]}]})",
        description, error))
        << error;
    const TrailObjectDescription& trail = description.scenes[0].roots[0].trail;
    EXPECT_TRUE(trail.present);
    EXPECT_EQ(2.5f, trail.time);
    EXPECT_EQ(0.2f, trail.minVertexDistance);
    EXPECT_TRUE(trail.autodestruct);
    ASSERT_EQ(2u, trail.widthCurve.size());
    EXPECT_EQ(2, trail.numCapVertices);
    // The two entries are read independently, so a trail must not mark a line as present.
    EXPECT_FALSE(description.scenes[0].roots[0].line.present);
}
