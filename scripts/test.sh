#!/usr/bin/env bash
# Installs what is missing, checks that every C++ file is formatted, builds the normal
# configuration (warnings as errors) and the sanitizer one, and runs every test of both with
# ctest; meanwhile the Debian packages are built once (scripts/package.sh) and then checked.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
# Every C++ file as .clang-format has it; a file that is not is named, with what differs.
echo "== format"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z '*.cpp' '*.h'
else  # a tree that is not a checkout: every source file but the build trees'
  find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0
fi | xargs -0 clang-format --dry-run --Werror
# Leaks inside third-party libraries are not ours to mend; our own code is checked in full.
export LSAN_OPTIONS="suppressions=$(pwd)/tests/lsan.supp:print_suppressions=0"
# The packages build beside the two configurations; their log is kept for a failure.
mkdir -p build
scripts/package.sh >build/package.log 2>&1 &
packaging=$!
status=0
for config in normal sanitize; do
  echo "== $config: build"
  scripts/build.sh "$config"
  echo "== $config: test"
  ctest --test-dir "build/$config" --output-on-failure -j "$(nproc)" --timeout 300 || status=1
done
echo "== Debian packages"
if wait $packaging; then
  tests/install/package_test.sh build/packages io.github.tavrel.TavrelMonitor || status=1
else
  cat build/package.log
  status=1
fi
exit $status
