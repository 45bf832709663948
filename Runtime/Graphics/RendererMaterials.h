// The renderer's own material copies, shared by the scripting calls and the animation binder so
// that both animate and return the same instance.
#pragma once

class Material;
class Renderer;

// The renderer's own copy of the material in that slot: made from it (or from the default
// material for an empty slot) on first use and stored in the slot; null past the slots.
Material* GetInstantiatedMaterial(Renderer& renderer, int slot);
