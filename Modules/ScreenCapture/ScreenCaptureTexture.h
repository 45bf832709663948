// The screen as a new readable Texture2D.
#pragma once

class Texture2D;

// Null when the screen cannot be read, or when the capture (the screen times the super size, 0..16)
// is wider or taller than the device's largest texture.
Texture2D* CaptureScreenshotAsTexture(int superSize);
