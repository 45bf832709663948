// The stored forms of the UI components (Canvas, CanvasRenderer, CanvasGroup) as the data builder
// writes them, and the fuzz seeds made from them: each whole, cut short, and with damaged values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Byte 0 of a seed: bits 0-1 the class, bit 2 the type-tree kind (the rest read through the
// class's own type tree, whose root takes the version in byte 1); the stream kind reads the rest
// as it is.
enum UIStoredFormSeedByte : uint8_t
{
    kUIStoredCanvas = 0,
    kUIStoredCanvasRenderer = 1,
    kUIStoredCanvasGroup = 2,
    kUIStoredClassMask = 3,
    kUIStoredTypeTree = 4,
};

struct UIStoredFormSeed
{
    std::string name;
    std::vector<uint8_t> bytes;
};

// The stored bytes of each class, filled with values off its defaults.
std::vector<uint8_t> WriteStoredCanvas();
std::vector<uint8_t> WriteStoredCanvasRenderer();
std::vector<uint8_t> WriteStoredCanvasGroup();
// Every class in both kinds, whole, cut and damaged.
std::vector<UIStoredFormSeed> MakeUIStoredFormSeeds();
