// Matrix4x4f: the column-major 4x4 transform and projection matrix (element (r, c) at r + 4c,
// translation in 12-14, OpenGL clip conventions) with its builders, products and decompositions.
#pragma once

#include "Runtime/Math/Vector3.h"

#include <cstddef>

// Declares a plain block of 16 floats with methods that fill, combine, invert and query it, plus
// free functions for products and array transforms. Most setters and modifiers return the matrix
// itself, so calls can be chained. The static inverses write to an output argument and report
// failure through their return value. Small accessors and the two vector products are defined
// inline, while the heavier work sits in the source file.
class Matrix3x3f;
struct Quaternionf;

// How a matrix scales its axes (ClassifyScale).
enum TransformScaleClass : int
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,
    kNonUniformScaleTransform = 2,
};

// The six frustum values a projection matrix was built from.
struct FrustumPlanes
{
    // For a perspective matrix the four side values are measured on the near plane. For an
    // orthographic one they hold at every depth. zNear and zFar are distances along -z.
    float left, right, bottom, top, zNear, zFar;
};

class Matrix4x4f
{
public:
    // Element (1, 3), the y translation, is at 1 + 3 * 4 = 13.
    float m_Data[16];

    // Leaves the elements of a local variable uninitialised, so fill it before reading.
    Matrix4x4f() = default;
    explicit Matrix4x4f(const Matrix3x3f& m);
    // Takes the values in storage order, column by column, so the same 16 numbers give the
    // transpose of what the constructor below builds.
    explicit constexpr Matrix4x4f(const float data[16])
        : m_Data{data[0], data[1], data[2], data[3], data[4], data[5], data[6], data[7],
                 data[8], data[9], data[10], data[11], data[12], data[13], data[14], data[15]} {}
    // Row by row, as a matrix is written on paper.
    constexpr Matrix4x4f(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
        float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
        : m_Data{m00, m10, m20, m30, m01, m11, m21, m31, m02, m12, m22, m32, m03, m13, m23, m33} {}

    // Neither index is checked; both must be 0 to 3.
    float& Get(int row, int column) { return m_Data[row + column * 4]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 4]; }
    // The index runs down the columns: m[1] is row 1 of column 0, not column 1 of row 0.
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    // An axis is a column, the image of a unit vector, so its length is the scale along that axis.
    Vector3f GetAxisX() const { return Vector3f(m_Data[0], m_Data[1], m_Data[2]); }
    Vector3f GetAxisY() const { return Vector3f(m_Data[4], m_Data[5], m_Data[6]); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data[8], m_Data[9], m_Data[10]); }
    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }

    Matrix4x4f& CopyFrom(const Matrix4x4f& other);
    Matrix4x4f& SetIdentity();
    Matrix4x4f& SetZero();
    Matrix4x4f& SetTranslate(const Vector3f& t);
    Matrix4x4f& SetScale(const Vector3f& s);
    Matrix4x4f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetPositionAndAxes(const Vector3f& position, const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetTranslationRotation(const Vector3f& position, const Quaternionf& rotation);
    Matrix4x4f& SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    Matrix4x4f& SetInverseTranslationRotation(const Vector3f& position, const Quaternionf& rotation);
    Matrix4x4f& SetFromToRotation(const Vector3f& from, const Vector3f& to);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    Matrix4x4f& SetPerspective(float fovYDegrees, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);
    Matrix4x4f& SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar);

    Matrix4x4f& operator*=(const Matrix4x4f& rhs);
    Matrix4x4f& Scale(const Vector3f& s);
    Matrix4x4f& Translate(const Vector3f& t);
    Matrix4x4f& Transpose();
    void TransposeInto(Matrix4x4f& out) const;

    // Both inverses return false and fill out with zeros when they reject the input. InvertAffine
    // is cheaper but ignores the bottom row.
    static bool Invert(const Matrix4x4f& in, Matrix4x4f& out);
    static bool InvertAffine(const Matrix4x4f& in, Matrix4x4f& out);
    static bool NearlyEqual(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon);

    float GetDeterminant() const;
    bool IsIdentity(float epsilon = 0.00001f) const;
    bool IsValidTRS() const;
    // The comparison is exact and looks only at the bottom row, so ordinary affine transforms also
    // return true. The perspective builders put -1 in element 11 and therefore return false.
    bool IsOrthographic() const { return m_Data[3] == 0.0f && m_Data[7] == 0.0f && m_Data[11] == 0.0f && m_Data[15] == 1.0f; }
    TransformScaleClass ClassifyScale(float epsilon = 0.00001f) const;
    float GetAxisXLength() const;
    Vector3f GetLossyScale() const;
    Matrix4x4f& AdjustDepthRange(float zNear, float zFar);

    Vector3f MultiplyPoint3(const Vector3f& v) const
    {
        // The input counts as having w = 1, so the translation is added. The bottom row is not
        // used and there is no division by w, so a perspective matrix yields undivided clip
        // coordinates.
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z + m_Data[12],
            m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z + m_Data[13],
            m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z + m_Data[14]);
    }
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        // Leaving out the translation treats the input as a direction. Its length still changes
        // with the scale of the matrix.
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
            m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
            m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }

    static const Matrix4x4f identity;
};

// The constant is defined after the class because the type is incomplete inside its own body.
// Being inline, it can sit in a header included by several sources, and constexpr makes it ready
// before any dynamic initialisation runs.
inline constexpr Matrix4x4f Matrix4x4f::identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void MultiplyMatrices4x4Scalar(const Matrix4x4f& lhs, const Matrix4x4f& rhs, Matrix4x4f& out);
void MultiplyAffineMatrices(const Matrix4x4f& lhs, const Matrix4x4f& rhs, Matrix4x4f& out);
void MultiplyMatrixArray4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count);
void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f& base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count);

FrustumPlanes DecomposeProjection(const Matrix4x4f& projection);
Quaternionf MatrixToRotation(const Matrix4x4f& m);

// Both strides are in bytes from the start of one vector to the next; the packed variants below
// take tightly placed arrays instead.
void TransformPoints(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, size_t count);
void TransformDirections(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, size_t count);
void TransformPointsPacked(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, size_t count);
void TransformDirectionsPacked(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, size_t count);
