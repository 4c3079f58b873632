# Shared by scripts/run and scripts/test: where the project is, and how missing
# Debian packages get installed.
set -euo pipefail

ZEMRA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Packages the program needs to build and run.
ZEMRA_BUILD_PACKAGES=(cmake make g++ pkg-config qtbase5-dev qtbase5-dev-tools libqt5serialport5-dev
    fonts-dejavu-core)
# Packages the tests need on top: the simulator's Modbus stack, an independent master,
# the pseudo-terminal relay, the X server for the real-window test and its helpers.
ZEMRA_TEST_PACKAGES=(libmodbus-dev mbpoll socat util-linux xvfb xauth x11-utils xdotool
    imagemagick python3)

# ensure_packages PKG...: installs the packages that are not installed yet. As root this
# runs apt-get; otherwise it prints the exact command and fails.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -q
        apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
    else
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
        return 1
    fi
}

jobs_count() { nproc 2>/dev/null || echo 2; }
