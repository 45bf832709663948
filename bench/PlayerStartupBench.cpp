// Start-up of the built player as a child process: time to its first player-loop turn on the demo
// game without its script, to the script's first Update on the demo itself, and to the first turn
// on a scene of 10,000 game objects with 20,000 components; the per-frame cost of 1,000 game objects
// with the demo's script against 1,000 without; each with the child's peak memory.
#include "Runtime/Player/PlayerProcessTestSupport.h"
#include "KavriBuildPaths.h"
#include "KavriGameScripts.h"
#include "Tools/DataBuilder/DataBuilder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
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
    double secondsToFirstTurn = 0.0; // until the marker line (by default the first scene's load line, the last step before the loop)
    double secondsToExit = 0.0;      // the turns, the quit and the shutdown included
    long peakResidentKiB = 0;        // of the child (the emulator's own memory included when it runs one)
    double cpuSeconds = 0.0;         // user and system time of all the child's threads
    std::string output;
};

// The first scene's load line: printed just before the player loop's first turn.
const char kFirstTurnMarker[] = "UnloadTime: ";
// The demo script's Start line: printed in the first turn, right before its first Update.
const char kFirstUpdateMarker[] = "FrameCounter: counting ";

const std::vector<std::string> kWithoutGraphics = {"-batchmode", "-nographics"};

StartupRun RunPlayerOnce(const std::string& executable, const std::string& home, int turns = 1, const char* marker = kFirstTurnMarker,
    const std::vector<std::string>& device = kWithoutGraphics)
{
    std::vector<std::string> command = SplitEmulatorList(KAVRI_PLAYER_EMULATOR);
    command.push_back(executable);
    command.insert(command.end(), device.begin(), device.end());
    for (const char* argument : { "-logfile", "-test-quit-after-frames" })
        command.push_back(argument);
    command.push_back(std::to_string(turns));
    const size_t markerLength = std::strlen(marker);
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
            const size_t found = run.output.find(marker, scanned > markerLength ? scanned - markerLength : 0);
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
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    run.ok = reaped && !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0 && run.secondsToFirstTurn > 0.0;
    return run;
}

// "<root>/<name>" beside an empty place for "<root>/<name>_Data"; returns the data folder's path.
bool PlacePlayer(const std::string& root, const std::string& name, std::string& data, std::string& error)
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
    data = executable + "_Data";
    if (!RemoveDirectoryTree(data))
    {
        error = "cannot clear " + data;
        return false;
    }
    return true;
}

// "<root>/<name>" beside "<root>/<name>_Data", written once per process.
bool PrepareGame(const std::string& root, const std::string& name, const GameDescription& description, std::string& error)
{
    std::string data;
    return PlacePlayer(root, name, data, error) && BuildDataFolder(description, data, error);
}

// A game with script components: written by the builder program, which hosts the managed runtime
// (this process may run one of its own for other benchmarks).
bool PrepareScriptedGame(const std::string& root, const std::string& name, const std::string& descriptionPath, std::string& error)
{
    std::string data;
    if (!PlacePlayer(root, name, data, error))
        return false;
    const PlayerProcessResult built = RunProcessWithDeadline(KAVRI_DATA_BUILDER_PATH, {descriptionPath, data}, KAVRI_DATA_BUILDER_PATH,
        root + "/home", root, KAVRI_PLAYER_EMULATOR, kDeadlineSeconds);
    if (built.timedOut || built.exitCode != 0)
    {
        error = "the data builder failed:\n" + built.output;
        return false;
    }
    return true;
}

bool PrepareScriptedGameFromText(const std::string& root, const std::string& name, const std::string& json, std::string& error)
{
    mkdir(root.c_str(), 0755);
    const std::string path = root + "/" + name + ".json";
    if (!WriteFileBytes(path, std::vector<uint8_t>(json.begin(), json.end())))
    {
        error = "cannot write " + path;
        return false;
    }
    return PrepareScriptedGame(root, name, path, error);
}

const std::string& BenchRoot()
{
    static const std::string root = std::string(KAVRI_BENCH_SCRATCH_DIR);
    return root;
}

// The demo game without its script: no script components and no managed runtime.
bool PrepareDemo(std::string& error)
{
    static int state = 0; // 0 not yet, 1 ready, 2 failed
    static std::string failure;
    if (state == 0)
    {
        GameDescription description;
        state = 2;
        if (LoadGameDescription(KAVRI_DEMO_DESCRIPTION, description, failure))
        {
            description.scripting = ScriptingDescription();
            for (SceneDescription& scene : description.scenes)
                for (ObjectDescription& root : scene.roots)
                    root.scripts.clear();
            state = PrepareGame(BenchRoot(), "Demo", description, failure) ? 1 : 2;
        }
    }
    error = failure;
    return state == 1;
}

// The demo game as the run command writes it: its script counts its frames.
bool PrepareScriptedDemo(std::string& error)
{
    static int state = 0;
    static std::string failure;
    if (state == 0)
        state = PrepareScriptedGame(BenchRoot(), "ScriptedDemo", KAVRI_DEMO_DESCRIPTION, failure) ? 1 : 2;
    error = failure;
    return state == 1;
}

// 1,000 root game objects, with the demo's script on each (counting towards a quit they never
// reach) or without; the runtime runs in both.
const int kFrameCostObjects = 1000;
const int kFrameCostTurns = 500;

bool PrepareFrameCostGame(bool withScript, std::string& error)
{
    static int state[2] = {0, 0};
    static std::string failure[2];
    int& mine = state[withScript ? 1 : 0];
    if (mine == 0)
    {
        const std::string scripts = withScript ? R"(, "scripts": [{"script": "FrameCounter", "fields": {"frames": 2000000000}}])" : "";
        const std::string json = std::string(R"({"productName": "Frame Cost", "scripting": {"assemblies": [")") + KAVRI_GAME_SCRIPTS_FOLDER
            + R"(/Assembly-CSharp.dll"]}, "scenes": [{"path": "Assets/Scenes/Many.kavri", "generate": {"count": )"
            + std::to_string(kFrameCostObjects) + scripts + "}}]}";
        mine = PrepareScriptedGameFromText(BenchRoot(), withScript ? "FrameCostScripted" : "FrameCostPlain", json, failure[withScript ? 1 : 0]) ? 1 : 2;
    }
    error = failure[withScript ? 1 : 0];
    return mine == 1;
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

void RunStartup(benchmark::State& state, const char* name, const char* marker = kFirstTurnMarker)
{
    const std::string executable = BenchRoot() + "/" + name;
    double exitSeconds = 0.0;
    long peak = 0;
    for (auto _ : state)
    {
        const StartupRun run = RunPlayerOnce(executable, BenchRoot() + "/home", 1, marker);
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

// The demo game without its script: start-up, global managers, its first scene (a handful of
// objects), first turn. The baseline of the scripted demo below.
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

// The demo game with its script: the runtime's start, the assemblies' load, the scene with the
// script component read through script serialization, up to the script's first Update.
void BM_PlayerStartupToFirstUpdate_ScriptedDemo(benchmark::State& state)
{
    std::string error;
    if (!PrepareScriptedDemo(error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    RunStartup(state, "ScriptedDemo", kFirstUpdateMarker);
}
BENCHMARK(BM_PlayerStartupToFirstUpdate_ScriptedDemo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The cost of one player-loop frame: a run of 1 + kFrameCostTurns turns against a run of one, divided
// by the turns between them. Frames are paced (1,000 per second without a target frame rate), so
// the cost is the child's processor time; the wall time per frame is a counter.
void MeasureFrameCost(benchmark::State& state, const std::string& name, int turns = kFrameCostTurns,
    const std::vector<std::string>& device = kWithoutGraphics)
{
    const std::string executable = BenchRoot() + "/" + name;
    long peak = 0;
    double wallSeconds = 0.0;
    for (auto _ : state)
    {
        const StartupRun one = RunPlayerOnce(executable, BenchRoot() + "/home", 1, kFirstTurnMarker, device);
        const StartupRun many = RunPlayerOnce(executable, BenchRoot() + "/home", 1 + turns, kFirstTurnMarker, device);
        if (!one.ok || !many.ok)
        {
            state.SkipWithError(("the player did not run its turns and quit cleanly:\n" + (one.ok ? many.output : one.output)).c_str());
            return;
        }
        const double frames = (many.secondsToExit - many.secondsToFirstTurn) - (one.secondsToExit - one.secondsToFirstTurn);
        wallSeconds += frames / turns;
        const double cpu = many.cpuSeconds - one.cpuSeconds;
        state.SetIterationTime(cpu > 0.0 ? cpu / turns : 0.0);
        peak = std::max(peak, std::max(one.peakResidentKiB, many.peakResidentKiB));
    }
    state.counters["peak_rss_KiB"] = static_cast<double>(peak);
    state.counters["wall_us_per_frame"] = benchmark::Counter(wallSeconds * 1e6, benchmark::Counter::kAvgIterations);
}

void RunFrameCost(benchmark::State& state, bool withScript)
{
    std::string error;
    if (!PrepareFrameCostGame(withScript, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    MeasureFrameCost(state, withScript ? "FrameCostScripted" : "FrameCostPlain");
}

// A lit scene for whole frames: a camera, one directional and 8 point lights, and count mesh
// renderers in front of it in four colours (four materials) and two meshes, written by the builder.
// Without the splash screen: its seconds of logo frames would otherwise be every frame measured.
bool PrepareLitMeshGame(int count, std::string& name, std::string& error)
{
    static std::map<int, int> states; // 0 not yet, 1 ready, 2 failed
    static std::map<int, std::string> failures;
    name = "LitMeshes" + std::to_string(count);
    int& mine = states[count];
    if (mine == 0)
    {
        const char* colours[] = {"[0.9, 0.2, 0.2, 1]", "[0.2, 0.9, 0.2, 1]", "[0.2, 0.2, 0.9, 1]", "[0.9, 0.9, 0.9, 1]"};
        std::string objects = R"({"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, 0], "camera": {"fieldOfView": 60, "clearFlags": "color"}},
            {"name": "Sun", "rotation": [0.3826834, 0, 0, 0.9238795], "light": {"type": "directional", "color": [1, 1, 1, 1], "intensity": 1}})";
        for (int i = 0; i < 8; ++i)
            objects += R"(, {"name": "Lamp", "position": [)" + std::to_string(-14 + 4 * i) + ", " + std::to_string(i % 2 == 0 ? 3 : -3) +
                R"(, 18], "light": {"type": "point", "color": [1, 0.8, 0.6, 1], "intensity": 1, "range": 12}})";
        // A square grid 20 units wide at depth 20: every shape in view.
        int side = 1;
        while (side * side < count)
            ++side;
        const float spacing = 20.0f / float(side), size = spacing * 0.6f;
        for (int i = 0; i < count; ++i)
        {
            const float x = float(i % side) * spacing - 10.0f, y = float(i / side) * spacing - 10.0f;
            objects += R"(, {"name": "Shape", "position": [)" + std::to_string(x) + ", " + std::to_string(y) + R"(, 20], "scale": [)" +
                std::to_string(size) + ", " + std::to_string(size) + ", " + std::to_string(size) + R"(], "mesh": ")" +
                (i % 2 == 0 ? "Cube" : "Capsule") + R"(", "color": )" + colours[i % 4] + "}";
        }
        const std::string json = R"({"productName": "Lit Meshes", "graphicsAPIs": [21, 17], "splashScreen": false, "scenes": [{"path": "Assets/Scenes/Lit.kavri", "objects": [)" + objects + "]}]}";
        GameDescription description;
        mine = ParseGameDescription(json.c_str(), description, failures[count]) && PrepareGame(BenchRoot(), name, description, failures[count]) ? 1 : 2;
    }
    error = failures[count];
    return mine == 1;
}

// Whole frames of the lit scene as the player loads and renders it (every camera, its culling,
// lights and render loop): second argument 0 without graphics, 1 on OpenGL core, 2 on Vulkan, the
// last two in a 320 x 240 window of the X server DISPLAY names (run the benchmarks under
// xvfb-run for the software rasterisers). The child's processor time per frame; its wall time
// per frame as a counter.
void BM_PlayerFrame_LitMeshRenderers(benchmark::State& state)
{
    const int device = int(state.range(1));
    if (device != 0 && std::getenv("DISPLAY") == nullptr)
    {
        state.SkipWithError("no X server: run under xvfb-run for the OpenGL and Vulkan frames");
        return;
    }
    std::string name, error;
    if (!PrepareLitMeshGame(int(state.range(0)), name, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<std::string> arguments = kWithoutGraphics;
    if (device != 0)
        arguments = {device == 1 ? "-force-glcore" : "-force-vulkan", "-screen-fullscreen", "0", "-screen-width", "320", "-screen-height", "240"};
    // The software rasterisers draw a lit frame in tens to hundreds of milliseconds: fewer turns
    // keep both runs inside the deadline.
    const int turns = device == 0 ? 1000 : state.range(0) >= 10000 ? 10 : 40;
    MeasureFrameCost(state, name, turns, arguments);
}
BENCHMARK(BM_PlayerFrame_LitMeshRenderers)
    ->ArgsProduct({{1000, 10000}, {0, 1, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(3);

void BM_PlayerFrame_1000GameObjectsWithTheDemoScript(benchmark::State& state)
{
    RunFrameCost(state, true);
}
BENCHMARK(BM_PlayerFrame_1000GameObjectsWithTheDemoScript)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3);

void BM_PlayerFrame_1000GameObjectsWithoutScripts(benchmark::State& state)
{
    RunFrameCost(state, false);
}
BENCHMARK(BM_PlayerFrame_1000GameObjectsWithoutScripts)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3);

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
