#!/usr/bin/env bash
# Stored data is the same on both builds: the data builders of this build and of its peer (the
# i386 product and the host build) write the same game, the folders must be byte-identical, and
# each build's player must load the folder the other build wrote.
# Usage: Tools/cross-build-data.sh <this build dir> <peer build dir>
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
own="$(cd "${1:?usage: cross-build-data.sh <build> <peer build>}" && pwd)"
peer="$(cd "${2:?usage: cross-build-data.sh <build> <peer build>}" && pwd)"
scratch="$own/CrossBuildData"
# The players start their audio; it goes to SDL's dummy driver, never to a sound card.
export SDL_AUDIODRIVER=dummy

fail() {
  echo "cross-build-data: $*" >&2
  exit 1
}

# The words that run a build's programs on this host (empty: natively).
emulator_of() {
  sed -n 's/^KAVRI_EMULATOR:[A-Z]*=//p' "$1/CMakeCache.txt" | tr ';' ' '
}

for build in "$own" "$peer"; do
  [ -x "$build/KavriDataBuilder" ] && [ -x "$build/KavriPlayer" ] || fail "$build has no KavriDataBuilder and KavriPlayer: build both configurations first"
done

# A game with the demo's settings and scene, and a generated scene of many objects.
rm -rf "$scratch"
mkdir -p "$scratch"
cat > "$scratch/game.json" <<'JSON'
{
  "productName": "Cross Build",
  "companyName": "Kavri",
  "tags": ["Collectible"],
  "layers": { "8": "Pickups" },
  "scenes": [
    { "path": "Assets/Scenes/Tree.kavri", "objects": [
      { "name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10] },
      { "name": "World", "children": [
        { "name": "Coin", "tag": "Collectible", "layer": 8, "position": [1, 0.5, 0], "active": false } ] } ] },
    { "path": "Assets/Scenes/Many.kavri", "generate": { "count": 500, "components": 2 } }
  ]
}
JSON

for side in own peer; do
  build="${!side}"
  mkdir -p "$scratch/$side"
  # shellcheck disable=SC2046
  $(emulator_of "$build") "$build/KavriDataBuilder" "$scratch/game.json" "$scratch/$side/KavriPlayer_Data" \
    || fail "the data builder of $build failed"
done
# The runtime each folder ships (the adapter library, the assemblies each build compiled) is the
# build's own; the serialized data must be the same.
runtime_folders=(Managed Mono MonoBleedingEdge)
diff -r -x Managed -x Mono -x MonoBleedingEdge "$scratch/own/KavriPlayer_Data" "$scratch/peer/KavriPlayer_Data" >"$scratch/diff.txt" \
  || fail "the two builds wrote different data (see $scratch/diff.txt)"
for side in own peer; do
  mkdir -p "$scratch/$side-runtime"
  for folder in "${runtime_folders[@]}"; do
    cp -r "$scratch/$side/KavriPlayer_Data/$folder" "$scratch/$side-runtime/$folder" || fail "cannot keep the $side build's runtime"
  done
done

# A game whose scene carries the demo's script: each builder stores the script's fields through its
# own runtime. The serialized files must be the same; the runtime libraries and the compiled
# assemblies in the folder are each build's own.
cat > "$scratch/scripted.json" <<'JSON'
{
  "productName": "Cross Build Scripts",
  "scripting": { "assemblies": ["Assembly-CSharp.dll"] },
  "scenes": [
    { "path": "Assets/Scenes/Scripted.kavri", "objects": [
      { "name": "Game Controller", "scripts": [ { "script": "FrameCounter", "fields": { "frames": 42 } } ] },
      { "name": "Second Counter", "scripts": [ { "script": "FrameCounter" } ] } ] }
  ]
}
JSON
for side in own peer; do
  build="${!side}"
  # shellcheck disable=SC2046
  timeout -k 10 300 $(emulator_of "$build") "$build/KavriDataBuilder" "$scratch/scripted.json" "$scratch/$side/Scripted_Data" \
    || fail "the data builder of $build failed on the scripted game"
done
for file in globalgamemanagers globalgamemanagers.assets level0 boot.config "Resources/kavri default resources" "Resources/kavri_builtin_extra"; do
  cmp "$scratch/own/Scripted_Data/$file" "$scratch/peer/Scripted_Data/$file" >>"$scratch/diff.txt" \
    || fail "the two builds wrote different scripted data in $file (see $scratch/diff.txt)"
done

# A game whose scene bakes its navigation mesh: both builders bake through the engine's own
# heightfield stage and the system's Recast, whose i386 library computes in x87 arithmetic and so
# may round differently. Every other file must be the same; the baked navigation data is compared
# by structure (tiles, polygons, vertices, bounds within 1e-4).
cat > "$scratch/navigation.json" <<'JSON'
{
  "productName": "Cross Build Navigation",
  "scenes": [
    { "path": "Assets/Scenes/Navigation.kavri", "objects": [ { "name": "Ground", "position": [0, -0.1, 0] } ],
      "navMesh": { "boundsExtent": [20, 10, 20], "sources": [
        { "shape": "box", "position": [0, -0.1, 0], "size": [10, 0.2, 10] },
        { "shape": "box", "position": [2, 0.5, 2], "size": [2, 1, 2] },
        { "shape": "modifierBox", "position": [-2, 0, -2], "size": [3, 2, 3], "area": 2 } ] } }
  ]
}
JSON
for side in own peer; do
  build="${!side}"
  # shellcheck disable=SC2046
  $(emulator_of "$build") "$build/KavriDataBuilder" "$scratch/navigation.json" "$scratch/$side/Navigation_Data" >/dev/null \
    || fail "the data builder of $build failed on the navigation game"
  # shellcheck disable=SC2046
  $(emulator_of "$build") "$build/KavriDataBuilder" --navmesh-summary "$scratch/$side/Navigation_Data/level0" >"$scratch/$side-navigation.txt" \
    || fail "the data builder of $build cannot read back its navigation data"
done
for file in globalgamemanagers globalgamemanagers.assets boot.config "Resources/kavri default resources" "Resources/kavri_builtin_extra"; do
  cmp "$scratch/own/Navigation_Data/$file" "$scratch/peer/Navigation_Data/$file" >>"$scratch/diff.txt" \
    || fail "the two builds wrote different navigation-game data in $file (see $scratch/diff.txt)"
done
[ -s "$scratch/own-navigation.txt" ] || fail "the navigation game holds no baked navigation data"
paste "$scratch/own-navigation.txt" "$scratch/peer-navigation.txt" | awk '{
  n = NF / 2; for (i = 2; i <= 4; ++i) if ($i != $(i + n)) bad = 1;
  for (i = 5; i <= n; ++i) { d = $i - $(i + n); if (d < 0) d = -d; if (d > 1e-4) bad = 1 }
} END { exit bad }' || fail "the two builds baked navigation data of another structure (see $scratch/own-navigation.txt, $scratch/peer-navigation.txt)"
if cmp -s "$scratch/own/Navigation_Data/level0" "$scratch/peer/Navigation_Data/level0"; then
  echo "cross-build-data: the baked navigation data is byte-identical on both builds"
else
  echo "cross-build-data: the baked navigation data differs in bytes between the builds (i386 Recast rounds in x87 arithmetic) and is compared by structure: the same $(awk '{t += $2; p += $3} END {print t " tiles, " p " polygons"}' "$scratch/own-navigation.txt"), bounds within 1e-4"
fi

# Each player loads what the other build wrote: its own executable and runtime beside the other's
# data.
run_player() {
  local build="$1" folder="$2" runtime="$3"
  local name
  for name in "${runtime_folders[@]}"; do
    rm -rf "${folder:?}/KavriPlayer_Data/$name"
    cp -r "$runtime/$name" "$folder/KavriPlayer_Data/$name" || fail "cannot place the runtime of $build"
  done
  cp "$build/KavriPlayer" "$folder/KavriPlayer"
  mkdir -p "$folder/home"
  # shellcheck disable=SC2046
  HOME="$folder/home" timeout -k 10 120 $(emulator_of "$build") "$folder/KavriPlayer" \
    -batchmode -nographics -test-quit-after-frames 5 -logfile "$folder/player.log" \
    || fail "the player of $build exited with status $? on data written by the other build (log: $folder/player.log)"
  grep -q '^UnloadTime: [0-9.]* ms$' "$folder/player.log" || fail "the player of $build loaded no scene from the other build's data"
  if grep -q -i -e 'error' -e 'corrupted' "$folder/player.log"; then
    fail "the player of $build reports errors on the other build's data (log: $folder/player.log)"
  fi
}
run_player "$own" "$scratch/peer" "$scratch/own-runtime"
run_player "$peer" "$scratch/own" "$scratch/peer-runtime"
echo "cross-build-data: both builds write identical data and each reads the other's"
