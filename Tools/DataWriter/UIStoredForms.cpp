// The UI components' stored forms through their own transfers, and the fuzz seeds.
#include "Tools/DataWriter/UIStoredForms.h"

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <cstring>
#include <limits>

std::vector<uint8_t> WriteStoredCanvas()
{
    // Each value set here has an exact binary form (42.5, 0.25), so it can be compared exactly
    // after a round trip. MakeUIStoredFormSeeds overwrites some of these fields by byte offset, so
    // a change of the stored layout has to be followed there.
    Canvas canvas(kMemBaseObject);
    canvas.m_RenderMode = kRenderModeScreenSpaceCamera;
    canvas.m_PlaneDistance = 42.5f;
    canvas.m_PixelPerfect = true;
    canvas.m_OverrideSorting = true;
    canvas.m_SortingBucketNormalizedSize = 0.25f;
    // 9 is bits 0 and 3.
    canvas.m_AdditionalShaderChannelsFlag = 9;
    canvas.m_SortingOrder = -12;
    canvas.m_TargetDisplay = 2;
    return TransferToLittleEndianBytes(canvas);
}

std::vector<uint8_t> WriteStoredCanvasRenderer()
{
    CanvasRenderer renderer(kMemBaseObject);
    return TransferToLittleEndianBytes(renderer);
}

std::vector<uint8_t> WriteStoredCanvasGroup()
{
    CanvasGroup group(kMemBaseObject);
    // 0.375 is exact in a float. The seeds overwrite this field at offset 16.
    group.m_Alpha = 0.375f;
    group.m_Interactable = false;
    group.m_IgnoreParentGroups = true;
    return TransferToLittleEndianBytes(group);
}

namespace
{
void PutFloat(std::vector<uint8_t>& bytes, size_t at, float value)
{
    // A write that would pass the end is dropped and the vector never grows: in 20 bytes, offset
    // 16 is written and 17 is not. The copy by memcpy needs no alignment at the offset.
    if (at + 4 <= bytes.size())
        std::memcpy(&bytes[at], &value, 4);
}

void PutInt(std::vector<uint8_t>& bytes, size_t at, int32_t value)
{
    if (at + 4 <= bytes.size())
        std::memcpy(&bytes[at], &value, 4);
}

// Whole, then cut at the middle and just before the end.
void AddCuts(std::vector<UIStoredFormSeed>& seeds, const std::string& name, uint8_t head, uint8_t version, const std::vector<uint8_t>& data)
{
    // The head byte decides the seed's layout: with the type-tree bit a version byte follows and
    // the data starts at 2, otherwise it starts at 1 and the version is not stored.
    std::vector<uint8_t> whole = {head};
    if ((head & kUIStoredTypeTree) != 0)
        whole.push_back(version);
    // Taken before the data is appended, so that the middle cut halves the data and not the
    // header: 20 bytes behind a prefix of 2 are cut at 12.
    const size_t prefix = whole.size();
    whole.insert(whole.end(), data.begin(), data.end());
    seeds.push_back({name, whole});
    seeds.push_back({name + "-cut-middle", std::vector<uint8_t>(whole.begin(), whole.begin() + long(prefix + data.size() / 2))});
    // Three is less than a 4-byte field, so a cut form that ends in one stops inside it: 20 bytes
    // keep 17. The size test leaves at least one data byte and keeps the cut out of the header.
    if (data.size() > 3)
        seeds.push_back({name + "-cut-end", std::vector<uint8_t>(whole.begin(), whole.end() - 3)});
}
}

std::vector<UIStoredFormSeed> MakeUIStoredFormSeeds()
{
    // The loop gives each class a stream and a type-tree group, the version 2 canvas adds a group,
    // and the two damaged seeds come last. With data longer than 3 bytes a group has three seeds,
    // so the list holds 6 * 3 + 3 + 2 = 23.
    std::vector<UIStoredFormSeed> seeds;
    const std::vector<uint8_t> canvas = WriteStoredCanvas();
    const std::vector<uint8_t> renderer = WriteStoredCanvasRenderer();
    const std::vector<uint8_t> group = WriteStoredCanvasGroup();
    // The kind is 0 or 4 and the class sits in bits 0-1, so OR joins them without overlap: a
    // type-tree canvas group is 2 | 4 = 6.
    for (uint8_t kind : {uint8_t(0), uint8_t(kUIStoredTypeTree)})
    {
        const std::string suffix = kind != 0 ? "-type-tree" : "-stream";
        AddCuts(seeds, "canvas" + suffix, uint8_t(kUIStoredCanvas | kind), 3, canvas);
        AddCuts(seeds, "canvas-renderer" + suffix, uint8_t(kUIStoredCanvasRenderer | kind), 1, renderer);
        AddCuts(seeds, "canvas-group" + suffix, uint8_t(kUIStoredCanvasGroup | kind), 1, group);
    }
    // An old canvas layout whose channels the reader sets itself.
    AddCuts(seeds, "canvas-version-2-type-tree", uint8_t(kUIStoredCanvas | kUIStoredTypeTree), 2, canvas);

    // Damaged values where the readers must keep their limits: the fields after the component's
    // 12-byte game object reference and the behaviour's enabled byte (padded to 4).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A copy, so the sound form stays as it was. Offsets count from the start of the data, 12 + 4
    // = 16 for the first field; in the finished seed the head byte moves each up by one.
    std::vector<uint8_t> damaged = canvas;
    PutInt(damaged, 16, 0x7FFFFFFF);  // render mode
    // NaN fails every ordered comparison, so a limit written as "if below the minimum" lets it
    // through.
    PutFloat(damaged, 32, nan);        // plane distance
    PutFloat(damaged, 40, -1e30f);     // sorting grid size
    // As bits, -1 sets all 32 channel flags.
    PutInt(damaged, 44, -1);           // shader channels
    // The lambda is called on the spot, so capturing by reference is fine. The stream kind has no
    // version byte, only the head.
    seeds.push_back({"canvas-damaged-stream", [&] {
                         std::vector<uint8_t> bytes = {kUIStoredCanvas};
                         bytes.insert(bytes.end(), damaged.begin(), damaged.end());
                         return bytes;
                     }()});
    std::vector<uint8_t> faded = group;
    // Alpha is the group's first own field, hence offset 16.
    PutFloat(faded, 16, nan);
    seeds.push_back({"canvas-group-nan-alpha-stream", [&] {
                         std::vector<uint8_t> bytes = {kUIStoredCanvasGroup};
                         bytes.insert(bytes.end(), faded.begin(), faded.end());
                         return bytes;
                     }()});
    return seeds;
}
