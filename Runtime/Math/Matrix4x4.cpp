// Matrix4x4f builders, products, inverses, scale classification, projection decomposition,
// rotation extraction (with a polar decomposition for scaled, sheared or mirrored input) and
// array transforms.
#include "Runtime/Math/Matrix4x4.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <xmmintrin.h>

// Builds, combines, inverts and takes apart 4x4 float matrices stored column after column, so
// element (r, c) is m_Data[r + c * 4]. The setters fill a matrix and return it for chaining, while
// Scale and Translate multiply onto the right of what is there. The projection builders and
// DecomposeProjection share one convention: the view looks down -z, and depth runs from -1 at the
// near plane to 1 at the far plane. MatrixToRotation tries two cheap conversions before
// PolarRotation, which chains Jacobi sweeps, a column sort and a Givens QR. The array transforms
// apply MultiplyPoint3 or MultiplyVector3 to each element.
Matrix4x4f::Matrix4x4f(const Matrix3x3f& m)
{
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
            m_Data[r + c * 4] = m.m_Data[r + c * 3];
        // Source columns lie 3 floats apart and destination columns 4 apart, so the fourth slot of
        // each column has to be cleared separately.
        m_Data[3 + c * 4] = 0.0f;
    }
    m_Data[12] = 0.0f;
    m_Data[13] = 0.0f;
    m_Data[14] = 0.0f;
    m_Data[15] = 1.0f;
}

Matrix4x4f& Matrix4x4f::CopyFrom(const Matrix4x4f& other)
{
    for (int i = 0; i < 16; ++i)
        m_Data[i] = other.m_Data[i];
    return *this;
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    return CopyFrom(identity);
}

Matrix4x4f& Matrix4x4f::SetZero()
{
    for (float& element : m_Data)
        element = 0.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& t)
{
    SetIdentity();
    m_Data[12] = t.x;
    m_Data[13] = t.y;
    m_Data[14] = t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& s)
{
    SetZero();
    m_Data[0] = s.x;
    m_Data[5] = s.y;
    m_Data[10] = s.z;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    return SetPositionAndAxes(Vector3f::zero, x, y, z);
}

Matrix4x4f& Matrix4x4f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetIdentity();
    // The vectors become rows here, where SetBasis makes them columns. For orthonormal axes the
    // result is therefore the inverse of the SetBasis matrix.
    const Vector3f* rows[3] = {&x, &y, &z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            Get(r, c) = (*rows[r])[c];
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPositionAndAxes(const Vector3f& position, const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    const Vector3f* columns[4] = {&x, &y, &z, &position};
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 3; ++r)
            m_Data[r + c * 4] = (*columns[c])[r];
        // The bottom row becomes 0, 0, 0, 1, which keeps the matrix affine, as IsOrthographic and
        // IsValidTRS test for.
        m_Data[3 + c * 4] = c == 3 ? 1.0f : 0.0f;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslationRotation(const Vector3f& position, const Quaternionf& rotation)
{
    // Nothing else in this method writes the bottom row, so it relies on QuaternionToMatrix to
    // fill it. The position goes in afterwards so that the conversion cannot overwrite it.
    QuaternionToMatrix(rotation, *this);
    m_Data[12] = position.x;
    m_Data[13] = position.y;
    m_Data[14] = position.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    SetTranslationRotation(position, rotation);
    // Multiplying column c by scale[c] gives R * S, so a point is scaled first, then rotated, then
    // moved. Column 3 is left out, because the position must not be scaled.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            m_Data[r + c * 4] *= scale[c];
    return *this;
}

Matrix4x4f& Matrix4x4f::SetInverseTranslationRotation(const Vector3f& position, const Quaternionf& rotation)
{
    // The inverse of x -> R x + p is x -> R^T x - R^T p. The conjugate stands for R^T only when
    // the quaternion has unit length, so rotation must be normalised.
    QuaternionToMatrix(Conjugate(rotation), *this);
    // This needs the transposed rotation already in place. MultiplyVector3 does not read elements
    // 12 to 14, so their present content does not matter.
    Vector3f t = MultiplyVector3(-position);
    m_Data[12] = t.x;
    m_Data[13] = t.y;
    m_Data[14] = t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFromToRotation(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f m;
    m.SetFromToRotation(from, to);
    *this = Matrix4x4f(m);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    // Each axis is mapped linearly onto -1 to 1, so the two bounds of an axis must differ or the
    // division breaks down. With zNear 1 and zFar 3, element 10 is -1 and element 14 is -2: z = -1
    // gives 1 - 2 = -1 and z = -3 gives 3 - 2 = 1.
    m_Data[0] = 2.0f / (right - left);
    m_Data[5] = 2.0f / (top - bottom);
    m_Data[10] = -2.0f / (zFar - zNear);
    m_Data[12] = -(right + left) / (right - left);
    m_Data[13] = -(top + bottom) / (top - bottom);
    m_Data[14] = -(zFar + zNear) / (zFar - zNear);
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovYDegrees, float aspect, float zNear, float zFar)
{
    // The angle is the full vertical field of view. For 90 degrees the half angle is 45 and the
    // cotangent 1; an aspect of 2 then gives 0.5 in element 0 and 1 in element 5. An angle or
    // aspect of zero would divide by zero.
    float halfAngle = fovYDegrees * (3.14159265358979f / 180.0f) * 0.5f;
    float cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    SetPerspectiveCotan(cotangent, zNear, zFar);
    // This has to follow SetPerspectiveCotan, which clears the matrix and writes the same
    // cotangent for both axes, as for a square view.
    m_Data[0] = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    SetZero();
    // The difference is negative for zNear < zFar, which supplies the minus signs that SetFrustum
    // writes out.
    float deltaZ = zNear - zFar;
    m_Data[0] = cotangent;
    m_Data[5] = cotangent;
    m_Data[10] = (zFar + zNear) / deltaZ;
    // Clip w becomes -z, the distance in front of the viewer. With zNear 1 and zFar 3, elements 10
    // and 14 are -2 and -3: z = -1 gives (2 - 3) / 1 = -1 and z = -3 gives (6 - 3) / 3 = 1.
    m_Data[11] = -1.0f;
    m_Data[14] = 2.0f * zNear * zFar / deltaZ;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    m_Data[0] = 2.0f * zNear / (right - left);
    m_Data[5] = 2.0f * zNear / (top - bottom);
    // Elements 8 and 9 shift the centre of an off-axis frustum. They are zero when left = -right
    // and bottom = -top, and the matrix then has the shape that SetPerspectiveCotan builds.
    m_Data[8] = (right + left) / (right - left);
    m_Data[9] = (top + bottom) / (top - bottom);
    m_Data[10] = -(zFar + zNear) / (zFar - zNear);
    m_Data[11] = -1.0f;
    m_Data[14] = -2.0f * zFar * zNear / (zFar - zNear);
    return *this;
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& rhs)
{
    // The output is also the left operand, so this depends on MultiplyMatrices4x4 accepting that
    // overlap.
    MultiplyMatrices4x4(*this, rhs, *this);
    return *this;
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& s)
{
    // This is M * S, so the scale acts before the existing transform and the translation stays as
    // it is. All four rows are scaled, which keeps the product right for projection matrices too.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            m_Data[r + c * 4] *= s[c];
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    // This is M * T: the offset passes through the existing axes before it reaches column 3. After
    // a scale of 2, translating by (1, 0, 0) moves the result by 2. Row 3 is included for matrices
    // with a projective bottom row.
    for (int r = 0; r < 4; ++r)
        m_Data[12 + r] += m_Data[r] * t.x + m_Data[4 + r] * t.y + m_Data[8 + r] * t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    // Starting c above the diagonal visits each pair once; a full loop would swap every pair back
    // again.
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(m_Data[r + c * 4], m_Data[c + r * 4]);
    return *this;
}

void Matrix4x4f::TransposeInto(Matrix4x4f& out) const
{
    // Reading from a copy allows out to be this same matrix.
    Matrix4x4f copy = *this;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m_Data[r + c * 4] = copy.m_Data[c + r * 4];
}

bool Matrix4x4f::Invert(const Matrix4x4f& in, Matrix4x4f& out)
{
    // Rows of the augmented matrix [in | identity].
    float rows[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            // Working on rows instead of in itself lets out be the same object as in.
            rows[r][c] = in.Get(r, c);
            rows[r][c + 4] = r == c ? 1.0f : 0.0f;
        }

    for (int column = 0; column < 4; ++column)
    {
        // One pass of neighbour swaps from the bottom up carries the entry of largest magnitude to
        // the pivot row. Dividing by the largest candidate keeps the factors at or below 1 in
        // magnitude, which limits rounding error. Whole rows of eight move, so the right half
        // records the exchange.
        for (int r = 3; r > column; --r)
        {
            if (std::fabs(rows[r][column]) > std::fabs(rows[r - 1][column]))
                std::swap(rows[r], rows[r - 1]);
        }
        float pivot = rows[column][column];
        // After the swaps a zero pivot means that every remaining entry in this column is zero, so
        // the matrix is singular. The test is exact, so a nearly singular matrix still goes
        // through. Callers must check the result, because out then holds zeros.
        if (pivot == 0.0f)
        {
            out.SetZero();
            return false;
        }
        for (int r = column + 1; r < 4; ++r)
        {
            float factor = rows[r][column] / pivot;
            // Columns left of the pivot are already zero in these rows, so the subtraction can
            // start at the pivot column.
            for (int c = column; c < 8; ++c)
                rows[r][c] -= factor * rows[column][c];
        }
    }

    // Back substitution runs upwards: each row is scaled to a pivot of 1 and then cleared from the
    // rows above it. No pivot can be zero here, since the first pass has already returned for that
    // case.
    for (int r = 3; r >= 0; --r)
    {
        float inversePivot = 1.0f / rows[r][r];
        for (int c = 0; c < 8; ++c)
            rows[r][c] *= inversePivot;
        for (int above = r - 1; above >= 0; --above)
        {
            float factor = rows[above][r];
            for (int c = 0; c < 8; ++c)
                rows[above][c] -= factor * rows[r][c];
        }
    }

    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.Get(r, c) = rows[r][c + 4];
    return true;
}

bool Matrix4x4f::InvertAffine(const Matrix4x4f& in, Matrix4x4f& out)
{
    // The cofactors below read m while out is being written, so the copy is what allows in and out
    // to be the same matrix.
    const Matrix4x4f m = in;
    auto a = [&m](int r, int c) { return m.Get(r, c); };

    // The three positive and the three negative triple products are summed apart, then added.
    float positive = a(0, 0) * a(1, 1) * a(2, 2) + a(1, 0) * a(2, 1) * a(0, 2) + a(2, 0) * a(0, 1) * a(1, 2);
    float negative = -a(2, 0) * a(1, 1) * a(0, 2) - a(1, 0) * a(0, 1) * a(2, 2) - a(0, 0) * a(2, 1) * a(1, 2);
    float det = positive + negative;

    // The squared test rejects determinants of either sign below roughly 3.2e-13 in magnitude. A
    // uniform scale of 0.0001 has determinant 1e-12 and passes; 0.00005 gives 1.25e-13 and is
    // refused.
    if (static_cast<double>(det) * static_cast<double>(det) < 1e-25)
    {
        out.SetZero();
        return false;
    }

    float inverseDet = 1.0f / det;
    // The inverse 3x3 is the transposed cofactor matrix divided by the determinant, which is why
    // the row and column indices look exchanged.
    out.Get(0, 0) = (a(1, 1) * a(2, 2) - a(2, 1) * a(1, 2)) * inverseDet;
    out.Get(0, 1) = -(a(0, 1) * a(2, 2) - a(2, 1) * a(0, 2)) * inverseDet;
    out.Get(0, 2) = (a(0, 1) * a(1, 2) - a(1, 1) * a(0, 2)) * inverseDet;
    out.Get(1, 0) = -(a(1, 0) * a(2, 2) - a(2, 0) * a(1, 2)) * inverseDet;
    out.Get(1, 1) = (a(0, 0) * a(2, 2) - a(2, 0) * a(0, 2)) * inverseDet;
    out.Get(1, 2) = -(a(0, 0) * a(1, 2) - a(1, 0) * a(0, 2)) * inverseDet;
    out.Get(2, 0) = (a(1, 0) * a(2, 1) - a(2, 0) * a(1, 1)) * inverseDet;
    out.Get(2, 1) = -(a(0, 0) * a(2, 1) - a(2, 0) * a(0, 1)) * inverseDet;
    out.Get(2, 2) = (a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1)) * inverseDet;

    // The inverse translation is the inverted 3x3 applied to the negated position, so the nine
    // elements above must be finished first. The bottom row of in is not read; it is taken to be
    // 0, 0, 0, 1.
    for (int r = 0; r < 3; ++r)
        out.Get(r, 3) = -(out.Get(r, 0) * a(0, 3) + out.Get(r, 1) * a(1, 3) + out.Get(r, 2) * a(2, 3));
    out.Get(3, 0) = 0.0f;
    out.Get(3, 1) = 0.0f;
    out.Get(3, 2) = 0.0f;
    out.Get(3, 3) = 1.0f;
    return true;
}

bool Matrix4x4f::NearlyEqual(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon)
{
    // The negated <= also rejects NaN, for which a plain > test would be false and let the pair
    // count as equal.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) <= epsilon))
            return false;
    return true;
}

float Matrix4x4f::GetDeterminant() const
{
    // Doubles reduce the loss of digits when large products nearly cancel.
    auto m = [this](int r, int c) { return static_cast<double>(Get(r, c)); };
    // Cofactor expansion along the first row over the 2x2 minors of the last two rows.
    double s0 = m(2, 0) * m(3, 1) - m(3, 0) * m(2, 1);
    double s1 = m(2, 0) * m(3, 2) - m(3, 0) * m(2, 2);
    double s2 = m(2, 0) * m(3, 3) - m(3, 0) * m(2, 3);
    double s3 = m(2, 1) * m(3, 2) - m(3, 1) * m(2, 2);
    double s4 = m(2, 1) * m(3, 3) - m(3, 1) * m(2, 3);
    double s5 = m(2, 2) * m(3, 3) - m(3, 2) * m(2, 3);
    double c0 = m(1, 1) * s5 - m(1, 2) * s4 + m(1, 3) * s3;
    double c1 = m(1, 0) * s5 - m(1, 2) * s2 + m(1, 3) * s1;
    double c2 = m(1, 0) * s4 - m(1, 1) * s2 + m(1, 3) * s0;
    double c3 = m(1, 0) * s3 - m(1, 1) * s1 + m(1, 2) * s0;
    return static_cast<float>(m(0, 0) * c0 - m(0, 1) * c1 + m(0, 2) * c2 - m(0, 3) * c3);
}

bool Matrix4x4f::IsIdentity(float epsilon) const
{
    return NearlyEqual(*this, identity, epsilon);
}

bool Matrix4x4f::IsValidTRS() const
{
    // Only the bottom row is tested, so shear or collapsed axes still pass. Unlike IsOrthographic,
    // this also accepts -1 in element 15.
    return m_Data[3] == 0.0f && m_Data[7] == 0.0f && m_Data[11] == 0.0f && std::fabs(m_Data[15]) == 1.0f;
}

TransformScaleClass Matrix4x4f::ClassifyScale(float epsilon) const
{
    float x = SqrMagnitude(GetAxisX()), y = SqrMagnitude(GetAxisY()), z = SqrMagnitude(GetAxisZ());
    float smallest = std::min(x, std::min(y, z));
    float largest = std::max(x, std::max(y, z));
    // The lengths are still squared here, so epsilon bounds the squared length, which saves the
    // square roots for unscaled matrices.
    if (smallest >= 1.0f - epsilon && largest <= 1.0f + epsilon)
        return kNoScaleTransform;
    // A collapsed axis would make the ratio below divide by zero, so it counts as non-uniform,
    // even when all three axes are zero.
    if (smallest == 0.0f)
        return kNonUniformScaleTransform;
    // The ratio of longest to shortest axis decides: lengths 2, 2, 2 give 1 and are uniform, while
    // 1, 1, 2 give 2 and are not.
    return std::sqrt(largest) / std::sqrt(smallest) < 1.0f + epsilon ? kUniformScaleTransform : kNonUniformScaleTransform;
}

float Matrix4x4f::GetAxisXLength() const
{
    return Magnitude(GetAxisX());
}

Vector3f Matrix4x4f::GetLossyScale() const
{
    Vector3f scale(Magnitude(GetAxisX()), Magnitude(GetAxisY()), Magnitude(GetAxisZ()));
    // Lengths lose their sign, and the matrix cannot tell which axis was mirrored, so a negative
    // determinant is booked on x. A matrix built with scale (1, -2, 3) reports (-1, 2, 3).
    if (Matrix3x3f(*this).GetDeterminant() < 0.0f)
        scale.x = -scale.x;
    return scale;
}

Matrix4x4f& Matrix4x4f::AdjustDepthRange(float zNear, float zFar)
{
    float d = zFar - zNear;
    float c = -(zFar + zNear) / d;
    // Only elements 10 and 14 carry the depth range, so the extents or field of view stay as they
    // were. The branches use the formulas of SetOrtho and SetFrustum; the second expects -1 in
    // element 11.
    if (IsOrthographic())
    {
        m_Data[10] = -2.0f / d;
        m_Data[14] = c;
    }
    else
    {
        m_Data[10] = c;
        m_Data[14] = -2.0f * zFar * zNear / d;
    }
    return *this;
}

void MultiplyMatrices4x4Scalar(const Matrix4x4f& lhs, const Matrix4x4f& rhs, Matrix4x4f& out)
{
    // Building the product in a local lets out be the same matrix as lhs or rhs.
    Matrix4x4f result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result.Get(r, c) = lhs.Get(r, 0) * rhs.Get(0, c) + lhs.Get(r, 1) * rhs.Get(1, c) + lhs.Get(r, 2) * rhs.Get(2, c) + lhs.Get(r, 3) * rhs.Get(3, c);
    out = result;
}

void MultiplyAffineMatrices(const Matrix4x4f& lhs, const Matrix4x4f& rhs, Matrix4x4f& out)
{
    Matrix4x4f result;
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            result.Get(r, c) = lhs.Get(r, 0) * rhs.Get(0, c) + lhs.Get(r, 1) * rhs.Get(1, c) + lhs.Get(r, 2) * rhs.Get(2, c);
        // The bottom rows of both inputs are taken as 0, 0, 0, 1 and not read, which saves
        // products but gives a wrong result for projection matrices. The implied 1 is why
        // lhs.Get(r, 3) is added unscaled.
        result.Get(r, 3) = lhs.Get(r, 0) * rhs.Get(0, 3) + lhs.Get(r, 1) * rhs.Get(1, 3) + lhs.Get(r, 2) * rhs.Get(2, 3) + lhs.Get(r, 3);
    }
    result.Get(3, 0) = 0.0f;
    result.Get(3, 1) = 0.0f;
    result.Get(3, 2) = 0.0f;
    result.Get(3, 3) = 1.0f;
    out = result;
}

void MultiplyMatrixArray4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        MultiplyMatrices4x4(a[i], b[i], out[i]);
}

void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f& base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        // Each output is base * a[i] * b[i], so b[i] acts first. The base is read again on every
        // turn, so out must not overlap it.
        Matrix4x4f baseA;
        MultiplyMatrices4x4(base, a[i], baseA);
        MultiplyMatrices4x4(baseA, b[i], out[i]);
    }
}

FrustumPlanes DecomposeProjection(const Matrix4x4f& projection)
{
    const float* m = projection.m_Data;
    FrustumPlanes planes;
    if (projection.IsOrthographic())
    {
        // These solve the SetOrtho mapping for the coordinates that land on -1 and 1. Elements 10
        // and 14 of -1 and -2 give zNear = -1 / -1 = 1 and zFar = -3 / -1 = 3.
        planes.zNear = (m[14] + 1.0f) / m[10];
        planes.zFar = (m[14] - 1.0f) / m[10];
        planes.left = (-1.0f - m[12]) / m[0];
        planes.right = (1.0f - m[12]) / m[0];
        planes.bottom = (-1.0f - m[13]) / m[5];
        planes.top = (1.0f - m[13]) / m[5];
    }
    else
    {
        // Setting depth over w to -1 and 1 and solving for the distance gives these two. Elements
        // 10 and 14 of -2 and -3 give -3 / -3 = 1 and -3 / -1 = 3. Element 11 is assumed to be -1.
        planes.zNear = m[14] / (m[10] - 1.0f);
        planes.zFar = m[14] / (m[10] + 1.0f);
        // The side values are measured on the near plane, so zNear has to be computed first.
        planes.left = planes.zNear * (m[8] - 1.0f) / m[0];
        planes.right = planes.zNear * (m[8] + 1.0f) / m[0];
        planes.bottom = planes.zNear * (m[9] - 1.0f) / m[5];
        planes.top = planes.zNear * (m[9] + 1.0f) / m[5];
    }
    return planes;
}

namespace
{
    float ReciprocalSqrt(float x)
    {
        // One Newton step refines the estimate. An input of zero yields NaN, so callers must avoid
        // zero or discard the result.
        float y = 1.0f / std::sqrt(x);
        return y * (1.5f - 0.5f * x * y * y);
    }

    // Jacobi rotation from the quarter-angle approximation; falls back to the pi/8 pair where
    // the approximation is inaccurate.
    void ApproximateGivensQuaternion(float a11, float a12, float a22, float& ch, float& sh)
    {
        const float kFourGammaSquared = 5.828427f;
        // The pair holds the cosine and sine of half the rotation angle, not yet normalised.
        ch = 2.0f * (a11 - a22);
        sh = a12;
        // The test passes while |sh / ch| is below about 0.414, the ratio of the fallback pair.
        // Entries 4, 1, 1 give ch = 6, sh = 1 and pass (5.83 < 36). If both are zero the strict
        // comparison fails, so the NaN in w is not used.
        bool accurate = kFourGammaSquared * sh * sh < ch * ch;
        float w = ReciprocalSqrt(ch * ch + sh * sh);
        ch = accurate ? w * ch : 0.9238795f;
        sh = accurate ? w * sh : 0.3826834f;
    }

    struct Symmetric3x3
    {
        float s11, s21, s22, s31, s32, s33;
    };

    // One conjugation S = Q^T S Q in the (0, 1) plane of the cyclically permuted matrix; the
    // rotation is accumulated into v; the matrix is permuted for the next pair afterwards.
    void JacobiConjugation(int x, int y, int z, Symmetric3x3& s, float v[4])
    {
        float ch, sh;
        ApproximateGivensQuaternion(s.s11, s.s21, s.s22, ch, sh);
        // Dividing by the squared length makes a and b a true cosine and sine even though w is
        // only approximate.
        float scale = ch * ch + sh * sh;
        float a = (ch * ch - sh * sh) / scale;
        float b = (2.0f * sh * ch) / scale;

        Symmetric3x3 t = s;
        // The products read the saved copy t, because each new element depends on old values that
        // have been overwritten by then.
        s.s11 = a * (a * t.s11 + b * t.s21) + b * (a * t.s21 + b * t.s22);
        s.s21 = a * (-b * t.s11 + a * t.s21) + b * (-b * t.s21 + a * t.s22);
        s.s22 = -b * (-b * t.s11 + a * t.s21) + a * (-b * t.s21 + a * t.s22);
        s.s31 = a * t.s31 + b * t.s32;
        s.s32 = -b * t.s31 + a * t.s32;
        s.s33 = t.s33;

        // This multiplies quaternion v on the right by a turn about axis z of the original matrix.
        // The old x, y, z and w products are taken before the loop scales v.
        float tmp[3] = {v[0] * sh, v[1] * sh, v[2] * sh};
        sh *= v[3];
        for (int i = 0; i < 4; ++i)
            v[i] *= ch;
        v[z] += sh;
        v[3] -= tmp[z];
        v[x] += tmp[y];
        v[y] -= tmp[x];

        // Index 1 moves to 0, 2 to 1 and 0 to 2, so the next pair lands in the (0, 1) slot. Three
        // calls restore the original order, so callers must pass (0, 1, 2), (1, 2, 0), (2, 0, 1)
        // in that sequence.
        Symmetric3x3 p = s;
        s.s11 = p.s22;
        s.s21 = p.s32;
        s.s22 = p.s33;
        s.s31 = p.s21;
        s.s32 = p.s31;
        s.s33 = p.s11;
    }

    void ConditionalNegativeSwap(bool condition, float& a, float& b)
    {
        // Negating one side makes the exchange a quarter turn instead of a reflection. With the
        // condition set, (a, b) becomes (b, -a).
        float negated = -a;
        a = condition ? b : a;
        b = condition ? negated : b;
    }

    // Givens rotation that annihilates a2 against the pivot a1.
    void QRGivensQuaternion(float a1, float a2, float& ch, float& sh)
    {
        const float kEpsilon = 1e-15f;
        float rho = std::sqrt(a1 * a1 + a2 * a2);
        // When both inputs are practically zero, sh is 0 and ch stays positive, so the pair
        // normalises to no rotation instead of dividing by zero.
        sh = rho > kEpsilon ? a2 : 0.0f;
        ch = std::fabs(a1) + std::max(rho, kEpsilon);
        // For a negative pivot the exchange selects the half angle that leaves the pivot positive.
        // Without the sign case, a1 = 3 and a2 = 4 give ch = 8, sh = 4, which turns (3, 4) into
        // (5, 0).
        if (a1 < 0.0f)
            std::swap(sh, ch);
        float w = ReciprocalSqrt(ch * ch + sh * sh);
        ch *= w;
        sh *= w;
    }

    // Rotates rows p and q of b by the Givens pair (B = G^T B) and the columns p and q of u
    // accordingly (U = U G), so that U B stays the same product.
    void ApplyGivens(float b[3][3], float u[3][3], int p, int q, float ch, float sh)
    {
        // The double-angle formulas turn the half-angle pair into the full cosine and sine, and
        // hold only for a normalised pair. For ch = 0.894 and sh = 0.447 they give 0.6 and 0.8.
        float a = 1.0f - 2.0f * sh * sh;
        float s = 2.0f * ch * sh;
        for (int c = 0; c < 3; ++c)
        {
            float bp = b[p][c], bq = b[q][c];
            b[p][c] = a * bp + s * bq;
            b[q][c] = -s * bp + a * bq;
        }
        for (int r = 0; r < 3; ++r)
        {
            float up = u[r][p], uq = u[r][q];
            u[r][p] = a * up + s * uq;
            u[r][q] = -s * up + a * uq;
        }
    }

    // The rotation R of the polar decomposition A = R P, as U V^T of the singular value
    // decomposition; U and V are products of rotations, so R is proper even for mirrored A.
    void PolarRotation(const Matrix3x3f& matrix, Matrix3x3f& out)
    {
        float a[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                a[r][c] = matrix.Get(r, c);

        // A^T A is symmetric and its eigenvectors form V, so only six of its nine entries are
        // needed.
        auto ata = [&a](int i, int j) { return a[0][i] * a[0][j] + a[1][i] * a[1][j] + a[2][i] * a[2][j]; };
        Symmetric3x3 s = {ata(0, 0), ata(1, 0), ata(1, 1), ata(2, 0), ata(2, 1), ata(2, 2)};
        float q[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        // The number of sweeps is fixed and no convergence test is made, so the cost does not
        // depend on the input.
        for (int sweep = 0; sweep < 5; ++sweep)
        {
            JacobiConjugation(0, 1, 2, s, q);
            JacobiConjugation(1, 2, 0, s, q);
            JacobiConjugation(2, 0, 1, s, q);
        }
        Quaternionf qv(q[0], q[1], q[2], q[3]);
        // The accumulated factors are only approximately of unit length, so the quaternion is
        // normalised before it becomes a matrix.
        qv = Normalize(qv);
        Matrix3x3f vm;
        QuaternionToMatrix3x3(qv, vm);
        float v[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                v[r][c] = vm.Get(r, c);

        float b[3][3];
        // B = A V has nearly orthogonal columns whose lengths are the singular values.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                b[r][c] = a[r][0] * v[0][c] + a[r][1] * v[1][c] + a[r][2] * v[2][c];

        // Columns by decreasing length; each swap negates one column so V stays a rotation.
        auto length2 = [&b](int c) { return b[0][c] * b[0][c] + b[1][c] * b[1][c] + b[2][c] * b[2][c]; };
        float rho[3] = {length2(0), length2(1), length2(2)};
        // Three compare steps sort three values: squared lengths 1, 9, 4 become 9, 1, 4 and then
        // 9, 4, 1.
        const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        for (const auto& pair : pairs)
        {
            int i = pair[0], j = pair[1];
            bool swapColumns = rho[i] < rho[j];
            // Both matrices get the same exchange, otherwise B = A V would no longer hold.
            for (int r = 0; r < 3; ++r)
            {
                ConditionalNegativeSwap(swapColumns, b[r][i], b[r][j]);
                ConditionalNegativeSwap(swapColumns, v[r][i], v[r][j]);
            }
            if (swapColumns)
                std::swap(rho[i], rho[j]);
        }

        float u[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        float ch, sh;
        // The order matters: the first two steps clear column 0 below the diagonal, and the third
        // mixes rows 1 and 2, whose column 0 entries are zero by then. Any mirroring remains as a
        // negative b[2][2], in the shortest column, and does not enter u.
        QRGivensQuaternion(b[0][0], b[1][0], ch, sh);
        ApplyGivens(b, u, 0, 1, ch, sh);
        QRGivensQuaternion(b[0][0], b[2][0], ch, sh);
        ApplyGivens(b, u, 0, 2, ch, sh);
        QRGivensQuaternion(b[1][1], b[2][1], ch, sh);
        ApplyGivens(b, u, 1, 2, ch, sh);

        // The stretch left in b is dropped and only U V^T is kept. For diag(3, 2, -1) both factors
        // are the identity, so the result is the identity.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                out.Get(r, c) = u[r][0] * v[c][0] + u[r][1] * v[c][1] + u[r][2] * v[c][2];
    }
}

Quaternionf MatrixToRotation(const Matrix4x4f& m)
{
    Matrix3x3f a(m);
    Vector3f c0 = a.GetColumn(0), c1 = a.GetColumn(1), c2 = a.GetColumn(2);
    float det = Dot(Cross(c0, c1), c2);
    Quaternionf result;
    // A determinant this close to 1 sends the matrix straight to the conversion, without any
    // normalising.
    if (std::fabs(1.0f - det) < 0.000001f)
    {
        Matrix3x3ToQuaternion(a, result);
        return result;
    }
    // A zero-length column makes the determinant zero, so this test also keeps zero out of
    // ReciprocalSqrt.
    if (std::fabs(det) > 0.000001f)
    {
        c0 *= ReciprocalSqrt(SqrMagnitude(c0));
        c1 *= ReciprocalSqrt(SqrMagnitude(c1));
        c2 *= ReciprocalSqrt(SqrMagnitude(c2));
        det = Dot(Cross(c0, c1), c2);
        // With unit columns the determinant is 1 only if they are perpendicular and right-handed.
        // Scale (2, 3, 4) passes after normalising; shear gives less than 1 and a mirrored axis
        // -1, and both go on to PolarRotation.
        if (std::fabs(1.0f - det) < 0.000001f)
        {
            Matrix3x3f normalised;
            normalised.SetAxes(c0, c1, c2);
            Matrix3x3ToQuaternion(normalised, result);
            return result;
        }
    }
    Matrix3x3f rotation;
    PolarRotation(a, rotation);
    Matrix3x3ToQuaternion(rotation, result);
    return result;
}

namespace
{
    template<bool kIsPoint>
    void TransformStrided(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, size_t count)
    {
        // Strides count bytes, so the pointers must step as bytes and not as Vector3f elements.
        const uint8_t* source = reinterpret_cast<const uint8_t*>(in);
        uint8_t* destination = reinterpret_cast<uint8_t*>(out);
        for (size_t i = 0; i < count; ++i)
        {
            // Strides need not keep the vectors aligned.
            Vector3f v;
            std::memcpy(&v, source, sizeof(v));
            Vector3f result = kIsPoint ? m.MultiplyPoint3(v) : m.MultiplyVector3(v);
            // Only the vector itself is written, so other fields of an interleaved record survive.
            // The input was copied out first, so in and out may be the same array with equal
            // strides.
            std::memcpy(destination, &result, sizeof(result));
            source += inStride;
            destination += outStride;
        }
    }
}

void TransformPoints(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, size_t count)
{
    TransformStrided<true>(m, in, inStride, out, outStride, count);
}

void TransformDirections(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, size_t count)
{
    TransformStrided<false>(m, in, inStride, out, outStride, count);
}

void TransformPointsPacked(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, size_t count)
{
    // Each result is complete before it is stored, so out may be the same array as in.
    for (size_t i = 0; i < count; ++i)
        out[i] = m.MultiplyPoint3(in[i]);
}

void TransformDirectionsPacked(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = m.MultiplyVector3(in[i]);
}
