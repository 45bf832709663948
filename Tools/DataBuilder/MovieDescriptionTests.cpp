// The builder's movie entries: the mesh renderer gets one material over the unlit texture shader
// holding a looping MovieTexture whose stored Ogg file loads at the described size; bad entries
// are refused with their place.
#include "Tools/DataBuilder/MovieDescription.h"

#include "Modules/Audio/Public/MovieTexture.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"

#include <gtest/gtest.h>

namespace
{
// The parsed text itself plays the scene object, and the fixed place name "object" becomes the
// start of the reader's messages, which the refusal cases below match on.
bool ReadMovie(const char* json, MovieObjectDescription& out, std::string& error)
{
    rapidjson::Document document;
    document.Parse(json);
    return ReadMovieObjectDescription(document, out, "object", error);
}

// Stands in for the builder's object maker. Each object is recorded in made, so the test can
// delete the ones AddMovieMaterial asks for as well as its own.
Object* MakeObject(const TypeRecord* type, std::vector<Object*>& made)
{
    Object* object = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
    object->Reset();
    made.push_back(object);
    return object;
}
}

TEST(MovieDescription, TheMaterialShowsALoopingMovieOfTheDescribedSize)
{
    EnsureEngineClassesNumbered();
    MovieObjectDescription description;
    std::string error;
    // "loop" and "framesPerSecond" are left out on purpose of the entry, so the description's
    // defaults, true and 25, have to survive the read.
    ASSERT_TRUE(ReadMovie(R"({"mesh": "Quad", "movie": {"width": 48, "height": 20, "frames": 3, "colour": [110, 100, 170]}})", description, error))
        << error;
    ASSERT_TRUE(description.present);
    EXPECT_TRUE(description.loop) << "movies loop unless told otherwise";

    std::vector<Object*> made;
    MeshRenderer* renderer = static_cast<MeshRenderer*>(MakeObject(&kTypeRecordMeshRenderer, made));
    Shader* shader = static_cast<Shader*>(MakeObject(&kTypeRecordShader, made));
    std::vector<Object*> assets;
    ASSERT_TRUE(AddMovieMaterial(description, "Screen", *renderer, shader, [&made](const TypeRecord* type) { return MakeObject(type, made); },
        assets, error))
        << error;
    // The count is asserted before the indexing below, which relies on the order of assets: the
    // movie texture first, then the material.
    ASSERT_EQ(2u, assets.size());
    ASSERT_TRUE(assets[0]->Is<MovieTexture>());
    MovieTexture* movie = static_cast<MovieTexture*>(assets[0]);
    Material* material = static_cast<Material*>(assets[1]);
    ASSERT_EQ(1, renderer->GetMaterialCount());
    // The renderer's slot is compared with the material's instance ID, not with its pointer.
    EXPECT_EQ(material->GetInstanceID(), renderer->GetMaterial(0));
    EXPECT_EQ(shader, material->GetShader());
    EXPECT_EQ(movie->GetInstanceID(), material->GetSavedProperties().m_TexEnvs[PropertyNameToID("_MainTex")].m_Texture);
    EXPECT_STREQ("Screen Movie", movie->GetName());
    EXPECT_TRUE(movie->GetLoop());
    // No file load happens in this test, so the load step is run by hand before playback and size
    // are checked. The height of 20 is a useful case: Theora codes whole blocks of 16, so the
    // coded picture is 32 high, and the texture must still report 20.
    movie->OnLoaded();
    EXPECT_TRUE(movie->GetPlayback().HasVideo());
    EXPECT_FALSE(movie->GetPlayback().HasAudio());
    EXPECT_EQ(48, movie->GetWidth());
    EXPECT_EQ(20, movie->GetHeight());
    // Deleted in the reverse order of making, so the objects made through the callback go before
    // the shader and the renderer.
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        DeleteObject(*it);
}

TEST(MovieDescription, BadEntriesAreRefusedWithTheirPlace)
{
    // Each case pairs an entry with the start of the message it must give. In the colour cases,
    // one has too few values and the other holds 256, one past the largest 8-bit sample.
    struct Case
    {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({"movie": {}})", "object.movie: needs the object's \"mesh\""},
        {R"({"mesh": "Quad", "movie": 3})", "object.movie: expected an object"},
        {R"({"mesh": "Quad", "movie": {"width": 0}})", "object.movie.width"},
        {R"({"mesh": "Quad", "movie": {"frames": 1001}})", "object.movie.frames"},
        {R"({"mesh": "Quad", "movie": {"colour": [1, 2]}})", "object.movie.colour"},
        {R"({"mesh": "Quad", "movie": {"colour": [1, 2, 256]}})", "object.movie.colour"},
        {R"({"mesh": "Quad", "movie": {"loop": 1}})", "object.movie.loop"},
    };
    for (const Case& c : cases)
    {
        MovieObjectDescription out;
        std::string error;
        EXPECT_FALSE(ReadMovie(c.json, out, error)) << c.json;
        // A position of 0 means the message begins with the expected text, so a case may give the
        // place alone and leave the wording after it open.
        EXPECT_EQ(0u, error.find(c.error)) << error;
    }
}
