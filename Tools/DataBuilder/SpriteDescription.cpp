// The sprite parts of the game description.
#include "Tools/DataBuilder/SpriteDescription.h"
#include "Tools/DataBuilder/DescriptionReading.h"

#include "Modules/SpriteMask/SpriteMask.h"
#include "Runtime/2D/Sorting/SortingGroup.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteRenderer.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Textures/Texture2D.h"

#include <cmath>

using namespace DescriptionReading;

namespace
{
// Reads an object's sorting group and sprite from JSON, paints the sprite's texture in memory, and
// builds the engine objects that show it. Reading checks ranges up front, and the later steps rely
// on that when they narrow sorting orders to 16 bits and divide by the pixels per unit.
// AddSpriteComponents makes either a sprite renderer or a sprite mask, never both, over a texture,
// a sprite and a material created for that object alone. Those three are handed back as assets,
// apart from the components.
bool ReadNumbers(const rapidjson::Value& object, const char* key, float* out, unsigned count, const std::string& where, std::string& error,
    bool* given = nullptr)
{
    // An absent key counts as success: out keeps the defaults it came with and given is not
    // touched.
    if (!object.HasMember(key))
        return true;
    const rapidjson::Value& array = object[key];
    // The message knows only two lengths, so a caller with a count other than 2 or 4 needs a new
    // text here.
    if (!array.IsArray() || array.Size() != count)
        return Fail(error, where + "." + key, count == 2 ? "expected 2 numbers" : "expected 4 numbers");
    for (unsigned i = 0; i < count; ++i)
    {
        if (!array[i].IsNumber() || !std::isfinite(array[i].GetDouble()))
            return Fail(error, where + "." + key, "expected finite numbers");
        out[i] = float(array[i].GetDouble());
    }
    // Set only after every number was accepted, so it never reports a half-read array as given.
    if (given != nullptr)
        *given = true;
    return true;
}

// The key's string among the names; its index in out.
bool ReadChoice(const rapidjson::Value& object, const char* key, const std::vector<const char*>& names, int& out, const std::string& where,
    std::string& error, const char* expected)
{
    if (!object.HasMember(key))
        return true;
    const std::string text = object[key].IsString() ? object[key].GetString() : "";
    for (size_t i = 0; i < names.size(); ++i)
        if (text == names[i])
        {
            // The position in names is the result, so the order of a caller's list carries
            // meaning: in {"simple", "sliced", "tiled"}, "tiled" gives 2.
            out = int(i);
            return true;
        }
    return Fail(error, where + "." + key, expected);
}

uint8_t ToByte(float value)
{
    // Clamping comes first because converting a float outside the byte's range is undefined.
    // Adding a half rounds to nearest: 0.5 gives 128.0 and so 128, while 1 and anything above it
    // give 255.5 and so 255.
    const float clamped = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
    return uint8_t(clamped * 255.0f + 0.5f);
}
}

// The two entries are independent: an object may have a sorting group, a sprite, both or neither.
// Fields are written while reading, so out should be discarded after a false return.
bool ReadSpriteObjectDescription(const rapidjson::Value& object, SpriteObjectDescription& out, const std::string& where, std::string& error)
{
    if (object.HasMember("sortingGroup"))
    {
        const rapidjson::Value& group = object["sortingGroup"];
        if (!group.IsObject())
            return Fail(error, where + ".sortingGroup", "expected an object");
        out.sortingGroup = true;
        // The limits are those of int16_t, to which AddSpriteComponents casts the order; a wider
        // range would wrap there.
        if (!ReadIntegerInRange(group, "sortingOrder", out.sortingGroupOrder, -32768, 32767, where + ".sortingGroup", error))
            return false;
    }
    if (!object.HasMember("sprite"))
        return true;
    const rapidjson::Value& sprite = object["sprite"];
    const std::string at = where + ".sprite";
    if (!sprite.IsObject())
        return Fail(error, at, "expected an object");
    out.present = true;
    // An index, turned into its name further down. It starts at 0, so a sprite without a "texture"
    // key gets "disc".
    int texture = 0;
    // The chain stops at the first reader that fails, so error describes the first bad entry in
    // this order. sizeGiven is recorded for size alone, because its default depends on other
    // fields and is worked out when the renderer is built.
    if (!ReadChoice(sprite, "texture", {"disc", "panel"}, texture, at, error, "expected \"disc\" or \"panel\"") ||
        !ReadIntegerInRange(sprite, "textureSize", out.textureSize, 4, 1024, at, error) || !ReadNumbers(sprite, "textureColor", out.textureColor, 4, at, error) ||
        !ReadNumbers(sprite, "borderColor", out.borderColor, 4, at, error) || !ReadIntegerInRange(sprite, "borderPixels", out.borderPixels, 0, 512, at, error) ||
        !ReadNumbers(sprite, "pivot", out.pivot, 2, at, error) || !ReadNumbers(sprite, "border", out.border, 4, at, error) ||
        !ReadNumbers(sprite, "color", out.color, 4, at, error) || !ReadNumbers(sprite, "size", out.size, 2, at, error, &out.sizeGiven) ||
        !ReadChoice(sprite, "drawMode", {"simple", "sliced", "tiled"}, out.drawMode, at, error, "expected \"simple\", \"sliced\" or \"tiled\"") ||
        !ReadChoice(sprite, "maskInteraction", {"none", "inside", "outside"}, out.maskInteraction, at, error,
            "expected \"none\", \"inside\" or \"outside\"") ||
        !ReadBool(sprite, "flipX", out.flipX, at, error) || !ReadBool(sprite, "flipY", out.flipY, at, error) ||
        !ReadIntegerInRange(sprite, "sortingOrder", out.sortingOrder, -32768, 32767, at, error) || !ReadBool(sprite, "mask", out.mask, at, error))
        return false;
    if (sprite.HasMember("alphaCutoff"))
    {
        const rapidjson::Value& value = sprite["alphaCutoff"];
        // Written as a negated range so that a NaN is refused too; 0 and 1 themselves are allowed.
        if (!value.IsNumber() || !(value.GetDouble() >= 0.0 && value.GetDouble() <= 1.0))
            return Fail(error, at + ".alphaCutoff", "expected a number from 0 to 1");
        out.alphaCutoff = float(value.GetDouble());
    }
    out.texture = texture == 0 ? "disc" : "panel";
    if (sprite.HasMember("pixelsPerUnit"))
    {
        const rapidjson::Value& value = sprite["pixelsPerUnit"];
        // Zero must be refused because the default sprite size is the texture size divided by this
        // number.
        if (!value.IsNumber() || !(value.GetDouble() > 0.0) || !std::isfinite(value.GetDouble()))
            return Fail(error, at + ".pixelsPerUnit", "expected a positive number");
        out.pixelsPerUnit = float(value.GetDouble());
    }
    return true;
}

// Gives four bytes per texel, red, green, blue and alpha, row after row from y = 0. The buffer
// starts as zeros, so texels that are skipped stay fully transparent.
std::vector<uint8_t> PaintSpriteTexture(const SpriteObjectDescription& description)
{
    const int size = description.textureSize;
    std::vector<uint8_t> pixels(size_t(size) * size_t(size) * 4, 0);
    const float radius = size * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // For size 4, the texel at x = 1, y = 2 starts at byte (2 * 4 + 1) * 4 = 36.
            uint8_t* texel = &pixels[(size_t(y) * size_t(size) + size_t(x)) * 4];
            const float* color = description.textureColor;
            if (description.texture == "disc")
            {
                // Measures from the texel's centre. With size 4 the radius is 2: the corner texel
                // has dx = dy = -1.5, and 4.5 > 4 leaves it out, while its neighbour at x = 1
                // gives 0.25 + 2.25 = 2.5 and is painted.
                const float dx = x + 0.5f - radius, dy = y + 0.5f - radius;
                if (dx * dx + dy * dy > radius * radius)
                    continue; // transparent outside the disc
            }
            else
            {
                const int b = description.borderPixels;
                // With size 64 and b = 4 the frame covers 0 to 3 and 60 to 63 on each axis. A b of
                // 0 gives no frame, and a b of half the size or more turns the whole panel into
                // border.
                if (x < b || y < b || x >= size - b || y >= size - b)
                    color = description.borderColor;
            }
            for (int c = 0; c < 4; ++c)
                texel[c] = ToByte(color[c]);
        }
    return pixels;
}

// On success the new components are appended to added and the texture, sprite and material to
// assets. make must return the requested type or null, as its results are cast unchecked. On
// failure error is set, and a sorting group added before the failure stays on the game object and
// in added.
bool AddSpriteComponents(const SpriteObjectDescription& description, GameObject& gameObject, Shader* spriteShader, Shader* maskShader,
    const std::function<Object*(const TypeRecord*)>& make, std::vector<Object*>& assets, std::vector<Component*>& added, std::string& error)
{
    if (description.sortingGroup)
    {
        SortingGroup* group = static_cast<SortingGroup*>(make(&kTypeRecordSortingGroup));
        if (group == nullptr)
        {
            error = "the engine cannot make sorting groups";
            return false;
        }
        gameObject.AppendComponentWithoutNotification(group);
        group->m_SortingOrder = int16_t(description.sortingGroupOrder);
        added.push_back(group);
    }
    if (!description.present)
        return true;
    Texture2D* texture = static_cast<Texture2D*>(make(&kTypeRecordTexture2D));
    Sprite* sprite = static_cast<Sprite*>(make(&kTypeRecordSprite));
    Material* material = static_cast<Material*>(make(&kTypeRecordMaterial));
    // maskShader may be null unless a mask is asked for.
    if (texture == nullptr || sprite == nullptr || material == nullptr || spriteShader == nullptr || (description.mask && maskShader == nullptr))
    {
        error = "the engine cannot make textures, sprites, materials or shaders";
        return false;
    }
    // Exactly one of these two is set after the check below, and the rest of the method chooses
    // its path by whether mask is null.
    SpriteRenderer* renderer = nullptr;
    SpriteMask* mask = nullptr;
    if (description.mask)
        mask = static_cast<SpriteMask*>(make(&kTypeRecordSpriteMask));
    else
        renderer = static_cast<SpriteRenderer*>(make(&kTypeRecordSpriteRenderer));
    if (renderer == nullptr && mask == nullptr)
    {
        error = description.mask ? "the engine cannot make sprite masks" : "the engine cannot make sprite renderers";
        return false;
    }
    const std::string name = gameObject.GetName();
    const int size = description.textureSize;
    texture->SetName((name + " Texture").c_str());
    // The format must match the four bytes per texel that PaintSpriteTexture produces.
    if (!texture->InitTexture(size, size, TextureFormat::kRGBA32, 0, 1, 1, nullptr, 2))
    {
        error = "the engine cannot make a " + std::to_string(size) + " x " + std::to_string(size) + " texture";
        return false;
    }
    const std::vector<uint8_t> pixels = PaintSpriteTexture(description);
    texture->LoadRawTextureData(pixels.data(), int64_t(pixels.size()));
    // Sprites are sampled clamped, so the edge texels are not mixed with the opposite edge.
    texture->GetSettingsForWriting().m_WrapU = 1;
    texture->GetSettingsForWriting().m_WrapV = 1;

    sprite->SetName(name.c_str());
    // The sprite's rectangle covers the whole texture, and the texture is referred to by its
    // instance ID.
    sprite->Initialize(texture->GetInstanceID(), Rectf(0, 0, float(size), float(size)), Vector2f(description.pivot[0], description.pivot[1]),
        description.pixelsPerUnit, Vector4f(description.border[0], description.border[1], description.border[2], description.border[3]));

    material->SetName((name + (mask != nullptr ? " Sprite Mask Material" : " Sprite Material")).c_str());
    material->SetShader(mask != nullptr ? maskShader : spriteShader);
    // Handed over only here, after the last step that can fail, so assets never receives part of a
    // set.
    assets.push_back(texture);
    assets.push_back(sprite);
    assets.push_back(material);
    if (mask != nullptr)
    {
        gameObject.AppendComponentWithoutNotification(mask);
        mask->SetMaterialCount(1);
        mask->SetMaterial(0, material->GetInstanceID());
        mask->m_Sprite = sprite->GetInstanceID();
        // The cutoff is used only by masks. In turn a mask takes no colour, flip, draw mode, size
        // or mask interaction from the description.
        mask->m_MaskAlphaCutoff = description.alphaCutoff;
        mask->Renderer::SetSortingOrder(int16_t(description.sortingOrder));
        added.push_back(mask);
        return true;
    }

    gameObject.AppendComponentWithoutNotification(renderer);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(0, material->GetInstanceID());
    renderer->m_Sprite = sprite->GetInstanceID();
    renderer->m_Color = ColorRGBAf(description.color[0], description.color[1], description.color[2], description.color[3]);
    renderer->m_FlipX = description.flipX;
    renderer->m_FlipY = description.flipY;
    // The index found by ReadChoice is stored directly as the engine's value, as is
    // maskInteraction below, so the name lists in the reader must keep their order.
    renderer->m_DrawMode = description.drawMode;
    // Without a given size the sprite takes the texture's own size in units: 64 pixels at 100 per
    // unit give 0.64 by 0.64.
    renderer->m_Size = description.sizeGiven ? Vector2f(description.size[0], description.size[1])
                                             : Vector2f(size / description.pixelsPerUnit, size / description.pixelsPerUnit);
    renderer->m_WasSpriteAssigned = true;
    renderer->m_MaskInteraction = description.maskInteraction;
    renderer->SetSortingOrder(int16_t(description.sortingOrder));
    added.push_back(renderer);
    return true;
}
