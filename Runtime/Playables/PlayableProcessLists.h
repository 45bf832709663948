// The process lists of the seven process phases: per phase one entry per distinct process
// function, each with the outputs that registered it, so that each function runs once per phase
// with all of its outputs.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

class PlayableOutput;

typedef void (*PlayableProcessFunction)(dynamic_array<PlayableOutput*>& outputs);

inline constexpr int kDirectorPhaseCount = 7;

struct PlayableProcessEntry
{
    PlayableProcessFunction function;
    dynamic_array<PlayableOutput*> outputs;
};

class PlayableProcessLists
{
public:
    PlayableProcessLists() = default;
    PlayableProcessLists(const PlayableProcessLists&) = delete;
    PlayableProcessLists& operator=(const PlayableProcessLists&) = delete;

    // Appends the output to the phase's entry of the function (a new entry when there is none).
    // Phases outside 0..6 are ignored.
    void Add(PlayableProcessFunction function, int32_t phase, PlayableOutput* output);
    // Calls each entry's function once with its outputs, in entry order.
    void Run(int32_t phase);
    // Empties every phase (the entries' output arrays are freed).
    void Clear();
    // Replaces the output with null wherever it stands (the process functions skip nulls), so
    // that a destroyed output is never handed to one.
    void Forget(const PlayableOutput* output);

    const dynamic_array<PlayableProcessEntry>& GetEntries(int32_t phase) const { return m_Phases[phase]; }

    // The chain of lists alive at once (the manager's and those of manual evaluations).
    PlayableProcessLists* m_NextActive = nullptr;

private:
    dynamic_array<PlayableProcessEntry> m_Phases[kDirectorPhaseCount];
};
