// Writes the committed seed corpus of the 2D physics fuzz target with the classes' own transfers
// (run by hand with KAVRI_FUZZ_CORPUS_DIR set), checks that every seed reads back whole, and that
// a cut seed reads past its end and keeps the values.
#include "Modules/Physics2D/Physics2DComponentsFuzzSupport.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
    // One corpus entry. The name serves as file name and also carries the "-cut" ending that the
    // read-back test looks for. The bytes start with the selector byte, followed by the object's
    // stored form.
    struct Seed
    {
        std::string name;
        std::vector<uint8_t> bytes;
    };

    // Makes an object of the class and moves some values away from their defaults, so that a read
    // that stored nothing would not pass as a correct one. The caller owns the object and must
    // release it with DeleteObject.
    Object* MakeFilled(const TypeRecord* type)
    {
        EnsureEngineClassesNumbered();
        Object* object = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
        object->Reset();
        if (object->Is<Physics2DSettings>())
        {
            Physics2DSettings& settings = static_cast<Physics2DSettings&>(*object);
            settings.m_Gravity = Vector2f(1, -3);
            settings.SetLayerCollisionMask(4, 0x0F0F0F0Fu);
        }
        else if (object->Is<Rigidbody2D>())
        {
            Rigidbody2D& body = static_cast<Rigidbody2D&>(*object);
            body.m_BodyType = kRigidbodyKinematic;
            body.m_Mass = 2.5f;
            body.m_Constraints = 5;
        }
        else if (object->Is<PhysicsMaterial2D>())
            static_cast<PhysicsMaterial2D&>(*object).SetFriction(0.8f);
        else if (object->Is<Joint2D>())
        {
            Joint2D& joint = static_cast<Joint2D&>(*object);
            joint.m_BreakForce = 25.0f;
            joint.m_EnableCollision = true;
            // These tests are not exclusive: a joint that matches both gets an anchor and an angle
            // limit on top of the values shared by all joints.
            if (object->Is<AnchoredJoint2D>())
                static_cast<AnchoredJoint2D&>(*object).m_Anchor = Vector2f(0.5f, -1.0f);
            if (object->Is<HingeJoint2D>())
                static_cast<HingeJoint2D&>(*object).m_AngleLimits.m_LowerAngle = -30.0f;
        }
        else if (object->Is<Effector2D>())
        {
            static_cast<Effector2D&>(*object).m_ColliderMask.m_Bits = 0x0000FFFFu;
            if (object->Is<PlatformEffector2D>())
                static_cast<PlatformEffector2D&>(*object).m_SurfaceArc = 120.0f;
        }
        else if (object->Is<ConstantForce2D>())
            static_cast<ConstantForce2D&>(*object).m_Force = Vector2f(1.0f, 2.0f);
        else
        {
            // Whatever matched no branch above is cast to a circle without a check, so a new class
            // in the fuzz list needs a branch of its own before this one.
            CircleCollider2D& circle = static_cast<CircleCollider2D&>(*object);
            circle.SetRadius(1.25f);
            circle.m_Offset = Vector2f(0.5f, -0.5f);
            circle.m_IsTrigger = true;
        }
        return object;
    }

    // Makes four seeds for each class: stream and type tree, each whole and cut. The order of the
    // four short names must agree with the selectors for index 0 to 3, and later classes use their
    // own class name.
    std::vector<Seed> Seeds()
    {
        const char* const names[4] = {"settings", "rigidbody", "material", "circle"};
        std::vector<Seed> seeds;
        for (int index = 0; index < kPhysics2DFuzzClassCount; ++index)
        {
            const uint8_t selector = Physics2DFuzzSelector(index);
            const TypeRecord* type = Physics2DFuzzClass(selector);
            const std::string name = index < 4 ? std::string(names[index]) : std::string(type->className);
            Object* object = MakeFilled(type);
            // Written once and used for both ways of reading. The two whole seeds differ only in
            // bit 2 of their first byte.
            const std::vector<uint8_t> stream = WriteWithStreamTransfer(*object);
            DeleteObject(object);
            for (uint8_t treeBit : {uint8_t(0), uint8_t(4)})
            {
                Seed seed{name + (treeBit != 0 ? "-tree" : "-stream"), {uint8_t(selector | treeBit)}};
                seed.bytes.insert(seed.bytes.end(), stream.begin(), stream.end());
                seeds.push_back(seed);
                // Cut into the last value; a joint's or effector's form may end with up to three
                // bytes of alignment, which a read may leave out.
                const size_t cutBytes = index < 4 ? 3 : 5;
                // With up to 3 bytes of alignment at the end, cutting 5 removes at least 2 bytes
                // of real data. The cast keeps the iterator arithmetic signed.
                Seed cut{seed.name + "-cut", std::vector<uint8_t>(seed.bytes.begin(), seed.bytes.end() - long(cutBytes))};
                seeds.push_back(cut);
            }
        }
        return seeds;
    }
}

// The DISABLED_ prefix makes googletest skip this unless disabled tests are asked for. The folder
// must already exist, since fopen creates the file but not the directory, and a seed of the same
// name is overwritten.
TEST(Physics2DComponentsFuzz, DISABLED_WriteFuzzSeedCorpus)
{
    const char* folder = getenv("KAVRI_FUZZ_CORPUS_DIR");
    ASSERT_NE(nullptr, folder);
    for (const Seed& seed : Seeds())
    {
        const std::string path = std::string(folder) + "/" + seed.name;
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, file) << path;
        fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
        fclose(file);
    }
}

// Whole seeds read back what was written; cut seeds read past their end and keep every value the
// object had before the read.
TEST(Physics2DComponentsFuzz, SeedsReadBackWholeAndCutSeedsKeepTheValues)
{
    for (const Seed& seed : Seeds())
    {
        // Whole and cut seeds, in both ways of reading, pass through the same function as the fuzz
        // entry.
        EXPECT_TRUE(ReadPhysics2DFuzzInput(seed.bytes.data(), seed.bytes.size())) << seed.name;
        const TypeRecord* type = Physics2DFuzzClass(seed.bytes[0]);
        Object* object = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
        object->Reset();
        // The form of a freshly reset object, so for a cut seed the values to be kept are the
        // defaults.
        const std::vector<uint8_t> before = WriteWithStreamTransfer(*object);
        // Leaves out the selector byte, which is not part of the object's stored form.
        const std::vector<uint8_t> body(seed.bytes.begin() + 1, seed.bytes.end());
        // The length is tested first because size() - 4 would wrap around for a shorter name.
        const bool cut = seed.name.size() > 4 && seed.name.compare(seed.name.size() - 4, 4, "-cut") == 0;
        // Only stream seeds are compared byte by byte. Those for the type tree are covered by the
        // call above.
        if ((seed.bytes[0] & 4) == 0)
        {
            ReadWithStreamTransfer(*object, body);
            const std::vector<uint8_t> after = WriteWithStreamTransfer(*object);
            // The whole form is compared, so a short read must also discard the changed values it
            // had read completely before reaching the end.
            if (cut)
                EXPECT_EQ(before, after) << seed.name << ": a read past the end keeps the values";
            else
                EXPECT_EQ(body, after) << seed.name;
        }
        DeleteObject(object);
    }
}
