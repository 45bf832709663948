// Matrix3x3f: the column-major 3x3 rotation-and-scale matrix (element (r, c) at r + 3c) and the
// rotation builders from axis and angle, Euler angles, two directions and a look direction.
#pragma once

#include "Runtime/Math/Vector3.h"

class Matrix4x4f;

class Matrix3x3f
{
public:
    float m_Data[9];

    Matrix3x3f() = default;
    constexpr Matrix3x3f(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22)
        : m_Data{m00, m10, m20, m01, m11, m21, m02, m12, m22} {}
    explicit Matrix3x3f(const Matrix4x4f& m) { SetFromMatrix4x4(m); }

    float& Get(int row, int column) { return m_Data[row + column * 3]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 3]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    Vector3f GetColumn(int column) const { return Vector3f(m_Data[column * 3], m_Data[column * 3 + 1], m_Data[column * 3 + 2]); }
    Vector3f GetRow(int row) const { return Vector3f(m_Data[row], m_Data[row + 3], m_Data[row + 6]); }

    Matrix3x3f& SetFromMatrix4x4(const Matrix4x4f& m);
    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetZero();
    Matrix3x3f& SetAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix3x3f& SetRows(const Vector3f& r0, const Vector3f& r1, const Vector3f& r2);
    Matrix3x3f& SetScale(const Vector3f& s);
    Matrix3x3f& Scale(const Vector3f& s);
    Matrix3x3f& MultiplyScalar(float factor);

    bool IsIdentity(float threshold = 0.00001f) const;
    float GetDeterminant() const;
    Matrix3x3f& Transpose();
    bool Invert();
    bool InvertTranspose();
    Matrix3x3f& operator*=(const Matrix3x3f& rhs);
    Matrix3x3f& MultiplyUpper3x3(const Matrix4x4f& m);

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
            m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
            m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }
    Vector3f MultiplyPoint3(const Vector3f& v) const { return MultiplyVector3(v); }

    Matrix3x3f& SetAxisAngle(const Vector3f& axis, float angle);
    Matrix3x3f& SetFromToRotation(const Vector3f& from, const Vector3f& to);
    void OrthoNormalize();

    static const Matrix3x3f zero;
    static const Matrix3x3f identity;
};

inline constexpr Matrix3x3f Matrix3x3f::zero{0, 0, 0, 0, 0, 0, 0, 0, 0};
inline constexpr Matrix3x3f Matrix3x3f::identity{1, 0, 0, 0, 1, 0, 0, 0, 1};

void EulerToMatrix3x3(const Vector3f& euler, Matrix3x3f* out);
// An inverse that never fails: the matrix is scaled to unit mean squared column length first; a
// regular one is inverted by its adjugate, a nearly singular one (|det| <= 1e-6 after scaling) by
// the pseudo-inverse of its singular value decomposition, in which singular values below 1e-6
// count as 0; a matrix whose mean squared column length is below 1e-30 gives the zero matrix.
Matrix3x3f InvertMatrix3x3Robust(const Matrix3x3f& m);
bool MatrixFromLookDirection(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out);
void MultiplyMatrices4x4(const Matrix4x4f& lhs, const Matrix4x4f& rhs, Matrix4x4f& out);
float ZeroAngle(float);
