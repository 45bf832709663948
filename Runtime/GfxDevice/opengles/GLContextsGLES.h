// The OpenGL device's contexts: the master and current handles over the window layer's context
// records, activation with the device hand-over, presentation and destruction. The window layer
// (the platform provider of GLContextRecords.h) creates windows and contexts.
#pragma once

#include "Runtime/GfxDevice/GLContextRecords.h"

#include <cstdint>

typedef GLContextRecord* GraphicsContextHandle;

// The master, creating it on first request with the requested level; null when creation failed
// (a later call tries again).
GraphicsContextHandle GetMasterGraphicsContext();
bool HasMasterGraphicsContext();
void SetMasterGraphicsContext(GraphicsContextHandle handle);
void SetMasterGraphicsContextLevel(int32_t level);
int32_t GetMasterGraphicsContextLevel();
// The forced level of device selection when there is one, else the level the device stored.
int32_t GetRequestedGraphicsContextLevel();
void SetDeviceGraphicsContextLevel(int32_t level);
GraphicsContextHandle GetCurrentGraphicsContext();
void SetCurrentGraphicsContext(GraphicsContextHandle handle);

// Makes the record current on this thread, no hand-over; "GLContext: failed to activate %p\n".
bool MakeGraphicsContextCurrent(GraphicsContextHandle handle);
// Takes the device on the main thread around the switch, then tells an OpenGL device (renderer 8,
// 11 or 17) to adopt the context unless the notification is skipped.
bool ActivateGraphicsContext(GraphicsContextHandle handle, bool skipNotification);
bool ActivateCurrentGraphicsContext();
bool ActivateMasterGraphicsContext();
// Releases whatever context is current on this thread.
void ReleaseGraphicsContextFromCurrentThread();

// Swaps the handle's window under the device guard.
void PresentGraphicsContext(GraphicsContextHandle handle);
void DestroyMasterGraphicsContext();
