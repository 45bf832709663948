// The physics kit's value types and flag words: vectors, rotations, poses, bounds, filter data and
// every enumeration the kit's calls take or report. Nothing of the engine is included here, so
// the physics module and the modules built on it share one kit.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

// Supplies the small maths types and the numeric constants on which the rest of the kit is built.
// Poses combine a rotation and a position: PxTransform leans on PxQuat, which does its turning
// with PxVec3 cross products. Vectors start at zero and rotations at identity, so a default pose
// changes nothing. Rotations are expected to have unit length, and no operation here normalises
// its result, so long chains of products need getNormalized. The enumerations sit inside structs
// to scope their names, yet still convert to plain integers, which lets their bits be combined
// into the flag words.
typedef float PxReal;
typedef float PxF32;
typedef uint32_t PxU32;
typedef int32_t PxI32;
typedef uint16_t PxU16;
typedef int16_t PxI16;
typedef uint64_t PxU64;
typedef uint8_t PxU8;

// The version number every creation call is given; a different one is refused.
inline constexpr PxU32 kPxKitVersion = 0x03030300u;

struct PxVec3
{
    PxReal x, y, z;
    PxVec3() : x(0), y(0), z(0) {}
    PxVec3(PxReal a, PxReal b, PxReal c) : x(a), y(b), z(c) {}
    explicit PxVec3(PxReal a) : x(a), y(a), z(a) {}
    PxVec3 operator+(const PxVec3& v) const { return PxVec3(x + v.x, y + v.y, z + v.z); }
    PxVec3 operator-(const PxVec3& v) const { return PxVec3(x - v.x, y - v.y, z - v.z); }
    PxVec3 operator-() const { return PxVec3(-x, -y, -z); }
    PxVec3 operator*(PxReal f) const { return PxVec3(x * f, y * f, z * f); }
    PxVec3& operator+=(const PxVec3& v) { x += v.x, y += v.y, z += v.z; return *this; }
    PxVec3& operator-=(const PxVec3& v) { x -= v.x, y -= v.y, z -= v.z; return *this; }
    PxVec3& operator*=(PxReal f) { x *= f, y *= f, z *= f; return *this; }
    // Exact comparison without tolerance; a vector holding a NaN is unequal even to itself.
    bool operator==(const PxVec3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const PxVec3& v) const { return !(*this == v); }
    // i must be 0 to 2 and is not checked. The indexing counts on x, y and z staying adjacent and
    // in this order.
    PxReal& operator[](int i) { return (&x)[i]; }
    PxReal operator[](int i) const { return (&x)[i]; }
    PxReal dot(const PxVec3& v) const { return x * v.x + y * v.y + z * v.z; }
    // Right-handed order: X cross Y gives Z, and swapping the operands flips the sign.
    PxVec3 cross(const PxVec3& v) const { return PxVec3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x); }
    PxReal magnitudeSquared() const { return dot(*this); }
    PxReal magnitude() const { return std::sqrt(magnitudeSquared()); }
    // Component by component, as PxMeshScale::transform needs it; dot gives the scalar product.
    PxVec3 multiply(const PxVec3& v) const { return PxVec3(x * v.x, y * v.y, z * v.z); }
    bool isZero() const { return x == 0 && y == 0 && z == 0; }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
    PxVec3 getNormalized() const
    {
        const PxReal m = magnitude();
        // A zero vector comes back as zero instead of dividing by zero, so the result is not
        // certain to have length 1. (3, 0, 4) has length 5 and gives (0.6, 0, 0.8).
        return m > 0 ? *this * (1.0f / m) : PxVec3(0, 0, 0);
    }
};

// A rotation with the vector part first and w last, also in the constructor's arguments.
struct PxQuat
{
    PxReal x, y, z, w;
    PxQuat() : x(0), y(0), z(0), w(1) {}
    PxQuat(PxReal a, PxReal b, PxReal c, PxReal d) : x(a), y(b), z(c), w(d) {}
    // Compares components, not rotations: q and -q turn a vector the same way but are unequal
    // here.
    bool operator==(const PxQuat& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    // The right operand acts first: (a * b).rotate(v) equals a.rotate(b.rotate(v)) for unit
    // quaternions.
    PxQuat operator*(const PxQuat& q) const
    {
        return PxQuat(w * q.x + q.w * x + y * q.z - q.y * z, w * q.y + q.w * y + z * q.x - q.z * x,
            w * q.z + q.w * z + x * q.y - q.x * y, w * q.w - x * q.x - y * q.y - z * q.z);
    }
    // Equals the inverse only at unit length, which rotateInv and PxTransform::getInverse rely on.
    PxQuat getConjugate() const { return PxQuat(-x, -y, -z, w); }
    PxReal magnitudeSquared() const { return x * x + y * y + z * z + w * w; }
    PxQuat getNormalized() const
    {
        const PxReal m = std::sqrt(magnitudeSquared());
        // A zero quaternion has no direction to keep and becomes the identity.
        return m > 0 ? PxQuat(x / m, y / m, z / m, w / m) : PxQuat();
    }
    PxVec3 rotate(const PxVec3& v) const
    {
        const PxVec3 u(x, y, z);
        // Two cross products replace the full product q * v * conjugate(q). For a quarter turn
        // about Z, u is (0, 0, 0.707) and w 0.707; v = (1, 0, 0) gives t = (0, 1.414, 0), t * w =
        // (0, 1, 0) and u cross t = (-1, 0, 0), which sum to (0, 1, 0).
        const PxVec3 t = u.cross(v) * 2.0f;
        return v + t * w + u.cross(t);
    }
    PxVec3 rotateInv(const PxVec3& v) const { return getConjugate().rotate(v); }
};

// Rotates first, then moves. The constructor takes the position before the rotation, although q is
// declared before p.
struct PxTransform
{
    PxQuat q;
    PxVec3 p;
    PxTransform() {}
    explicit PxTransform(const PxVec3& position) : p(position) {}
    PxTransform(const PxVec3& position, const PxQuat& rotation) : q(rotation), p(position) {}
    // Carries a pose given in this frame out to the parent's. With this at (10, 0, 0) turned a
    // quarter about Z, a local position of (1, 0, 0) lands at (10, 1, 0). The order matters: a * b
    // is generally not b * a.
    PxTransform transform(const PxTransform& local) const { return PxTransform(q.rotate(local.p) + p, q * local.q); }
    PxVec3 transform(const PxVec3& point) const { return q.rotate(point) + p; }
    // The exact reverse order of transform: the position is taken off before turning back.
    PxVec3 transformInv(const PxVec3& point) const { return q.rotateInv(point - p); }
    PxTransform getInverse() const
    {
        const PxQuat inverse = q.getConjugate();
        // The position has to be turned as well as negated, since the inverse also rotates before
        // it moves. For (10, 0, 0) with a quarter turn about Z it is (0, 10, 0), which takes (10,
        // 1, 0) back to (1, 0, 0).
        return PxTransform(inverse.rotate(-p), inverse);
    }
    PxTransform operator*(const PxTransform& local) const { return transform(local); }
    bool operator==(const PxTransform& t) const { return q == t.q && p == t.p; }
};

struct PxBounds3
{
    PxVec3 minimum;
    PxVec3 maximum;
    // Both corners at the origin: a point there, not an empty box, so growing it by points would
    // always keep the origin inside.
    PxBounds3() {}
    PxBounds3(const PxVec3& lo, const PxVec3& hi) : minimum(lo), maximum(hi) {}
    PxVec3 getCenter() const { return (minimum + maximum) * 0.5f; }
    // Half the size, the same convention as PxBoxGeometry::halfExtents: from -1 to 3 the centre is
    // 1 and the extent 2.
    PxVec3 getExtents() const { return (maximum - minimum) * 0.5f; }
};

struct PxFilterData
{
    PxU32 word0, word1, word2, word3;
    PxFilterData() : word0(0), word1(0), word2(0), word3(0) {}
    PxFilterData(PxU32 w0, PxU32 w1, PxU32 w2, PxU32 w3) : word0(w0), word1(w1), word2(w2), word3(w3) {}
    bool operator==(const PxFilterData& o) const { return word0 == o.word0 && word1 == o.word1 && word2 == o.word2 && word3 == o.word3; }
};

// PxCookingParams derives its defaults from length: at 1 the skin width is 0.025 and the area
// epsilon 0.06, the latter growing with the square of length.
struct PxTolerancesScale
{
    PxReal length = 1.0f;
    PxReal mass = 1000.0f;
    PxReal speed = 10.0f;
};

// Flag words are plain unsigned words with named bits.
typedef PxU32 PxShapeFlags;
typedef PxU32 PxRigidBodyFlags;
typedef PxU32 PxActorFlags;
typedef PxU32 PxSceneFlags;
typedef PxU32 PxPairFlags;
typedef PxU32 PxFilterFlags;
typedef PxU32 PxFilterObjectAttributes;
typedef PxU32 PxHitFlags;
typedef PxU32 PxQueryFlags;
typedef PxU32 PxActorTypeSelectionFlags;
typedef PxU32 PxTriggerPairFlags;
typedef PxU32 PxContactPairFlags;
typedef PxU32 PxContactPairHeaderFlags;

struct PxShapeFlag
{
    enum Enum : PxU32 { eSIMULATION_SHAPE = 1, eSCENE_QUERY_SHAPE = 2, eTRIGGER_SHAPE = 4, eVISUALIZATION = 8 };
};
struct PxRigidBodyFlag
{
    enum Enum : PxU32 { eKINEMATIC = 1, eUSE_KINEMATIC_TARGET_FOR_SCENE_QUERIES = 2, eENABLE_CCD = 4 };
};
struct PxActorFlag
{
    enum Enum : PxU32 { eVISUALIZATION = 1, eDISABLE_GRAVITY = 2, eSEND_SLEEP_NOTIFIES = 4, eDISABLE_SIMULATION = 8 };
};
struct PxSceneFlag
{
    enum Enum : PxU32
    {
        eENABLE_ACTIVETRANSFORMS = 2,
        eENABLE_CCD = 4,
        eADAPTIVE_FORCE = 16,
        eENABLE_KINEMATIC_STATIC_PAIRS = 32,
        eENABLE_KINEMATIC_PAIRS = 64,
        eENABLE_PCM = 512,
    };
};
struct PxPairFlag
{
    enum Enum : PxU32
    {
        eSOLVE_CONTACT = 1 << 0,
        eMODIFY_CONTACTS = 1 << 1,
        eNOTIFY_TOUCH_FOUND = 1 << 2,
        eNOTIFY_TOUCH_PERSISTS = 1 << 3,
        eNOTIFY_TOUCH_LOST = 1 << 4,
        eNOTIFY_TOUCH_CCD = 1 << 5,
        eNOTIFY_CONTACT_POINTS = 1 << 9,
        eDETECT_DISCRETE_CONTACT = 1 << 10,
        eDETECT_CCD_CONTACT = 1 << 11,
    };
};
struct PxFilterFlag
{
    // eNOTIFY includes the eCALLBACK bit (12 = 8 + 4), so a test for it must compare both bits; a
    // non-zero result alone may mean just eCALLBACK.
    enum Enum : PxU32 { eDEFAULT = 0, eKILL = 1, eSUPPRESS = 2, eCALLBACK = 4, eNOTIFY = 12 };
};
// The attributes the filter shader is told about each object: its kind in the low bits.
struct PxFilterObjectType
{
    enum Enum : PxU32 { eRIGID_STATIC = 0, eRIGID_DYNAMIC = 1, eMAX_TYPE_COUNT = 16 };
};
struct PxFilterObjectFlag
{
    // These bits start at eMAX_TYPE_COUNT, above the four that hold the kind: a kinematic dynamic
    // body is 16 + 1 = 17, and masking with 15 gives back 1.
    enum Enum : PxU32 { eKINEMATIC = 16, eTRIGGER = 32 };
};
struct PxQueryFlag
{
    enum Enum : PxU32 { eSTATIC = 1, eDYNAMIC = 2, ePREFILTER = 4, ePOSTFILTER = 8, eANY_HIT = 16, eNO_BLOCK = 32 };
};
struct PxQueryHitType
{
    // Consecutive answers, of which a filter returns one; they are not bits to combine.
    enum Enum : PxU32 { eNONE = 0, eTOUCH = 1, eBLOCK = 2 };
};
struct PxHitFlag
{
    enum Enum : PxU32
    {
        ePOSITION = 1,
        eDISTANCE = 2,
        eNORMAL = 4,
        eUV = 8,
        eASSUME_NO_INITIAL_OVERLAP = 16,
        eMESH_MULTIPLE = 32,
        eMESH_ANY = 64,
        eMESH_BOTH_SIDES = 128,
        ePRECISE_SWEEP = 256,
        eMTD = 512,
    };
};
struct PxForceMode
{
    enum Enum : PxU32 { eFORCE = 0, eIMPULSE = 1, eVELOCITY_CHANGE = 2, eACCELERATION = 3 };
};
struct PxCombineMode
{
    enum Enum : PxU32 { eAVERAGE = 0, eMIN = 1, eMULTIPLY = 2, eMAX = 3 };
};
struct PxErrorCode
{
    enum Enum : PxU32
    {
        // Zero, so it sets no bit in a mask; the codes below are single bits that can be combined.
        eNO_ERROR = 0,
        eDEBUG_INFO = 1,
        eDEBUG_WARNING = 2,
        eINVALID_PARAMETER = 4,
        eINVALID_OPERATION = 8,
        eOUT_OF_MEMORY = 16,
        eINTERNAL_ERROR = 32,
        eABORT = 64,
        ePERF_WARNING = 128,
        eMASK_ALL = 0xFFFFFFFFu,
    };
};
struct PxGeometryType
{
    // These values pick the union member in PxGeometryHolder. eSPHERE is 0, so a zeroed tag reads
    // as a sphere and not as eINVALID.
    enum Enum : PxU32 { eSPHERE = 0, ePLANE = 1, eCAPSULE = 2, eBOX = 3, eCONVEXMESH = 4, eTRIANGLEMESH = 5, eHEIGHTFIELD = 6, eINVALID = 0xFFFFFFFFu };
};
struct PxActorType
{
    // Actor kinds are numbered differently in PxConcreteType (static 6, dynamic 5), so the values
    // must not be mixed.
    enum Enum : PxU32 { eRIGID_STATIC = 0, eRIGID_DYNAMIC = 1 };
};
// What getConcreteType answers for each object kind.
struct PxConcreteType
{
    // Joints answer the same call with PxJointConcreteType, whose values start at 256 and stay
    // clear of these.
    enum Enum : PxU32 { eUNDEFINED = 0, eHEIGHTFIELD = 1, eCONVEX_MESH = 2, eTRIANGLE_MESH = 3, eRIGID_DYNAMIC = 5, eRIGID_STATIC = 6, eSHAPE = 7, eMATERIAL = 8 };
};
struct PxActorTypeSelectionFlag
{
    // Each bit is 1 shifted left by the PxActorType value: static 1 << 0 = 1, dynamic 1 << 1 = 2.
    enum Enum : PxU32 { eRIGID_STATIC = 1, eRIGID_DYNAMIC = 2 };
};
struct PxBroadPhaseType
{
    enum Enum : PxU32 { eSAP = 0, eMBP = 1 };
};
struct PxTriggerPairFlag
{
    enum Enum : PxU32 { eREMOVED_SHAPE_TRIGGER = 1, eREMOVED_SHAPE_OTHER = 2 };
};
struct PxContactPairFlag
{
    enum Enum : PxU32 { eREMOVED_SHAPE_0 = 1, eREMOVED_SHAPE_1 = 2, eACTOR_PAIR_HAS_FIRST_TOUCH = 4, eACTOR_PAIR_LOST_TOUCH = 8, eINTERNAL_HAS_IMPULSES = 16 };
};
struct PxContactPairHeaderFlag
{
    enum Enum : PxU32 { eREMOVED_ACTOR_0 = 1, eREMOVED_ACTOR_1 = 2 };
};
