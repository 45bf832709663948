// Per-camera LOD selection: for every record of a manager, the mask of the levels a camera shows
// and how far a cross-fade between two levels has gone, kept per camera because animated fades
// carry state from one evaluation to the next; and the one fade value a renderer gets from them.
#pragma once

#include "Runtime/Camera/SceneCulling.h"

#include <cstdint>

class LODGroupManager;
struct LODGroupRecord;

// One record: the previous mask and fade on entry, the new ones on return. startLevel is the
// manager's maximum LOD level, startBit 1 << min(startLevel, 7); measure is the camera's distance
// times its view scale (see CalculateLODs); fadeStep the frame's share of an animated fade.
void SelectLOD(const LODGroupRecord& record, int32_t startLevel, uint32_t startBit, float measure, float fadeStep, uint8_t& mask, float& fade);

// Every record of the manager for one camera into masks and fades (the manager's record count
// each); forced levels win.
void CalculateLODs(const LODGroupManager& manager, const CameraLODParameters& parameters, float deltaTime, uint8_t* masks, float* fades);

// The camera's arrays, made on first use and re-evaluated when more than a millisecond of real
// time has passed since their last evaluation (a camera culled twice in a frame advances its
// fades once).
CullingLODData GetCameraLODData(LODGroupManager& manager, int32_t cameraInstanceID, const CameraLODParameters& parameters, float deltaTime);
// Drops the arrays of cameras not evaluated for longer than the cross-fade duration.
void ExpireCameraLODData(LODGroupManager& manager);

// The fade of one renderer (its level mask) in a group showing mask with fade: 0 when one level
// shows without progress, the negative progress of a progress fade, else the renderer's weight
// kept inside (0, 0.5) or (0.5, 1).
float ComputeLODFade(uint8_t rendererMask, uint8_t groupMask, float groupFade);

// Test seam: the real-time clock (null restores the engine's).
void SetLODSelectionClockForTests(double (*clock)());
