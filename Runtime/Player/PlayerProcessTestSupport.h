// Test support for the player tests: running the built player as a child process (under the
// emulator when the build has one) with a deadline, and scratch folders beside the build.
#pragma once

#include "Runtime/Testing/TestSupport.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct PlayerProcessResult
{
    // The exit status, or -1 when the child did not end normally (or was killed at the deadline).
    int exitCode = -1;
    bool timedOut = false;
    std::string output;
};

// Splits the emulator's words ("prog|-L|/") that the build hands over.
inline std::vector<std::string> SplitEmulatorList(const char* list)
{
    std::vector<std::string> parts;
    std::string current;
    for (const char* p = list; *p != '\0'; ++p)
    {
        if (*p == '|')
        {
            if (!current.empty())
                parts.push_back(current);
            current.clear();
        }
        else
        {
            current += *p;
        }
    }
    if (!current.empty())
        parts.push_back(current);
    return parts;
}

// Runs program (argv[0] as given) with its standard output and error captured together. HOME is
// set to home; cwd (when not empty) becomes the working directory.
inline PlayerProcessResult RunProcessWithDeadline(const std::string& program, const std::vector<std::string>& arguments,
    const std::string& argv0, const std::string& home, const std::string& cwd, const char* emulatorList, int deadlineSeconds)
{
    std::vector<std::string> command;
    std::vector<std::string> emulator = SplitEmulatorList(emulatorList);
    if (!emulator.empty())
    {
        command = emulator;
        // The emulator gives the guest the argument vector's first entry through "-0".
        command.push_back("-0");
        command.push_back(argv0);
        command.push_back(program);
    }
    else
    {
        command.push_back(argv0);
    }
    for (const std::string& argument : arguments)
        command.push_back(argument);
    const std::string executable = emulator.empty() ? program : emulator[0];

    PlayerProcessResult result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    const pid_t child = fork();
    if (child == 0)
    {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        std::vector<char*> argv;
        for (std::string& part : command)
            argv.push_back(part.data());
        argv.push_back(nullptr);
        execv(executable.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    if (child < 0)
    {
        close(fds[0]);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(deadlineSeconds);
    char buffer[4096];
    for (;;)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
        {
            result.timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        pollfd entry = { fds[0], POLLIN, 0 };
        const int milliseconds = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1;
        const int ready = poll(&entry, 1, milliseconds);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        const ssize_t count = read(fds[0], buffer, sizeof(buffer));
        if (count <= 0)
            break;
        result.output.append(buffer, static_cast<size_t>(count));
    }
    close(fds[0]);
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status) && !result.timedOut)
        result.exitCode = WEXITSTATUS(status);
    return result;
}

// A fresh, empty folder below the build's scratch folder.
inline std::string MakeScratchFolder(const std::string& scratchRoot, const std::string& name)
{
    mkdir(scratchRoot.c_str(), 0755);
    const std::string folder = scratchRoot + "/" + name + "-" + std::to_string(getpid());
    if (!RemoveDirectoryTree(folder))
        return std::string();
    if (mkdir(folder.c_str(), 0755) != 0)
        return std::string();
    return folder;
}

// Removes the folder when the test ends.
class ScratchFolderGuard
{
public:
    explicit ScratchFolderGuard(const std::string& folder) : m_Folder(folder) {}
    ~ScratchFolderGuard()
    {
        if (!m_Folder.empty())
            RemoveDirectoryTree(m_Folder);
    }
    ScratchFolderGuard(const ScratchFolderGuard&) = delete;
    ScratchFolderGuard& operator=(const ScratchFolderGuard&) = delete;

private:
    std::string m_Folder;
};

inline bool CopyFileBytes(const std::string& from, const std::string& to, mode_t mode)
{
    const int in = open(from.c_str(), O_RDONLY);
    if (in < 0)
        return false;
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (out < 0)
    {
        close(in);
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;)
    {
        const ssize_t count = read(in, buffer, sizeof(buffer));
        if (count == 0)
            break;
        if (count < 0 || write(out, buffer, static_cast<size_t>(count)) != count)
        {
            ok = false;
            break;
        }
    }
    close(in);
    close(out);
    return ok;
}

// A hard link when the file system allows it (the player is large), else a copy.
inline bool PlaceExecutable(const std::string& from, const std::string& to)
{
    if (link(from.c_str(), to.c_str()) == 0)
        return true;
    return CopyFileBytes(from, to, 0755);
}

inline bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0)
        return false;
    const bool ok = bytes.empty() || write(out, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(out);
    return ok;
}

inline std::string ReadFileText(const std::string& path)
{
    std::string text;
    const int in = open(path.c_str(), O_RDONLY);
    if (in < 0)
        return text;
    char buffer[4096];
    ssize_t count;
    while ((count = read(in, buffer, sizeof(buffer))) > 0)
        text.append(buffer, static_cast<size_t>(count));
    close(in);
    return text;
}

// The lines of text (without their newline).
inline std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// True when every expected line appears as a whole line, in this order.
inline bool ContainsLinesInOrder(const std::string& text, const std::vector<std::string>& expected)
{
    const std::vector<std::string> lines = SplitLines(text);
    size_t next = 0;
    for (const std::string& line : lines)
    {
        if (next < expected.size() && line == expected[next])
            ++next;
    }
    return next == expected.size();
}
