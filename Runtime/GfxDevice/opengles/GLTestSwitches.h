// Test support: command-line switches for the length of a scope.
#pragma once

#include "Runtime/Settings/CommandLineStore.h"

#include <string>
#include <vector>

// Installs the given switches as the command line on construction and, on destruction, one with
// just the program name. The earlier line is not restored, so an inner scope's end also drops the
// outer one's switches.
class ScopedGLTestSwitches
{
public:
    explicit ScopedGLTestSwitches(std::vector<std::string> arguments) : m_Arguments(std::move(arguments))
    {
        m_Arguments.insert(m_Arguments.begin(), "player");
        // Pointers are taken only after the insert, which moves the strings.
        for (std::string& argument : m_Arguments)
            m_Pointers.push_back(argument.c_str());
        SetupCommandLine(int(m_Pointers.size()), m_Pointers.data());
    }
    ~ScopedGLTestSwitches()
    {
        static const char* const kNone[] = {"player"};
        SetupCommandLine(1, kNone);
    }

private:
    std::vector<std::string> m_Arguments;
    std::vector<const char*> m_Pointers;
};
