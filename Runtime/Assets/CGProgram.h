// CGProgram: a text asset kept so that data holding objects of type 109 loads. It is read and
// written exactly as a TextAsset; its two program strings are never filled by the player.
#pragma once

#include "Runtime/Assets/TextAsset.h"

class CGProgram : public TextAsset
{
public:
    explicit CGProgram(MemLabel label);
    ~CGProgram() override;

    static Object* Create(MemLabel label, ObjectCreationMode mode);
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    virtual const EngineString& GetProgramName() const { return m_ProgramName; }
    const EngineString& GetProgramPath() const { return m_ProgramPath; }

private:
    EngineString m_ProgramPath;
    EngineString m_ProgramName;
};
