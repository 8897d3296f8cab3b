#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Quillcast needs.
# Idempotent and non-interactive; uses sudo only when not already root.
set -euo pipefail

build_packages=(
  build-essential cmake ninja-build pkg-config git ccache clang-format
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev qcoro-qt6-dev libqt6opengl6-dev
  libavcodec-dev libavformat-dev libavdevice-dev libavfilter-dev libavutil-dev
  libswscale-dev libswresample-dev libx264-dev libx265-dev
  libxcb1-dev libxcb-xfixes0-dev libxcb-randr0-dev libxcb-shm0-dev libxcb-shape0-dev
  libxcb-composite0-dev libxcb-render0-dev libxcb-render-util0-dev libxcb-damage0-dev
  libxcb-xinput-dev libxcb-xkb-dev libxcb-keysyms1-dev libxcb-xtest0-dev libxcb-ewmh-dev
  libxcb-icccm4-dev libxcb-screensaver0-dev
  libxkbcommon-dev libxkbcommon-x11-dev libpulse-dev libcanberra-dev
  nlohmann-json3-dev libimagequant-dev libgif-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core
)
test_packages=(
  xvfb xauth dbus dbus-x11 openbox trayer pulseaudio pulseaudio-utils x11-utils x11-xserver-utils xdotool xterm ffmpeg
  # A desktop font whose digits differ in width: running times must not take them from it.
  fonts-cantarell
  gstreamer1.0-tools
)
# Qt Multimedia's GStreamer backend crashes without these plugins.
media_runtime=(
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav gstreamer1.0-pulseaudio
)

# Opening a file and mailing it go through the desktop's own tools (xdg-open, xdg-email).
desktop_runtime=(xdg-utils)

want=("${build_packages[@]}" "${test_packages[@]}" "${media_runtime[@]}" "${desktop_runtime[@]}")
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q "${missing[@]}"
