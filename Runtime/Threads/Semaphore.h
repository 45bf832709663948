// Counting semaphore over an unnamed, process-private POSIX semaphore. Failures of the system
// calls are reported as errors and the caller carries on.
#pragma once

#include <semaphore.h>

class Semaphore
{
public:
    Semaphore();
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Posts count times; a full fence comes first so that earlier writes are seen by the waiter.
    void Signal(int count = 1);
    // Waits count times; a full fence follows the last wait.
    void WaitForSignal(int count = 1);
    // Waits once for at most the given time: true when signalled (a full fence follows), false
    // when the time ran out. A failed wait is reported and counts as signalled.
    bool WaitForSignalWithTimeout(int milliseconds);

private:
    sem_t m_Semaphore;
};

// Test seam: the POSIX calls behind every Semaphore, so that tests can make them fail.
// Null restores the system functions.
struct SemaphoreFunctions
{
    int (*init)(sem_t* semaphore, int shared, unsigned value);
    int (*destroy)(sem_t* semaphore);
    int (*wait)(sem_t* semaphore);
    int (*post)(sem_t* semaphore);
};
void SetSemaphoreFunctionsForTests(const SemaphoreFunctions* calls);
