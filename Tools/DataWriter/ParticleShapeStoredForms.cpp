// The shape module's stored forms: their transfers, bytes and trees.
#include "Tools/DataWriter/ParticleShapeStoredForms.h"

#include "Runtime/Serialization/CurveSerializeTraits.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Tools/DataWriter/ParticleModuleStoredForms.h"

// Feeds the shape module's fields, in their stored order, to whatever transfer it is given: a
// stream writer in either byte order or the type-tree builder. The module's version picks the
// layout, so one object can stand for the current form or an older one, and fields outside that
// layout are skipped. From version 4 on, the module's transfer runs the multi-mode parameter's
// transfer for the radius and arc. The order of the calls is the layout itself, so moving one
// changes both bytes and tree.
template<class TransferFunction>
void StoredMultiModeParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(value, "value");
    transfer.Transfer(mode, "mode");
    transfer.Transfer(spread, "spread");
    transfer.Transfer(speed, "speed");
}

StoredShapeModule::StoredShapeModule()
{
    radius.speed = MakeConstantStoredCurve(1.0f);
    arc.speed = MakeConstantStoredCurve(1.0f);
    // The parameter type starts value at 1, which radius keeps; without this line arc would be
    // written as 1 too.
    arc.value = 360.0f;
}

template<class TransferFunction>
void StoredShapeModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(version);
    transfer.Transfer(enabled, "enabled");
    transfer.Align();
    transfer.Transfer(type, "type");
    transfer.Transfer(angle, "angle");
    transfer.Transfer(length, "length");
    transfer.Transfer(boxThickness, "boxThickness", kCompactValueFlag);
    transfer.Transfer(radiusThickness, "radiusThickness");
    transfer.Transfer(donutRadius, "donutRadius");
    transfer.Transfer(position, "m_Position", kCompactValueFlag);
    transfer.Transfer(rotation, "m_Rotation", kCompactValueFlag);
    transfer.Transfer(scale, "m_Scale", kCompactValueFlag);
    transfer.Transfer(placementMode, "placementMode");
    transfer.Transfer(meshMaterialIndex, "m_MeshMaterialIndex");
    transfer.Transfer(meshNormalOffset, "m_MeshNormalOffset");
    transfer.Transfer(mesh, "m_Mesh");
    transfer.Transfer(meshRenderer, "m_MeshRenderer");
    transfer.Transfer(skinnedMeshRenderer, "m_SkinnedMeshRenderer");
    transfer.Transfer(useMeshMaterialIndex, "m_UseMeshMaterialIndex");
    transfer.Transfer(useMeshColors, "m_UseMeshColors");
    transfer.Transfer(alignToDirection, "alignToDirection");
    // One alignment closes the run of three bools above; aligning after each would change the
    // layout.
    transfer.Align();
    transfer.Transfer(randomDirectionAmount, "randomDirectionAmount");
    transfer.Transfer(sphericalDirectionAmount, "sphericalDirectionAmount");
    transfer.Transfer(randomPositionAmount, "randomPositionAmount");
    if (version >= 4)
    {
        transfer.Transfer(radius, "radius");
        transfer.Transfer(arc, "arc");
    }
    else
    {
        // Through version 3 the same names hold bare floats, so mode, spread and speed are
        // dropped: by default 1 and 360 are written.
        transfer.Transfer(radius.value, "radius");
        transfer.Transfer(arc.value, "arc");
    }
    // The old blocks add up: version 4 writes this one, version 2 this one and the bool below,
    // version 5 neither.
    if (version <= 4)
    {
        const char* const names[3] = {"boxX", "boxY", "boxZ"};
        for (int c = 0; c < 3; ++c)
            if (writeBox[c])
                transfer.Transfer(box[c], names[c]);
        transfer.Transfer(meshScale, "m_MeshScale");
    }
    if (version <= 2)
    {
        transfer.Transfer(randomDirection, "randomDirection");
        transfer.Align();
    }
}

ParticleStoredForm MakeParticleStoredForm(StoredShapeModule& stored, bool bigEndian)
{
    return MakeStoredModuleForm(stored, bigEndian);
}

// The transfer bodies exist only in this file, so other files link against these copies; the
// instantiations must follow the definitions.
INSTANTIATE_STORED_FORM_TRANSFERS(StoredMultiModeParameter)
INSTANTIATE_STORED_FORM_TRANSFERS(StoredShapeModule)
