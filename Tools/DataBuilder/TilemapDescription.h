// The grid and tilemap parts of a described scene object: a "grid" (the Grid component), and a
// "tilemap" with its tile assets (script objects of a TileBase class, by default the engine's own
// Tile, holding sprites the builder paints), the cells that use them, and its renderer, collider
// and composite. The tilemap's four shared arrays are filled by placing the tiles through the
// tilemap itself, so they are stored exactly as the player would make them.
#pragma once

#include "Tools/DataBuilder/SpriteDescription.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

class Component;
class GameObject;
class MonoScript;
class Object;
class Shader;
struct TypeRecord;
struct ScriptComponentDescription;
struct ScriptFieldValue;
typedef struct _MonoObject MonoObject;
typedef struct _MonoClass MonoClass;

struct GridDescription
{
    bool present = false;
    float cellSize[3] = {1.0f, 1.0f, 0.0f};
    float cellGap[3] = {0.0f, 0.0f, 0.0f};
};

struct TileAssetDescription
{
    std::string name;
    // The tile's class and its assembly; a plain Tile unless the description names a script.
    std::string script = "KavriEngine.Tilemaps.Tile";
    std::string assembly = "KavriEngine.TilemapModule.dll";
    bool plainTile = true;
    // Number and true/false fields of the script (true is 1).
    std::vector<std::pair<std::string, double>> fields;
    // The sprites the builder paints for the tile, stored into spriteField (all of them when the
    // field is an array, else the first).
    std::vector<SpriteObjectDescription> sprites;
    std::string spriteField = "sprite";
    int colliderType = 1; // "none", "sprite", "grid"
};

struct TilemapCellDescription
{
    int position[3] = {0, 0, 0};
    int tile = 0;
};

struct TilemapDescription
{
    bool present = false;
    std::vector<TileAssetDescription> tiles;
    std::vector<TilemapCellDescription> cells;
    float animationFrameRate = 1.0f;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int sortingOrder = 0;
    bool collider = false;
    bool usedByComposite = false;
    // A CompositeCollider2D on the object (the object's own rigidbody2D holds it).
    bool composite = false;
};

// "grid": {"cellSize": [x, y, z], "cellGap": [x, y, z]}.
// "tilemap": {"tiles": [{"name": n, "script": "[Namespace.]Class", "assembly": "<name>.dll",
//   "sprites": [sprite, ...], "spriteField": name, "colliderType": "none" | "sprite" | "grid",
//   "fields": {"name": number | bool}}], "cells": [[x, y, tile] | [x, y, z, tile], ...],
//   "animationFrameRate": r, "color": [r, g, b, a], "sortingOrder": n,
//   "collider": {"usedByComposite": b}, "composite": {}}; each sprite takes the keys of an
//   object's "sprite" (the texture painted and the sprite's pixels per unit and pivot).
bool ReadGridDescription(const rapidjson::Value& object, GridDescription& out, const std::string& where, std::string& error);
bool ReadTilemapDescription(const rapidjson::Value& object, TilemapDescription& out, const std::string& where, std::string& error);

struct TilemapBuildContext
{
    std::function<Object*(const TypeRecord*)> make;
    // The script asset of a class, or null with error set.
    std::function<MonoScript*(const ScriptComponentDescription&, std::string&)> findScript;
    std::function<bool(MonoObject*, MonoClass*, const ScriptFieldValue&, std::string&)> storeField;
    Shader* spriteShader = nullptr;
};

// The grid, then the tilemap with its renderer, collider and composite, appended to the game
// object and to added; the textures, sprites, tile assets and material go to assets.
bool AddTilemapComponents(const GridDescription& grid, const TilemapDescription& tilemap, GameObject& gameObject, const TilemapBuildContext& context,
    std::vector<Object*>& assets, std::vector<Component*>& added, std::string& error);
