// Test helpers of the UI batching: elements from rectangles, meshes from quads, and a device
// that maps plain CPU memory for the buffer-write jobs (optionally holding the writer back until
// the job is ended, to expose the fence order).
#pragma once

#include "Modules/UI/UIBatchTypes.h"
#include "Runtime/Meshes/Mesh.h"

#include <cstring>
#include <vector>

inline UIRenderElement MakeUIElement(int32_t index, float xMin, float yMin, float xMax, float yMax, int32_t material, int32_t texture)
{
    UIRenderElement e;
    std::memset(static_cast<void*>(&e), 0, sizeof(e));
    e.subMesh = SubMesh();
    e.index = index;
    e.materialID = material;
    e.textureID = texture;
    e.transform.SetIdentity();
    e.rectMin[0] = xMin;
    e.rectMin[1] = yMin;
    e.rectMin[2] = -xMax;
    e.rectMin[3] = -yMax;
    e.rectMax[0] = xMax;
    e.rectMax[1] = yMax;
    e.rectMax[2] = -xMin;
    e.rectMax[3] = -yMin;
    e.bounds = UIBounds{{xMin, yMin, 0.0f}, {xMax, yMax, 0.0f}};
    e.color[0] = e.color[1] = e.color[2] = e.color[3] = 1.0f;
    e.groupAlpha = 1.0f;
    e.isCoplanar = 1;
    e.isValid = 1;
    return e;
}

inline UIRenderElement MakeUIBarrier(int32_t index, bool nestedCanvas)
{
    UIRenderElement e = MakeUIElement(index, 0.0f, 0.0f, 100.0f, 100.0f, nestedCanvas ? 0 : 5, 0);
    e.isNestedCanvas = nestedCanvas ? 1 : 0;
    e.isCoplanar = nestedCanvas ? 1 : 0;
    return e;
}
