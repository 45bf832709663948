// Fuzz entry for the data builder's game description reader: the bytes are the JSON description.
// A refused description must say why; an accepted one must hold only what the builder can write
// (layers, counts and damage kinds in range, scene paths given, hierarchies within their depth).
#include "Tools/DataBuilder/GameDescription.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
void Check(bool condition)
{
    if (!condition)
        abort();
}

void CheckObject(const ObjectDescription& object, int depth)
{
    Check(depth <= 64);
    Check(object.layer >= 0 && object.layer <= 31);
    // A movie is only accepted on a drawn mesh, at sizes and colours the encoder can make.
    if (object.movie.present)
    {
        Check(!object.shape.mesh.empty());
        Check(object.movie.width >= 1 && object.movie.width <= 1024 && object.movie.height >= 1 && object.movie.height <= 1024);
        Check(object.movie.frames >= 1 && object.movie.frames <= 1000);
        for (int c : object.movie.colour)
            Check(c >= 0 && c <= 255);
    }
    for (const ObjectDescription& child : object.children)
        CheckObject(child, depth + 1);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string json(reinterpret_cast<const char*>(data), size);
    GameDescription description;
    std::string error;
    if (!ParseGameDescription(json, description, error))
    {
        Check(!error.empty());
        return 0;
    }
    Check(error.empty());
    for (const auto& layer : description.layers)
        Check(layer.first >= 8 && layer.first <= 31);
    for (const SceneDescription& scene : description.scenes)
    {
        Check(!scene.path.empty());
        Check(scene.generated.count >= 0 && scene.generated.count <= 1000000);
        Check(scene.generated.components == 1 || scene.generated.components == 2);
        for (const ObjectDescription& root : scene.roots)
            CheckObject(root, 0);
    }
    for (const DataDamage& damage : description.damage)
    {
        Check(!damage.file.empty() && damage.file.find('/') == std::string::npos && damage.file != "..");
        Check(damage.kind == "missing" || damage.kind == "truncated" || damage.kind == "wrong-version" || damage.kind == "bad-type-tree"
            || damage.kind == "object-past-end");
    }
    // Script assemblies keep their file names in the managed folder: each is a ".dll".
    for (const std::string& assembly : description.scripting.assemblies)
    {
        const std::string name = assembly.substr(assembly.find_last_of('/') + 1);
        Check(name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0);
    }
    Check(description.scripting.enabled || description.scripting.assemblies.empty());

    // The same text reads the same way again.
    GameDescription again;
    Check(ParseGameDescription(json, again, error));
    Check(again.scenes.size() == description.scenes.size() && again.tags == description.tags && again.layers == description.layers
        && again.bootConfig == description.bootConfig && again.productName == description.productName
        && again.scripting.assemblies == description.scripting.assemblies);
    return 0;
}
