// The normal reaches view space through the inverse transpose of the object matrix (a row vector
// times the world-to-object matrix); the depth is linear, 0 at the eye, 1 at the far plane.
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec3 in_NORMAL0;
layout(location = 0) out vec4 vs_TEXCOORD0;
void ViewNormalAndDepth()
{
    vec4 world = kavri_ObjectToWorld * in_POSITION0;
    gl_Position = kavri_MatrixVP * world;
    float viewZ = (kavri_MatrixV * world).z;
    vec3 worldNormal = in_NORMAL0 * mat3(kavri_WorldToObject);
    vec3 viewNormal = mat3(kavri_MatrixV) * worldNormal;
    vs_TEXCOORD0 = vec4(normalize(viewNormal), -viewZ * _ProjectionParams.w);
}
