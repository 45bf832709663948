#!/usr/bin/env bash
# Race checks: the host build with ThreadSanitizer in build-tsan, running every suite whose code
# runs on several threads. A report fails the run; suppressions (Tools/tsan.supp) are only for
# third-party libraries, each with a line saying why.
# Usage: Tools/test-threads.sh [--repeat N] [ctest arguments...]
# --repeat N runs the whole set N times in a row (a stress run; CI runs it once) and stops at the
# first pass that fails, naming it.
set -euo pipefail
cd "$(dirname "$0")/.."
repeat=1
if [ "${1:-}" = "--repeat" ]; then
  repeat="${2:?usage: Tools/test-threads.sh [--repeat N] [ctest arguments...]}"
  case "$repeat" in
    ''|*[!0-9]*|0) echo "--repeat needs a positive count, not '$repeat'" >&2; exit 2 ;;
  esac
  shift 2
fi
# KAVRI_TSAN_BUILD_DIR names another build folder (a worktree's own).
build=${KAVRI_TSAN_BUILD_DIR:-build-tsan}
# Memory manager and allocators, threads and lock-free structures, the stream ring buffer, the job
# queue with fences, batches and background jobs, the asynchronous read manager, the profiler, the
# type registry and deferred destruction, the persistent store and loading thread, transform
# change dispatch and scene loading; and the other areas whose tests run threads: reports from
# several threads (Logging), shared curve caches (Math), the player's threads and background
# services (Player), shared type trees and cached file reads (Serialization), the boot settings
# read while written (Settings), property names, keywords and tags registered from many threads,
# material state blocks held by a render-thread stand-in (Shaders), the clock (Utilities), the device layer's lock-free buddy allocator and its threaded
# device: the command stream, the render thread, client waits, secondary clients and the stream
# block pool, the texture id map's lock-free readers, the Vulkan memory pools, completed fence value and release queue (GfxDevice), the render surface owner map's reader/writer lock (Images), mesh data
# released on worker threads and the vertex formats' lock-free declaration caches (Meshes), scene culling
# and render-node extraction jobs (Camera), the native input queue's producers on other threads
# (Input), line parameters released by a frame's geometry work on another thread and ribbon jobs racing the line and trail components' writes (Effects), the 2D ray intersection cast
# from job workers (Physics2D); and the managed runtime
# with its own threads (Mono: the table and the adapter's tests, and one program per runtime
# start-up scenario).
areas=(Memory Containers Threads Jobs Files Profiler Objects Assets Scene Physics2D
  Logging Math Player Serialization Settings Shaders Utilities GfxDevice Images Textures Mono Meshes Camera Graphics RenderLoops Input Effects)
# The areas since, one line each:
# the Director's worker buckets, handle and record pools and command stack
areas+=(Playables)
# particle arrays released by jobs on other threads
areas+=(ParticleSystem)
# the 3D physics step with its worker tasks, events and rays asked off the main thread
areas+=(Physics)
# the audio kit's mixer and loader threads against main-thread channel, sound and clock calls, and
# clips preloaded on the loading thread
areas+=(Audio)
# runtime navigation builds: planning on the builder's queue thread, hashing and tile jobs on the
# workers, results applied and operations cancelled on the main thread; the crowd's job steps
# (CrowdThreads: one crowd split into 1 to 16 jobs gives the same result)
# and the carving jobs (NavMeshCarving: tiles carved on 1 and 4 workers while data comes and goes)
# and the agents' transform write-back (NavMeshAgentWriteBack: one job per hierarchy)
areas+=(AI)
# the canvas batch chain on the job queue and its buffer write
areas+=(UI)
# clips, blend trees and state machines evaluated over shared constants; skin matrices of many
# renderers sharing one mesh from an Animator's pose on job workers
areas+=(Animation)
# sliced and tiled sprite geometry built by jobs while the main thread waits on their fences
areas+=(2D)
# tilemap chunks gathered and built by jobs while tile edits wait for them
areas+=(Tilemap)
# the screenshot writer thread encoding and writing while the next capture waits for it
areas+=(ScreenCapture)
# wind zone snapshots read by several threads while the main thread changes the zones
areas+=(Wind)
# the portal occlusion query split over six jobs and merged while culling jobs wait for it
areas+=(OcclusionCulling)
# Every runtime scenario program (Runtime/Mono/RuntimeTests/<Scenario>Tests.cpp) and every fuzz
# replay that starts the runtime (labelled Mono): found here, so that a new one cannot be left out.
runtime_programs=()
for scenario in Runtime/Mono/RuntimeTests/*Tests.cpp; do
  runtime_programs+=("$(basename "$scenario" .cpp)")
done
runtime_programs+=(ScriptStreamReadFuzzReplay JsonScriptObjectFuzzReplay ScriptFieldBindingFuzzReplay GUISkinFuzzReplay)
bash Tools/install-deps.sh
cmake -S . -B "$build" -G Ninja -DKAVRI_TSAN=ON >/dev/null
source Tools/build-or-explain.sh
kavri_build "$build" --target "${areas[@]/%/Tests}" "${runtime_programs[@]}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1 history_size=4 suppressions=$(pwd)/Tools/tsan.supp}"
# Each test carries its area as label.
labels="$(IFS='|'; echo "^(${areas[*]})\$")"
# The managed runtime's stop-the-world signals need Tools/tsan-runtime-signals.c preloaded: without
# it the checker holds the collector's suspend and restart signals back from the runtime's threads
# (seen: the finaliser thread queued on GC_allocate_ml while the collecting thread, holding it, waits
# in GC_stop_world for its acknowledgement; the finaliser thread left with every signal blocked after
# a held-back suspension). It changes only the runtime library's own calls, and switches on the
# collector's resending of a stop signal that a thread has not acknowledged (seen lost, never
# acknowledged, by the main thread waiting in pthread_join for the collecting worker).
# An absolute path: the tests run in the build folder.
signals_shim="$(cd "$build" && pwd)/libkavri-tsan-runtime-signals.so"
cc -O2 -Wall -Wextra -Werror -shared -fPIC -o "$signals_shim" Tools/tsan-runtime-signals.c -ldl
# The loader only warns about a library it cannot preload, and the hangs would come back unseen.
preload_check="$(LD_PRELOAD="$signals_shim" /bin/true 2>&1)" || true
if [ -n "$preload_check" ]; then
  echo "test-threads.sh: $signals_shim does not preload: $preload_check" >&2
  exit 1
fi
# The data-file byte-flip and truncation sweeps read thousands of damaged files on one thread:
# the plain builds visit every position, and here a seeded sample of them
# (Runtime/Testing/SweepPositions.h), since the instrumented full sweep takes its whole time limit.
export KAVRI_SWEEP_SAMPLE="${KAVRI_SWEEP_SAMPLE:-256}"
for ((pass = 1; pass <= repeat; ++pass)); do
  started=$SECONDS
  if ! LD_PRELOAD="$signals_shim${LD_PRELOAD:+:$LD_PRELOAD}" \
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -L "$labels" "$@"; then
    echo "Race checks: pass $pass of $repeat failed." >&2
    exit 1
  fi
  if [ "$repeat" -gt 1 ]; then
    echo "Race checks: pass $pass of $repeat passed in $((SECONDS - started)) s."
  fi
done
