#!/usr/bin/env bash
# Builds the Debian packages tavrel-monitor and velmora-sim: a release build without tests
# (nothing but Qt), with Debian's hardening flags, packed by CPack into build/packages/.
# Usage: scripts/package.sh   (JOBS sets the number of parallel build jobs)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_CXX_COMPILER=g++ -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build build/package -j "${JOBS:-$(nproc)}"
rm -rf build/packages
(cd build/package && cpack -G DEB -B "$(pwd)/../packages")
rm -rf build/packages/_CPack_Packages
echo "Packages:"
ls -1 "$(pwd)"/build/packages/*.deb
