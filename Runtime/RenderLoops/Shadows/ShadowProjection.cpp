// The shadow job: on a worker, a shadowed light's caster draws and the views and projections of its
// cube faces, cascade tiles or spot view, fitted to the casters, the receivers and the camera's slices.
#include "Runtime/RenderLoops/Shadows/ShadowMaps.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Textures/ShadowViews.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Empty means exactly the inverted infinite box, +inf minimum and -inf maximum on all three axes.
// A box turned inside out with finite values, or on one axis only, does not count.
bool IsEmptyBox(const BoundsMinMax& box)
{
    const float inf = std::numeric_limits<float>::infinity();
    return box.m_Min.x == inf && box.m_Min.y == inf && box.m_Min.z == inf && box.m_Max.x == -inf && box.m_Max.y == -inf &&
        box.m_Max.z == -inf;
}

// Works from the inverted infinite box without a special case: min(+inf, low) and max(-inf, high)
// give the first caster's own box, and later ones only widen it.
inline void Encapsulate(BoundsMinMax& box, const AABB& bounds)
{
    const Vector3f low = bounds.GetMin();
    const Vector3f high = bounds.GetMax();
    box.m_Min = Vector3f(std::min(box.m_Min.x, low.x), std::min(box.m_Min.y, low.y), std::min(box.m_Min.z, low.z));
    box.m_Max = Vector3f(std::max(box.m_Max.x, high.x), std::max(box.m_Max.y, high.y), std::max(box.m_Max.z, high.z));
}

// The right operand is applied to a point first, so the chains below read from right to left:
// view, projection, texture space, tile.
Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4Scalar(a, b, out);
    return out;
}

// Scale 0.5 and offset 0.5 on all three axes: clip space to texture space.
Matrix4x4f TextureSpace()
{
    // A clip coordinate of -1 becomes 0, 0 becomes 0.5 and 1 becomes 1.
    Matrix4x4f t;
    t.SetIdentity();
    t.Get(0, 0) = t.Get(1, 1) = t.Get(2, 2) = 0.5f;
    t.Get(0, 3) = t.Get(1, 3) = t.Get(2, 3) = 0.5f;
    return t;
}

// The projection as the receivers sample with it: depth row negated on a reversed depth buffer.
Matrix4x4f SamplingProjection(const Matrix4x4f& projection, bool reversed)
{
    // Works on a copy, so the projection kept in the record for drawing stays unreversed. With the
    // row negated, the near plane goes from -1 to 1, which TextureSpace then maps to 1 and the far
    // plane to 0.
    Matrix4x4f p = projection;
    if (reversed)
        for (int32_t c = 0; c < 4; ++c)
            p.Get(2, c) = -p.Get(2, c);
    return p;
}

// The state of a cascade that draws nothing. The split distances and the light basis are left as
// they are, and the negative radius says that there is no sphere.
void DisableCascade(ShadowCascade& cascade)
{
    cascade.enabled = 0;
    cascade.view.SetIdentity();
    cascade.projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
    cascade.nearPlane = 0.1f;
    cascade.farPlane = 10.0f;
    cascade.sphereCenter = Vector3f(0, 0, 0);
    cascade.sphereRadius = -1e9f;
}

// Both the slice fraction and the sphere fit take their camera from here, so they work from the
// same planes and shadow distance.
CameraShadowCullingData MakeCameraData(const ShadowMapJobData& data)
{
    CameraShadowCullingData camera;
    camera.cameraToWorld = data.cameraToWorld;
    camera.clipToWorld = data.culling.clipToWorld;
    camera.projection = data.cameraProjection;
    camera.orthographic = data.culling.orthographic != 0;
    camera.shadowDistance = data.culling.shadowDistance;
    camera.nearPlane = data.culling.projectionNear;
    camera.farPlane = data.culling.projectionFar;
    camera.fieldOfView = data.culling.fieldOfView;
    return camera;
}

// The close fit: the slice clipped by the receiver box, with each point swept towards the light.
bool FitCascadeToReceivers(const ShadowMapJobData& data, float nearFraction, float farFraction, const Matrix4x4f& basis, Vector3f& outMin,
    Vector3f& outMax)
{
    // The result is in the space of the given basis, not in world space. The outputs are written
    // only when the function returns true.
    Vector3f corners[8], slice[8];
    ComputeFrustumCorners(data.culling.clipToWorld, corners);
    GetFrustumSliceCorners(corners, nearFraction, farFraction, slice);
    dynamic_array<Vector3f> points(kMemTempJobAlloc);
    ClipFrustumSliceToBounds(slice, data.lightDirection, data.receiverBounds, points);
    // The slice and the receivers do not meet. Without this return the bounds would stay infinite
    // and reach the projection.
    if (points.empty())
        return false;
    Matrix4x4f worldToBasis;
    Matrix4x4f::InvertAffine(basis, worldToBasis);
    const float inf = std::numeric_limits<float>::infinity();
    outMin = Vector3f(inf, inf, inf);
    outMax = Vector3f(-inf, -inf, -inf);
    for (const Vector3f& point : points)
    {
        const Vector3f p = worldToBasis.MultiplyPoint3(point);
        outMin = Vector3f(std::min(outMin.x, p.x), std::min(outMin.y, p.y), std::min(outMin.z, p.z));
        outMax = Vector3f(std::max(outMax.x, p.x), std::max(outMax.y, p.y), std::max(outMax.z, p.z));
    }
    return true;
}

// The cascade starts out disabled and is enabled only after a fit has succeeded, so each early
// return leaves usable defaults behind. It reads splitFractions at index and index + 1, so the
// table needs one more value than there are cascades.
void ComputeCascade(ShadowMapJobData& data, int32_t index, float sliceFraction)
{
    ShadowCascade& cascade = data.cascades[index];
    cascade = ShadowCascade{};
    cascade.lightBasis.SetIdentity();
    DisableCascade(cascade);
    // An empty caster box has no finite centre or diagonal to place the light basis with. A
    // fraction of zero or less comes from a shadow distance that does not reach past the near
    // plane.
    if (IsEmptyBox(data.casterBounds) || sliceFraction <= 0.00001f)
        return;
    const float nearClip = data.culling.projectionNear;
    const float range = data.culling.projectionFar - nearClip;
    // The split fractions divide the shadowed part of the camera's range, not the whole of it.
    // With planes at 1 and 101, a slice fraction of 0.4 and splits 0.25 to 0.5, the fractions are
    // 0.1 and 0.2 and the distances 11 and 21.
    const float nearFraction = sliceFraction * data.splitFractions[index];
    const float farFraction = sliceFraction * data.splitFractions[index + 1];
    cascade.splitNear = nearClip + range * nearFraction;
    cascade.splitFar = nearClip + range * farFraction;

    const Vector3f axisX = data.lightToWorld.GetAxisX();
    const Vector3f axisY = data.lightToWorld.GetAxisY();
    const Vector3f axisZ = data.lightDirection;
    const Vector3f casterCentre = (data.casterBounds.m_Min + data.casterBounds.m_Max) * 0.5f;
    const float casterHalfDiagonal = Magnitude(data.casterBounds.m_Max - data.casterBounds.m_Min) * 0.5f;
    // The origin is moved back against the light by 1.2 half diagonals, so every caster has a
    // positive z in this basis. With a half diagonal of 10 the casters lie between z = 2 and z =
    // 22.
    cascade.lightBasis.SetPositionAndAxes(casterCentre - axisZ * (casterHalfDiagonal * 1.2f), axisX, axisY, axisZ);

    // At least 1, because both sizes are used as divisors below.
    const float tileWidth = float(std::max(data.tileWidth, 1));
    const float tileHeight = float(std::max(data.tileHeight, 1));
    // A value of 1 selects the sphere fit; any other value selects the close fit to the receivers.
    if (data.shadowProjection == 1)
    {
        // The sphere fit of the scripted shadow views is this fit: one copy of it.
        ShadowCascadeSplits splits = {};
        splits.splitCount = data.cascadeCount;
        splits.nearPlaneOffset = data.nearPlaneOffset;
        for (int32_t i = 0; i < kShadowSplitSlots; ++i)
            splits.splitFractions[i] = data.splitFractions[i];
        Vector4f sphere;
        if (!ComputeDirectionalShadowCascade(data.casterBounds.m_Min, data.casterBounds.m_Max, MakeCameraData(data), *data.lightData, index,
                int32_t(tileWidth), splits, cascade.view, cascade.projection, sphere))
        {
            // The view and projection were handed to the failed fit as outputs, so the defaults
            // are put back here.
            DisableCascade(cascade);
            return;
        }
        cascade.sphereCenter = Vector3f(sphere.x, sphere.y, sphere.z);
        cascade.sphereRadius = sphere.w;
        Matrix4x4f worldToCamera;
        Matrix4x4f::InvertAffine(data.cameraToWorld, worldToCamera);
        // The greatest camera depth that the sphere reaches. A centre at depth 15 with radius 8
        // reaches 23, so a split end of 30 is cut to 23, while one of 21 stays.
        const float reach = std::fabs(worldToCamera.MultiplyPoint3(cascade.sphereCenter).z) + sphere.w;
        cascade.splitFar = std::min(cascade.splitFar, reach);
    }
    else
    {
        Vector3f low, high;
        // The cascade stays disabled here, but its split distances and light basis are already
        // set.
        if (!FitCascadeToReceivers(data, nearFraction, farFraction, cascade.lightBasis, low, high))
            return;
        // The extents along the light's axes; the basis has no scale to undo as long as the
        // light's axes are unit length.
        float width = high.x - low.x;
        float height = high.y - low.y;
        const float depth = high.z - low.z;
        if (data.cascadeCount > 1)
        {
            // Ten texels of margin, so that filtering near a tile's edge stays inside it.
            width += width / tileWidth * 10.0f;
            // A height of 20 on a tile of 500 texels grows by 20 / 500 * 10 = 0.4 to 20.4. A
            // single cascade has no neighbouring tile and gets no margin.
            height += height / tileHeight * 10.0f;
        }
        const Vector3f centre = cascade.lightBasis.MultiplyPoint3((low + high) * 0.5f);
        // The texel size is taken after the margin is added, since the snapping must match the
        // projection that is really used. A flat fit gives a size of 0, which is kept away from
        // fmod below because the remainder would be NaN.
        const float texelX = width / tileWidth;
        const float texelY = height / tileHeight;
        // Whole texels only, so that the shadow does not crawl as the camera moves.
        const float fx = texelX > 0.0f ? float(std::fmod(double(Dot(axisX, centre)), double(texelX))) : 0.0f;
        // The remainder is subtracted from the centre along the same axis. With texels of 0.25, a
        // centre at 10.3 has a remainder of 0.05 and moves to 10.25; one at -10.3 has -0.05 and
        // moves to -10.25.
        const float fy = texelY > 0.0f ? float(std::fmod(double(Dot(axisY, centre)), double(texelY))) : 0.0f;
        const float e = depth * 0.5f;
        // The origin lies 1.2 half depths before the centre. For a depth of 20, e is 10 and the
        // fitted points lie 2 to 22 units ahead, inside the planes at 1 and 23.
        const Vector3f origin = centre - axisX * fx - axisY * fy - axisZ * (1.2f * e);
        Matrix4x4f shadowToWorld;
        // The third axis points back at the light, so what lies ahead gets a negative view z, as
        // the orthographic depth terms expect.
        shadowToWorld.SetPositionAndAxes(origin, axisX, axisY, -axisZ);
        Matrix4x4f::InvertAffine(shadowToWorld, cascade.view);
        // The near plane offset pulls the near plane towards the light by ten times its value, to
        // take in casters before the fitted points. It may go negative: with e = 10 and an offset
        // of 0.5 it is 1 - 5 = -4. A negative offset is ignored.
        cascade.projection.SetOrtho(-width * 0.5f, width * 0.5f, -height * 0.5f, height * 0.5f,
            0.1f * e - 10.0f * std::max(data.nearPlaneOffset, 0.0f), 2.3f * e);
        cascade.sphereCenter = Vector3f(0, 0, 0);
        cascade.sphereRadius = -1e9f;
    }
    cascade.enabled = 1;
    // Read back from the projection so that both fits share this code: the first term of an
    // orthographic projection is 2 / width, so 0.1 means a width of 20.
    const float width = cascade.projection.Get(0, 0) != 0.0f ? 2.0f / cascade.projection.Get(0, 0) : 0.0f;
    const float height = cascade.projection.Get(1, 1) != 0.0f ? 2.0f / cascade.projection.Get(1, 1) : 0.0f;
    cascade.texelWidth = width / tileWidth;
    cascade.texelHeight = height / tileHeight;
    // Back from the orthographic depth terms: z' = -2 / (f - n) z - (f + n) / (f - n).
    const float a = cascade.projection.Get(2, 2);
    // For planes at 1 and 23, a is -2/22 and b is -24/22, so (b + 1) / a gives 1 and (b - 1) / a
    // gives 23.
    const float b = cascade.projection.Get(2, 3);
    if (a != 0.0f)
    {
        cascade.nearPlane = (b + 1.0f) / a;
        cascade.farPlane = (b - 1.0f) / a;
    }
}

// The sub-shader and caster pass of the last material state asked about: nodes of one material
// follow each other, and the answer depends only on the state, its shader and the replacement.
struct CasterPassCache
{
    // The sub-shader index belongs to the shader stored beside it, which may be the replacement
    // shader and not the material's own.
    struct Answer
    {
        // Null when the material casts no shadow.
        Shader* shader = nullptr;
        int32_t subShader = -1;
    };

    // The material's state must not be null: null marks a cache that holds no answer yet.
    const Answer& Find(const RenderNodeMaterial& material, const ShadowCullingContext& culling)
    {
        // The culling context is not part of the key, so one cache must serve only one context.
        // The returned reference is to the member and changes with the next miss.
        if (material.state == state && material.state->shader == stateShader)
            return answer;
        state = material.state;
        stateShader = material.state->shader;
        // Cleared before the lookups, so a material without a caster pass is remembered as such
        // and is not looked up again for the next node.
        answer = Answer{};
        const int32_t subShader = SelectRenderNodeSubShader(material, culling.replacementShader, culling.replacementTag);
        if (subShader < 0)
            return answer;
        Shader* shader = culling.replacementShader != nullptr ? culling.replacementShader : material.state->shader;
        int32_t passIndex = 0;
        if (shader->GetShadowCasterPass(subShader, &passIndex) == nullptr)
            return answer;
        answer.shader = shader;
        answer.subShader = subShader;
        return answer;
    }

    const MaterialStateBlock* state = nullptr;
    const Shader* stateShader = nullptr;
    Answer answer;
};

// The cascades are fitted first, because the caster masks need their spheres and split distances,
// and the atlas matrices need their view projections.
void ComputeDirectional(ShadowMapJobData& data)
{
    const Matrix4x4f t = TextureSpace();
    float sliceFraction = 1.0f;
    if (data.shadowProjection == 1)
        sliceFraction = ComputeShadowDistanceSliceFraction(MakeCameraData(data));
    else
    {
        const float range = data.culling.projectionFar - data.culling.projectionNear;
        // With planes at 1 and 101, a shadow distance of 41 gives 0.4. A range of zero gives 0,
        // which makes ComputeCascade leave each cascade disabled.
        sliceFraction = range != 0.0f ? (data.culling.shadowDistance - data.culling.projectionNear) / range : 0.0f;
    }
    ShadowCascadeInfo infos[kMaxShadowCascades] = {};
    for (int32_t i = 0; i < data.cascadeCount; ++i)
    {
        ComputeCascade(data, i, sliceFraction);
        ShadowCascade& cascade = data.cascades[i];
        const Matrix4x4f sampling = Multiply(SamplingProjection(cascade.projection, data.reversedDepth), cascade.view);
        cascade.shadowViewProjection = sampling;
        cascade.textureViewProjection = Multiply(t, sampling);
        const float radius = cascade.sphereRadius;
        // Squaring drops the sign, so the radius of -1e9 of a cascade without a sphere becomes
        // 1e18 here. The infos keep the signed radius.
        data.splitSpheres[i] = Vector4f(cascade.sphereCenter.x, cascade.sphereCenter.y, cascade.sphereCenter.z, radius * radius);
        infos[i].enabled = cascade.enabled;
        infos[i].sphereCenter = cascade.sphereCenter;
        infos[i].sphereRadius = radius;
        infos[i].nearDistance = cascade.splitNear;
        infos[i].farDistance = cascade.splitFar;
    }
    data.tilesFilled = data.cascadeCount;

    const int32_t casterCount = int32_t(data.casterNodes.size());
    // The boxes must run parallel to the nodes. When the counts differ, as for nodes that were
    // added without boxes, all of them are copied again through the nodes' bounds pointers.
    if (data.casterBoxes.size() != data.casterNodes.size())
    {
        data.casterBoxes.resize_uninitialized(size_t(casterCount));
        for (int32_t c = 0; c < casterCount; ++c)
            data.casterBoxes[c] = *data.casterNodes[c].bounds;
    }
    Matrix4x4f worldToLightRotation;
    // The light's axes become the rows, which for unit axes at right angles is the inverse
    // rotation.
    worldToLightRotation.SetBasisTransposed(data.lightToWorld.GetAxisX(), data.lightToWorld.GetAxisY(), data.lightDirection);
    // The masks are written straight into the nodes, one every sizeof(ShadowCasterNode) bytes. The
    // count is tested first because the address of node 0 is taken.
    if (casterCount > 0)
        ComputeCascadeCasterMasks(data.casterBoxes.data(), &data.casterNodes[0].cascadeMask, sizeof(ShadowCasterNode), casterCount, infos,
            data.cascadeCount, worldToLightRotation, data.lightDirection, data.culling, data.shadowProjection);

    for (int32_t i = 0; i < data.cascadeCount; ++i)
    {
        const ShadowCascade& cascade = data.cascades[i];
        // The matrix set by ComputeShadowProjection stays in place for this slot.
        if (!cascade.enabled)
            continue;
        // Tiles fill the atlas row by row. In a 2 x 2 atlas cascade 3 gets column 1 and row 1, so
        // its coordinates are halved and moved by 0.5 on both axes.
        const int32_t column = i % data.atlasColumns;
        const int32_t row = i / data.atlasColumns;
        Matrix4x4f tile;
        tile.SetIdentity();
        tile.Get(0, 0) = 1.0f / float(data.atlasColumns);
        tile.Get(1, 1) = 1.0f / float(data.atlasRows);
        tile.Get(0, 3) = float(column) / float(data.atlasColumns);
        tile.Get(1, 3) = float(row) / float(data.atlasRows);
        data.worldToShadow[i] = Multiply(tile, cascade.textureViewProjection);
    }
}
}

namespace
{
constexpr int32_t kCasterListPrefetchDistance = 8;
}

// Needs a light in the record, and appends to the casters already there. The light's values are
// copied before the queue is looked at, because ComputeShadowProjection needs them even when no
// queue is given.
void BuildShadowCasterList(ShadowMapJobData& data)
{
    const SharedLightData& light = *data.lightData;
    data.lightType = light.m_Type;
    data.lightRange = light.m_Type == kLightArea ? light.GetAreaLightRange() : light.m_Range;
    data.shadowType = light.m_Shadows.m_Type;
    data.bias = light.m_Shadows.m_Bias;
    data.normalBias = light.m_Shadows.m_NormalBias;
    data.lightNearPlane = light.m_Shadows.m_NearPlane;
    data.lightToWorld = light.m_LightToWorld;
    data.worldToLight = light.m_WorldToLight;
    data.lightPosition = light.m_LightToWorld.GetPosition();
    data.lightDirection = light.m_LightToWorld.GetAxisZ();
    data.spotCotangent = light.m_SpotCotangent;

    if (data.queue == nullptr)
        return;
    const RenderNodeQueue& queue = *data.queue;
    const int32_t nodeCount = queue.GetRendererNodeCount();
    const bool directional = data.lightType == kLightDirectional;
    // Boxes for the nodes already in the list come first, so that one index means the same caster
    // in both arrays once new ones are appended.
    if (data.casterBoxes.size() != data.casterNodes.size())
    {
        data.casterBoxes.resize_uninitialized(data.casterNodes.size());
        for (size_t c = 0; c < data.casterNodes.size(); ++c)
            data.casterBoxes[c] = *data.casterNodes[c].bounds;
    }
    // At most one node record and box per node and, commonly, one entry: all three are written in
    // place and cut to what was written at the end.
    const size_t firstNode = data.casterNodes.size();
    size_t entryCount = data.casterEntries.size();
    data.casterNodes.resize_uninitialized(firstNode + size_t(nodeCount));
    data.casterBoxes.resize_uninitialized(firstNode + size_t(nodeCount));
    data.casterEntries.resize_uninitialized(entryCount + size_t(nodeCount));
    // If the nodes or boxes could not grow, the arrays go back to their earlier lengths, so no
    // uninitialised record is left. The entries are not tested here, since the loop checks their
    // room itself.
    if (data.casterNodes.size() != firstNode + size_t(nodeCount) || data.casterBoxes.size() != firstNode + size_t(nodeCount))
    {
        data.casterNodes.resize_uninitialized(firstNode);
        data.casterBoxes.resize_uninitialized(firstNode);
        data.casterEntries.resize_uninitialized(std::min(entryCount, data.casterEntries.size()));
        return;
    }
    // The outputs are written through cursors and the entry array's room is kept here, so that few
    // values live across the loop (each spilled one is a store and a load per node), and the writes
    // through them cannot be taken to change the arrays' own fields, which would be read again.
    ShadowCasterNode* nodeOut = data.casterNodes.data() + firstNode;
    AABB* boxOut = data.casterBoxes.data() + firstNode;
    size_t entryRoom = data.casterEntries.size();
    ShadowCasterEntry* entries = data.casterEntries.data();
    const RenderNode* queueNodes = queue.GetNodes();
    const ShadowCullingContext& culling = data.culling;
    CasterPassCache passes;
    for (int32_t n = 0; n < nodeCount; ++n)
    {
        const RenderNode& node = queueNodes[n];
        // The loop reads one or two lines of each node, which a stream prefetcher does not
        // recognise: the lines some nodes ahead are asked for here.
        if (n + kCasterListPrefetchDistance < nodeCount)
            PrefetchRenderNodeCasterFields(queueNodes[n + kCasterListPrefetchDistance]);
        const uint16_t materialCount = node.materialCount;
        // Room for one entry per material is made before the inner loop, which then writes without
        // a check. With 100 places, 98 used and 4 materials, the array grows to 200. If it cannot
        // grow, the list ends before this node and keeps the earlier ones.
        if (entryRoom < entryCount + materialCount)
        {
            data.casterEntries.resize_uninitialized(std::max(entryCount + materialCount, entryRoom * 2));
            entryRoom = data.casterEntries.size();
            entries = data.casterEntries.data();
            if (entryRoom < entryCount + materialCount)
                break;
        }
        const size_t first = entryCount;
        const RenderNodeMaterial* materials = node.materials;
        for (int32_t m = 0; m < materialCount; ++m)
        {
            const RenderNodeMaterial& material = materials[m];
            // Find reads the state's shader and takes a null state for its empty mark, so both are
            // tested before the call.
            if (material.state == nullptr || material.state->shader == nullptr)
                continue;
            const CasterPassCache::Answer& answer = passes.Find(material, culling);
            if (answer.shader == nullptr)
                continue;
            const int32_t staticBatchSubMeshCount = node.staticBatchSubMeshCount;
            int32_t subMesh = m;
            // Materials beyond the batch's last sub-mesh draw that one again: with 2 sub-meshes,
            // material 2 uses sub-mesh 1. A count of 0 means no limit.
            if (staticBatchSubMeshCount != 0 && subMesh > staticBatchSubMeshCount - 1)
                subMesh = staticBatchSubMeshCount - 1;
            entries[entryCount++] = ShadowCasterEntry{node.firstSubMesh + subMesh, answer.subShader, answer.shader, material.state};
        }
        // A node that gave no entries gets no record and no box, so each appended node has a range
        // of at least one entry.
        if (entryCount == first)
            continue;
        *nodeOut++ = ShadowCasterNode{0, &node.worldAABB, n, 1, int32_t(first), int32_t(entryCount)};
        *boxOut++ = node.worldAABB;
    }
    const size_t nodeEnd = size_t(nodeOut - data.casterNodes.data());
    AABB* boxes = data.casterBoxes.data();
    data.casterEntries.resize_uninitialized(entryCount);
    data.casterNodes.resize_uninitialized(nodeEnd);
    data.casterBoxes.resize_uninitialized(nodeEnd);

    // The camera frustum test over runs of boxes; the boxes are taken into the bounds in caster order.
    for (size_t c = firstNode; c < nodeEnd; c += 64)
    {
        // Runs hold at most 64 boxes, one for each bit of the mask; 130 casters make runs of 64,
        // 64 and 2.
        const int32_t run = int32_t(std::min<size_t>(64, nodeEnd - c));
        // Only directional lights are tested against the camera. For the others the mask is 0 and
        // all boxes go to otherCasterBounds.
        const uint64_t inside = directional ? IntersectsPlanesOfBoxes(boxes + c, run, data.culling.cameraPlanes) : 0;
        for (int32_t k = 0; k < run; ++k)
            Encapsulate(((inside >> k) & 1u) != 0 ? data.casterBounds : data.otherCasterBounds, boxes[c + size_t(k)]);
    }
}

// Expects the light's values and the caster bounds to be in the record already, which is why
// ShadowJob builds the list first.
void ComputeShadowProjection(ShadowMapJobData& data)
{
    // When no caster box met the camera's planes, as with lights that are never tested, the bounds
    // of the rest are used. If both are empty, the box stays empty.
    if (IsEmptyBox(data.casterBounds))
        data.casterBounds = data.otherCasterBounds;
    // A cascade never filled casts no shadow.
    for (Matrix4x4f& matrix : data.worldToShadow)
    {
        matrix.SetZero();
        // Every position then lands on the near plane's depth with w = 1: 0 normally and 1 on a
        // reversed buffer.
        matrix.Get(3, 3) = 1.0f;
        if (data.reversedDepth)
            matrix.Get(2, 3) = 1.0f;
    }
    // The defaults above are written first, so a light without casters still ends up with matrices
    // that can be sampled.
    if (data.casterNodes.empty() || data.lightData == nullptr)
        return;

    // Filled in by the point and spot functions, but not kept.
    ShadowSplitData split;
    if (data.lightType == kLightPoint)
    {
        for (int32_t f = 0; f < 6; ++f)
            ComputePointShadowView(*data.lightData, f, 0.0f, data.faceViews[f], data.faceProjections[f], split);
    }
    else if (data.lightType == kLightDirectional)
        ComputeDirectional(data);
    else if (data.lightType == kLightSpot)
    {
        ComputeSpotShadowView(*data.lightData, data.spotView, data.spotProjection, split);
        // The same chain as for a cascade but without a tile step, since a spot light has the
        // whole map and uses slot 0 only.
        data.worldToShadow[0] = Multiply(TextureSpace(), Multiply(SamplingProjection(data.spotProjection, data.reversedDepth), data.spotView));
    }
}

// The record passed in must stay alive until the job is done. Without a light nothing is written,
// not even the default matrices.
void ShadowJob(void* userData)
{
    ShadowMapJobData& data = *static_cast<ShadowMapJobData*>(userData);
    if (data.lightData == nullptr)
        return;
    BuildShadowCasterList(data);
    ComputeShadowProjection(data);
}
