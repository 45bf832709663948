#!/usr/bin/env bash
set -uo pipefail
source "$(dirname "$0")/../showcase-lib.sh"
run="$1"
for log in headless glcore vulkan; do
  showcase_no_errors "$run/$log.log" "$log run"
done
