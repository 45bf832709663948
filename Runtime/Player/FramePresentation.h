// Frame rendering and presentation: the rendering slot draws every active display into the
// device's back buffers with the screen-space overlays on top; the presentation slots show the
// finished frame right after rendering or at the start of the next frame, as the device prefers.
#pragma once

bool GetFramePendingPresent();
void SetFramePendingPresent(bool pending);
bool GetPresentRequested();
void SetPresentRequested(bool requested);

void RenderFrame(bool presentNow);
void PresentFrame();
void PresentFrameWithoutHooks();

// The player-loop slots of this file: 13 cursor inside, 16 pending present, 17 and 113 the
// device's frame-timing step (deferred and immediate present), 96 rendering, 100 present after
// rendering, 103 the requested resolution.
void UpdateCursorInsideSlot();
void PresentPendingFrameSlot();
void DeferredPresentDeviceStepSlot();
void RenderFrameSlot();
void PresentAfterRenderSlot();
void ApplyRequestedResolutionSlot();
void ImmediatePresentDeviceStepSlot();
void RegisterFramePresentationSlots();

// The splash screen's per-display overlay and the software cursor's position (mouse position in
// rendering pixels); installed by those parts, null until then.
typedef void (*FrameOverlayFunction)(int displayIndex);
void SetSplashScreenFrameHook(FrameOverlayFunction hook);
void SetSoftwareCursorFrameHook(FrameOverlayFunction hook);
