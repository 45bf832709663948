// The billboard camera values of a view and the scope that restores them.
#include "Runtime/Effects/BillboardCameraParams.h"

#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cmath>

namespace
{
// The keyword is looked up on the first call only; later calls return the stored value.
uint32_t FaceCameraKeyword()
{
    static const uint32_t s_Keyword = GetOrCreateShaderKeyword("BILLBOARD_FACE_CAMERA_POS");
    return s_Keyword;
}
}

void CalculateBillboardCameraParams(const Matrix4x4f& worldToCamera, Vector3f& tangent, Vector3f& normal, float& yaw)
{
    const Vector3f up(0.0f, 1.0f, 0.0f);
    // The matrix is stored by columns, so elements 2, 6 and 10 are its third row, the view's z
    // axis in world space.
    const Vector3f z(worldToCamera[2], worldToCamera[6], worldToCamera[10]);
    const Vector3f across = Cross(z, up);
    // This is the squared length, so the limit of 1e-6 stands for a length of 0.001. For the
    // identity view z is (0, 0, 1), across is (-1, 0, 0) and the normal becomes (0, 0, 1).
    const float acrossLength = SqrMagnitude(across);
    tangent = acrossLength <= 1e-6f ? Vector3f(worldToCamera[0], worldToCamera[4], worldToCamera[8]) : across / std::sqrt(acrossLength);
    const Vector3f n = Cross(up, tangent);
    const float nLength = Magnitude(n);
    // A zero vector is kept as it is, since dividing by its length would give NaN.
    normal = nLength > 0.0f ? n / nLength : n;
    // Tangent (-1, 0, 0) gives atan2(1, 0), a quarter turn; tangent (1, 0, 0) gives minus a
    // quarter, raised below to three quarters.
    yaw = std::atan2(-tangent.x, tangent.z);
    if (yaw < 0.0f)
        yaw += 2.0f * 3.14159265358979f;
}

void SetupBillboardCameraParams(ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins, bool faceCameraPosition,
    const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition)
{
    if (faceCameraPosition)
        keywords.Enable(FaceCameraKeyword());
    else
        keywords.Disable(FaceCameraKeyword());
    Vector3f tangent, normal;
    float yaw = 0.0f;
    CalculateBillboardCameraParams(worldToCamera, tangent, normal, yaw);
    builtins.vectors[kShaderVecBillboardNormal] = Vector4f(normal.x, normal.y, normal.z, 0.0f);
    builtins.vectors[kShaderVecBillboardTangent] = Vector4f(tangent.x, tangent.y, tangent.z, 0.0f);
    builtins.vectors[kShaderVecBillboardCameraParams] = Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, yaw);
    builtins.dirty = 1;
}

// The values are saved here, not in Override, so repeated overrides still return to the state at
// construction. Both references must outlive the scope.
BillboardCameraParamsScope::BillboardCameraParamsScope(ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins)
    : m_Keywords(keywords)
    , m_Builtins(builtins)
    , m_Normal(builtins.vectors[kShaderVecBillboardNormal])
    , m_Tangent(builtins.vectors[kShaderVecBillboardTangent])
    , m_CameraParams(builtins.vectors[kShaderVecBillboardCameraParams])
    , m_Keyword(keywords.IsEnabled(FaceCameraKeyword()))
{
}

void BillboardCameraParamsScope::Override(bool faceCameraPosition, const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition)
{
    SetupBillboardCameraParams(m_Keywords, m_Builtins, faceCameraPosition, worldToCamera, cameraPosition);
    m_Changed = true;
}

void BillboardCameraParamsScope::End()
{
    if (!m_Changed)
        return;
    // Cleared so that the destructor does nothing after an explicit End; another Override arms the
    // scope again.
    m_Changed = false;
    if (m_Keyword)
        m_Keywords.Enable(FaceCameraKeyword());
    else
        m_Keywords.Disable(FaceCameraKeyword());
    m_Builtins.vectors[kShaderVecBillboardNormal] = m_Normal;
    m_Builtins.vectors[kShaderVecBillboardTangent] = m_Tangent;
    m_Builtins.vectors[kShaderVecBillboardCameraParams] = m_CameraParams;
    m_Builtins.dirty = 1;
}
