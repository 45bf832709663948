// The kit's geometry descriptions: what a shape is (box, sphere, capsule along its X axis, plane,
// convex and triangle meshes with their scale, height fields), and a holder that keeps any one.
#pragma once

#include "Modules/Physics/Kit/PxKitTypes.h"

// Describes shapes as small plain values and stores any one of them in a tagged union. Each
// concrete class passes its own PxGeometryType to the base constructor, and with no virtual
// functions that tag is the only way to tell what a PxGeometry reference really is.
// PxGeometryHolder::storeAny switches on the tag to copy the full object, after which a reader
// asks getType and calls the accessor of the same kind. Neither the constructors nor the holder
// call isValid, so that check is left to the caller. Meshes and height fields are held by bare
// pointer: copying a description takes no reference on them.
class PxTriangleMesh;
class PxConvexMesh;
class PxHeightField;

// The protected constructor lets only derived classes set the tag. A reference may be cast down to
// a concrete class only after getType has named that class.
class PxGeometry
{
public:
    PxGeometryType::Enum getType() const { return m_Type; }

protected:
    explicit PxGeometry(PxGeometryType::Enum type) : m_Type(type) {}
    PxGeometryType::Enum m_Type;
};

class PxBoxGeometry : public PxGeometry
{
public:
    // Zero extents are a placeholder that isValid rejects until real ones are set.
    PxBoxGeometry() : PxGeometry(PxGeometryType::eBOX), halfExtents(0, 0, 0) {}
    explicit PxBoxGeometry(const PxVec3& h) : PxGeometry(PxGeometryType::eBOX), halfExtents(h) {}
    PxBoxGeometry(PxReal x, PxReal y, PxReal z) : PxGeometry(PxGeometryType::eBOX), halfExtents(x, y, z) {}
    // Each extent is half a side, so a box of 2 by 4 by 6 has (1, 2, 3). A flat box with one zero
    // extent is not valid.
    bool isValid() const { return halfExtents.isFinite() && halfExtents.x > 0 && halfExtents.y > 0 && halfExtents.z > 0; }
    PxVec3 halfExtents;
};

class PxSphereGeometry : public PxGeometry
{
public:
    PxSphereGeometry() : PxGeometry(PxGeometryType::eSPHERE), radius(0) {}
    explicit PxSphereGeometry(PxReal r) : PxGeometry(PxGeometryType::eSPHERE), radius(r) {}
    bool isValid() const { return std::isfinite(radius) && radius > 0; }
    PxReal radius;
};

// Radius around a segment of length 2 * halfHeight along the X axis.
class PxCapsuleGeometry : public PxGeometry
{
public:
    PxCapsuleGeometry() : PxGeometry(PxGeometryType::eCAPSULE), radius(0), halfHeight(0) {}
    PxCapsuleGeometry(PxReal r, PxReal h) : PxGeometry(PxGeometryType::eCAPSULE), radius(r), halfHeight(h) {}
    // A halfHeight of 0 is allowed and leaves a sphere; the radius must be above 0. The whole
    // length along X is 2 * (halfHeight + radius): radius 0.5 and halfHeight 1 give 3.
    bool isValid() const { return std::isfinite(radius) && std::isfinite(halfHeight) && radius > 0 && halfHeight >= 0; }
    PxReal radius;
    PxReal halfHeight;
};

// The half space x <= 0 of its pose.
class PxPlaneGeometry : public PxGeometry
{
public:
    PxPlaneGeometry() : PxGeometry(PxGeometryType::ePLANE) {}
};

// A mesh's scale along the axes of rotation (a scale of its own, not the shape's pose).
struct PxMeshScale
{
    PxMeshScale() : scale(1, 1, 1) {}
    explicit PxMeshScale(PxReal r) : scale(r, r, r) {}
    PxMeshScale(const PxVec3& s, const PxQuat& r) : scale(s), rotation(r) {}
    // The rotation is left out on purpose: with a scale of 1 on each axis, transform turns the
    // point back and forth and a unit rotation cancels out.
    bool isIdentity() const { return scale.x == 1 && scale.y == 1 && scale.z == 1; }
    // w is not compared: for a unit quaternion, zero x, y and z leave w at 1 or -1, and both mean
    // no turn.
    bool hasIdentityRotation() const { return rotation.x == 0 && rotation.y == 0 && rotation.z == 0; }
    // The scaled point: rotation^-1 applied, scaled, rotated back.
    PxVec3 transform(const PxVec3& v) const { return rotation.rotate(rotation.rotateInv(v).multiply(scale)); }
    PxVec3 scale;
    // Orients the axes the scale acts along. With a quarter turn about Z and scale (2, 1, 1), the
    // point (0, 1, 0) turns back to (1, 0, 0), is scaled to (2, 0, 0) and returns as (0, 2, 0):
    // the stretch runs along the mesh's Y.
    PxQuat rotation;
};

struct PxMeshGeometryFlag
{
    enum Enum : PxU32 { eDOUBLE_SIDED = 2 };
};
typedef PxU32 PxMeshGeometryFlags;

class PxTriangleMeshGeometry : public PxGeometry
{
public:
    PxTriangleMeshGeometry() : PxGeometry(PxGeometryType::eTRIANGLEMESH), meshFlags(0), triangleMesh(nullptr) {}
    PxTriangleMeshGeometry(PxTriangleMesh* mesh, const PxMeshScale& s = PxMeshScale(), PxMeshGeometryFlags flags = 0)
        : PxGeometry(PxGeometryType::eTRIANGLEMESH), scale(s), meshFlags(flags), triangleMesh(mesh)
    {
    }
    // A mesh, a finite scale without a zero axis, and no rotation of the scale (the solver scales
    // triangle meshes along their own axes only).
    bool isValid() const
    {
        // Only zero is refused per axis, so negative scales, which mirror the mesh, pass.
        return triangleMesh != nullptr && scale.scale.isFinite() && scale.scale.x != 0 && scale.scale.y != 0 && scale.scale.z != 0 &&
               scale.hasIdentityRotation();
    }
    PxMeshScale scale;
    PxMeshGeometryFlags meshFlags;
    // Not owned: the mesh must be kept alive by another reference for as long as this description
    // is used.
    PxTriangleMesh* triangleMesh;
};

class PxConvexMeshGeometry : public PxGeometry
{
public:
    PxConvexMeshGeometry() : PxGeometry(PxGeometryType::eCONVEXMESH), convexMesh(nullptr) {}
    PxConvexMeshGeometry(PxConvexMesh* mesh, const PxMeshScale& s = PxMeshScale()) : PxGeometry(PxGeometryType::eCONVEXMESH), scale(s), convexMesh(mesh) {}
    // Unlike a triangle mesh, a convex mesh may have a rotated scale, so hasIdentityRotation is
    // not asked here.
    bool isValid() const { return convexMesh != nullptr && scale.scale.isFinite() && scale.scale.x != 0 && scale.scale.y != 0 && scale.scale.z != 0; }
    PxMeshScale scale;
    PxConvexMesh* convexMesh;
};

class PxHeightFieldGeometry : public PxGeometry
{
public:
    PxHeightFieldGeometry() : PxGeometry(PxGeometryType::eHEIGHTFIELD), heightField(nullptr), heightScale(1), rowScale(1), columnScale(1) {}
    PxHeightFieldGeometry(PxHeightField* field, PxReal height, PxReal row, PxReal column)
        : PxGeometry(PxGeometryType::eHEIGHTFIELD), heightField(field), heightScale(height), rowScale(row), columnScale(column)
    {
    }
    bool isValid() const
    {
        // The three scales must be above 0, so a height field cannot be mirrored the way a mesh
        // scale can.
        return heightField != nullptr && std::isfinite(heightScale) && std::isfinite(rowScale) && std::isfinite(columnScale) && heightScale > 0 &&
               rowScale > 0 && columnScale > 0;
    }
    PxHeightField* heightField;
    PxReal heightScale, rowScale, columnScale;
};

// Any one geometry by value.
class PxGeometryHolder
{
public:
    // An empty holder does not exist: a new one reports eBOX with zero extents, which
    // box().isValid() rejects.
    PxGeometryHolder() { m_Storage.box = PxBoxGeometry(); }
    explicit PxGeometryHolder(const PxGeometry& geometry) { storeAny(geometry); }
    PxGeometryType::Enum getType() const { return any().getType(); }
    // Reads through the box member whatever is stored, which relies on each union member beginning
    // with its PxGeometry base and so with the tag. A new geometry class must keep that base
    // first.
    const PxGeometry& any() const { return m_Storage.box; }
    // This accessor and those below do not check the tag; call the one that matches getType.
    const PxBoxGeometry& box() const { return m_Storage.box; }
    const PxSphereGeometry& sphere() const { return m_Storage.sphere; }
    const PxCapsuleGeometry& capsule() const { return m_Storage.capsule; }
    const PxPlaneGeometry& plane() const { return m_Storage.plane; }
    const PxTriangleMeshGeometry& triangleMesh() const { return m_Storage.triangleMesh; }
    const PxConvexMeshGeometry& convexMesh() const { return m_Storage.convexMesh; }
    const PxHeightFieldGeometry& heightField() const { return m_Storage.heightField; }
    // The assignment copies the tag along with the data, so getType follows the new content. The
    // argument must really be the class its tag names, because the casts are unchecked.
    void storeAny(const PxGeometry& geometry)
    {
        switch (geometry.getType())
        {
            case PxGeometryType::eSPHERE: m_Storage.sphere = static_cast<const PxSphereGeometry&>(geometry); break;
            case PxGeometryType::eCAPSULE: m_Storage.capsule = static_cast<const PxCapsuleGeometry&>(geometry); break;
            case PxGeometryType::ePLANE: m_Storage.plane = static_cast<const PxPlaneGeometry&>(geometry); break;
            case PxGeometryType::eTRIANGLEMESH: m_Storage.triangleMesh = static_cast<const PxTriangleMeshGeometry&>(geometry); break;
            case PxGeometryType::eCONVEXMESH: m_Storage.convexMesh = static_cast<const PxConvexMeshGeometry&>(geometry); break;
            case PxGeometryType::eHEIGHTFIELD: m_Storage.heightField = static_cast<const PxHeightFieldGeometry&>(geometry); break;
            // eBOX has no case of its own and is handled here. A new geometry type needs its own
            // case above, or it would be copied as a box.
            default: m_Storage.box = static_cast<const PxBoxGeometry&>(geometry); break;
        }
    }

private:
    union Storage
    {
        // The members have constructors of their own, so the union needs one that picks the first
        // active member.
        Storage() : box() {}
        PxBoxGeometry box;
        PxSphereGeometry sphere;
        PxCapsuleGeometry capsule;
        PxPlaneGeometry plane;
        PxTriangleMeshGeometry triangleMesh;
        PxConvexMeshGeometry convexMesh;
        PxHeightFieldGeometry heightField;
    } m_Storage;
};
