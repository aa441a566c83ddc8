#!/bin/sh
# Rewrites the expected JSON of cendry-cli from the current build after a deliberate change.
# Review `git diff tests/data/cli` before committing the result.
# usage: tests/data/cli/regenerate.sh [BUILD_FOLDER]   (default: build)
set -eu
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:-"$root/build"}
cmake --build "$build" --target tst_clijsonbytes cendry-cli
CENDRY_REGENERATE_CLI_REFS=1 "$build/bin/tst_clijsonbytes"
