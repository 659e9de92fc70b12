#!/bin/sh
# Installs the Debian packages Lunavelt builds and tests with, only when some are missing.
# Usage: scripts/install-deps.sh   (as root, or with sudo)
set -e
PKGS="build-essential cmake pkg-config qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins qt6-webengine-dev \
libgl-dev libxkbcommon-dev libxcb1-dev libpugixml-dev libgumbo-dev libcurl4-openssl-dev libvmime-dev xorriso \
libgtest-dev libgmock-dev googletest libbenchmark-dev libcpp-httplib-dev python3 python3-aiosmtpd \
xvfb xauth xdotool dbus-daemon at-spi2-core python3-gi gir1.2-atspi-2.0 imagemagick poppler-utils fonts-dejavu-core openbox qt6-translations-l10n \
clang libclang-rt-14-dev clang-format lld"
missing=""
for p in $PKGS; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends $missing
