// The camera values billboards face: "kavri_BillboardNormal", "kavri_BillboardTangent" and
// "kavri_BillboardCameraParams" in the device's built-in block and the keyword
// "BILLBOARD_FACE_CAMERA_POS", set by the camera's render set-up and, around each view, by the
// shadow maps.
#pragma once

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

struct BuiltinShaderParamValues;
struct ShaderKeywordSet;

// The card plane of a view: tangent (the camera's axis across world up, or its first row when it
// looks straight along up), normal (up x tangent, normalised) and the yaw of the tangent in
// [0, 2 pi).
void CalculateBillboardCameraParams(const Matrix4x4f& worldToCamera, Vector3f& tangent, Vector3f& normal, float& yaw);

// The keyword on or off by the flag; normal and tangent with w 0, the camera position with the
// yaw; the block marked changed.
void SetupBillboardCameraParams(ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins, bool faceCameraPosition,
    const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition);

// Keeps the keyword and the three values as they were; once overridden, ending the scope (End, or
// the destructor) puts them back.
class BillboardCameraParamsScope
{
public:
    BillboardCameraParamsScope(ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins);
    ~BillboardCameraParamsScope() { End(); }
    BillboardCameraParamsScope(const BillboardCameraParamsScope&) = delete;
    BillboardCameraParamsScope& operator=(const BillboardCameraParamsScope&) = delete;

    void Override(bool faceCameraPosition, const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition);
    void End();

private:
    ShaderKeywordSet& m_Keywords;
    BuiltinShaderParamValues& m_Builtins;
    Vector4f m_Normal;
    Vector4f m_Tangent;
    Vector4f m_CameraParams;
    bool m_Keyword;
    bool m_Changed = false;
};
