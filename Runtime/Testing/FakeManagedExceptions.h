// Doubles of the runtime's exception calls for tests without a runtime: a created exception
// records its namespace, class and message; the raise jumps back to the Catch that ran the code,
// leaving the frames in between without running their destructors, as the runtime's raise does.
// One at a time; the code run by Catch must hold nothing with a destructor when it raises.
#pragma once

#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Testing/TestSupport.h"

#include <csetjmp>
#include <memory>
#include <string>
#include <vector>

class FakeManagedExceptions
{
public:
    struct Exception
    {
        std::string nameSpace;
        std::string className;
        std::string message;
    };

    FakeManagedExceptions()
    {
        Current() = this;
        g_MonoFunctions.mono_domain_get = FakeDomain;
        g_MonoFunctions.mono_get_corlib = FakeCorlib;
        g_MonoFunctions.mono_exception_from_name_msg = FromNameMessage;
        g_MonoFunctions.mono_get_exception_argument_null = ArgumentNull;
        g_MonoFunctions.mono_raise_exception = Raise;
    }
    ~FakeManagedExceptions() { Current() = nullptr; }
    FakeManagedExceptions(const FakeManagedExceptions&) = delete;
    FakeManagedExceptions& operator=(const FakeManagedExceptions&) = delete;

    // Runs the code; true when it raised (the exception is then the last of `raised`).
    template<typename Code>
    bool Catch(Code&& code)
    {
        if (sigsetjmp(m_Jump, 0) != 0)
        {
            m_Catching = false;
            return true;
        }
        m_Catching = true;
        code();
        m_Catching = false;
        return false;
    }

    std::vector<Exception> raised;

private:
    static FakeManagedExceptions*& Current()
    {
        static FakeManagedExceptions* current = nullptr;
        return current;
    }
    static MonoDomain* FakeDomain()
    {
        static int domain;
        return reinterpret_cast<MonoDomain*>(&domain);
    }
    static MonoImage* FakeCorlib()
    {
        static int image;
        return reinterpret_cast<MonoImage*>(&image);
    }
    static MonoException* Make(const char* nameSpace, const char* className, const char* message)
    {
        FakeManagedExceptions& self = *Current();
        self.m_Created.push_back(std::make_unique<Exception>(Exception{nameSpace, className, message}));
        return reinterpret_cast<MonoException*>(self.m_Created.back().get());
    }
    static MonoException* FromNameMessage(MonoImage*, const char* nameSpace, const char* className, const char* message)
    {
        return Make(nameSpace, className, message);
    }
    static MonoException* ArgumentNull(const char* parameter) { return Make("System", "ArgumentNullException", parameter); }
    static void Raise(MonoException* exception)
    {
        FakeManagedExceptions& self = *Current();
        self.raised.push_back(*reinterpret_cast<Exception*>(exception));
        if (self.m_Catching)
            siglongjmp(self.m_Jump, 1);
        // A raise outside Catch has nowhere to go.
        abort();
    }

    ScopedMonoFunctionTable m_SavedTable;
    std::vector<std::unique_ptr<Exception>> m_Created;
    sigjmp_buf m_Jump;
    bool m_Catching = false;
};
