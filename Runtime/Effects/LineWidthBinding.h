// The width multiplier of line and trail renderers as an animatable float property
// ("m_Parameters.widthMultiplier"): the accessors a float property binding table calls with the
// bound renderer, and the tables each class registers with the animation module while it
// initialises (when there is an animation module).
#pragma once

class LineParameters;
class Object;

inline constexpr const char* kLineWidthMultiplierPropertyPath = "m_Parameters.widthMultiplier";
inline constexpr int kLineRendererWidthBindingType = 29;
inline constexpr int kTrailRendererWidthBindingType = 30;

// Where a line or trail renderer keeps its parameter record (its m_Parameters, on which the
// renderer holds one reference), installed by the effect renderers; until then, or for an object
// that is no such renderer, the accessors read 0 and write nothing.
typedef LineParameters** (*LineRendererParametersProvider)(Object& renderer);
void SetLineRendererParametersProvider(LineRendererParametersProvider provider);

// The current record's width, without a copy or a lock.
float GetTrailRendererWidthMultiplier(Object* renderer);
// The value, unchecked, into the renderer's record after making it private (a record the frame's
// geometry work still holds is replaced by a copy; that work keeps the old one).
void SetTrailRendererWidthMultiplier(Object* renderer, float value);
float GetLineRendererWidthMultiplier(Object* renderer);
void SetLineRendererWidthMultiplier(Object* renderer, float value);

// One table with the property, registered for the class under its binding type; the cleanup
// withdraws and frees it. Nothing happens without an animation module.
void RegisterLineWidthMultiplierBinding();
void UnregisterLineWidthMultiplierBinding();
void RegisterTrailWidthMultiplierBinding();
void UnregisterTrailWidthMultiplierBinding();
