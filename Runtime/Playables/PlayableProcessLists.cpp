// Process lists per phase.
#include "Runtime/Playables/PlayableProcessLists.h"

// Groups the outputs of each phase by process function: two outputs added with the same function
// give one entry and one call with both. Entries stand in the order their functions were first
// added, and Run follows that order.
void PlayableProcessLists::Add(PlayableProcessFunction function, int32_t phase, PlayableOutput* output)
{
    if (function == nullptr || phase < 0 || phase >= kDirectorPhaseCount)
        return;
    dynamic_array<PlayableProcessEntry>& entries = m_Phases[phase];
    for (PlayableProcessEntry& entry : entries)
    {
        if (entry.function == function)
        {
            entry.outputs.push_back(output);
            return;
        }
    }
    PlayableProcessEntry& entry = entries.emplace_back();
    entry.function = function;
    entry.outputs.push_back(output);
}

void PlayableProcessLists::Run(int32_t phase)
{
    if (phase < 0 || phase >= kDirectorPhaseCount)
        return;
    dynamic_array<PlayableProcessEntry>& entries = m_Phases[phase];
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].function != nullptr)
            entries[i].function(entries[i].outputs);
}

void PlayableProcessLists::Clear()
{
    for (dynamic_array<PlayableProcessEntry>& entries : m_Phases)
        entries.clear();
}

void PlayableProcessLists::Forget(const PlayableOutput* output)
{
    // Nulls the slots in place instead of erasing them, so the array keeps its size and positions
    // even while a process function is walking it. An output can stand in several phases, so the
    // search doesn't stop at the first match.
    for (dynamic_array<PlayableProcessEntry>& entries : m_Phases)
        for (PlayableProcessEntry& entry : entries)
            for (PlayableOutput*& registered : entry.outputs)
                if (registered == output)
                    registered = nullptr;
}
