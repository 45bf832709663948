// The movie shown on a described scene object: the builder encodes a movie of one flat Y'CbCr
// colour (Theora, through our writer), stores it as a MovieTexture and gives the object's mesh
// renderer an unlit material over "Kavri/UnlitTexture" that shows it. A script plays it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <rapidjson/document.h>

class MeshRenderer;
class Object;
class Shader;
struct TypeRecord;

struct MovieObjectDescription
{
    bool present = false;
    int width = 64;
    int height = 64;
    int frames = 25;
    int framesPerSecond = 25;
    // Y', Cb, Cr of every picture.
    int colour[3] = {128, 128, 128};
    bool loop = true;
};

// "movie": {"width": w, "height": h, "frames": n, "framesPerSecond": f, "colour": [y, cb, cr],
// "loop": true}, on an object with a "mesh" (its mesh renderer shows the movie).
bool ReadMovieObjectDescription(const rapidjson::Value& object, MovieObjectDescription& out, const std::string& where, std::string& error);

// The movie texture and its material (appended to assets), set as the renderer's only material.
bool AddMovieMaterial(const MovieObjectDescription& description, const std::string& name, MeshRenderer& renderer, Shader* unlitTextureShader,
    const std::function<Object*(const TypeRecord*)>& make, std::vector<Object*>& assets, std::string& error);
