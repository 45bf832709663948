// The grid and tilemap parts of the game description.
#include "Tools/DataBuilder/TilemapDescription.h"

#include "Modules/Grid/Grid.h"
#include "Modules/Physics2D/CompositeCollider2D.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Modules/Tilemap/TilemapCollider2D.h"
#include "Modules/Tilemap/TilemapRenderer.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataBuilder/GameDescription.h"

#include <cmath>

namespace
{
// StoreSprites compares a field's type with this to choose between storing one sprite and storing
// a whole array.
constexpr int kManagedTypeArray = 0x1d; // a one-dimensional array

// The constant false result lets the readers below set the message and leave in one return
// statement.
bool Fail(std::string& error, const std::string& where, const char* what)
{
    error = where + ": " + what;
    return false;
}

// A missing key is a success that keeps the default. The three values are stored as they pass, so
// a bad second entry leaves the first one overwritten.
bool ReadVector3(const rapidjson::Value& object, const char* key, float* out, const std::string& where, std::string& error)
{
    if (!object.HasMember(key))
        return true;
    const rapidjson::Value& array = object[key];
    if (!array.IsArray() || array.Size() != 3)
        return Fail(error, where + "." + key, "expected 3 numbers");
    for (unsigned i = 0; i < 3; ++i)
    {
        if (!array[i].IsNumber() || !std::isfinite(array[i].GetDouble()))
            return Fail(error, where + "." + key, "expected finite numbers");
        out[i] = float(array[i].GetDouble());
    }
    return true;
}

// Fills a description that already holds its defaults and the name given by
// ReadTilemapDescription. The order of the blocks matters for "script" and "assembly", because the
// first sets a value that the second may replace.
bool ReadTile(const rapidjson::Value& value, TileAssetDescription& out, const std::string& at, std::string& error)
{
    if (!value.IsObject())
        return Fail(error, at, "expected an object");
    if (value.HasMember("name"))
    {
        if (!value["name"].IsString())
            return Fail(error, at + ".name", "expected a string");
        out.name = value["name"].GetString();
    }
    // Naming a class turns the tile into a custom one: plainTile is cleared, so MakeTileAsset no
    // longer writes color, transform and colliderType. The assembly set here is only a default and
    // must come before the "assembly" key is read.
    if (value.HasMember("script"))
    {
        if (!value["script"].IsString() || value["script"].GetStringLength() == 0)
            return Fail(error, at + ".script", "expected the script's class");
        out.script = value["script"].GetString();
        out.assembly = "Assembly-CSharp.dll";
        out.plainTile = false;
    }
    if (value.HasMember("assembly"))
    {
        // A value that is not a string becomes empty and fails the length test. That test also has
        // to come first because size() - 4 would wrap for shorter names. "Game.dll" passes, ".dll"
        // alone and "lib/Game.dll" do not.
        const std::string assembly = value["assembly"].IsString() ? value["assembly"].GetString() : "";
        if (assembly.size() <= 4 || assembly.compare(assembly.size() - 4, 4, ".dll") != 0 || assembly.find('/') != std::string::npos)
            return Fail(error, at + ".assembly", "expected the file name of a .dll");
        out.assembly = assembly;
    }
    if (value.HasMember("spriteField"))
    {
        if (!value["spriteField"].IsString() || value["spriteField"].GetStringLength() == 0)
            return Fail(error, at + ".spriteField", "expected a field name");
        out.spriteField = value["spriteField"].GetString();
    }
    if (value.HasMember("colliderType"))
    {
        const std::string type = value["colliderType"].IsString() ? value["colliderType"].GetString() : "";
        // An unknown word, or a value that is not a string, ends as -1 and is refused just below.
        // The numbers 0 to 2 are what MakeTileAsset writes into the managed field.
        out.colliderType = type == "none" ? 0 : type == "sprite" ? 1 : type == "grid" ? 2 : -1;
        if (out.colliderType < 0)
            return Fail(error, at + ".colliderType", "expected \"none\", \"sprite\" or \"grid\"");
    }
    if (value.HasMember("sprites"))
    {
        const rapidjson::Value& sprites = value["sprites"];
        // An empty list is an error, while leaving the key out is fine: the list then stays empty
        // and MakeTileAsset stores no sprites.
        if (!sprites.IsArray() || sprites.Empty())
            return Fail(error, at + ".sprites", "expected a list of sprites");
        for (unsigned i = 0; i < sprites.Size(); ++i)
        {
            // The sprite reader takes an object holding "sprite".
            rapidjson::Document holder;
            // The element is deep-copied with the holder's own allocator, so the wrapper does not
            // take the value out of the source document, which is const here.
            holder.SetObject();
            rapidjson::Value copy(sprites[i], holder.GetAllocator());
            holder.AddMember("sprite", copy, holder.GetAllocator());
            // A fresh description for each entry, so settings of one sprite do not carry over to
            // the next.
            SpriteObjectDescription sprite;
            if (!ReadSpriteObjectDescription(holder, sprite, at + ".sprites[" + std::to_string(i) + "]", error))
                return false;
            out.sprites.push_back(sprite);
        }
    }
    if (value.HasMember("fields"))
    {
        const rapidjson::Value& fields = value["fields"];
        if (!fields.IsObject())
            return Fail(error, at + ".fields", "expected an object of field name to value");
        for (auto it = fields.MemberBegin(); it != fields.MemberEnd(); ++it)
        {
            // Booleans are kept as 1 and 0 in the same list as numbers. MakeTileAsset later hands
            // them on as integers, so true arrives as the integer 1.
            if (it->value.IsBool())
                out.fields.emplace_back(it->name.GetString(), it->value.GetBool() ? 1.0 : 0.0);
            else if (it->value.IsNumber() && std::isfinite(it->value.GetDouble()))
                out.fields.emplace_back(it->name.GetString(), it->value.GetDouble());
            else
                return Fail(error, at + ".fields." + it->name.GetString(), "expected a number or true or false");
        }
    }
    return true;
}

// Tiles must have been read first, since tileCount is the limit for the index. With two tiles, [3,
// -1, 1] puts the second tile at x 3, y -1, z 0, and [3, -1, 5, 1] puts it at z 5.
bool ReadCell(const rapidjson::Value& value, size_t tileCount, TilemapCellDescription& out, const std::string& at, std::string& error)
{
    if (!value.IsArray() || (value.Size() != 3 && value.Size() != 4))
        return Fail(error, at, "expected [x, y, tile] or [x, y, z, tile]");
    // The type test covers the whole array before anything is stored, so a fraction or a value
    // outside 32 bits leaves the cell untouched.
    for (unsigned i = 0; i < value.Size(); ++i)
        if (!value[i].IsInt())
            return Fail(error, at, "expected integers");
    out.position[0] = value[0].GetInt();
    out.position[1] = value[1].GetInt();
    out.position[2] = value.Size() == 4 ? value[2].GetInt() : 0;
    out.tile = value[value.Size() - 1].GetInt();
    // The negative case is tested before the cast, which would turn -1 into a huge index. Without
    // any tiles, every cell is refused. AddTilemapComponents relies on this check when it indexes
    // without one.
    if (out.tile < 0 || size_t(out.tile) >= tileCount)
        return Fail(error, at, "names no tile of the tilemap's \"tiles\"");
    return true;
}

// The painted texture and the sprite over it.
Sprite* MakeTileSprite(const SpriteObjectDescription& description, const std::string& name, const TilemapBuildContext& context,
    std::vector<Object*>& assets, std::string& error)
{
    Texture2D* texture = static_cast<Texture2D*>(context.make(&kTypeRecordTexture2D));
    Sprite* sprite = static_cast<Sprite*>(context.make(&kTypeRecordSprite));
    const int size = description.textureSize;
    // The null tests come first so that InitTexture is called only on a texture that exists.
    if (texture == nullptr || sprite == nullptr || !texture->InitTexture(size, size, TextureFormat::kRGBA32, 0, 1, 1, nullptr, 2))
    {
        error = "the engine cannot make the textures or sprites of tile " + name;
        return nullptr;
    }
    texture->SetName((name + " Texture").c_str());
    // The painted buffer has to match the size and RGBA32 format given to InitTexture, as it is
    // loaded raw.
    const std::vector<uint8_t> pixels = PaintSpriteTexture(description);
    texture->LoadRawTextureData(pixels.data(), int64_t(pixels.size()));
    // Clamped, so a cell's edge is not mixed with the opposite edge.
    texture->GetSettingsForWriting().m_WrapU = 1;
    texture->GetSettingsForWriting().m_WrapV = 1;
    sprite->SetName(name.c_str());
    // The rectangle covers the whole texture, so textureSize / pixelsPerUnit is the sprite's
    // width: 64 pixels at 100 per unit give 0.64 units. To fill a cell one unit wide, the two must
    // be equal.
    sprite->Initialize(texture->GetInstanceID(), Rectf(0, 0, float(size), float(size)), Vector2f(description.pivot[0], description.pivot[1]),
        description.pixelsPerUnit, Vector4f(0, 0, 0, 0));
    // Appended only once both are complete, the texture ahead of the sprite that refers to it.
    assets.push_back(texture);
    assets.push_back(sprite);
    return sprite;
}

// Climbs from the class to its parents, so a script can use a field it inherits. The search stops
// at the first match, which means the most derived declaration wins when names repeat. Returns
// null once the parents run out.
MonoClassField* FindFieldInHierarchy(MonoClass* klass, const char* name)
{
    MonoClassField* field = nullptr;
    for (MonoClass* current = klass; current != nullptr && field == nullptr; current = GetManagedParentClass(current))
        field = FindManagedField(current, name);
    return field;
}

// Expects at least one sprite, since the single-field case takes the first without looking;
// MakeTileAsset skips the call for an empty list. The field's own type decides the form, not the
// number of sprites described.
bool StoreSprites(MonoObject* instance, MonoClass* klass, const std::string& fieldName, const std::vector<Sprite*>& sprites, std::string& error)
{
    MonoClassField* field = FindFieldInHierarchy(klass, fieldName.c_str());
    if (field == nullptr)
    {
        error = "the script has no field \"" + fieldName + "\"";
        return false;
    }
    MonoType* type = GetManagedFieldType(field);
    // A field that is not an array gets only the first sprite. Further ones have still been made
    // and are in assets, but this field does not refer to them.
    if (g_MonoFunctions.mono_type_get_type(type) != kManagedTypeArray)
    {
        MonoObject* wrapper = GetOrCreateScriptingWrapper(sprites.front());
        // For a reference field the runtime takes the object pointer itself, not the address of a
        // variable holding it. The value fields in MakeTileAsset are passed the other way.
        g_MonoFunctions.mono_field_set_value(instance, field, wrapper);
        return true;
    }
    // The array is created with the field's own element class, so its type matches what the script
    // declared.
    MonoClass* element = g_MonoFunctions.mono_class_get_element_class(g_MonoFunctions.mono_class_from_mono_type(type));
    MonoArray* array = g_MonoFunctions.mono_array_new(g_MonoFunctions.mono_domain_get(), element, sprites.size());
    if (array == nullptr)
    {
        error = "no array for the field \"" + fieldName + "\"";
        return false;
    }
    for (size_t i = 0; i < sprites.size(); ++i)
    {
        // Elements are references, so each slot is one pointer wide.
        void* slot = g_MonoFunctions.mono_array_addr_with_size(array, int(sizeof(void*)), i);
        // The slot is written through a raw address, which the garbage collector does not see. The
        // write barrier reports the new reference; a plain assignment could let the collector miss
        // a wrapper that only the array holds.
        g_MonoFunctions.mono_gc_wbarrier_generic_store(slot, GetOrCreateScriptingWrapper(sprites[i]));
    }
    g_MonoFunctions.mono_field_set_value(instance, field, array);
    return true;
}

// A script object of the tile's class with its sprites and fields; a plain tile is also white,
// untransformed and of the described collider type.
MonoBehaviour* MakeTileAsset(const TileAssetDescription& description, const TilemapBuildContext& context, std::vector<Object*>& assets,
    std::string& error)
{
    // Only the class and assembly are filled in, as they identify the script to look up.
    ScriptComponentDescription script;
    script.script = description.script;
    script.assembly = description.assembly;
    MonoScript* scriptAsset = context.findScript(script, error);
    if (scriptAsset == nullptr)
        return nullptr;
    MonoBehaviour* tile = static_cast<MonoBehaviour*>(context.make(&kTypeRecordMonoBehaviour));
    if (tile == nullptr)
    {
        error = "the engine cannot make script objects";
        return nullptr;
    }
    tile->SetName(description.name.c_str());
    // The script has to be set before GetInstance is asked for the managed object, because it
    // determines the class of that object.
    tile->SetScript(scriptAsset->GetInstanceID(), nullptr);
    MonoObject* instance = tile->GetInstance();
    MonoClass* klass = scriptAsset->GetManagedClass();
    // The field writes below go straight into this managed instance, so nothing further can be
    // done without it.
    if (instance == nullptr)
    {
        error = "no instance of " + description.script + " could be made";
        return nullptr;
    }
    std::vector<Sprite*> sprites;
    // The first sprite takes the tile's plain name and later ones add their index: "Tile 0", "Tile
    // 0 1", "Tile 0 2". If one fails, the textures and sprites made before it stay in assets.
    for (size_t i = 0; i < description.sprites.size(); ++i)
    {
        Sprite* sprite = MakeTileSprite(description.sprites[i], description.name + (i == 0 ? std::string() : " " + std::to_string(i)), context, assets, error);
        if (sprite == nullptr)
            return nullptr;
        sprites.push_back(sprite);
    }
    if (!sprites.empty() && !StoreSprites(instance, klass, description.spriteField, sprites, error))
        return nullptr;
    // These three fields are looked up together before any is written, so a class lacking one is
    // refused without a partial set of values.
    if (description.plainTile)
    {
        const float white[4] = {1, 1, 1, 1};
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const int32_t colliderType = description.colliderType;
        MonoClassField* color = FindFieldInHierarchy(klass, "color");
        MonoClassField* transform = FindFieldInHierarchy(klass, "transform");
        MonoClassField* collider = FindFieldInHierarchy(klass, "colliderType");
        if (color == nullptr || transform == nullptr || collider == nullptr)
        {
            error = "the tile class has no color, transform or colliderType";
            return nullptr;
        }
        // For value types the runtime copies the field's size from the address given, so the
        // buffers must match the managed layout: four floats, sixteen floats and a 32-bit integer.
        // The casts only satisfy the non-const parameter. The identity matrix reads the same by
        // rows or columns, so its storage order does not matter.
        g_MonoFunctions.mono_field_set_value(instance, color, const_cast<float*>(white));
        g_MonoFunctions.mono_field_set_value(instance, transform, const_cast<float*>(identity));
        g_MonoFunctions.mono_field_set_value(instance, collider, const_cast<int32_t*>(&colliderType));
    }
    // Handled after the sprites and the plain tile's values, so an entry naming one of those
    // fields is applied on top of them.
    for (const auto& [name, number] : description.fields)
    {
        ScriptFieldValue value;
        value.name = name;
        // JSON numbers were kept as doubles, so whole ones are recognised again here: 3.0 becomes
        // the integer 3 and 0.5 stays a number. The bound is below 2^53, where doubles still hold
        // every integer exactly, and it keeps the cast within int64_t.
        const bool integral = std::floor(number) == number && std::fabs(number) < 9.0e15;
        value.kind = integral ? ScriptFieldValue::kInteger : ScriptFieldValue::kNumber;
        value.integer = integral ? int64_t(number) : 0;
        value.number = number;
        if (!context.storeField(instance, klass, value, error))
        {
            // Adds the tile's name in front, since storeField is not told which tile it is working
            // on.
            error = description.name + ": " + error;
            return nullptr;
        }
    }
    // The tile goes in after its own textures and sprites, and only when all its fields were
    // stored.
    assets.push_back(tile);
    return tile;
}
} // namespace

// An empty object is enough to ask for a grid with the default cell size and gap. The flag is set
// before the vectors are read, so the result must be checked before out is used.
bool ReadGridDescription(const rapidjson::Value& object, GridDescription& out, const std::string& where, std::string& error)
{
    if (!object.HasMember("grid"))
        return true;
    const rapidjson::Value& grid = object["grid"];
    if (!grid.IsObject())
        return Fail(error, where + ".grid", "expected an object");
    out.present = true;
    return ReadVector3(grid, "cellSize", out.cellSize, where + ".grid", error) && ReadVector3(grid, "cellGap", out.cellGap, where + ".grid", error);
}

// Reads "tiles" before "cells" regardless of their order in the text, because a cell's index is
// checked against the tiles already read. Entries are added in place, so after a failure the last
// tile or cell may be half read.
bool ReadTilemapDescription(const rapidjson::Value& object, TilemapDescription& out, const std::string& where, std::string& error)
{
    if (!object.HasMember("tilemap"))
        return true;
    const rapidjson::Value& tilemap = object["tilemap"];
    const std::string at = where + ".tilemap";
    if (!tilemap.IsObject())
        return Fail(error, at, "expected an object");
    out.present = true;
    if (tilemap.HasMember("tiles"))
    {
        const rapidjson::Value& tiles = tilemap["tiles"];
        if (!tiles.IsArray())
            return Fail(error, at + ".tiles", "expected a list of tiles");
        for (unsigned i = 0; i < tiles.Size(); ++i)
        {
            out.tiles.emplace_back();
            // A default by position, set before ReadTile so that a "name" in the entry replaces
            // it.
            out.tiles.back().name = "Tile " + std::to_string(i);
            if (!ReadTile(tiles[i], out.tiles.back(), at + ".tiles[" + std::to_string(i) + "]", error))
                return false;
        }
    }
    if (tilemap.HasMember("cells"))
    {
        const rapidjson::Value& cells = tilemap["cells"];
        if (!cells.IsArray())
            return Fail(error, at + ".cells", "expected a list of cells");
        for (unsigned i = 0; i < cells.Size(); ++i)
        {
            out.cells.emplace_back();
            if (!ReadCell(cells[i], out.tiles.size(), out.cells.back(), at + ".cells[" + std::to_string(i) + "]", error))
                return false;
        }
    }
    if (tilemap.HasMember("animationFrameRate"))
    {
        const rapidjson::Value& rate = tilemap["animationFrameRate"];
        // Zero is allowed; negative rates are not.
        if (!rate.IsNumber() || !std::isfinite(rate.GetDouble()) || rate.GetDouble() < 0.0)
            return Fail(error, at + ".animationFrameRate", "expected a number of at least 0");
        out.animationFrameRate = float(rate.GetDouble());
    }
    if (tilemap.HasMember("color"))
    {
        const rapidjson::Value& color = tilemap["color"];
        if (!color.IsArray() || color.Size() != 4)
            return Fail(error, at + ".color", "expected 4 numbers");
        for (unsigned i = 0; i < 4; ++i)
        {
            if (!color[i].IsNumber() || !std::isfinite(color[i].GetDouble()))
                return Fail(error, at + ".color", "expected finite numbers");
            out.color[i] = float(color[i].GetDouble());
        }
    }
    if (tilemap.HasMember("sortingOrder"))
    {
        const rapidjson::Value& order = tilemap["sortingOrder"];
        // The limits are those of a signed 16-bit integer, so the cast to int16_t in
        // AddTilemapComponents loses nothing.
        if (!order.IsInt() || order.GetInt() < -32768 || order.GetInt() > 32767)
            return Fail(error, at + ".sortingOrder", "expected an integer in range");
        out.sortingOrder = order.GetInt();
    }
    if (tilemap.HasMember("collider"))
    {
        const rapidjson::Value& collider = tilemap["collider"];
        if (!collider.IsObject())
            return Fail(error, at + ".collider", "expected an object");
        // The object's presence turns the collider on, so {} is enough; a plain true is refused as
        // not being an object.
        out.collider = true;
        if (collider.HasMember("usedByComposite"))
        {
            if (!collider["usedByComposite"].IsBool())
                return Fail(error, at + ".collider.usedByComposite", "expected true or false");
            out.usedByComposite = collider["usedByComposite"].GetBool();
        }
    }
    if (tilemap.HasMember("composite"))
    {
        // Only the presence of an object counts; nothing inside it is read.
        if (!tilemap["composite"].IsObject())
            return Fail(error, at + ".composite", "expected an object");
        out.composite = true;
    }
    return true;
}

// Components are appended in a fixed order: grid, tilemap, renderer, collider, composite. Nothing
// is undone on failure, so when this returns false the game object, assets and added may hold part
// of the result and the caller should give up the build of this object.
bool AddTilemapComponents(const GridDescription& grid, const TilemapDescription& tilemap, GameObject& gameObject, const TilemapBuildContext& context,
    std::vector<Object*>& assets, std::vector<Component*>& added, std::string& error)
{
    // The grid does not depend on a tilemap: an object may have the grid alone, both, or just a
    // tilemap.
    if (grid.present)
    {
        Grid* component = static_cast<Grid*>(context.make(&kTypeRecordGrid));
        if (component == nullptr)
        {
            error = "the engine cannot make grids";
            return false;
        }
        gameObject.AppendComponentWithoutNotification(component);
        component->SetCellSize(Vector3f(grid.cellSize[0], grid.cellSize[1], grid.cellSize[2]));
        component->SetCellGap(Vector3f(grid.cellGap[0], grid.cellGap[1], grid.cellGap[2]));
        added.push_back(component);
    }
    if (!tilemap.present)
        return true;
    Tilemap* map = static_cast<Tilemap*>(context.make(&kTypeRecordTilemap));
    TilemapRenderer* renderer = static_cast<TilemapRenderer*>(context.make(&kTypeRecordTilemapRenderer));
    Material* material = static_cast<Material*>(context.make(&kTypeRecordMaterial));
    // Checked together before any tile is made, so a missing class or shader fails without adding
    // tile assets.
    if (map == nullptr || renderer == nullptr || material == nullptr || context.spriteShader == nullptr)
    {
        error = "the engine cannot make tilemaps, tilemap renderers or materials";
        return false;
    }
    // Runs parallel to tilemap.tiles, one ID per tile in the same order, so a cell's tile number
    // can index it directly. Tiles that no cell uses are made too.
    std::vector<int32_t> tileAssets;
    for (const TileAssetDescription& tile : tilemap.tiles)
    {
        MonoBehaviour* asset = MakeTileAsset(tile, context, assets, error);
        if (asset == nullptr)
            return false;
        tileAssets.push_back(asset->GetInstanceID());
    }
    gameObject.AppendComponentWithoutNotification(map);
    map->SetColor(ColorRGBAf(tilemap.color[0], tilemap.color[1], tilemap.color[2], tilemap.color[3]));
    map->SetAnimationFrameRate(tilemap.animationFrameRate);
    // Placed through the tilemap, so the four shared arrays, the bounds and the animated-tile
    // entries are what the tiles' own scripts give.
    for (const TilemapCellDescription& cell : tilemap.cells)
    {
        // Cells are placed in the order described, so when two name the same position the later
        // one is placed last.
        int3_storage position;
        position.x = cell.position[0];
        position.y = cell.position[1];
        position.z = cell.position[2];
        // No range check is needed because ReadCell refused indices outside the tile list. A
        // description built by other means has to keep the same rule.
        map->SetTileAsset(position, tileAssets[size_t(cell.tile)]);
    }
    added.push_back(map);

    // One material serves the whole tilemap, whatever the number of tiles, and takes its name from
    // the game object.
    material->SetName((gameObject.GetName() + std::string(" Tilemap Material")).c_str());
    material->SetShader(context.spriteShader);
    assets.push_back(material);
    gameObject.AppendComponentWithoutNotification(renderer);
    // The single slot is created first, as SetMaterial addresses it by index.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(0, material->GetInstanceID());
    renderer->SetSortingOrder(int16_t(tilemap.sortingOrder));
    added.push_back(renderer);

    // Made after the cells are placed, so the tilemap already has its content when the collider
    // joins the object.
    if (tilemap.collider)
    {
        TilemapCollider2D* collider = static_cast<TilemapCollider2D*>(context.make(&kTypeRecordTilemapCollider2D));
        if (collider == nullptr)
        {
            error = "the engine cannot make tilemap colliders";
            return false;
        }
        gameObject.AppendComponentWithoutNotification(collider);
        collider->SetUsedByComposite(tilemap.usedByComposite);
        added.push_back(collider);
    }
    // Independent of usedByComposite: the flag does not create a composite, and a composite does
    // not set the flag. A description that wants merged shapes has to give both.
    if (tilemap.composite)
    {
        CompositeCollider2D* composite = static_cast<CompositeCollider2D*>(context.make(&kTypeRecordCompositeCollider2D));
        if (composite == nullptr)
        {
            error = "the engine cannot make composite colliders";
            return false;
        }
        gameObject.AppendComponentWithoutNotification(composite);
        added.push_back(composite);
    }
    return true;
}
