// Content placement, measuring through the text module over the hand-made bitmap font, the
// native controls' event handling, the content conversion's owned copies, and the style's stored
// form with the seeds of its fuzz corpus (KAVRI_WRITE_FUZZ_SEEDS=<this folder> writes them).
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIControls.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/GUIStyleTestSupport.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Modules/TextRendering/TextRenderingTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Objects/ObjectGUIState.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Each side is compared on its own and without stopping the test, so one failure shows every side
// that is off; what tells the image rect from the text rect in the message.
void ExpectRect(const Rectf& expected, const Rectf& actual, const char* what)
{
    EXPECT_FLOAT_EQ(expected.x, actual.x) << what;
    EXPECT_FLOAT_EQ(expected.y, actual.y) << what;
    EXPECT_FLOAT_EQ(expected.width, actual.width) << what;
    EXPECT_FLOAT_EQ(expected.height, actual.height) << what;
}
} // namespace

TEST(GUIStyleContentRects, Table)
{
    // One placement: position 0 puts the image left of the text, 1 above it, 2 shows the image
    // alone and 3 the text alone. Alignment 0 is upper left, 4 the centre and 8 the lower right.
    struct Case
    {
        const char* name;
        Rectf content;
        Vector2f image, text;
        int32_t position, alignment;
        Vector2f fittedImage;
        Rectf imageRect, textRect;
        float width, height;
    };
    // With the image above, the block is max(20, 40) = 40 wide and 10 + 12 = 22 high, so the image
    // is centred at x = 10 + (40 - 20) / 2 = 20. Lower right counts back from the far edges: 5 +
    // 50 - 30 = 25 and 5 + 20 - 12 = 13. The one pixel gap is not part of the width (20 + 30 =
    // 50), and an image of no size adds no gap.
    const Case cases[] = {
        // s = min(20 / 40, (100 - 30) / 40) = 0.5; centred: x0 = 25, the text one pixel after the image.
        {"image left, shrunk", {0, 0, 100, 20}, {40, 40}, {30, 12}, 0, 4, {20, 20}, {25, 0, 20, 20}, {46, 4, 30, 12}, 50, 20},
        {"image above, kept and centred", {10, 10, 100, 100}, {20, 10}, {40, 12}, 1, 0, {20, 10}, {20, 10, 20, 10}, {10, 20, 40, 12}, 40, 22},
        {"image only, never enlarged", {0, 0, 200, 200}, {16, 8}, {0, 0}, 2, 8, {16, 8}, {184, 192, 16, 8}, {0, 0, 0, 0}, 16, 8},
        {"text only, lower right", {5, 5, 50, 20}, {16, 16}, {30, 12}, 3, 8, {16, 16}, {0, 0, 0, 0}, {25, 13, 30, 12}, 30, 12},
        {"unknown position", {0, 0, 10, 10}, {4, 4}, {4, 4}, 9, 0, {4, 4}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 0},
        {"unknown alignment counts as upper left", {3, 4, 50, 50}, {0, 0}, {10, 5}, 0, 42, {0, 0}, {0, 0, 0, 0}, {3, 4, 10, 5}, 10, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A copy, because the call writes the fitted size back into its image argument and the
        // table is const.
        Vector2f image = c.image;
        Rectf imageRect(0, 0, 0, 0), textRect(0, 0, 0, 0);
        // No case expects -1, so an output that the call leaves unwritten fails, even where the
        // expected size is 0.
        float width = -1, height = -1;
        GUIStyle::CalcContentRects(c.content, image, c.text, imageRect, textRect, width, height, c.position, c.alignment, Vector2f(0, 0));
        EXPECT_FLOAT_EQ(c.fittedImage.x, image.x);
        EXPECT_FLOAT_EQ(c.fittedImage.y, image.y);
        ExpectRect(c.imageRect, imageRect, "image rect");
        ExpectRect(c.textRect, textRect, "text rect");
        EXPECT_FLOAT_EQ(c.width, width);
        EXPECT_FLOAT_EQ(c.height, height);
    }
}

// Measures against a real text module and a font of known metrics. The style refers to the font by
// instance ID, so the font has to stay alive for the whole test.
class GUIStyleMeasuring : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeTextRenderingModule();
        font = MakeTestBitmapFont();
        style.m_Font = font->GetInstanceID();
    }
    void TearDown() override
    {
        // The font goes first, while the module it was made under is still running.
        DeleteObject(font);
        CleanupTextRenderingModule();
    }
    GUIContent Text(const char* text)
    {
        GUIContent content;
        SetGUIContent(content, text, nullptr, 0);
        return content;
    }
    GUIState state{0};
    GUIStyle style;
    Font* font = nullptr;
};

TEST_F(GUIStyleMeasuring, SizesFromTheTextRequest)
{
    // The horizontal paddings add 2 + 2 = 4 to a width and the vertical ones 3 + 3 = 6 to a
    // height.
    style.m_Padding = RectOffset{2, 2, 3, 3};
    // Ten pixels an advance; an empty content is one line (line spacing 12) high.
    const Vector2f two = style.CalcSize(state, Text("AB"));
    EXPECT_FLOAT_EQ(2 * 10 + 4, two.x);
    const Vector2f empty = style.CalcSize(state, Text(""));
    EXPECT_FLOAT_EQ(4, empty.x);
    EXPECT_FLOAT_EQ(12 + 6, empty.y);
    // A fixed width replaces the measured 24, padding included, and leaves the height alone.
    style.m_FixedWidth = 50;
    EXPECT_FLOAT_EQ(50, style.CalcSize(state, Text("AB")).x);
    EXPECT_FLOAT_EQ(two.y, style.CalcSize(state, Text("AB")).y);
    // A fixed height wins in both CalcSize and CalcHeight, whatever width is offered.
    style.m_FixedHeight = 7;
    EXPECT_FLOAT_EQ(7, style.CalcSize(state, Text("AB")).y);
    EXPECT_FLOAT_EQ(7, style.CalcHeight(state, Text("AB"), 100));
}

TEST_F(GUIStyleMeasuring, LineHeightAndMinMaxWidth)
{
    EXPECT_FLOAT_EQ(12, style.GetLineHeight());
    // The style's size caps at 500 against the font's own 10.
    style.m_FontSize = 1000;
    // The line spacing scales with the capped size: 12 * 500 / 10 = 600, not the 1200 that a size
    // of 1000 would give.
    EXPECT_FLOAT_EQ(12.0f * 500 / 10, style.GetLineHeight());
    // Back to size 0, which measures at the font's own size, so ten letters are 100 wide again.
    style.m_FontSize = 0;
    style.m_Padding = RectOffset{1, 2, 0, 0};
    float minWidth = -1, maxWidth = -1;
    style.CalcMinMaxWidth(state, Text("ABCDEFGHIJ"), minWidth, maxWidth);
    // Without word wrap the text cannot get narrower, so minimum and maximum are both 100 plus the
    // padding of 3.
    EXPECT_FLOAT_EQ(100 + 3, minWidth);
    EXPECT_FLOAT_EQ(100 + 3, maxWidth);
    // Word wrap lowers only the minimum; the maximum is still the whole text on one line.
    style.m_WordWrap = true;
    style.CalcMinMaxWidth(state, Text("ABCDEFGHIJ"), minWidth, maxWidth);
    EXPECT_FLOAT_EQ(32 + 3, minWidth);
    EXPECT_FLOAT_EQ(100 + 3, maxWidth);
    // One request per style and content: measuring twice reuses the cached text.
    EXPECT_EQ(style.GetGenerator(state, Rectf(0, 0, 0, 0), Text("AB")), style.GetGenerator(state, Rectf(0, 0, 0, 0), Text("AB")));
}

TEST(GUIStyleMeasuringWithoutText, NothingToMeasure)
{
    // No text module: no text size, and the min-max outputs stay as they were.
    GUIState state{0};
    GUIStyle style;
    // The width of 2 expected below is this padding alone, 1 + 1.
    style.m_Padding = RectOffset{1, 1, 1, 1};
    GUIContent content;
    SetGUIContent(content, "AB", nullptr, 0);
    EXPECT_FLOAT_EQ(2, style.CalcSize(state, content).x);
    // Two different markers, so a write to either output or a swap of the two would show.
    float minWidth = -5, maxWidth = -6;
    style.CalcMinMaxWidth(state, content, minWidth, maxWidth);
    EXPECT_FLOAT_EQ(-5, minWidth);
    EXPECT_FLOAT_EQ(-6, maxWidth);
    EXPECT_FLOAT_EQ(0, style.GetLineHeight());
}

// Drives the controls with made-up events and no window. The hot control is global, not part of
// the state, so it is cleared before and after each test; a button left held would otherwise carry
// over into the next one.
class GUIControlEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetGUIGlobalControlState().hotControl = 0;
        state.BeginOnGUI(container);
    }
    void TearDown() override
    {
        state.EndOnGUI();
        GetGUIGlobalControlState().hotControl = 0;
    }
    // One pass of a button over a new event; the id of the button is the same in every pass.
    bool Button(int32_t type, Vector2f mouse, uint16_t character = 0)
    {
        // Rewinding restarts the container's ids. Without it the release would reach a button with
        // another id than the one the press made hot.
        container.Rewind();
        // The event is filled in before the clip bracket opens, since the clip works from this
        // mouse position.
        state.event->type = type;
        state.event->mousePosition = mouse;
        state.event->character = character;
        // The clip maps the mouse and says whether it is over the GUI, as OnGUI's bracket does.
        state.clip.BeginOnGUI(*state.event);
        return DoButton(state, rect, content, style);
    }
    GUIState state{0};
    ObjectGUIState container;
    GUIStyle style;
    GUIContent content;
    Rectf rect{10, 10, 50, 20};
};

TEST_F(GUIControlEvents, ButtonClicks)
{
    // One event and what must hold after it: the button's return value, the event's type (kUsed
    // once the button has taken it) and whether some control is hot.
    struct Step
    {
        int32_t type;
        Vector2f mouse;
        uint16_t character;
        bool clicked;
        int32_t typeAfter;
        bool hot;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    // The rect spans x from 10 up to but not including 60, so the edge point at 10 + 50 = 60
    // already misses it.
    const Vector2f in(20, 15), out(100, 100), edge(60, 15);
    const Case cases[] = {
        {"press and release inside", {{kMouseDown, in, 0, false, kUsed, true}, {kMouseUp, in, 0, true, kUsed, false}}},
        {"released outside: no click, the release still used", {{kMouseDown, in, 0, false, kUsed, true}, {kMouseUp, out, 0, false, kUsed, false}}},
        {"the right edge is outside", {{kMouseDown, edge, 0, false, kMouseDown, false}}},
        {"a release without a press", {{kMouseUp, in, 0, false, kMouseUp, false}}},
        {"a drag while held is used", {{kMouseDown, in, 0, false, kUsed, true}, {kMouseDrag, out, 0, false, kUsed, true}, {kMouseUp, out, 0, false, kUsed, false}}},
        {"space without keyboard focus", {{kKeyDown, in, 32, false, kKeyDown, false}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so what the previous case left behind is cleared first.
        GetGUIGlobalControlState().hotControl = 0;
        state.changed = 0;
        for (const Step& step : c.steps)
        {
            EXPECT_EQ(step.clicked, Button(step.type, step.mouse, step.character));
            EXPECT_EQ(step.typeAfter, state.event->type);
            EXPECT_EQ(step.hot, GetGUIGlobalControlState().hotControl != 0);
        }
        // In this table a click can come only on a case's last step, so that step alone decides
        // whether changed is set.
        EXPECT_EQ(c.steps.back().clicked ? 1 : 0, state.changed);
    }
}

TEST_F(GUIControlEvents, SpaceClicksTheFocusedButtonAndFlipsAToggle)
{
    Button(kLayout, Vector2f(0, 0));
    // Asking for an id with the button's own hint and rect, from a rewound container, gives the id
    // the button gets in its passes. That id can then be given the keyboard focus.
    container.Rewind();
    state.event->type = kLayout;
    const int32_t id = state.GetControlIDForRect(kGUIButtonHint, 0, rect);
    state.keyboardControl = id;
    // The mouse at (0, 0) is outside the button, so the click can come only from the space key,
    // character 32.
    EXPECT_TRUE(Button(kKeyDown, Vector2f(0, 0), 32));
    EXPECT_EQ(kUsed, state.event->type);
    EXPECT_EQ(1, state.changed);

    const Rectf toggleRect(0, 40, 20, 20);
    // The toggle is called directly with a fixed id of 77, so no rewinding is needed, but the clip
    // has to be told about the new mouse position here.
    state.event->type = kMouseDown;
    state.event->mousePosition = Vector2f(5, 45);
    state.clip.BeginOnGUI(*state.event);
    EXPECT_FALSE(DoToggle(state, toggleRect, false, content, style, 77));
    state.event->type = kMouseUp;
    // The release returns the flipped value; the toggle keeps none itself, so the caller passes
    // the current one in each time.
    EXPECT_TRUE(DoToggle(state, toggleRect, false, content, style, 77));
    // The release before this one was used and let go of the hot control, so the type is set again
    // and the value passed in comes back as it was.
    state.event->type = kMouseUp;
    EXPECT_TRUE(DoToggle(state, toggleRect, true, content, style, 77)) << "not hot any more: unchanged";
}

namespace
{
// A managed string as the runtime lays it out: header, length, characters.
std::vector<uint8_t> FakeManagedString(const char* text)
{
    const size_t length = std::strlen(text);
    // Two bytes a character plus a two-byte terminator: "Coins" needs 2 * 5 + 2 = 12 bytes after
    // the header and length. The zero fill supplies the terminator and the high byte of each
    // character, so this works for ASCII text only.
    std::vector<uint8_t> bytes(kManagedStringCharsOffset + 2 * length + 2, 0);
    const int32_t count = int32_t(length);
    std::memcpy(bytes.data() + kManagedStringLengthOffset, &count, sizeof(count));
    for (size_t i = 0; i < length; ++i)
        bytes[kManagedStringCharsOffset + 2 * i] = uint8_t(text[i]);
    return bytes;
}
} // namespace

TEST(GUIContentConversion, CopiesTheManagedCharacters)
{
    // Managed code may run between the conversion and the draw: the content owns its text.
    std::vector<uint8_t> text = FakeManagedString("Coins");
    std::vector<uint8_t> tooltip = FakeManagedString("tip");
    // Room for three pointer-sized fields behind the object header, in the order text, image,
    // tooltip. The string vectors must outlive the conversion, as the object holds bare pointers
    // into them.
    std::vector<uint8_t> object(kManagedFirstFieldOffset + 3 * sizeof(void*), 0);
    void* fields[3] = {text.data(), nullptr, tooltip.data()};
    std::memcpy(object.data() + kManagedFirstFieldOffset, fields, sizeof(fields));
    GUIContent& content = GUIContentFromManaged(reinterpret_cast<MonoObject*>(object.data()));
    // Changing the source after the conversion tells a real copy from a pointer into the managed
    // string.
    text[kManagedStringCharsOffset] = 'X';
    ASSERT_EQ(5, content.text.GetLength());
    EXPECT_TRUE(content.text.IsOwned());
    EXPECT_EQ('C', content.text.GetText()[0]);
    EXPECT_EQ(3, content.tooltip.GetLength());
    EXPECT_EQ(0, content.image);

    // Copies own their strings too: a list of contents may grow and destroy the originals.
    std::vector<GUIContent> copies;
    // Twenty pushes make the vector reallocate on the way, so the first copy has moved to new
    // storage and its earlier place is gone by the time it is checked.
    for (int i = 0; i < 20; ++i)
        copies.push_back(content);
    EXPECT_NE(content.text.GetText(), copies[0].text.GetText());
    EXPECT_EQ('C', copies[0].text.GetText()[0]);

    LogTestCapture capture;
    // A null content is logged and read as an empty one, so the caller still gets something it can
    // draw.
    GUIContent& none = GUIContentFromManaged(nullptr);
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("GUIContent is null. Use GUIContent.none."));
    EXPECT_EQ(0, none.text.GetLength());
    EXPECT_EQ(0, none.tooltip.GetLength());
}

namespace
{
typedef std::vector<std::pair<std::string, GUIStyleStoredForm::Bytes>> Seeds;

// Comparing the written bytes covers every stored field without listing them here, so a field
// added to the stored form is checked as well.
void ExpectSameStyle(GUIStyle& expected, GUIStyle& actual)
{
    EXPECT_EQ(GUIStyleStoredForm::Write(expected), GUIStyleStoredForm::Write(actual));
    EXPECT_STREQ(expected.m_Name.c_str(), actual.m_Name.c_str());
}
} // namespace

TEST(GUIStyleStoredForm, RoundTripsAndWritesTheFuzzSeeds)
{
    GUIStyle sample;
    GUIStyleStoredForm::FillSample(sample);
    const GUIStyleStoredForm::Bytes whole = GUIStyleStoredForm::Write(sample);
    GUIStyle streamed;
    // The reader returns how many bytes it consumed; a match with the whole size means that
    // nothing was left over or read twice.
    EXPECT_EQ(whole.size(), GUIStyleStoredForm::ReadStream(streamed, whole));
    ExpectSameStyle(sample, streamed);
    TypeTree tree(kMemTypeTree);
    GUIStyle shape;
    // The tree comes from a separate default style: it describes the layout of the form, not the
    // sample's values.
    GUIStyleStoredForm::BuildTree(shape, tree);
    GUIStyle viaTree;
    GUIStyleStoredForm::ReadTypeTree(viaTree, tree, whole);
    ExpectSameStyle(sample, viaTree);

    GUIStyle defaults;
    Seeds seeds;
    // Puts the mode byte in front, as the fuzz entry expects: bit 0 selects the type tree, else
    // bit 1 the swapped stream, and neither the plain stream.
    auto add = [&seeds](const char* name, uint8_t mode, const GUIStyleStoredForm::Bytes& bytes) {
        GUIStyleStoredForm::Bytes seed{mode};
        seed.insert(seed.end(), bytes.begin(), bytes.end());
        seeds.emplace_back(name, seed);
    };
    add("stream-sample", 0, whole);
    add("tree-sample", 1, whole);
    add("stream-defaults", 0, GUIStyleStoredForm::Write(defaults));
    // Cut forms end in the middle of the data, so the readers meet the end before all fields are
    // filled.
    add("stream-cut", 0, GUIStyleStoredForm::Bytes(whole.begin(), whole.begin() + ptrdiff_t(whole.size() / 2)));
    add("tree-cut", 1, GUIStyleStoredForm::Bytes(whole.begin(), whole.begin() + 40));
    GUIStyleStoredForm::Bytes longName = whole;
    const uint32_t huge = 0x7FFFFFF0u;
    // Overwrites the length of the name at the start of the form, so it claims about two billion
    // characters that the data does not hold.
    std::memcpy(longName.data(), &huge, sizeof(huge));
    add("stream-huge-name", 0, longName);
    // The bytes are in native order, so the swapped reader sees each multi-byte number reversed,
    // lengths included.
    add("swapped-sample", 2, whole);

    LogTestCapture quiet;
    for (const auto& seed : seeds)
    {
        // A damaged form leaves a usable style behind: it reads without a crash.
        GUIStyle style;
        const GUIStyleStoredForm::Bytes body(seed.second.begin() + 1, seed.second.end());
        // The same choice in the same order as the fuzz entry, so a seed takes the same path here
        // as there.
        if ((seed.second[0] & 1) != 0)
            GUIStyleStoredForm::ReadTypeTree(style, tree, body);
        else if ((seed.second[0] & 2) != 0)
            GUIStyleStoredForm::ReadStream<StreamReadTransferSwapped>(style, body);
        else
            GUIStyleStoredForm::ReadStream(style, body);
    }
    // Files are written only when the variable is set. The corpus folder must already exist, as
    // fopen creates no directories, and the first path that fails ends the test.
    if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
        for (const auto& seed : seeds)
        {
            const std::string path = std::string(folder) + "/FuzzCorpus/GUIStyle/" + seed.first;
            FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, file) << path;
            std::fwrite(seed.second.data(), 1, seed.second.size(), file);
            std::fclose(file);
        }
}
