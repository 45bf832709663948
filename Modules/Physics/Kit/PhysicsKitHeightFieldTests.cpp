// Height fields on the kit: rays from above meet the surface of the samples at the right point,
// normal and triangle (across cells and through the pose), rays from below, beside the field or
// out of reach miss, a sphere comes to rest on a flat field, a field lives while a shape holds it,
// and descriptions that cannot make a field are refused with a report.
#include "Modules/Physics/Kit/PhysicsKitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
class KitHeightFields : public ::testing::Test
{
protected:
    KitHeightFields() : world(dispatcher) {}

    // rows x columns samples of height(row, column), every one with the diagonal flag.
    PxHeightField* Make(PxU32 rows, PxU32 columns, const std::function<PxI16(PxU32, PxU32)>& height)
    {
        samples.assign(size_t(rows) * columns, PxHeightFieldSample());
        for (PxU32 row = 0; row < rows; ++row)
        {
            for (PxU32 column = 0; column < columns; ++column)
            {
                samples[row * columns + column].height = height(row, column);
                samples[row * columns + column].materialIndex0 = 0x80;
            }
        }
        PxHeightFieldDesc desc;
        desc.nbRows = rows;
        desc.nbColumns = columns;
        desc.samples.stride = sizeof(PxHeightFieldSample);
        desc.samples.data = samples.data();
        return world.physics->createHeightField(desc);
    }
    PxRigidStatic* AddField(const PxHeightFieldGeometry& geometry, const PxVec3& position)
    {
        PxRigidStatic* actor = world.physics->createRigidStatic(PxTransform(position));
        PxShape* shape = actor->createShape(geometry, &world.material, 1);
        EXPECT_NE(nullptr, shape);
        if (shape != nullptr)
        {
            shape->setSimulationFilterData(PxFilterData(0, 0, 1, 0));
            shape->setContactOffset(0.01f);
        }
        world.scene->addActor(*actor);
        return actor;
    }

    InlineKitDispatcher dispatcher;
    KitTestWorld world;
    std::vector<PxHeightFieldSample> samples;
};

TEST_F(KitHeightFields, RaysFromAboveMeetTheSurfaceOfTheSamples)
{
    // 5 rows (x, 1 m apart) by 4 columns (z, 2 m apart) of y = x + 0.25 z, at x = 10.
    PxHeightField* field = Make(5, 4, [](PxU32 row, PxU32 column) { return PxI16(100 * row + 50 * column); });
    ASSERT_NE(nullptr, field);
    EXPECT_EQ(PxConcreteType::eHEIGHTFIELD, field->getConcreteType());
    AddField(PxHeightFieldGeometry(field, 0.01f, 1.0f, 2.0f), PxVec3(10, 0, 0));
    field->release();
    const PxVec3 normal = PxVec3(-1, 1, -0.25f).getNormalized();
    const PxReal diagonal = std::sqrt(0.5f);
    struct Case
    {
        const char* name;
        PxVec3 origin;
        PxVec3 direction;
        PxReal maxDistance;
        bool hits;
        PxVec3 point;
        PxU32 face;
    };
    const Case cases[] = {
        // Cell (1, 1), above its diagonal: the cell's first triangle.
        {"down, first triangle", PxVec3(11.3f, 20, 2.7f), PxVec3(0, -1, 0), 100, true, PxVec3(11.3f, 1.975f, 2.7f), 10},
        // Cell (2, 2), below its diagonal.
        {"down, second triangle", PxVec3(12.8f, 20, 4.2f), PxVec3(0, -1, 0), 100, true, PxVec3(12.8f, 3.85f, 4.2f), 21},
        {"slanted", PxVec3(10.5f, 5, 1), PxVec3(diagonal, -diagonal, 0), 100, true, PxVec3(12.625f, 2.875f, 1), 17},
        // From outside the field, along x over three cells before it rises to meet the ray.
        {"level, from beside", PxVec3(5, 3, 3), PxVec3(1, 0, 0), 100, true, PxVec3(12.25f, 3, 3), 18},
        {"from below", PxVec3(11.3f, -20, 2.7f), PxVec3(0, 1, 0), 100, false, PxVec3(), 0},
        {"beside the field", PxVec3(14.5f, 20, 2), PxVec3(0, -1, 0), 100, false, PxVec3(), 0},
        {"out of reach", PxVec3(11.3f, 20, 2.7f), PxVec3(0, -1, 0), 10, false, PxVec3(), 0},
    };
    for (const Case& c : cases)
    {
        PxRaycastBuffer ray;
        const bool hit = world.scene->raycast(c.origin, c.direction, c.maxDistance, ray) && ray.hasBlock;
        ASSERT_EQ(c.hits, hit) << c.name;
        if (!hit)
            continue;
        EXPECT_NEAR(c.point.x, ray.block.position.x, 1e-4f) << c.name;
        EXPECT_NEAR(c.point.y, ray.block.position.y, 1e-4f) << c.name;
        EXPECT_NEAR(c.point.z, ray.block.position.z, 1e-4f) << c.name;
        EXPECT_NEAR((c.point - c.origin).magnitude(), ray.block.distance, 1e-4f) << c.name;
        EXPECT_NEAR(normal.x, ray.block.normal.x, 1e-4f) << c.name;
        EXPECT_NEAR(normal.y, ray.block.normal.y, 1e-4f) << c.name;
        EXPECT_NEAR(normal.z, ray.block.normal.z, 1e-4f) << c.name;
        EXPECT_EQ(c.face, ray.block.faceIndex) << c.name;
    }
}

TEST_F(KitHeightFields, ASphereRestsOnAFlatFieldThatLivesWhileItsShapeHoldsIt)
{
    PxHeightField* field = Make(6, 6, [](PxU32, PxU32) { return PxI16(100); });
    ASSERT_NE(nullptr, field);
    PxRigidStatic* ground = AddField(PxHeightFieldGeometry(field, 0.01f, 1.0f, 1.0f), PxVec3(0, 0, 0));
    EXPECT_EQ(2u, field->getReferenceCount());
    field->release();
    EXPECT_EQ(1u, world.physics->getNbHeightFields());
    // Near a corner of the field: a field centred on its actor would leave the ball nothing to land on.
    PxRigidDynamic* ball = world.AddBody(PxSphereGeometry(0.5f), PxVec3(4, 4, 1));
    for (int i = 0; i < 150; ++i)
        world.Step();
    EXPECT_NEAR(1.5f, ball->getGlobalPose().p.y, 0.02f) << "on the field's surface at y = 1";
    EXPECT_NEAR(4.0f, ball->getGlobalPose().p.x, 0.02f);
    PxHeightFieldGeometry held;
    ASSERT_TRUE(KitTestWorld::FirstShape(ground)->getHeightFieldGeometry(held));
    EXPECT_EQ(6u, held.heightField->getNbRows());
    EXPECT_FLOAT_EQ(100.0f, held.heightField->getHeight(5, 5));
    EXPECT_FLOAT_EQ(0.0f, held.heightField->getHeight(6, 0)) << "outside the field";
    ground->release();
    EXPECT_EQ(0u, world.physics->getNbHeightFields());
}

TEST_F(KitHeightFields, DescriptionsThatCannotMakeAFieldAreRefused)
{
    const PxHeightFieldSample four[4] = {};
    struct Case
    {
        const char* name;
        PxU32 rows;
        PxU32 columns;
        PxU32 stride;
        const void* data;
        PxU32 format;
    };
    const Case cases[] = {
        {"one row", 1, 4, 4, four, PxHeightFieldFormat::eS16_TM},
        {"one column", 4, 1, 4, four, PxHeightFieldFormat::eS16_TM},
        {"no samples", 2, 2, 4, nullptr, PxHeightFieldFormat::eS16_TM},
        {"short stride", 2, 2, 2, four, PxHeightFieldFormat::eS16_TM},
        {"other format", 2, 2, 4, four, 0},
        {"past the sample limit", 1u << 14, 1u << 13, 4, four, PxHeightFieldFormat::eS16_TM},
    };
    for (const Case& c : cases)
    {
        PxHeightFieldDesc desc;
        desc.nbRows = c.rows;
        desc.nbColumns = c.columns;
        desc.samples.stride = c.stride;
        desc.samples.data = c.data;
        desc.format = PxHeightFieldFormat::Enum(c.format);
        world.errors.messages.clear();
        EXPECT_EQ(nullptr, world.physics->createHeightField(desc)) << c.name;
        EXPECT_EQ(1u, world.errors.messages.size()) << c.name;
    }
    EXPECT_EQ(0u, world.physics->getNbHeightFields());
    // A geometry without a field, or with a scale of zero, makes no shape.
    PxHeightField* field = Make(2, 2, [](PxU32, PxU32) { return PxI16(0); });
    ASSERT_NE(nullptr, field);
    for (const PxHeightFieldGeometry& geometry : {PxHeightFieldGeometry(nullptr, 1, 1, 1), PxHeightFieldGeometry(field, 0, 1, 1)})
        EXPECT_EQ(nullptr, world.physics->createShape(geometry, &world.material, 1)) << "invalid geometry";
    field->release();
}
}
