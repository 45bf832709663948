// Start-up of the built player as a child process: time to its first player-loop turn on the demo
// game, and on a scene of 10,000 game objects with 20,000 components, with the child's peak memory.
#include "Runtime/Player/PlayerProcessTestSupport.h"
#include "KavriBuildPaths.h"
#include "Tools/DataBuilder/DataBuilder.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
typedef std::chrono::steady_clock Clock;

const int kDeadlineSeconds = 300;

struct StartupRun
{
    bool ok = false;
    double secondsToFirstTurn = 0.0; // until the first scene's load line, the last step before the loop
    double secondsToExit = 0.0;      // one turn, the quit and the shutdown included
    long peakResidentKiB = 0;        // of the child (the emulator's own memory included when it runs one)
    std::string output;
};

StartupRun RunPlayerOnce(const std::string& executable, const std::string& home)
{
    std::vector<std::string> command = SplitEmulatorList(KAVRI_PLAYER_EMULATOR);
    command.push_back(executable);
    for (const char* argument : { "-batchmode", "-nographics", "-logfile", "-test-quit-after-frames", "1" })
        command.push_back(argument);
    StartupRun run;
    int fds[2];
    if (pipe(fds) != 0)
        return run;
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0)
    {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        setenv("HOME", home.c_str(), 1);
        std::vector<char*> argv;
        for (std::string& word : command)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    if (child < 0)
    {
        close(fds[0]);
        return run;
    }
    const Clock::time_point deadline = start + std::chrono::seconds(kDeadlineSeconds);
    bool timedOut = false;
    size_t scanned = 0;
    char buffer[4096];
    for (;;)
    {
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
        {
            timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        pollfd entry = { fds[0], POLLIN, 0 };
        const int ready = poll(&entry, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        const ssize_t count = read(fds[0], buffer, sizeof(buffer));
        if (count <= 0)
            break;
        run.output.append(buffer, static_cast<size_t>(count));
        if (run.secondsToFirstTurn == 0.0)
        {
            const size_t found = run.output.find("UnloadTime: ", scanned > 12 ? scanned - 12 : 0);
            if (found != std::string::npos)
                run.secondsToFirstTurn = std::chrono::duration<double>(Clock::now() - start).count();
            scanned = run.output.size();
        }
    }
    close(fds[0]);
    int status = 0;
    rusage usage = {};
    const bool reaped = wait4(child, &status, 0, &usage) == child;
    run.secondsToExit = std::chrono::duration<double>(Clock::now() - start).count();
    run.peakResidentKiB = usage.ru_maxrss;
    run.ok = reaped && !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0 && run.secondsToFirstTurn > 0.0;
    return run;
}

// "<root>/<name>" beside "<root>/<name>_Data", written once per process.
bool PrepareGame(const std::string& root, const std::string& name, const GameDescription& description, std::string& error)
{
    mkdir(root.c_str(), 0755);
    mkdir((root + "/home").c_str(), 0755);
    const std::string executable = root + "/" + name;
    unlink(executable.c_str());
    if (link(KAVRI_PLAYER_PATH, executable.c_str()) != 0 && symlink(KAVRI_PLAYER_PATH, executable.c_str()) != 0)
    {
        error = "cannot place the player at " + executable;
        return false;
    }
    const std::string data = executable + "_Data";
    if (!RemoveDirectoryTree(data))
    {
        error = "cannot clear " + data;
        return false;
    }
    return BuildDataFolder(description, data, error);
}

const std::string& BenchRoot()
{
    static const std::string root = std::string(KAVRI_BENCH_SCRATCH_DIR);
    return root;
}

bool PrepareDemo(std::string& error)
{
    static int state = 0; // 0 not yet, 1 ready, 2 failed
    static std::string failure;
    if (state == 0)
    {
        GameDescription description;
        state = LoadGameDescription(KAVRI_DEMO_DESCRIPTION, description, failure) && PrepareGame(BenchRoot(), "Demo", description, failure) ? 1 : 2;
    }
    error = failure;
    return state == 1;
}

bool PrepareLargeScene(std::string& error)
{
    static int state = 0;
    static std::string failure;
    if (state == 0)
    {
        GameDescription description;
        const char json[] = R"({"productName": "Large Scene", "scenes": [
            {"path": "Assets/Scenes/Large.kavri", "generate": {"count": 10000, "components": 2}}]})";
        state = ParseGameDescription(json, description, failure) && PrepareGame(BenchRoot(), "Large", description, failure) ? 1 : 2;
    }
    error = failure;
    return state == 1;
}

void RunStartup(benchmark::State& state, const char* name)
{
    const std::string executable = BenchRoot() + "/" + name;
    double exitSeconds = 0.0;
    long peak = 0;
    for (auto _ : state)
    {
        const StartupRun run = RunPlayerOnce(executable, BenchRoot() + "/home");
        if (!run.ok)
        {
            state.SkipWithError(("the player did not reach its first turn and quit cleanly:\n" + run.output).c_str());
            return;
        }
        state.SetIterationTime(run.secondsToFirstTurn);
        exitSeconds += run.secondsToExit;
        peak = run.peakResidentKiB > peak ? run.peakResidentKiB : peak;
    }
    state.counters["to_exit_s"] = benchmark::Counter(exitSeconds, benchmark::Counter::kAvgIterations);
    state.counters["peak_rss_KiB"] = static_cast<double>(peak);
}

// The demo game: start-up, global managers, its first scene (a handful of objects), first turn.
void BM_PlayerStartupToFirstTurn_Demo(benchmark::State& state)
{
    std::string error;
    if (!PrepareDemo(error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    RunStartup(state, "Demo");
}
BENCHMARK(BM_PlayerStartupToFirstTurn_Demo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The same with a first scene of 10,000 root game objects, each with a Transform and a plain
// Component: the difference to the demo is the scene's load.
void BM_PlayerStartupToFirstTurn_10000GameObjects20000Components(benchmark::State& state)
{
    std::string error;
    if (!PrepareLargeScene(error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    RunStartup(state, "Large");
}
BENCHMARK(BM_PlayerStartupToFirstTurn_10000GameObjects20000Components)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
