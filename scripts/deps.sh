#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need. Idempotent: when
# everything is present it only asks dpkg and returns at once.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache git
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libjpeg-dev libvorbis-dev libogg-dev
  libsdl2-dev libfreetype-dev libfontconfig-dev libsndfile1-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  fonts-ipafont-gothic fonts-ipafont-mincho fonts-dejavu-core
  clang libclang-rt-14-dev
  python3 python3-pil lua5.4 libpixman-1-dev
  xvfb xauth xfonts-base xdotool x11-utils openbox procps
  ffmpeg
  xclip
  xdg-utils shared-mime-info
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}" >&2
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
