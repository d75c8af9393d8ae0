#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and only those missing.
# Running it again when everything is present costs nothing. With --fuzz it adds what the
# fuzz targets need: clang 14's compiler runtime (libFuzzer, sanitizers) and OpenMP.
set -euo pipefail

packages=(
  g++ cmake make
  # clang 14 compiles the device-code modules to PTX in the tests (no CUDA toolkit needed).
  clang-14
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libnetcdf-dev netcdf-bin libhdf5-dev hdf5-tools
  gdal-bin libxml2-utils
  # Headless QGIS opens the map results (rasters, meshes) as a user would.
  python3-qgis qgis-providers
  # meshio reads the quadtree library's VTK files back in its tests.
  python3-meshio
)
if [[ ${1:-} == --fuzz ]]; then
  packages+=(libclang-rt-14-dev libomp-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
