// Test support for the crash handlers: a child process that runs a function expected to crash,
// with the handlers' output captured through a pipe, and a reader of that output that keeps only
// the handler's own lines (the runtime's crash report may be interleaved).
#pragma once

#include "Runtime/Mono/Manager/CrashSignals.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct CrashChildResult
{
    bool started = false;
    bool killedBySignal = false;
    int signalNumber = 0;
    int exitCode = -1;
    std::string output;
};

// The child's standard output and error go to the pipe as well, and so does the handler's output.
inline CrashChildResult RunCrashingChild(const std::function<void()>& crash, int deadlineSeconds = 60)
{
    CrashChildResult result;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return result;
    fflush(stdout);
    fflush(stderr);
    const pid_t child = fork();
    if (child < 0)
    {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return result;
    }
    if (child == 0)
    {
        close(pipeEnds[0]);
        dup2(pipeEnds[1], STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        SetCrashOutputDescriptorForTests(pipeEnds[1]);
        crash();
        // Not reached when the crash happened.
        _exit(3);
    }
    close(pipeEnds[1]);
    result.started = true;
    char buffer[4096];
    bool ended = false;
    for (int waited = 0; waited < deadlineSeconds * 10;)
    {
        pollfd descriptor = {pipeEnds[0], POLLIN, 0};
        const int ready = poll(&descriptor, 1, 100);
        if (ready == 0)
        {
            ++waited;
            continue;
        }
        const ssize_t got = read(pipeEnds[0], buffer, sizeof(buffer));
        if (got <= 0)
        {
            ended = true;
            break;
        }
        result.output.append(buffer, size_t(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    // The output ends when the child's descriptors close, as it dies; it is reaped at once then.
    if (ended)
        waitpid(child, &status, 0);
    else
    {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        result.output += "\n(killed at the deadline)\n";
        return result;
    }
    result.killedBySignal = WIFSIGNALED(status);
    result.signalNumber = result.killedBySignal ? WTERMSIG(status) : 0;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

struct CrashReport
{
    // The first of the handler's lines is "Receiving unhandled NULL exception".
    bool headerFirst = false;
    // Every frame line has the number left-aligned in three columns after '#', then the pointer
    // right-aligned in 16 columns, then " in " and a text; numbers count up from 0.
    bool framesWellFormed = true;
    std::vector<std::string> frames; // the texts after " in "
};

inline bool ParseCrashFrameLine(const std::string& line, int expectedNumber, std::string& text)
{
    char number[16];
    snprintf(number, sizeof(number), "#%-3d", expectedNumber);
    const std::string prefix = number;
    if (line.compare(0, prefix.size(), prefix) != 0 || line.size() < prefix.size() + 16 + 4)
        return false;
    const std::string pointer = line.substr(prefix.size(), 16);
    const size_t start = pointer.find_first_not_of(' ');
    if (start == std::string::npos)
        return false;
    const std::string digits = pointer.substr(start);
    if (digits != "(nil)")
    {
        if (digits.compare(0, 2, "0x") != 0 || digits.size() != 16 || digits.find_first_not_of("0123456789abcdef", 2) != std::string::npos)
            return false;
    }
    if (line.compare(prefix.size() + 16, 4, " in ") != 0)
        return false;
    text = line.substr(prefix.size() + 20);
    return !text.empty();
}

inline bool LooksLikeCrashFrameLine(const std::string& line)
{
    return line.size() > 1 && line[0] == '#' && line[1] >= '0' && line[1] <= '9';
}

inline CrashReport ParseCrashReport(const std::string& output)
{
    CrashReport report;
    bool headerSeen = false;
    size_t start = 0;
    while (start < output.size())
    {
        const size_t end = output.find('\n', start);
        const std::string line = output.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? output.size() : end + 1;
        if (line == "Receiving unhandled NULL exception")
        {
            if (!headerSeen)
                report.headerFirst = report.frames.empty();
            headerSeen = true;
            continue;
        }
        if (!headerSeen || !LooksLikeCrashFrameLine(line))
            continue;
        std::string text;
        if (ParseCrashFrameLine(line, int(report.frames.size()), text))
            report.frames.push_back(text);
        else
            report.framesWellFormed = false;
    }
    return report;
}
