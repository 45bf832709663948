# Sourced by the test scripts. kavri_build DIR [cmake --build arguments...] builds DIR; when that
# fails it builds once more on one job, so that a step that failed for want of memory gets its
# second chance, and if it fails again prints only the failing steps' errors (a link step's command
# line alone runs to hundreds of kilobytes) with the disk and memory left.
kavri_build() {
  local dir=$1
  shift
  cmake --build "$dir" "$@" && return 0
  echo "Building $dir failed; building again on one job." >&2
  local log="$dir/failed-build.log"
  if cmake --build "$dir" "$@" -j1 > "$log" 2>&1; then
    echo "Building $dir on one job succeeded." >&2
    return 0
  fi
  echo "Building $dir failed again; its errors (whole log in $log):" >&2
  grep -E "^FAILED:|error|Error|No space|[Kk]illed|signal|undefined reference|multiple definition|cannot find" "$log" \
    | grep -v -- "-o [^ ]*\.o -c \|Linking\|^\[" | cut -c1-400 | head -60 >&2
  df -h "$dir" >&2 || true
  free -m >&2 || true
  return 1
}
