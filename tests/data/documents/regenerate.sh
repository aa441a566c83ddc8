#!/bin/sh
# Rewrites the expected *.ref documents from the current builder after a deliberate change.
# Review `git diff tests/data/documents` before committing the result.
# usage: tests/data/documents/regenerate.sh [BUILD_FOLDER]   (default: build)
set -eu
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:-"$root/build"}
cmake --build "$build" --target tst_sidebysidedocument
CENDRY_REGENERATE_DOCUMENT_REFS=1 "$build/bin/tst_sidebysidedocument" fixtures
