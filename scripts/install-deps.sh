#!/usr/bin/env bash
# Installs the Debian 12 packages Tarnwick needs. Idempotent: only missing
# packages are installed. Usage: install-deps.sh [run|test|bench]
# (test builds compile the benchmarks too, so they take the bench packages).
set -euo pipefail

mode=${1:-run}

build_pkgs=(
  build-essential cmake ninja-build ccache pkg-config python3
  libsdl2-dev libsdl2-mixer-dev libimgui-dev libfmt-dev libtomlplusplus-dev
  nlohmann-json3-dev libconcurrentqueue-dev libxxhash-dev libzstd-dev libstb-dev
  libcurl4-openssl-dev libssl-dev libabsl-dev libvulkan-dev libshaderc-dev glslang-tools
  glslang-dev spirv-tools libdbus-1-dev libgtk-3-dev
  libgtest-dev libgmock-dev libbenchmark-dev clang-format
  sox libsox-fmt-all vorbis-tools fonts-noto-cjk fonts-dejavu-core libx11-dev libxtst-dev
)
# The UI font atlas is made at run time from these fonts.
run_pkgs=(mesa-vulkan-drivers libvulkan1 xdg-utils fonts-dejavu-core fonts-noto-cjk)
test_pkgs=(
  mesa-vulkan-drivers vulkan-tools vulkan-validationlayers xvfb xauth
  imagemagick ffmpeg dbus dbus-daemon procps xdotool evilwm util-linux openssl
)
# Reference implementations the benchmarks measure against.
bench_pkgs=(libavcodec-dev)

pkgs=("${build_pkgs[@]}" "${run_pkgs[@]}")
if [ "$mode" = test ]; then
  pkgs+=("${test_pkgs[@]}" "${bench_pkgs[@]}")
elif [ "$mode" = bench ]; then
  pkgs+=("${bench_pkgs[@]}")
fi

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo_cmd=()
else
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
