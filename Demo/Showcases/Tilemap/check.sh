#!/usr/bin/env bash
set -u
run="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../showcase-lib.sh"
for log in headless glcore vulkan; do
  showcase_no_errors "$run/$log.log" "the $log run"
  showcase_require_line "$run/$log.log" "Crate rests at y" "the $log run's crate"
done
