#!/usr/bin/env bash
# Where the instructions of a scene load go, per stored object: runs the immediate scene load
# benchmark (bench/SceneLoadBench.cpp) under callgrind and prints the inclusive counts of its
# steps divided by the objects loaded (every load of the run: the untimed first one included).
# The teardown between loads is left out. Works on the host and the i386 benchmark program.
# Usage: Tools/scene-load-instructions.sh [KavriBench program] [objects per load]
set -euo pipefail
cd "$(dirname "$0")/.."
bench="$(realpath "${1:-build-host/KavriBench}")"
objects="${2:-40000}"
command -v valgrind >/dev/null || { echo "scene-load-instructions: valgrind is not installed" >&2; exit 2; }
[ -x "$bench" ] || { echo "scene-load-instructions: no benchmark program at $bench" >&2; exit 2; }
out="$(mktemp /tmp/kavri-scene-callgrind-XXXXXX)"
trap 'rm -f "$out" "$out.calling" "$out.caller"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out" "$bench" --benchmark_filter='BM_SceneLoadImmediate/' >/dev/null 2>&1
callgrind_annotate --inclusive=yes --tree=calling --threshold=100 "$out" 2>/dev/null >"$out.calling"
callgrind_annotate --inclusive=yes --tree=caller --threshold=100 "$out" 2>/dev/null >"$out.caller"

# The inclusive count of a function, and the summed counts of its callees whose names hold a text.
inclusive() { awk -v f="$1" 'index($0, "*  ???:" f) { gsub(",", "", $1); print $1; found = 1; exit } END { if (!found) print 0 }' "$out.calling"; }
callees() {
  awk -v f="$1" -v c="$2" 'index($0, "*  ???:" f) { inside = 1; next } inside && /^$/ { exit }
    inside && index($0, c) { gsub(",", "", $1); sum += $1 } END { print sum + 0 }' "$out.calling"
}
loads="$(awk 'index($0, "< ") && index($0, "PreloadQueue::ProcessSingleOperation") { last = $0 }
  index($0, "*  ???:LoadSceneOperation::Perform()") { if (match(last, /\(([0-9,]+)x\)/)) { n = substr(last, RSTART + 1, RLENGTH - 3); gsub(",", "", n); print n }; exit }' "$out.caller")"
[ -n "$loads" ] && [ "$loads" -gt 0 ] || { echo "scene-load-instructions: no scene load in the profile" >&2; exit 1; }
per=$((loads * objects))
row() { printf '%-64s %8d\n' "$1" $(( $2 / per )); }

file_read='(anonymous namespace)::BenchSceneFile::ReadObject'
# A file's objects are read with the integration mutex held through a run of reads
# (ReadPendingObjectHeld), or let go for each read (ReadPendingObjectLocked).
reading='PersistentStore::ReadPendingObjectHeld'
[ "$(inclusive "$reading")" -gt 0 ] || reading='PersistentStore::ReadPendingObjectLocked'
producing='PersistentStore::ProduceForReferenceLocked'
[ "$(inclusive "$producing")" -gt 0 ] || producing='PersistentStore::ProduceForReferenceWithStoreMutex'
perform="$(inclusive 'LoadSceneOperation::Perform()')"
integrate="$(inclusive 'LoadSceneOperation::IntegrateMainThread()')"
echo "instructions per stored object ($loads loads of $objects objects, $(basename "$bench"))"
row "whole load (loading thread and integration)" $((perform + integrate))
row "loading thread (LoadSceneOperation::Perform)" "$perform"
row "  read and transfer of the stored bytes" $(( $(inclusive "$file_read") - $(callees "$file_read" 'FindOrLoadObject(') ))
row "  references met while reading (FindOrLoadObject)" "$(callees "$file_read" 'FindOrLoadObject(')"
row "    of which object creation" "$(callees "$producing" 'ProducePendingLocked')"
row "  creation of the listed objects" "$(callees "$reading" 'ProducePendingLocked')"
row "  integration mutex round trips" $(( $(callees 'PersistentStore::ReadFileObjectsInOrder' 'Mutex::') + $(callees "$reading" 'Mutex::') ))
row "  progress (LoadProgress::Report, ReportBatch and Advance)" $(( $(inclusive 'LoadProgress::Report(') + $(inclusive 'LoadProgress::ReportBatch') - $(callees 'LoadProgress::Report(' 'LoadProgress::ReportBatch') + $(inclusive 'LoadProgress::Advance') ))
row "  pending-table steps around each read" $(( $(inclusive "$reading") - $(callees "$reading" "$file_read") - $(callees "$reading" 'ProducePendingLocked') - $(callees "$reading" 'Mutex::') - $(callees "$reading" 'LoadProgress::Report') ))
row "  id and type lists (CollectLocalIDsAndTypes)" "$(inclusive 'PersistentStore::CollectLocalIDsAndTypes')"
row "  hand-over to the awake queue (ExtractPendingObjects)" "$(inclusive 'PersistentStore::ExtractPendingObjects')"
row "main thread (LoadSceneOperation::IntegrateMainThread)" "$integrate"
row "  instance-id map inserts" "$(inclusive 'AwakeFromLoadQueue::RegisterAllInInstanceIDMap()')"
row "  awake from load" "$(inclusive 'AwakeFromLoadQueue::AwakeAllFromLoad()')"
row "    of which transform hierarchies" "$(inclusive 'Transform::RebuildHierarchy')"
