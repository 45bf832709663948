// Matrix3x3f arithmetic and the rotation builders; the general 4x4 product used beside
// Matrix4x4f's own operations.
#include "Runtime/Math/Matrix3x3.h"

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/VectorUtility.h"

#include <cmath>
#include <cstring>
#include <xmmintrin.h>

// Implements 3x3 matrix arithmetic, the rotation builders and a 4x4 product on column-major
// storage, where element (r, c) sits at r + 3c, or r + 4c in a 4x4 matrix. Most mutators write in
// place and return the matrix for chaining. Plain inversion goes through the 4x4 code, while the
// robust inverse rescales its input and then chooses between cofactors and a pseudo-inverse. That
// pseudo-inverse runs on row-major local arrays: Jacobi rotations find v, a column sort orders the
// lengths, and Givens rotations find u and the singular values.
Matrix3x3f& Matrix3x3f::SetFromMatrix4x4(const Matrix4x4f& m)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            m_Data[r + c * 3] = m.m_Data[r + c * 4];
    return *this;
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    *this = identity;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetZero()
{
    *this = zero;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    const Vector3f* axes[3] = {&x, &y, &z};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            m_Data[r + c * 3] = (*axes[c])[r];
    return *this;
}

Matrix3x3f& Matrix3x3f::SetRows(const Vector3f& r0, const Vector3f& r1, const Vector3f& r2)
{
    const Vector3f* rows[3] = {&r0, &r1, &r2};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m_Data[r + c * 3] = (*rows[r])[c];
    return *this;
}

Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& s)
{
    SetZero();
    m_Data[0] = s.x;
    m_Data[4] = s.y;
    m_Data[8] = s.z;
    return *this;
}

// Multiplies column c by s[c], which equals this * diag(s): a vector is scaled first and then
// transformed by the old matrix.
Matrix3x3f& Matrix3x3f::Scale(const Vector3f& s)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            m_Data[r + c * 3] *= s[c];
    return *this;
}

Matrix3x3f& Matrix3x3f::MultiplyScalar(float factor)
{
    for (float& element : m_Data)
        element *= factor;
    return *this;
}

bool Matrix3x3f::IsIdentity(float threshold) const
{
    for (int i = 0; i < 9; ++i)
    {
        float expected = (i % 4 == 0) ? 1.0f : 0.0f;
        // The negated test makes a NaN element count as not identity; a difference equal to the
        // threshold still passes.
        if (!(std::fabs(m_Data[i] - expected) <= threshold))
            return false;
    }
    return true;
}

float Matrix3x3f::GetDeterminant() const
{
    const float* m = m_Data;
    // The six signed products of the expansion. For rows (2, -1, 0), (1, 3, 4), (0, 5, -2) they
    // sum to -12 - 2 - 40 = -54.
    return m[0] * m[4] * m[8] + m[7] * m[3] * m[2] + m[6] * m[1] * m[5]
        - m[6] * m[4] * m[2] - m[1] * m[3] * m[8] - m[0] * m[7] * m[5];
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    float t;
    t = m_Data[1]; m_Data[1] = m_Data[3]; m_Data[3] = t;
    t = m_Data[2]; m_Data[2] = m_Data[6]; m_Data[6] = t;
    t = m_Data[5]; m_Data[5] = m_Data[7]; m_Data[7] = t;
    return *this;
}

// The result is copied back even when the 4x4 inversion reports failure, so the old contents are
// lost either way and callers must check the return value.
bool Matrix3x3f::Invert()
{
    Matrix4x4f widened(*this);
    Matrix4x4f inverse;
    bool success = Matrix4x4f::Invert(widened, inverse);
    SetFromMatrix4x4(inverse);
    return success;
}

bool Matrix3x3f::InvertTranspose()
{
    bool success = Invert();
    Transpose();
    return success;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& rhs)
{
    // Each result element reads a full row of this matrix and a full column of rhs, so writing in
    // place would corrupt later elements; the temporary also lets m *= m work.
    Matrix3x3f result;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            result.m_Data[r + c * 3] = m_Data[r] * rhs.m_Data[c * 3] + m_Data[r + 3] * rhs.m_Data[c * 3 + 1] + m_Data[r + 6] * rhs.m_Data[c * 3 + 2];
    *this = result;
    return *this;
}

Matrix3x3f& Matrix3x3f::MultiplyUpper3x3(const Matrix4x4f& m)
{
    return *this *= Matrix3x3f(m);
}

// Rodrigues' formula with the angle in radians. The axis must be a unit vector, since it is not
// normalized here. For the z axis and a quarter turn, s = 1, c = 0 and t = 1 give (1, 0) = 1 and
// (0, 1) = -1, which takes x to y.
Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& axis, float angle)
{
    float s, c;
    sincosf(angle, &s, &c);
    float t = 1.0f - c;
    float x = axis.x, y = axis.y, z = axis.z;
    Get(0, 0) = x * x * t + c;
    Get(1, 0) = x * y * t + s * z;
    Get(2, 0) = x * z * t - s * y;
    Get(0, 1) = x * y * t - s * z;
    Get(1, 1) = y * y * t + c;
    Get(2, 1) = y * z * t + s * x;
    Get(0, 2) = x * z * t + s * y;
    Get(1, 2) = y * z * t - s * x;
    Get(2, 2) = z * z * t + c;
    return *this;
}

// Both vectors must have unit length, because their dot product is read as the cosine of the angle
// between them.
Matrix3x3f& Matrix3x3f::SetFromToRotation(const Vector3f& from, const Vector3f& to)
{
    float e = Dot(from, to);
    // Nearly parallel vectors would make Dot(v, v) below vanish as a divisor; the turn dropped
    // here is under about 0.0015 radians.
    if (static_cast<double>(e) > 0.999999)
        return SetIdentity();

    if (static_cast<double>(e) < -0.999999)
    {
        // Opposite directions: a half turn about an axis perpendicular to from.
        Vector3f n = (from.y * from.y + from.z * from.z < 1e-6f) ? Vector3f(-from.z, 0.0f, from.x) : Vector3f(0.0f, from.z, -from.y);
        // The axis choice above avoids a zero vector here: with from on the x axis, (0, z, -y)
        // would vanish, so the other perpendicular is taken.
        n = Normalize(n);
        Vector3f u = Cross(n, from);
        // Keeps u and negates both from and n, which is a half turn about u. For from = (1, 0, 0),
        // n = (0, 0, 1) and u = (0, 1, 0), giving diag(-1, 1, -1).
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                Get(i, j) = u[i] * u[j] - from[i] * from[j] - n[i] * n[j];
        return *this;
    }

    Vector3f v = Cross(from, to);
    // For unit vectors Dot(v, v) is 1 - e * e, so h equals 1 / (1 + e) and no trigonometric call
    // is needed.
    float h = (1.0f - e) / Dot(v, v);
    float hvx = h * v.x, hvz = h * v.z, hvxy = hvx * v.y, hvxz = hvx * v.z, hvyz = hvz * v.y;
    Get(0, 0) = e + hvx * v.x;
    Get(0, 1) = hvxy - v.z;
    Get(0, 2) = hvxz + v.y;
    Get(1, 0) = hvxy + v.z;
    Get(1, 1) = e + h * v.y * v.y;
    Get(1, 2) = hvyz - v.x;
    Get(2, 0) = hvxz - v.y;
    Get(2, 1) = hvyz + v.x;
    Get(2, 2) = e + hvz * v.z;
    return *this;
}

void Matrix3x3f::OrthoNormalize()
{
    // GetColumn returns copies, so the adjusted vectors have to be written back with SetAxes.
    Vector3f x = GetColumn(0), y = GetColumn(1), z = GetColumn(2);
    ::OrthoNormalize(x, y, z);
    SetAxes(x, y, z);
}

// Writes the product Ry * Rx * Rz, so a vector turns about z first, then x, then y. Angles are in
// radians, and all nine elements are assigned, so out need not be initialized.
void EulerToMatrix3x3(const Vector3f& euler, Matrix3x3f* out)
{
    float sx, cx, sy, cy, sz, cz;
    sincosf(euler.x, &sx, &cx);
    sincosf(euler.y, &sy, &cy);
    sincosf(euler.z, &sz, &cz);
    Matrix3x3f& m = *out;
    m.Get(0, 0) = cy * cz + sx * sy * sz;
    m.Get(0, 1) = sx * sy * cz - cy * sz;
    m.Get(0, 2) = cx * sy;
    m.Get(1, 0) = cx * sz;
    m.Get(1, 1) = cx * cz;
    m.Get(1, 2) = -sx;
    m.Get(2, 0) = sx * cy * sz - sy * cz;
    m.Get(2, 1) = sx * cy * cz + sy * sz;
    m.Get(2, 2) = cx * cy;
}

bool MatrixFromLookDirection(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out)
{
    float forwardLength = Magnitude(forward);
    if (forwardLength < 1e-5f)
    {
        out.SetIdentity();
        return false;
    }
    Vector3f f = forward / forwardLength;
    Vector3f r = Cross(up, f);
    float rightLength = Magnitude(r);
    // up is not normalized, so this length depends on the size of up as well as on its angle to
    // forward; a parallel or zero up ends here.
    if (rightLength < 1e-5f)
    {
        out.SetIdentity();
        return false;
    }
    r /= rightLength;
    // f and r are perpendicular unit vectors, so u needs no normalizing; it is up with its part
    // along forward removed.
    Vector3f u = Cross(f, r);
    if (std::fabs(Dot(u, u) - 1.0f) > 1e-6f)
        return false;
    out.SetAxes(r, u, f);
    return true;
}

void MultiplyMatrices4x4(const Matrix4x4f& lhs, const Matrix4x4f& rhs, Matrix4x4f& out)
{
    // Every input column is loaded before the first store, so out may alias either input.
    __m128 l0 = _mm_loadu_ps(lhs.m_Data + 0), l1 = _mm_loadu_ps(lhs.m_Data + 4);
    __m128 l2 = _mm_loadu_ps(lhs.m_Data + 8), l3 = _mm_loadu_ps(lhs.m_Data + 12);
    __m128 r[4];
    for (int j = 0; j < 4; ++j)
        r[j] = _mm_loadu_ps(rhs.m_Data + j * 4);
    for (int j = 0; j < 4; ++j)
    {
        // Column j of the product is the sum of the lhs columns weighted by the four elements of
        // rhs column j; each shuffle spreads one weight over all lanes.
        __m128 c = _mm_mul_ps(l0, _mm_shuffle_ps(r[j], r[j], _MM_SHUFFLE(0, 0, 0, 0)));
        c = _mm_add_ps(c, _mm_mul_ps(l1, _mm_shuffle_ps(r[j], r[j], _MM_SHUFFLE(1, 1, 1, 1))));
        c = _mm_add_ps(c, _mm_mul_ps(l2, _mm_shuffle_ps(r[j], r[j], _MM_SHUFFLE(2, 2, 2, 2))));
        c = _mm_add_ps(c, _mm_mul_ps(l3, _mm_shuffle_ps(r[j], r[j], _MM_SHUFFLE(3, 3, 3, 3))));
        _mm_storeu_ps(out.m_Data + j * 4, c);
    }
}

float ZeroAngle(float)
{
    return 0.0f;
}

namespace
{
    // Plain row/column arrays for the decomposition: a[row][column].
    typedef float Square3[3][3];

    // Collects into a local array because JacobiStep passes the same matrix as input and output.
    void Multiply3(const Square3 a, const Square3 b, Square3 out)
    {
        Square3 result;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                result[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
        std::memcpy(out, result, sizeof(result));
    }

    // One Jacobi step on the (p, q) pair of the symmetric s, with the approximate Givens angle:
    // the half angle from (2 (s_pp - s_qq), s_pq), or pi/8 where that pair says little; the
    // rotation goes into v.
    void JacobiStep(Square3 s, Square3 v, int p, int q)
    {
        const float gamma = 5.828427124746190f; // 3 + 2 sqrt(2)
        const float cosEighthPi = 0.9238795325112867f;
        const float sinEighthPi = 0.3826834323650898f;
        float ch = 2.0f * (s[p][p] - s[q][q]);
        float sh = s[p][q];
        // The approximate angle is used only while the off-diagonal term is small against the
        // diagonal gap. With equal diagonal entries ch is 0, and the fixed pi/8 is taken.
        if (gamma * sh * sh < ch * ch)
        {
            const float w = 1.0f / std::sqrt(ch * ch + sh * sh);
            ch *= w;
            sh *= w;
        }
        else
        {
            ch = cosEighthPi;
            sh = sinEighthPi;
        }
        // ch and sh belong to the half angle; the double-angle formulas give the rotation itself,
        // so pi/8 becomes a turn of pi/4.
        const float c = ch * ch - sh * sh;
        const float sn = 2.0f * sh * ch;
        Square3 g = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        g[p][p] = c;
        g[p][q] = -sn;
        g[q][p] = sn;
        g[q][q] = c;
        Square3 gt;
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                gt[r][k] = g[k][r];
        // Replaces s by g^T s g and v by v g. Applying the same g to both keeps s equal to v^T
        // (m^T m) v while its off-diagonal terms shrink.
        Multiply3(gt, s, s);
        Multiply3(s, g, s);
        Multiply3(v, g, v);
    }

    void SwapColumns(Square3 m, int a, int b)
    {
        for (int r = 0; r < 3; ++r)
        {
            const float t = m[r][a];
            m[r][a] = m[r][b];
            m[r][b] = t;
        }
    }

    float ColumnLengthSquared(const Square3 m, int c) { return m[0][c] * m[0][c] + m[1][c] * m[1][c] + m[2][c] * m[2][c]; }

    // Rotates rows p and q of b (and the columns of u) so that b[q][column] becomes 0.
    void GivensZero(Square3 b, Square3 u, int p, int q, int column)
    {
        const float x = b[p][column];
        const float y = b[q][column];
        const float r = std::sqrt(x * x + y * y);
        // Both entries are already negligible, and dividing by r would blow up.
        if (r < 1e-30f)
            return;
        const float c = x / r;
        const float sn = y / r;
        for (int k = 0; k < 3; ++k)
        {
            // Both old values are read before either is written, since each new row mixes the two.
            // With x = 3 and y = 4, c = 0.6 and sn = 0.8 turn the pair into 5 and 0; u takes the
            // inverse rotation, so u * b is unchanged.
            const float bp = b[p][k], bq = b[q][k];
            b[p][k] = c * bp + sn * bq;
            b[q][k] = -sn * bp + c * bq;
            const float up = u[k][p], uq = u[k][q];
            u[k][p] = c * up + sn * uq;
            u[k][q] = -sn * up + c * uq;
        }
    }

    // m = u diag(sigma) v^T by Jacobi sweeps on m^T m, columns sorted by length, then a Givens QR.
    Matrix3x3f PseudoInverse3x3(const Matrix3x3f& m)
    {
        Square3 a;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                a[r][c] = m.Get(r, c);
        Square3 s;
        // s = a^T a is symmetric, and its eigenvectors are the right singular vectors of a.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                s[r][c] = a[0][r] * a[0][c] + a[1][r] * a[1][c] + a[2][r] * a[2][c];
        Square3 v = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        // A fixed number of sweeps, with no convergence test, so the running time does not depend
        // on the input.
        for (int sweep = 0; sweep < 5; ++sweep)
        {
            JacobiStep(s, v, 0, 1);
            JacobiStep(s, v, 1, 2);
            JacobiStep(s, v, 0, 2);
        }
        Square3 b;
        Multiply3(a, v, b);
        // Longest columns first, so that the QR meets vanishing singular values last.
        for (int pass = 0; pass < 2; ++pass)
            for (int c = 0; c < 2 - pass; ++c)
                if (ColumnLengthSquared(b, c) < ColumnLengthSquared(b, c + 1))
                {
                    // b and v swap the same columns so that b = a v still holds.
                    SwapColumns(b, c, c + 1);
                    SwapColumns(v, c, c + 1);
                }
        Square3 u = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        // Column 0 is cleared below the diagonal first; the last rotation then mixes rows 1 and 2,
        // whose column 0 entries are already 0, and leaves them so.
        GivensZero(b, u, 0, 1, 0);
        GivensZero(b, u, 0, 2, 0);
        GivensZero(b, u, 1, 2, 1);
        Matrix3x3f out;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
            {
                float sum = 0.0f;
                for (int k = 0; k < 3; ++k)
                {
                    // The columns of b were nearly orthogonal, so the triangular b is nearly
                    // diagonal and only its diagonal is read. An entry may be negative, hence the
                    // absolute value in the test and the signed reciprocal.
                    const float sigma = b[k][k];
                    if (std::fabs(sigma) >= 1e-6f)
                        sum += v[r][k] * (1.0f / sigma) * u[c][k];
                }
                out.Get(r, c) = sum;
            }
        return out;
    }
}

Matrix3x3f InvertMatrix3x3Robust(const Matrix3x3f& m)
{
    float meanSquared = 0.0f;
    for (int i = 0; i < 9; ++i)
        meanSquared += m.m_Data[i] * m.m_Data[i];
    meanSquared /= 3.0f;
    if (meanSquared < 1e-30f)
        return Matrix3x3f::zero;
    // Scaled to unit mean squared column length, so that the thresholds do not depend on units.
    const float k = 1.0f / std::sqrt(meanSquared);
    Matrix3x3f scaled = m;
    scaled.MultiplyScalar(k);
    const float determinant = scaled.GetDeterminant();
    Matrix3x3f inverse;
    if (std::fabs(determinant) > 1e-6f)
    {
        const float invDet = 1.0f / determinant;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
            {
                // Cofactor of (c, r), transposed into (r, c).
                const int r0 = (c + 1) % 3, r1 = (c + 2) % 3, c0 = (r + 1) % 3, c1 = (r + 2) % 3;
                // The cyclic indices carry the cofactor's sign, so no separate (-1)^(r + c) factor
                // appears.
                inverse.Get(r, c) = (scaled.Get(r0, c0) * scaled.Get(r1, c1) - scaled.Get(r0, c1) * scaled.Get(r1, c0)) * invDet;
            }
    }
    else
        inverse = PseudoInverse3x3(scaled);
    // The inverse of k * m is the inverse of m divided by k, so multiplying by k undoes the
    // scaling. For m = 2 * identity, k = 0.5, the scaled inverse is the identity, and the result
    // is 0.5 * identity.
    inverse.MultiplyScalar(k);
    return inverse;
}
