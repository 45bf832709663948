// Writes the committed seed corpus of the 2D shapes fuzz target with the colliders' own transfers
// (run by hand with KAVRI_FUZZ_CORPUS_DIR set), and checks what the seeds build: each class whole
// builds its fixtures, under a flat or non-finite scale it builds nothing and says so, and a cut
// stream keeps the values the collider had.
#include "Modules/Physics2D/Physics2DShapesFuzzSupport.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
    // One corpus entry. The name is the file written by the corpus test, and its suffix also tells
    // the cut-stream test how the seed was made, so a renamed suffix must be changed in both
    // places. The bytes are a two-byte header followed by the collider's stream.
    struct Seed
    {
        std::string name;
        std::vector<uint8_t> bytes;
    };

    // A filled collider of each class, written by its own stream transfer.
    std::vector<uint8_t> FilledStream(int selector)
    {
        SceneObjects objects;
        Physics2DWorld world;
        Collider2D* collider = nullptr;
        switch (selector)
        {
        case 0:
        {
            // Here and in the other cases values are changed after Reset, so the stream differs
            // from that of a merely reset collider. The cut-stream test needs that difference to
            // notice a partial read.
            BoxCollider2D* box = objects.Make<BoxCollider2D>();
            box->Reset();
            box->SetSize(Vector2f(2, 1));
            box->SetEdgeRadius(0.1f);
            collider = box;
            break;
        }
        case 1:
        {
            CapsuleCollider2D* capsule = objects.Make<CapsuleCollider2D>();
            capsule->Reset();
            capsule->SetSize(Vector2f(1, 3));
            collider = capsule;
            break;
        }
        case 2:
        {
            PolygonCollider2D* polygon = objects.Make<PolygonCollider2D>();
            polygon->Reset();
            polygon->CreatePrimitive(7, Vector2f(2, 1), Vector2f(0.5f, 0), false);
            Polygon2D::Path hole(kMemTempAlloc);
            for (Vector2f p : {Vector2f(0, 0), Vector2f(0.5f, 0), Vector2f(0.5f, 0.5f)})
                hole.push_back(p);
            // The count is raised to 2 before path 1 is set, so the triangle becomes a second path
            // beside the one from CreatePrimitive.
            polygon->GetPolygon().SetPathCount(2);
            polygon->GetPolygon().SetPath(1, hole);
            collider = polygon;
            break;
        }
        case 3:
        {
            EdgeCollider2D* edge = objects.Make<EdgeCollider2D>();
            edge->Reset();
            const Vector2f points[] = {{-2, 0}, {0, 1}, {2, 0}, {3, 3}};
            edge->SetPoints(points, 4);
            edge->SetEdgeRadius(0.2f);
            collider = edge;
            break;
        }
        default:
        {
            CompositeCollider2D* composite = objects.Make<CompositeCollider2D>();
            composite->Reset();
            composite->SetGeometryType(kCompositeGeometryPolygons);
            Polygon2D outline(kMemTempAlloc);
            const Vector2f square[] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
            outline.SetPoints(square, 4);
            // The outline is stored directly, so this composite needs no source colliders.
            composite->SetCompositePaths(outline);
            collider = composite;
            break;
        }
        }
        collider->m_Offset = Vector2f(0.25f, -0.5f);
        return WriteWithStreamTransfer(*collider);
    }

    // Makes eight seeds per class, four read as a stream and four through the type tree, plus one
    // more composite: 5 * 8 + 1 = 41. Both kinds carry the same object bytes; bit 3 of the first
    // byte selects the reader.
    std::vector<Seed> Seeds()
    {
        const char* const names[kPhysics2DShapesFuzzClassCount] = {"box", "capsule", "polygon", "edge", "composite"};
        std::vector<Seed> seeds;
        for (int selector = 0; selector < kPhysics2DShapesFuzzClassCount; ++selector)
        {
            const std::vector<uint8_t> stream = FilledStream(selector);
            for (uint8_t treeBit : {uint8_t(0), uint8_t(8)})
            {
                const std::string kind = std::string(names[selector]) + (treeBit != 0 ? "-tree" : "-stream");
                // Unscaled, flat (x 0), and with an infinite x scale.
                for (uint8_t scale : {uint8_t(0x00), uint8_t(0x01), uint8_t(0x07)})
                {
                    // The flat edge seed read through the tree has the header 3 | 8 = 11 and 0x01:
                    // the low nibble picks an x scale of 0, while the high nibble leaves y at 1.
                    Seed seed{kind + (scale == 0 ? "" : scale == 1 ? "-flat" : "-infinite"), {uint8_t(selector | treeBit), scale}};
                    seed.bytes.insert(seed.bytes.end(), stream.begin(), stream.end());
                    seeds.push_back(seed);
                }
                Seed cut{kind + "-cut", {uint8_t(selector | treeBit), 0}};
                // Dropping the last three bytes makes a read run out near the end of the object,
                // when most of its values have already been available.
                cut.bytes.insert(cut.bytes.end(), stream.begin(), stream.end() - 3);
                seeds.push_back(cut);
            }
        }
        // 4 | 16 is class 4, the composite, with bit 4 set, which makes the fuzz run load it with
        // kDefaultAwake instead of kActivateAwake.
        Seed regenerating{"composite-stream-regenerate", {uint8_t(4 | 16), 0}};
        const std::vector<uint8_t> composite = FilledStream(4);
        regenerating.bytes.insert(regenerating.bytes.end(), composite.begin(), composite.end());
        seeds.push_back(regenerating);
        return seeds;
    }

    // The length is compared first, because the subtraction would wrap round for a text shorter
    // than the suffix.
    bool EndsWith(const std::string& text, const char* suffix)
    {
        const size_t length = std::char_traits<char>::length(suffix);
        return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
    }
}

// The DISABLED_ prefix keeps this test out of ordinary GoogleTest runs. The folder must already
// exist, since fopen does not create it.
TEST(Physics2DShapesFuzz, DISABLED_WriteFuzzSeedCorpus)
{
    const char* folder = getenv("KAVRI_FUZZ_CORPUS_DIR");
    ASSERT_NE(nullptr, folder);
    for (const Seed& seed : Seeds())
    {
        const std::string path = std::string(folder) + "/" + seed.name;
        // Binary mode keeps the bytes exact; text mode on Windows would alter newline bytes.
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, file) << path;
        fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
        fclose(file);
    }
}

TEST(Physics2DShapesFuzz, SeedsBuildSoundlyAndTheirStatesSayWhatWasBuilt)
{
    for (const Seed& seed : Seeds())
    {
        LogTestCapture capture;
        // An unsound collider makes the run abort the process instead of returning false, so such
        // a failure ends the whole test program.
        EXPECT_TRUE(RunPhysics2DShapesFuzzInput(seed.bytes.data(), seed.bytes.size())) << seed.name;
    }
}

// Whole stream seeds read back what was written; cut ones keep the values of a reset collider.
TEST(Physics2DShapesFuzz, CutStreamsKeepTheColliderAsItWas)
{
    for (const Seed& seed : Seeds())
    {
        // What remains is the whole and the cut stream of each class, ten seeds. The scaled and
        // regenerating ones differ from the whole streams in their header alone, which has no
        // effect on a plain read.
        if ((seed.bytes[0] & 8) != 0 || EndsWith(seed.name, "-flat") || EndsWith(seed.name, "-infinite") || EndsWith(seed.name, "-regenerate"))
            continue;
        const TypeRecord* type = Physics2DShapesFuzzClass(seed.bytes[0]);
        Object* object = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
        object->Reset();
        // Taken right after Reset, this is the state a cut read must leave behind; a reader that
        // kept some fields before running out of bytes would make the two streams differ.
        const std::vector<uint8_t> before = WriteWithStreamTransfer(*object);
        const std::vector<uint8_t> body(seed.bytes.begin() + 2, seed.bytes.end());
        ReadWithStreamTransfer(*object, body);
        const std::vector<uint8_t> after = WriteWithStreamTransfer(*object);
        if (EndsWith(seed.name, "-cut"))
            EXPECT_EQ(before, after) << seed.name << ": a read past the end keeps the values";
        else
            EXPECT_EQ(body, after) << seed.name;
        DeleteObject(object);
    }
}

// What the fixtures say, class by class: built whole unscaled, nothing under a flat scale.
TEST(Physics2DShapesFuzz, FlatScalesBuildNothingAndSaySo)
{
    // The loop stops one short of the class count, so the composite, which is last, is not covered
    // here.
    for (int selector = 0; selector < kPhysics2DShapesFuzzClassCount - 1; ++selector)
    {
        const std::vector<uint8_t> stream = FilledStream(selector);
        // Each nibble scales one axis: 0x00 gives 1 on both x and y, and 0x11 gives 0 on both.
        for (uint8_t scale : {uint8_t(0x00), uint8_t(0x11)})
        {
            std::vector<uint8_t> input = {uint8_t(selector), scale};
            input.insert(input.end(), stream.begin(), stream.end());
            Physics2DWorld world;
            GameObject* gameObject = world.MakeObject("Scaled", Vector3f(0, 0, 0));
            gameObject->GetTransform()->SetLocalScale(Vector3f(Physics2DShapesFuzzScale(scale), Physics2DShapesFuzzScale(uint8_t(scale >> 4)), 1));
            world.Add<Rigidbody2D>(gameObject);
            const TypeRecord* type = Physics2DShapesFuzzClass(uint8_t(selector));
            Collider2D* collider = nullptr;
            switch (selector)
            {
            case 0: collider = world.objects.Make<BoxCollider2D>(); break;
            case 1: collider = world.objects.Make<CapsuleCollider2D>(); break;
            case 2: collider = world.objects.Make<PolygonCollider2D>(); break;
            default: collider = world.objects.Make<EdgeCollider2D>(); break;
            }
            collider->Reset();
            ReadPhysics2DShapesFuzzObject(*collider, type, false, std::vector<uint8_t>(stream.begin(), stream.end()));
            gameObject->AddComponentInternal(collider);
            // Loading comes last, so the fixtures are built from the values just read, under the
            // scaled transform and with the rigidbody already on the object.
            CallOnLoaded(*collider, kActivateAwake);
            if (scale == 0)
            {
                EXPECT_GT(collider->GetShapeCount(), 0) << type->className;
                EXPECT_NE(kShapeStatusNothingBuilt, collider->GetErrorState()) << type->className;
            }
            else
            {
                EXPECT_EQ(0, collider->GetShapeCount()) << type->className;
                EXPECT_EQ(kShapeStatusNothingBuilt, collider->GetErrorState()) << type->className;
            }
        }
    }
}
