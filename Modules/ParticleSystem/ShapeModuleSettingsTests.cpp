// The shape module's settings: defaults, the stored form in both readers and byte orders with its
// clamps, the upgrades of versions 2 to 4, the field order of the tree, and the 32 animated
// properties with their write rules.
#include "Modules/ParticleSystem/ShapeModule.h"

#include "Modules/ParticleSystem/ParticleBindingTestSupport.h"
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Testing/TransferBytes.h"
#include "Runtime/Utilities/CRC32.h"
#include "Tools/DataWriter/ParticleShapeStoredForms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace ParticleTest;

namespace
{
// Turns the settings into stored bytes of the wanted byte order and reads them into the module
// with the chosen reader. The same order must go to both calls, or the reader would misread the
// bytes.
void ReadShape(ShapeModule& module, StoredShapeModule& stored, Reader reader, bool bigEndian = false)
{
    ReadForm(module, MakeParticleStoredForm(stored, bigEndian), reader, bigEndian);
}
} // namespace

// The values all lie inside the limits that the clamping test checks, so they must come through
// unchanged, and most differ from one another, so that two swapped fields would show.
TEST(ShapeModuleSettings, CurrentFormReadsInBothReadersAndOrders)
{
    StoredShapeModule stored;
    stored.type = 17;
    stored.angle = 30.0f;
    stored.length = 2.0f;
    stored.boxThickness = Vector3f(0.1f, 0.2f, 0.3f);
    stored.radiusThickness = 0.5f;
    stored.donutRadius = 0.4f;
    stored.position = Vector3f(1, 2, 3);
    stored.rotation = Vector3f(10, 20, 30);
    stored.scale = Vector3f(2, 3, 4);
    stored.placementMode = 2;
    stored.meshMaterialIndex = 3;
    stored.meshNormalOffset = 0.75f;
    stored.mesh.pathID = 0;
    stored.useMeshMaterialIndex = true;
    stored.useMeshColors = false;
    stored.alignToDirection = true;
    stored.randomDirectionAmount = 0.25f;
    stored.sphericalDirectionAmount = 0.5f;
    stored.randomPositionAmount = 0.125f;
    stored.radius.value = 2.5f;
    stored.radius.mode = 1;
    stored.radius.spread = 0.2f;
    stored.arc.value = 90.0f;
    stored.arc.mode = 3;
    stored.arc.spread = 0.25f;
    stored.arc.speed.scalar = 4.0f;
    // Each of the four combinations reads into a fresh module, so a field that one reader skips
    // can't pass on a value left by the pass before.
    for (Reader reader : {Reader::kStream, Reader::kTypeTree})
        for (bool bigEndian : {false, true})
        {
            SCOPED_TRACE(testing::Message() << ReaderName(reader) << (bigEndian ? ", big-endian" : ""));
            ShapeModule module(kMemParticles);
            ReadShape(module, stored, reader, bigEndian);
            EXPECT_EQ(17, module.type);
            EXPECT_EQ(30.0f, module.angle);
            EXPECT_EQ(2.0f, module.length);
            EXPECT_EQ(Vector3f(0.1f, 0.2f, 0.3f), module.boxThickness);
            EXPECT_EQ(0.5f, module.radiusThickness);
            EXPECT_EQ(0.4f, module.donutRadius);
            EXPECT_EQ(Vector3f(1, 2, 3), module.m_Position);
            EXPECT_EQ(Vector3f(10, 20, 30), module.m_Rotation);
            EXPECT_EQ(Vector3f(2, 3, 4), module.m_Scale);
            EXPECT_EQ(2, module.placementMode);
            EXPECT_EQ(3, module.m_MeshMaterialIndex);
            EXPECT_EQ(0.75f, module.m_MeshNormalOffset);
            EXPECT_TRUE(module.m_UseMeshMaterialIndex);
            EXPECT_FALSE(module.m_UseMeshColors);
            EXPECT_TRUE(module.alignToDirection);
            EXPECT_EQ(0.25f, module.randomDirectionAmount);
            EXPECT_EQ(0.5f, module.sphericalDirectionAmount);
            EXPECT_EQ(0.125f, module.randomPositionAmount);
            EXPECT_EQ(2.5f, module.radius.value);
            EXPECT_EQ(1, module.radius.mode);
            EXPECT_EQ(0.2f, module.radius.spread);
            EXPECT_EQ(90.0f, module.arc.value);
            EXPECT_EQ(3, module.arc.mode);
            EXPECT_EQ(0.25f, module.arc.spread);
            EXPECT_EQ(4.0f, module.arc.speed.scalar);
        }
}

TEST(ShapeModuleSettings, EngineWritesTheLayoutItReads)
{
    // The references' type names come from the class records.
    EnsureEngineClassesNumbered();
    // Only type, arc and scale are set, and to the same values on both sides. The byte comparison
    // therefore also requires the module's defaults to equal the stored form's defaults in all the
    // other fields.
    ShapeModule module(kMemParticles);
    module.type = kParticleShapeDonut;
    module.arc.value = 45.0f;
    module.m_Scale = Vector3f(1, 2, 3);
    StoredShapeModule stored;
    stored.type = kParticleShapeDonut;
    stored.arc.value = 45.0f;
    stored.scale = Vector3f(1, 2, 3);
    EXPECT_EQ(MakeParticleStoredForm(stored, false).bytes, WriteThroughTransfer(module));
    TypeTree tree(kMemTempAlloc);
    BuildTypeTreeOf(tree, module, "Base");
    // The names are in stored order. A field added to the module, moved or renamed must change
    // here too, as the loop compares by position.
    const char* const names[] = {"enabled", "type", "angle", "length", "boxThickness", "radiusThickness", "donutRadius", "m_Position", "m_Rotation",
        "m_Scale", "placementMode", "m_MeshMaterialIndex", "m_MeshNormalOffset", "m_Mesh", "m_MeshRenderer", "m_SkinnedMeshRenderer",
        "m_UseMeshMaterialIndex", "m_UseMeshColors", "alignToDirection", "randomDirectionAmount", "sphericalDirectionAmount", "randomPositionAmount",
        "radius", "arc"};
    size_t n = 0;
    // Walks only the direct children of the root, so radius and arc count as one entry each and
    // their inner fields are not compared.
    for (TypeTreeIterator node = TypeTreeFirstChild(tree.Root()); !node.IsNull(); node = TypeTreeNextSibling(node), ++n)
    {
        // Stops the test before an extra field would read past the end of the names.
        ASSERT_LT(n, sizeof(names) / sizeof(names[0]));
        EXPECT_STREQ(names[n], TypeTreeFieldName(node));
        // Picks the vectors out by their type name and tests just the one flag bit; other flags of
        // the node may be set or not.
        if (std::strcmp(TypeTreeTypeName(node), "Vector3f") == 0)
            EXPECT_EQ(kCompactValueFlag, TypeTreeNodeAt(node)->m_MetaFlag & kCompactValueFlag) << names[n];
        // The references carry their own classes' names: a reader matching on the type name
        // would otherwise skip what other writers store.
        const char* const referenceTypes[][2] = {
            {"m_Mesh", "PPtr<Mesh>"}, {"m_MeshRenderer", "PPtr<MeshRenderer>"}, {"m_SkinnedMeshRenderer", "PPtr<SkinnedMeshRenderer>"}};
        for (const auto& reference : referenceTypes)
        {
            if (std::strcmp(names[n], reference[0]) == 0)
            {
                EXPECT_STREQ(reference[1], TypeTreeTypeName(node));
            }
        }
    }
    // The loop alone would accept a tree that ends early; the count catches missing fields at the
    // end.
    EXPECT_EQ(sizeof(names) / sizeof(names[0]), n);
}

TEST(ShapeModuleSettings, StoredValuesAreClampedInEveryReader)
{
    StoredShapeModule stored;
    stored.type = 25;
    stored.angle = 120.0f;
    stored.length = -1.0f;
    stored.boxThickness = Vector3f(-1.0f, 1.5f, 0.5f);
    stored.radiusThickness = 2.0f;
    stored.donutRadius = 0.0f;
    // The third axis is not a number. Comparisons with it are false, so a clamp written the wrong
    // way round would let it through; it has to read as 0, like the negative axis.
    stored.scale = Vector3f(-2.0f, 1.0f, std::numeric_limits<float>::quiet_NaN());
    stored.placementMode = 7;
    stored.meshMaterialIndex = -4;
    stored.randomDirectionAmount = 3.0f;
    stored.sphericalDirectionAmount = -1.0f;
    stored.randomPositionAmount = -0.5f;
    // Zero is not kept for the radius, nor for the donut radius above: both have a lower limit of
    // 0.01.
    stored.radius.value = 0.0f;
    stored.radius.mode = -2;
    stored.radius.spread = 4.0f;
    // The arc stops at 360, and its mode of 9 at 3, while the radius mode of -2 rises to 0.
    stored.arc.value = 400.0f;
    stored.arc.mode = 9;
    stored.arc.spread = -1.0f;
    for (Reader reader : {Reader::kStream, Reader::kTypeTree})
    {
        SCOPED_TRACE(ReaderName(reader));
        ShapeModule module(kMemParticles);
        ReadShape(module, stored, reader);
        EXPECT_EQ(17, module.type) << "a stored type 25 reads as 17";
        EXPECT_EQ(90.0f, module.angle);
        EXPECT_EQ(0.0f, module.length);
        EXPECT_EQ(Vector3f(0.0f, 1.0f, 0.5f), module.boxThickness);
        EXPECT_EQ(1.0f, module.radiusThickness);
        EXPECT_EQ(0.01f, module.donutRadius);
        EXPECT_EQ(Vector3f(0.0f, 1.0f, 0.0f), module.m_Scale);
        EXPECT_EQ(2, module.placementMode);
        EXPECT_EQ(0, module.m_MeshMaterialIndex);
        EXPECT_EQ(1.0f, module.randomDirectionAmount);
        EXPECT_EQ(0.0f, module.sphericalDirectionAmount);
        EXPECT_EQ(0.0f, module.randomPositionAmount);
        EXPECT_EQ(0.01f, module.radius.value);
        EXPECT_EQ(0, module.radius.mode);
        EXPECT_EQ(1.0f, module.radius.spread);
        EXPECT_EQ(360.0f, module.arc.value);
        EXPECT_EQ(3, module.arc.mode);
        EXPECT_EQ(0.0f, module.arc.spread);
    }
}

TEST(ShapeModuleSettings, OlderVersionsUpgrade)
{
    // One old stored form and what it must become. writeBox says per axis whether the box field is
    // present in the stored data at all; box, meshScale and randomDirection are the old fields
    // whose values move into newer ones.
    struct Case
    {
        const char* name;
        int version;
        int32_t type;
        bool writeBox[3];
        Vector3f box;
        float meshScale;
        bool randomDirection;
        int32_t expectedType;
        float expectedThickness;
        Vector3f expectedScale;
        float expectedRandomDirection;
    };
    // In the second case boxY holds 9 but is not written, so y becomes 1, and the stored z of -1
    // is clamped to 0, giving (2, 1, 0). The version 2 case of type 3 shows the upgrades adding
    // up: the type changes to 2 with thickness 0, as in version 4, and the random direction flag
    // sets the amount to 1.
    const Case cases[] = {
        {"version 4 cone shell becomes a cone of thickness 0", 4, 7, {true, true, true}, {1, 1, 1}, 1.0f, false, 4, 0.0f, {7, 8, 9}, 0.25f},
        {"version 4 box with boxY absent and boxZ -1", 4, 5, {true, false, true}, {2, 9, -1}, 1.0f, false, 5, 0.6f, {2, 1, 0}, 0.25f},
        {"version 4 box edge takes its box fields", 4, 16, {true, true, true}, {3, 4, 5}, 1.0f, false, 16, 0.6f, {3, 4, 5}, 0.25f},
        {"version 4 mesh renderer takes the mesh scale", 4, 13, {true, true, true}, {1, 1, 1}, 2.5f, false, 13, 0.6f, {2.5f, 2.5f, 2.5f}, 0.25f},
        {"version 4 sphere shell and circle edge", 4, 11, {true, true, true}, {1, 1, 1}, 1.0f, false, 10, 0.0f, {7, 8, 9}, 0.25f},
        {"version 4 cone volume shell and sphere shell", 4, 9, {true, true, true}, {1, 1, 1}, 1.0f, false, 8, 0.0f, {7, 8, 9}, 0.25f},
        {"version 5 keeps a surface type", 5, 7, {true, true, true}, {2, 2, 2}, 3.0f, false, 7, 0.6f, {7, 8, 9}, 0.25f},
        {"version 2 random direction replaces the amount", 2, 3, {true, true, true}, {1, 1, 1}, 1.0f, true, 2, 0.0f, {7, 8, 9}, 1.0f},
        {"version 2 without random direction clears the amount", 2, 0, {true, true, true}, {1, 1, 1}, 1.0f, false, 0, 0.6f, {7, 8, 9}, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StoredShapeModule stored;
        stored.version = c.version;
        stored.type = c.type;
        // The thickness 0.6, the scale (7, 8, 9) and the amount 0.25 are marks: a case that
        // expects one of them back shows that its upgrade left that field alone.
        stored.radiusThickness = 0.6f;
        stored.scale = Vector3f(7, 8, 9);
        for (int k = 0; k < 3; ++k)
            stored.writeBox[k] = c.writeBox[k];
        stored.box = c.box;
        stored.meshScale = c.meshScale;
        stored.randomDirection = c.randomDirection;
        stored.randomDirectionAmount = 0.25f;
        ShapeModule module(kMemParticles);
        // Old forms have other fields than the current one, so they are read with the type tree
        // that describes them.
        ReadShape(module, stored, Reader::kTypeTree);
        EXPECT_EQ(c.expectedType, module.type);
        EXPECT_EQ(c.expectedThickness, module.radiusThickness);
        EXPECT_EQ(c.expectedScale, module.m_Scale);
        EXPECT_EQ(c.expectedRandomDirection, module.randomDirectionAmount);
    }
}

// Of each parameter only the value was stored in version 3, so mode, spread and speed have no
// stored source and must be reset by the upgrade.
TEST(ShapeModuleSettings, Version3RadiusAndArcWerePlainFloats)
{
    StoredShapeModule stored;
    stored.version = 3;
    stored.radius.value = 2.5f;
    // Above the limit on purpose: the clamp to 360 must still apply to a value that came in
    // through the old form.
    stored.arc.value = 400.0f;
    ShapeModule module(kMemParticles);
    // The module starts with other settings than the expected ones. With a fresh module the test
    // would pass even if the upgrade left these fields untouched.
    module.radius.mode = 2;
    module.radius.spread = 0.5f;
    module.arc.speed.Reset(kMinMaxCurveRandomBetweenScalars, 3.0f);
    ReadShape(module, stored, Reader::kTypeTree);
    EXPECT_EQ(2.5f, module.radius.value);
    EXPECT_EQ(360.0f, module.arc.value);
    // Both parameters must end in the same plain state: mode 0, no spread, and a constant speed of
    // 1 instead of the 3 set on the arc above.
    for (const MultiModeParameter* p : {&module.radius, &module.arc})
    {
        EXPECT_EQ(0, p->mode);
        EXPECT_EQ(0.0f, p->spread);
        EXPECT_EQ(kMinMaxCurveScalar, p->speed.minMaxState);
        EXPECT_EQ(1.0f, p->speed.scalar);
    }
}

// Checks the binding table entry by entry first, then what values written through it read back as,
// and last that a write reaches the data derived from a curve.
TEST(ShapeModuleSettings, AnimatedProperties)
{
    // The position in this list is the property's index, which the reads and writes by number
    // below use; 3, for example, is the radius speed scalar. Inserting a path shifts all the
    // indices after it.
    const char* const paths[] = {"ShapeModule.enabled", "ShapeModule.radius.value", "ShapeModule.radius.spread", "ShapeModule.radius.speed.scalar",
        "ShapeModule.radius.speed.minScalar", "ShapeModule.radiusThickness", "ShapeModule.angle", "ShapeModule.length", "ShapeModule.boxThickness.x",
        "ShapeModule.boxThickness.y", "ShapeModule.boxThickness.z", "ShapeModule.arc.value", "ShapeModule.arc.spread", "ShapeModule.arc.speed.scalar",
        "ShapeModule.arc.speed.minScalar", "ShapeModule.m_MeshMaterialIndex", "ShapeModule.m_MeshNormalOffset", "ShapeModule.alignToDirection",
        "ShapeModule.randomDirectionAmount", "ShapeModule.sphericalDirectionAmount", "ShapeModule.randomPositionAmount",
        "ShapeModule.m_UseMeshMaterialIndex", "ShapeModule.m_UseMeshColors", "ShapeModule.m_Position.x", "ShapeModule.m_Position.y",
        "ShapeModule.m_Position.z", "ShapeModule.m_Rotation.x", "ShapeModule.m_Rotation.y", "ShapeModule.m_Rotation.z", "ShapeModule.m_Scale.x",
        "ShapeModule.m_Scale.y", "ShapeModule.m_Scale.z"};
    BoundModule bound(kParticleBindingShapeModule);
    ASSERT_NE(nullptr, bound.binding);
    // The counts must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(sizeof(paths) / sizeof(paths[0]), bound.entries.size());
    for (size_t i = 0; i < bound.entries.size(); ++i)
    {
        // The key is the CRC32 of the whole path, module prefix included, kept as a signed number.
        // Renaming a field therefore changes its key.
        EXPECT_EQ(int32_t(ComputeCRC32(paths[i], std::strlen(paths[i]))), bound.entries[i].key) << paths[i];
        EXPECT_EQ(int(i), bound.entries[i].index);
        // These are enabled, alignToDirection, m_UseMeshMaterialIndex and m_UseMeshColors. The
        // rest are bound as floats, even the material index, which the module keeps as an integer.
        const bool isBool = i == 0 || i == 17 || i == 21 || i == 22;
        EXPECT_EQ(isBool ? &kTypeRecordBool : &kTypeRecordFloat, bound.entries[i].type) << paths[i];
    }
    ParticleSystem system(kMemParticles);
    // Each row is a path, the value written and the value read back. The material index drops its
    // fraction, so 2.9 gives 2, and stops at the largest 32-bit integer for 1e10. A flag is set by
    // distance from zero, not by sign: -0.5 turns it on, while 0.0005 is too small. Positions and
    // the speed's minScalar take negative values as they are.
    bound.ExpectWrites(system, {
                                   {"ShapeModule.m_MeshMaterialIndex", -3.7f, 0.0f},
                                   {"ShapeModule.m_MeshMaterialIndex", 2.9f, 2.0f},
                                   {"ShapeModule.m_MeshMaterialIndex", 1e10f, 2147483647.0f},
                                   {"ShapeModule.alignToDirection", 0.0005f, 0.0f},
                                   {"ShapeModule.alignToDirection", -0.5f, 1.0f},
                                   {"ShapeModule.boxThickness.y", 1.5f, 1.0f},
                                   {"ShapeModule.radius.value", 0.001f, 0.01f},
                                   {"ShapeModule.arc.value", 720.0f, 360.0f},
                                   {"ShapeModule.angle", -5.0f, 0.0f},
                                   {"ShapeModule.m_Scale.z", -1.0f, 0.0f},
                                   {"ShapeModule.m_Position.x", -7.0f, -7.0f},
                                   {"ShapeModule.arc.speed.minScalar", -2.0f, -2.0f},
                                   {"ShapeModule.m_UseMeshColors", 0.0f, 0.0f},
                                   {"ShapeModule.enabled", 0.0f, 0.0f},
                               });
    // The last valid index is 31, so this asks one past the end and must get 0.
    EXPECT_EQ(0.0f, bound.binding->GetFloatValue(system, 32));
    // A speed scalar write rebuilds the speed curve's forms.
    MinMaxCurve& speed = system.GetModules().shape.radius.speed;
    // A flat curve of height 1 with a scalar of 1 evaluates to 1 everywhere, so the result after
    // the write depends on the scalar alone.
    speed.Reset(kMinMaxCurveCurve, 1.0f);
    SetCurveKeysForMode(speed, {Keyframe(0.0f, 1.0f, 0.0f, 0.0f), Keyframe(1.0f, 1.0f, 0.0f, 0.0f)}, 0.0f);
    // Writes 5 to the radius speed scalar. The polynomial has the scalar worked into it, so at 0.5
    // it must give 1 * 5 = 5; without the rebuild it would still give 1.
    bound.binding->SetFloatValue(system, 3, 5.0f);
    EXPECT_NEAR(5.0f, speed.maxCurve->polynomial.Evaluate(0.5f), 1e-6f);
}
