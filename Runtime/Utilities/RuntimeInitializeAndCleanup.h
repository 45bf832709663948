// The runtime initialise/cleanup registry: a fixed static table of {initialise, cleanup} pairs with
// order numbers, registered by static initialisers and run sorted at start-up and in reverse at the end.
#pragma once

#include <cstdint>

typedef void (*RuntimeCallbackFunction)(void* userData);

// The table behind the registry. Plain data with no constructor, so the process-wide table is
// usable from any static initialiser, whatever the initialisation order of the source files.
struct RuntimeInitializeAndCleanupTable
{
    static constexpr int kMaxLimit = 700;
    // Returned when a registration was refused (only when a test exit function returned).
    static constexpr uint64_t kInvalidRegistrationId = ~uint64_t(0);

    struct Entry
    {
        int32_t order;
        void* userData;
        RuntimeCallbackFunction initialize;
        RuntimeCallbackFunction cleanup;
        uint64_t registrationId;
        uint8_t done;
    };

    typedef void (*ExitFunction)(int status);

    Entry entries[kMaxLimit];
    int32_t count;
    uint64_t nextRegistrationId;
    // Null: end the process. Tests install a function that returns instead.
    ExitFunction exitFunction;

    // A full table reports, then ends the process with status 255.
    uint64_t Register(RuntimeCallbackFunction initialize, RuntimeCallbackFunction cleanup, int order, void* userData);
    void Unregister(uint64_t registrationId);
    void ExecuteInitializations();
    void ExecuteCleanup();
    void Sort();
};

class RegisterRuntimeInitializeAndCleanup
{
public:
    typedef RuntimeCallbackFunction CallbackFunction;

    static constexpr int kMaxLimit = RuntimeInitializeAndCleanupTable::kMaxLimit;

    // Appends an entry and keeps its id; the destructor (run at exit for static objects) removes it.
    RegisterRuntimeInitializeAndCleanup(CallbackFunction initialize, CallbackFunction cleanup, int order = 0, void* userData = nullptr);
    ~RegisterRuntimeInitializeAndCleanup();
    RegisterRuntimeInitializeAndCleanup(const RegisterRuntimeInitializeAndCleanup&) = delete;
    RegisterRuntimeInitializeAndCleanup& operator=(const RegisterRuntimeInitializeAndCleanup&) = delete;

    // Registration without an object; the id is returned for callers that remove the entry later.
    static uint64_t Register(CallbackFunction initialize, CallbackFunction cleanup, int order = 0, void* userData = nullptr);
    // Ids that are not registered are ignored.
    static void Unregister(const uint64_t& registrationId);
    static void UnregisterById(uint64_t registrationId);

    static void ExecuteInitializations();
    static void ExecuteCleanup();

    uint64_t GetRegistrationId() const { return m_RegistrationId; }

    // The process-wide table.
    static RuntimeInitializeAndCleanupTable& GetTable();

private:
    uint64_t m_RegistrationId;
};
