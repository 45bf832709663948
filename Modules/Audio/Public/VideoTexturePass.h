// The passes over every live video texture: the per-frame update (the movie-and-video-texture
// player-loop position, which the audio module fills with the hook below), the stop at quit and
// the pause while assets load. The audio module's interface object forwards its operations to these.
#pragma once

// Each texture's did-update flag is cleared; the playing ones decode and upload their frame.
void UpdateVideoTextures();
// Stop, then the device texture made again from the buffer.
void StopVideoTextures();
void PauseVideoTextures();
// Each live video texture's hook before and after rendering.
void NotifyVideoTexturesBeforeRender();
void NotifyVideoTexturesAfterRender();
// The player-loop hook: the update runs only while the world updates and the device is usable.
void VideoTexturesPlayerLoopHook();
