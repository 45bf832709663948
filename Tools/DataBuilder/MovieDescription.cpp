// A described object's movie: read from the description, encoded and made.
#include "Tools/DataBuilder/MovieDescription.h"

#include "Modules/Audio/Public/MovieTexture.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Tools/DataBuilder/DescriptionReading.h"
#include "Tools/DataWriter/MovieData.h"

using namespace DescriptionReading;

// Reads an object's optional movie entry and later turns it into a movie texture shown by the
// object's mesh renderer. ReadMovieObjectDescription validates the values and marks the
// description present; without that mark AddMovieMaterial returns true and makes nothing.
// Otherwise it encodes frames of one flat colour, makes a MovieTexture and a Material that shows
// it, and puts both in assets. A failed read may leave the description present but only partly
// filled.
bool ReadMovieObjectDescription(const JsonValue& object, MovieObjectDescription& out, const std::string& where, std::string& error)
{
    if (!object.HasMember("movie"))
        return true;
    const JsonValue& movie = object["movie"];
    const std::string at = where + ".movie";
    if (!movie.IsObject())
        return Fail(error, at, "expected an object");
    if (!object.HasMember("mesh"))
        return Fail(error, at, "needs the object's \"mesh\" (its mesh renderer shows the movie)");
    out.present = true;
    if (!ReadIntegerInRange(movie, "width", out.width, 1, 1024, at, error) || !ReadIntegerInRange(movie, "height", out.height, 1, 1024, at, error)
        || !ReadIntegerInRange(movie, "frames", out.frames, 1, 1000, at, error)
        || !ReadIntegerInRange(movie, "framesPerSecond", out.framesPerSecond, 1, 120, at, error) || !ReadBool(movie, "loop", out.loop, at, error))
        return false;
    if (movie.HasMember("colour"))
    {
        const JsonValue& colour = movie["colour"];
        if (!colour.IsArray() || colour.Size() != 3)
            return Fail(error, at + ".colour", "expected 3 integers in [0, 255] (Y', Cb, Cr)");
        for (unsigned i = 0; i < 3; ++i)
        {
            // IsInt also refuses 16.0, which is parsed as a double. The range matters because
            // AddMovieMaterial casts the values to uint8_t, where 256 would wrap to 0.
            if (!colour[i].IsInt() || colour[i].GetInt() < 0 || colour[i].GetInt() > 255)
                return Fail(error, at + ".colour", "expected 3 integers in [0, 255] (Y', Cb, Cr)");
            out.colour[i] = colour[i].GetInt();
        }
    }
    return true;
}

// assets and renderer are changed only after the encoding and both objects have succeeded, so a
// false return leaves them as they were.
bool AddMovieMaterial(const MovieObjectDescription& description, const std::string& name, MeshRenderer& renderer, Shader* unlitTextureShader,
    const std::function<Object*(const TypeRecord*)>& make, std::vector<Object*>& assets, std::string& error)
{
    if (!description.present)
        return true;
    MovieSettings settings;
    settings.width = description.width;
    settings.height = description.height;
    // Only the numerator is set; the denominator keeps the default of MovieSettings.
    settings.fpsNumerator = description.framesPerSecond;
    // Every frame is a copy of the same flat picture, so the count affects only the length: 30
    // frames at 15 per second are described as 2 seconds.
    const std::vector<MovieFrame> frames(size_t(description.frames),
        FlatMovieFrame(description.width, description.height, uint8_t(description.colour[0]), uint8_t(description.colour[1]), uint8_t(description.colour[2])));
    const std::vector<uint8_t> bytes = EncodeOggMovie(settings, frames);
    // Empty output is how a refused encoding shows, and it is caught before any engine object is
    // made.
    if (bytes.empty())
    {
        error = name + ".movie: the encoder refused a " + std::to_string(description.width) + " x " + std::to_string(description.height) + " movie";
        return false;
    }
    MovieTexture* movie = static_cast<MovieTexture*>(make(MovieTexture::GetTypeRecord()));
    Material* material = static_cast<Material*>(make(&kTypeRecordMaterial));
    if (movie == nullptr || material == nullptr || unlitTextureShader == nullptr)
    {
        error = "the engine cannot make movie textures, materials or shaders";
        return false;
    }
    movie->SetName((name + " Movie").c_str());
    movie->SetMovieData(bytes.data(), bytes.size());
    movie->SetLoop(description.loop);
    material->SetName((name + " Movie Material").c_str());
    material->SetShader(unlitTextureShader);
    // The material refers to the movie by instance ID under "_MainTex", so the movie has to be
    // made first.
    material->GetSavedProperties().m_TexEnvs[PropertyNameToID("_MainTex")].m_Texture = movie->GetInstanceID();
    assets.push_back(movie);
    assets.push_back(material);
    // Leaves the renderer with a single slot, whatever count it had before.
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(0, material->GetInstanceID());
    return true;
}
