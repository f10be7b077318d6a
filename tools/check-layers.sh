#!/usr/bin/env bash
# The layered build: every module a shared library linked with -z defs, so a
# module that uses one it does not link fails to link. Then the probe, which
# does exactly that, must fail, and for that reason.
set -euo pipefail
build="${1:?usage: check-layers.sh BUILD_DIR}"
jobs="${JOBS:-2}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCFGVAULT_LAYERED=ON \
    -DCFGVAULT_TESTS=OFF -DCFGVAULT_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs"
if output=$(cmake --build "$build" --target cfgvault_layering_probe 2>&1); then
    echo "check-layers: a module that uses the log without linking it was linked" >&2
    exit 1
fi
if ! grep -q "undefined reference to .*appendLogLine" <<<"$output"; then
    echo "check-layers: the probe failed, but not for its undeclared use:" >&2
    echo "$output" >&2
    exit 1
fi
echo "check-layers: every module links on its own; an undeclared use fails to link"
