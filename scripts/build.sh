#!/usr/bin/env bash
# Configures and builds one configuration: `normal` (g++, warnings as errors) or `sanitize` (clang with address and
# undefined-behaviour sanitizers, and the fuzz targets). Usage: scripts/build.sh normal|sanitize
set -euo pipefail
cd "$(dirname "$0")/.."

config=${1:-normal}
jobs=$(nproc)
case "$config" in
  normal)
    cmake -S . -B build/normal -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER=g++ -DTAVREL_WERROR=ON >/dev/null
    ;;
  sanitize)
    cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DTAVREL_SANITIZE=ON \
      -DTAVREL_BENCHMARKS=OFF -DCMAKE_CXX_COMPILER=clang++ >/dev/null
    ;;
  *)
    echo "usage: $0 normal|sanitize" >&2
    exit 2
    ;;
esac
cmake --build "build/$config" -j "$jobs"
