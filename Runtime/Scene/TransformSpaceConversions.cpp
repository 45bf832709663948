// Walks of the parent indices that turn local slot values into world values and back. Scales are
// never divided by: inverses use SafeReciprocal, so a zero scale collapses instead of exploding.
#include "Runtime/Scene/TransformSpaceConversions.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/VectorMathConstants.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Scene/TransformHierarchy.h"

#include <cfloat>
#include <cmath>
#include <xmmintrin.h>

namespace
{
    // The hardware instruction gives a coarse estimate (relative error up to 1.5 * 2^-12), so the
    // callers below refine it or bias it before use.
    inline float ReciprocalEstimate(float s) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(s))); }
    inline float ReciprocalSqrtEstimate(float s) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(s))); }

    // Sharpens the estimate with two Newton steps of the form r * (2 - s * r).
    inline float RefinedReciprocal(float s)
    {
        float r = ReciprocalEstimate(s);
        float r1 = (2.0000005f - s * r) * r;
        float r2 = (2.0f - s * r1) * r1;
        // For s of zero the estimate is infinite and for infinite s it is zero. Both make s * r
        // NaN, so the raw estimate is returned: infinity or zero. FastAtanPositive relies on the
        // second case.
        return std::isnan(r2) ? r : r2;
    }

    // Estimate scaled just below, clamped to the largest finite float, one Newton step.
    inline float RefinedReciprocalSqrt(float length)
    {
        float r = ReciprocalSqrtEstimate(length) * 0.9999998f;
        // A length of zero gives an infinite estimate, and zero times infinity would turn the
        // Newton step into NaN. With the clamp that product is 0 and the step overflows to
        // infinity, which FastAsin needs at an input of exactly 1 or -1.
        if (r > FLT_MAX)
            r = FLT_MAX;
        return 0.5f * r * (3.0000002f - (length * r) * r);
    }

    inline Vector3f XYZ(const Vector4f& v) { return Vector3f(v.x, v.y, v.z); }
    // Scales component by component; s.w takes no part.
    inline Vector3f Mul(const Vector3f& a, const Vector4f& s) { return Vector3f(a.x * s.x, a.y * s.y, a.z * s.z); }

    // A 3x3 matrix as its three columns.
    struct Columns3
    {
        Vector3f c0, c1, c2;
        // Sums the columns weighted by the vector, so scaling a column is the same as scaling that
        // input component first. RotationScale depends on this.
        Vector3f Apply(const Vector3f& v) const { return c0 * v.x + c1 * v.y + c2 * v.z; }
    };

    // Expects a unit quaternion, since nothing here divides by the length. A quarter turn about z,
    // (0, 0, 0.7071, 0.7071), gives zz = 1 and wz = 1, so c0 becomes (0, 1, 0) and c1 becomes (-1,
    // 0, 0).
    Columns3 RotationColumns(const Quaternionf& q)
    {
        float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
        float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
        float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
        float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
        Columns3 m;
        m.c0 = Vector3f(1.0f - (yy + zz), xy + wz, xz - wy);
        m.c1 = Vector3f(xy - wz, 1.0f - (xx + zz), yz + wx);
        m.c2 = Vector3f(xz + wy, yz - wx, 1.0f - (xx + yy));
        return m;
    }

    // Yields a * b, so b acts on a vector first. The order matters: upward walks put the parent on
    // the left, and walks that build inverses put it on the right.
    Columns3 Multiply(const Columns3& a, const Columns3& b)
    {
        Columns3 m;
        m.c0 = a.Apply(b.c0);
        m.c1 = a.Apply(b.c1);
        m.c2 = a.Apply(b.c2);
        return m;
    }

    // R * S: the columns of R scaled by the scale components.
    Columns3 RotationScale(const Quaternionf& q, const Vector4f& s)
    {
        Columns3 m = RotationColumns(q);
        m.c0 *= s.x;
        m.c1 *= s.y;
        m.c2 *= s.z;
        return m;
    }

    // S^-1 * R^-1: the rows of R^T scaled by the safe reciprocals.
    Columns3 InverseRotationScale(const Quaternionf& q, const Vector4f& s)
    {
        // For a unit quaternion the conjugate gives the transpose of the rotation, which is its
        // inverse.
        Columns3 m = RotationColumns(Conjugate(q));
        Vector3f r(SafeReciprocal(s.x), SafeReciprocal(s.y), SafeReciprocal(s.z));
        // Component-wise products scale the rows, which places the scale after the rotation. A
        // scale component near zero has a reciprocal of 0 and clears its whole row.
        m.c0 = Vector3f(m.c0.x * r.x, m.c0.y * r.y, m.c0.z * r.z);
        m.c1 = Vector3f(m.c1.x * r.x, m.c1.y * r.y, m.c1.z * r.z);
        m.c2 = Vector3f(m.c2.x * r.x, m.c2.y * r.y, m.c2.z * r.z);
        return m;
    }

    Matrix3x3f ToMatrix3x3(const Columns3& m)
    {
        Matrix3x3f out;
        out.SetAxes(m.c0, m.c1, m.c2);
        return out;
    }

    // An affine matrix: linear part and translation.
    struct Affine
    {
        Columns3 linear;
        Vector3f translation;
    };

    // b's translation has to pass through a's linear part before a's own translation is added,
    // because b is applied first.
    Affine Multiply(const Affine& a, const Affine& b)
    {
        Affine m;
        m.linear = Multiply(a.linear, b.linear);
        m.translation = a.linear.Apply(b.translation) + a.translation;
        return m;
    }

    void ToMatrix4x4(const Affine& m, Matrix4x4f& out)
    {
        out.SetPositionAndAxes(m.translation, m.linear.c0, m.linear.c1, m.linear.c2);
    }

    // Composes scale, then rotation, then translation, the same order the point walks below use.
    Affine LocalMatrix(const TransformLocalTRS& local)
    {
        Affine m;
        m.linear = RotationScale(local.rotation, local.scale);
        m.translation = XYZ(local.position);
        return m;
    }

    Affine LocalInverseMatrix(const TransformLocalTRS& local)
    {
        Affine m;
        m.linear = InverseRotationScale(local.rotation, local.scale);
        // The position is carried through the inverse linear part, since the inverse subtracts it
        // before unscaling. On one axis with position 10 and scale 2, linear is 0.5 and
        // translation is -5, so 14 maps back to 7 - 5 = 2.
        m.translation = -m.linear.Apply(XYZ(local.position));
        return m;
    }

    // Keeps the reflection of a negative scale but drops its magnitude, so a direction keeps its
    // length. Negative zero counts as positive here.
    inline Vector3f NegateWhereScaleNegative(const Vector3f& d, const Vector4f& s)
    {
        return Vector3f(s.x < 0.0f ? -d.x : d.x, s.y < 0.0f ? -d.y : d.y, s.z < 0.0f ? -d.z : d.z);
    }

    // The chain from slot 0 down to the slot, for the root-first conversions. Short chains live
    // on the stack; walking iteratively keeps deep trees off the (possibly small) thread stack.
    class RootChain
    {
    public:
        RootChain(const TransformHierarchy& hierarchy, int32_t slot) : m_Slots(m_Stack), m_Count(0), m_Heap(false)
        {
            int32_t depth = 0;
            for (int32_t s = slot; s != -1; s = hierarchy.m_ParentIndices[s])
                ++depth;
            // Chains of up to 128 slots fit in m_Stack; a deeper one needs a buffer sized by the
            // first walk.
            if (depth > kStackDepth)
            {
                m_Slots = static_cast<int32_t*>(KAVRI_MALLOC(kMemTempAlloc, depth * sizeof(int32_t)));
                // When the allocation fails, m_Count stays 0 and the destructor frees nothing.
                // Loops over the chain then run zero times and leave their input as it was.
                m_Heap = m_Slots != nullptr;
                if (!m_Heap)
                    return;
            }
            m_Count = depth;
            // Parents are found from the slot upward, so the array is filled from the back. For 7
            // under 3 under 0 the depth is 3: 7 goes to entry 2, 3 to entry 1 and 0 to entry 0.
            int32_t i = depth;
            for (int32_t s = slot; s != -1; s = hierarchy.m_ParentIndices[s])
                m_Slots[--i] = s;
        }
        ~RootChain()
        {
            if (m_Heap)
                KAVRI_FREE(kMemTempAlloc, m_Slots);
        }
        int32_t GetCount() const { return m_Count; }
        int32_t operator[](int32_t i) const { return m_Slots[i]; }

    private:
        static constexpr int32_t kStackDepth = 128;
        int32_t m_Stack[kStackDepth];
        // Points either at m_Stack inside this same object or at the heap block, so an instance
        // must stay where it was built.
        int32_t* m_Slots;
        int32_t m_Count;
        bool m_Heap;
    };

    constexpr float kPi = 3.1415927f;
    constexpr float kHalfPi = 1.5707964f;

    // Sine of an angle measured in turns, fitted for -0.25 to 0.25; callers must fold the angle
    // into that range first. At 0.25 the terms sum to 4.0, and 4.0 * 0.25 gives the expected 1.
    inline float FastSinePolynomial(float v)
    {
        float v2 = v * v;
        return v * (6.283185f + v2 * (-41.34166f + v2 * (81.60182f + v2 * (-76.56862f + v2 * 39.657032f))));
    }

    // Follows the current rounding mode. In the default mode halves go to the even neighbour,
    // which does not matter to FastSinCos because it takes the absolute distance.
    inline float Nearest(float a) { return std::nearbyint(a); }

    // Arctangent of t >= 0.
    float FastAtanPositive(float t)
    {
        // The polynomial covers 0 to 1. Larger ratios use atan(t) = pi/2 - atan(1/t), and an
        // infinite t becomes 0 and so returns exactly kHalfPi.
        bool inverted = t > 1.0f;
        if (inverted)
            t = RefinedReciprocal(t);
        float t2 = t * t;
        float value = t * (0.99999946f + t2 * (-0.3332646f + t2 * (0.19881524f + t2 * (-0.13487266f
            + t2 * (0.08387136f + t2 * (-0.037013143f + t2 * 0.007862508f))))));
        return inverted ? kHalfPi - value : value;
    }
}

float SafeReciprocal(float s)
{
    // Testing the magnitude lets small negative scales collapse too, while larger ones keep their
    // sign. The cutoff bounds the result to about 1e9.
    if (std::fabs(s) < 1e-9f)
        return 0.0f;
    return RefinedReciprocal(s);
}

Quaternionf NormalizeQuaternionSafe(const Quaternionf& q)
{
    float lengthSquared = Dot(q, q);
    // The squared length is compared, so the cutoff is a length of about 1e-15. A NaN component
    // fails the test as well and yields identity.
    if (lengthSquared > 1e-30f)
        return q / std::sqrt(lengthSquared);
    return Quaternionf::identity();
}

// Gives the rotation seen through the reflection in the scale's signs; magnitudes have no effect.
// An axis component flips when the other two scale signs differ: scale (-1, 1, 1) keeps x and
// negates y and z, while three negative signs change nothing. Applying it twice restores the
// input, so the inverse walk can use the same function.
Quaternionf MirrorRotationByScale(const Quaternionf& q, const Vector4f& scale)
{
    bool sx = std::signbit(scale.x), sy = std::signbit(scale.y), sz = std::signbit(scale.z);
    return Quaternionf(sy != sz ? -q.x : q.x, sx != sz ? -q.y : q.y, sx != sy ? -q.z : q.z, q.w);
}

Vector3f RotateByQuaternionMatrix(const Quaternionf& q, const Vector3f& v)
{
    return RotationColumns(q).Apply(v);
}

void FastSinCos(float radians, float& outSin, float& outCos)
{
    // Converts radians to turns, so that removing whole periods is a subtraction of the nearest
    // integer.
    float x = radians * 0.15915494f;
    float shifted = x - 0.25f;
    // Cosine is a quarter turn minus the distance to the nearest whole turn, fed to the sine; sine
    // is the same thing shifted by 0.25. For pi/2, x is 0.25 and shifted is 0, so the sine
    // argument is 0.25 (result 1) and the cosine argument is 0 (result 0).
    outSin = FastSinePolynomial(0.25f - std::fabs(shifted - Nearest(shifted)));
    outCos = FastSinePolynomial(0.25f - std::fabs(x - Nearest(x)));
}

// Quadrant-aware arctangent of n over d. The magnitude is computed first, reflected about the y
// axis for negative d, and given the sign of n last: n = 1, d = -1 goes from pi/4 to 3pi/4. A
// non-zero n over zero gives a quarter turn.
float FastAtanRatio(float n, float d)
{
    float value = FastAtanPositive(std::fabs(n / d));
    if (d < 0.0f)
        value = kPi - value;
    return std::copysign(value, n);
}

float FastAsin(float s)
{
    // Rounding can push a matrix element slightly past 1, which would make 1 - s * s negative. At
    // exactly 1 the reciprocal root is infinite and FastAtanRatio turns it into pi/2.
    s = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
    return FastAtanRatio(s * RefinedReciprocalSqrt(1.0f - s * s), 1.0f);
}

// Reads the angles, in radians, out of the rotation matrix. An unknown order returns zero angles,
// whereas FastEulerToQuaternion falls back to the default order.
Vector3f QuaternionToEulerApprox(const Quaternionf& q, int rotationOrder)
{
    // Axis applied first (i), second (j) and last (k) for each order.
    static const int kAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    if (rotationOrder < 0 || rotationOrder > 5)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const int i = kAxes[rotationOrder][0], j = kAxes[rotationOrder][1], k = kAxes[rotationOrder][2];
    // Cyclic orders (XYZ, YZX, ZXY) compose with the opposite sign of the others.
    const float parity = (j == (i + 1) % 3) ? 1.0f : -1.0f;

    Columns3 columns = RotationColumns(q);
    const Vector3f* c[3] = {&columns.c0, &columns.c1, &columns.c2};
    auto R = [&](int row, int column) { return (*c[column])[row]; };

    // This element holds nothing but the sine of the middle angle. For order 0 it is -R(2, 0), the
    // sine of the y angle.
    float sine = -parity * R(k, i);
    float angles[3];
    angles[j] = FastAsin(sine);
    // The limit is reached about 0.115 degrees short of a quarter turn. Beyond it the elements
    // used for the other two angles are close to zero and their ratios lose meaning.
    if (sine * sine < 0.999995947f)
    {
        angles[i] = FastAtanRatio(parity * R(k, j), R(k, k));
        angles[k] = FastAtanRatio(parity * R(j, i), R(i, i));
    }
    else
    {
        // Gimbal lock: the last axis takes no angle, the first absorbs the rotation.
        angles[k] = 0.0f;
        angles[i] = FastAtanRatio(-parity * R(j, k), R(j, j));
    }
    // The angles were stored by axis index, so the result is x, y, z whatever the order.
    return Vector3f(angles[0], angles[1], angles[2]);
}

// Multiplies out the three half-angle axis rotations directly. The products are the same for all
// orders; the order just selects the factors, rows 2 * order and 2 * order + 1 of the table, so
// order 4 reads rows 8 and 9.
Quaternionf FastEulerToQuaternion(const Vector3f& radians, int rotationOrder)
{
    if (rotationOrder < 0 || rotationOrder > 5)
        rotationOrder = kRotationOrderDefault;
    float sx, cx, sy, cy, sz, cz;
    FastSinCos(radians.x * 0.5f, sx, cx);
    FastSinCos(radians.y * 0.5f, sy, cy);
    FastSinCos(radians.z * 0.5f, sz, cz);
    const float* a = RotationOrderSignTable[2 * rotationOrder].v;
    const float* b = RotationOrderSignTable[2 * rotationOrder + 1].v;
    return Quaternionf(
        sx * cy * cz * a[0] + cx * sy * sz * b[0],
        sx * cy * sz * a[1] + cx * sy * cz * b[1],
        cx * cy * sz * a[2] + sx * sy * cz * b[2],
        cx * cy * cz * a[3] + sx * sy * sz * b[3]);
}

// ---------------------------------------------------------------------------------------------
// World values

Vector3f CalculateGlobalPosition(const TransformHierarchy& hierarchy, int32_t slot)
{
    const TransformLocalTRS* locals = hierarchy.m_LocalTransforms;
    // The slot's own position is already expressed in its parent's space, so its rotation and
    // scale play no part and the walk starts at the parent. A child at x = 3 under an unrotated
    // parent at 10 with scale 2 ends at 3 * 2 + 10 = 16.
    Vector3f p = XYZ(locals[slot].position);
    for (int32_t a = hierarchy.m_ParentIndices[slot]; a != -1; a = hierarchy.m_ParentIndices[a])
        p = RotationColumns(locals[a].rotation).Apply(Mul(p, locals[a].scale)) + XYZ(locals[a].position);
    return p;
}

// Multiplies parent rotations on from the left while climbing. The accumulated rotation is
// mirrored by each parent's scale signs first, because a negative scale reflects everything
// beneath it.
Quaternionf CalculateGlobalRotation(const TransformHierarchy& hierarchy, int32_t slot)
{
    const TransformLocalTRS* locals = hierarchy.m_LocalTransforms;
    Quaternionf q = locals[slot].rotation;
    for (int32_t a = hierarchy.m_ParentIndices[slot]; a != -1; a = hierarchy.m_ParentIndices[a])
        q = locals[a].rotation * MirrorRotationByScale(q, locals[a].scale);
    return q;
}

// Does the work of the two functions above in one climb; the steps must stay the same as theirs
// for the results to agree.
void CalculateGlobalPositionAndRotation(const TransformHierarchy& hierarchy, int32_t slot, Vector3f& outPosition, Quaternionf& outRotation)
{
    const TransformLocalTRS* locals = hierarchy.m_LocalTransforms;
    Vector3f p = XYZ(locals[slot].position);
    Quaternionf q = locals[slot].rotation;
    for (int32_t a = hierarchy.m_ParentIndices[slot]; a != -1; a = hierarchy.m_ParentIndices[a])
    {
        p = RotationColumns(locals[a].rotation).Apply(Mul(p, locals[a].scale)) + XYZ(locals[a].position);
        q = locals[a].rotation * MirrorRotationByScale(q, locals[a].scale);
    }
    outPosition = p;
    outRotation = q;
}

namespace
{
    // Keeps the full 3x3 product, since a non-uniform scale above a rotated child produces shear
    // that no single rotation and scale can hold.
    Columns3 GlobalRotationScale(const TransformHierarchy& hierarchy, int32_t slot)
    {
        const TransformLocalTRS* locals = hierarchy.m_LocalTransforms;
        Columns3 m = RotationScale(locals[slot].rotation, locals[slot].scale);
        for (int32_t a = hierarchy.m_ParentIndices[slot]; a != -1; a = hierarchy.m_ParentIndices[a])
            m = Multiply(RotationScale(locals[a].rotation, locals[a].scale), m);
        return m;
    }
}

Matrix3x3f CalculateGlobalRotationScaleMatrix(const TransformHierarchy& hierarchy, int32_t slot)
{
    return ToMatrix3x3(GlobalRotationScale(hierarchy, slot));
}

// Strips the given world rotation from the left of the rotation-scale product. For a slot without
// a parent, passing its own rotation leaves a diagonal of its scale; deeper down, shear can appear
// off the diagonal. worldRotation must be of unit length.
Matrix3x3f CalculateGlobalScaleMatrix(const TransformHierarchy& hierarchy, int32_t slot, const Quaternionf& worldRotation)
{
    return ToMatrix3x3(Multiply(RotationColumns(Conjugate(worldRotation)), GlobalRotationScale(hierarchy, slot)));
}

Matrix3x3f CalculateInverseGlobalRotationScaleMatrix(const TransformHierarchy& hierarchy, int32_t slot)
{
    const TransformLocalTRS* locals = hierarchy.m_LocalTransforms;
    Columns3 m = InverseRotationScale(locals[slot].rotation, locals[slot].scale);
    // The inverse of a product reverses its order, so ancestors go on the right here, unlike in
    // GlobalRotationScale.
    for (int32_t a = hierarchy.m_ParentIndices[slot]; a != -1; a = hierarchy.m_ParentIndices[a])
        m = Multiply(m, InverseRotationScale(locals[a].rotation, locals[a].scale));
    return ToMatrix3x3(m);
}

void CalculateGlobalMatrix(const TransformHierarchy& hierarchy, int32_t slot, Matrix4x4f& out)
{
    const TransformLocalTRS* locals = hierarchy.m_LocalTransforms;
    Affine m = LocalMatrix(locals[slot]);
    // Each ancestor matrix goes on the left, so the slot's own transform is applied first and the
    // root's last.
    for (int32_t a = hierarchy.m_ParentIndices[slot]; a != -1; a = hierarchy.m_ParentIndices[a])
        m = Multiply(LocalMatrix(locals[a]), m);
    ToMatrix4x4(m, out);
}

Matrix4x4f CalculateGlobalMatrix(TransformHierarchyRef ref)
{
    Matrix4x4f out;
    CalculateGlobalMatrix(*ref.hierarchy, ref.index, out);
    return out;
}

void CalculateGlobalInverseMatrix(const TransformHierarchy& hierarchy, int32_t slot, Matrix4x4f& out)
{
    const TransformLocalTRS* locals = hierarchy.m_LocalTransforms;
    Affine m = LocalInverseMatrix(locals[slot]);
    // Ancestors go on the right, so a world point meets the root's inverse first and the slot's
    // last.
    for (int32_t a = hierarchy.m_ParentIndices[slot]; a != -1; a = hierarchy.m_ParentIndices[a])
        m = Multiply(m, LocalInverseMatrix(locals[a]));
    ToMatrix4x4(m, out);
}

// ---------------------------------------------------------------------------------------------
// Conversions

Vector3f TransformPointToGlobal(const TransformHierarchy& hierarchy, int32_t slot, const Vector3f& point)
{
    const TransformLocalTRS* locals = hierarchy.m_LocalTransforms;
    Vector3f p = point;
    // Starts at the slot itself, because the point lies in the slot's own space;
    // CalculateGlobalPosition starts one level higher.
    for (int32_t a = slot; a != -1; a = hierarchy.m_ParentIndices[a])
        p = RotationColumns(locals[a].rotation).Apply(Mul(p, locals[a].scale)) + XYZ(locals[a].position);
    return p;
}

Vector3f TransformVectorToGlobal(const TransformHierarchy& hierarchy, int32_t slot, const Vector3f& vector)
{
    const TransformLocalTRS* locals = hierarchy.m_LocalTransforms;
    Vector3f v = vector;
    // Same climb as for a point but without positions, as a vector has no location. Scale does
    // change its length.
    for (int32_t a = slot; a != -1; a = hierarchy.m_ParentIndices[a])
        v = RotationColumns(locals[a].rotation).Apply(Mul(v, locals[a].scale));
    return v;
}

Vector3f TransformDirectionToGlobal(const TransformHierarchy& hierarchy, int32_t slot, const Vector3f& direction)
{
    const TransformLocalTRS* locals = hierarchy.m_LocalTransforms;
    // The slot's own scale is left out entirely, sign included. From the ancestors just the signs
    // count, so with unit rotations the length is preserved.
    Vector3f d = RotationColumns(locals[slot].rotation).Apply(direction);
    for (int32_t a = hierarchy.m_ParentIndices[slot]; a != -1; a = hierarchy.m_ParentIndices[a])
        d = RotationColumns(locals[a].rotation).Apply(NegateWhereScaleNegative(d, locals[a].scale));
    return d;
}

// Undoes each level from the root down: subtract the position, rotate back, then divide out the
// scale. The order is fixed, as a level can be undone only once its parents are. With position 10
// and scale 2, x = 16 gives 6, then 3. An axis with zero scale comes out as 0.
void InverseTransformPointFromRoot(const TransformHierarchy& hierarchy, int32_t slot, Vector3f& point)
{
    const TransformLocalTRS* locals = hierarchy.m_LocalTransforms;
    RootChain chain(hierarchy, slot);
    for (int32_t i = 0; i < chain.GetCount(); ++i)
    {
        const TransformLocalTRS& level = locals[chain[i]];
        Vector3f local = RotationColumns(Conjugate(level.rotation)).Apply(point - XYZ(level.position));
        point = Vector3f(local.x * SafeReciprocal(level.scale.x), local.y * SafeReciprocal(level.scale.y), local.z * SafeReciprocal(level.scale.z));
    }
}

Vector3f InverseTransformVectorFromRoot(const TransformHierarchy& hierarchy, int32_t slot, const Vector3f& vector)
{
    const TransformLocalTRS* locals = hierarchy.m_LocalTransforms;
    RootChain chain(hierarchy, slot);
    Vector3f v = vector;
    for (int32_t i = 0; i < chain.GetCount(); ++i)
    {
        const TransformLocalTRS& level = locals[chain[i]];
        Vector3f local = RotationColumns(Conjugate(level.rotation)).Apply(v);
        v = Vector3f(local.x * SafeReciprocal(level.scale.x), local.y * SafeReciprocal(level.scale.y), local.z * SafeReciprocal(level.scale.z));
    }
    return v;
}

// Rewrites a world rotation in place into the space below ref.index, that slot included, so a
// caller wanting a local rotation passes the parent. Each level reverses one step of
// CalculateGlobalRotation: remove the rotation, then mirror. The result is not renormalized here.
void InverseTransformRotationFromRoot(TransformHierarchyRef ref, Quaternionf& rotation)
{
    const TransformHierarchy& hierarchy = *ref.hierarchy;
    const TransformLocalTRS* locals = hierarchy.m_LocalTransforms;
    RootChain chain(hierarchy, ref.index);
    for (int32_t i = 0; i < chain.GetCount(); ++i)
    {
        const TransformLocalTRS& level = locals[chain[i]];
        rotation = MirrorRotationByScale(Conjugate(level.rotation) * rotation, level.scale);
    }
}

Vector3f InverseTransformDirectionFromRoot(const TransformHierarchy& hierarchy, int32_t slot, const Vector3f& direction)
{
    const TransformLocalTRS* locals = hierarchy.m_LocalTransforms;
    RootChain chain(hierarchy, slot);
    Vector3f d = direction;
    for (int32_t i = 0; i < chain.GetCount(); ++i)
    {
        const TransformLocalTRS& level = locals[chain[i]];
        d = RotationColumns(Conjugate(level.rotation)).Apply(d);
        // Matches TransformDirectionToGlobal, which ignores the slot's own scale. Flipping here as
        // well would break the round trip for a slot with negative scale.
        if (chain[i] != slot)
            d = NegateWhereScaleNegative(d, level.scale);
    }
    return d;
}

// ---------------------------------------------------------------------------------------------
// Rotation changes

namespace
{
    // Common end of the rotation setters: normalizes, stores and flags. Returns false without
    // flagging anything when the stored value already equals the new one.
    bool StoreLocalRotationAndFlag(TransformHierarchy& hierarchy, int32_t slot, const Quaternionf& rotation)
    {
        Quaternionf normalized = NormalizeQuaternionSafe(rotation);
        Quaternionf& stored = hierarchy.m_LocalTransforms[slot].rotation;
        if (stored == normalized)
            return false;
        stored = normalized;
        // Position interest is included because turning a slot also moves its descendants in the
        // world.
        hierarchy.SetSubtreeChanged(slot, hierarchy.m_PositionInterest | hierarchy.m_RotationInterest);
        return true;
    }
}

bool RotateAroundGlobalAxis(TransformHierarchy& hierarchy, int32_t slot, const Vector3f& worldAxis, float radians)
{
    // Stays identity when the axis is too short to normalize, so no turn is added, though the rest
    // of the function still runs.
    Quaternionf rotationAboutAxis = Quaternionf::identity();
    float lengthSquared = Dot(worldAxis, worldAxis);
    if (lengthSquared > 1e-30f)
    {
        Vector3f axis = worldAxis * RefinedReciprocalSqrt(lengthSquared);
        float s, c;
        // Quaternions take half the angle: a quarter turn about y gives s = c = 0.7071 and the
        // quaternion (0, 0.7071, 0, 0.7071).
        FastSinCos(radians * 0.5f, s, c);
        rotationAboutAxis = Quaternionf(axis.x * s, axis.y * s, axis.z * s, c);
    }
    // Multiplying on the left turns about the world axis; on the right it would turn about the
    // slot's own axis.
    Quaternionf rotation = rotationAboutAxis * CalculateGlobalRotation(hierarchy, slot);
    int32_t parent = hierarchy.m_ParentIndices[slot];
    // The root has no parent space to convert into, so its world rotation is already its local
    // one.
    if (parent != -1)
        InverseTransformRotationFromRoot(TransformHierarchyRef{&hierarchy, parent}, rotation);
    return StoreLocalRotationAndFlag(hierarchy, slot, rotation);
}

bool TransformHierarchy::SetLocalEulerAngles(int32_t slot, const Vector3f& degrees, int rotationOrder)
{
    // Converts by pi / 180, so 90 becomes about 1.5708.
    Vector3f radians = degrees * 0.017453292f;
    return StoreLocalRotationAndFlag(*this, slot, FastEulerToQuaternion(radians, rotationOrder));
}
