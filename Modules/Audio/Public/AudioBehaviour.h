// AudioBehaviour: the common base of AudioSource and AudioListener, a Behaviour without members of
// its own; joining and leaving the audio manager stays with the two classes.
#pragma once

#include "Runtime/Scene/Behaviour.h"

class AudioBehaviour : public Behaviour
{
public:
    typedef Behaviour Super;

    explicit AudioBehaviour(MemLabel label) : Behaviour(label) {}
    ~AudioBehaviour() override {}

    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
};
