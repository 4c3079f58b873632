# Shared by scripts/run and scripts/test: where the project is, and how missing
# Debian packages get installed.
set -euo pipefail

ZEMRA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Packages the program needs to build and run; fonts-liberation holds the narrow font that
# the window's fixed form is fitted to (app/formfont.cpp); qttools5-dev-tools has lrelease,
# which compiles the translations of zemra-cli and zemra-sim, and lupdate
# (scripts/update-translations); libmosquitto-dev carries zemra-cli's MQTT output;
# libtoml11-dev reads its device profiles (header only, Architecture: all, so that the one
# package serves the i386 build too: no :i386 twin, and none is needed at run time).
ZEMRA_BUILD_PACKAGES=(cmake make g++ pkg-config qtbase5-dev qtbase5-dev-tools libqt5serialport5-dev
    qttools5-dev-tools fonts-dejavu-core fonts-liberation libmosquitto-dev libtoml11-dev)
# Packages the tests need on top: the simulator's Modbus stack, an independent master,
# the pseudo-terminal relay, the X server and client libraries of the real-window test (X11,
# and XTEST for its mouse and keyboard), the formatter that checks the sources,
# prometheus for promtool, which checks zemra-cli's metrics textfile, the MQTT broker, its
# clients and openssl (the TLS test's certificates) of zemra-cli's MQTT test; chromium
# renders the report headless (screenshot, PDF, DOM) and poppler-utils' pdfinfo counts the
# PDF's pages; python3 runs bench/plant-life, whose short round is a test.
ZEMRA_TEST_PACKAGES=(libmodbus-dev mbpoll socat xvfb libx11-dev libxtst-dev clang-format prometheus
    mosquitto mosquitto-clients openssl chromium poppler-utils python3)

# Packages that build and check the Debian package (scripts/package): CPack's DEB generator
# computes the dependencies with dpkg-shlibdeps (dpkg-dev) and checks the files with file;
# help2man writes the man pages of zemra-sim and zemra-cli from their --help, the Russian
# pages under the ru_RU.UTF-8 locale (locales: ensure_locale); lintian,
# desktop-file-validate and appstreamcli judge the package, its menu entry and its AppStream
# metainfo; systemd's systemd-analyze verifies the service's unit (no systemd as PID 1 needed).
ZEMRA_PACKAGE_PACKAGES=(dpkg-dev file help2man locales lintian desktop-file-utils appstream
    systemd)
# The icon's renderer (scripts/make-icon), only for changing the committed icons.
ZEMRA_ICON_PACKAGES=(librsvg2-bin)
# The fuzz build (scripts/fuzz): clang with libFuzzer and the sanitizer runtimes. The
# sanitizer build of the suite (scripts/test --asan) uses gcc's own, which g++ brings.
ZEMRA_FUZZ_PACKAGES=(clang libclang-rt-dev)

# The second build, for the toolkit compiled without SSE2: the i386 cross compiler, the
# user-mode emulator that runs its tests, and Debian's i386 Qt (the native moc, uic and
# rcc of qtbase5-dev-tools serve it) with its xcb platform plugin (libqt5gui5:i386), and
# the i386 X client libraries of the real-window test. The simulator, Xvfb and the other
# test tools stay native; the i386 package (scripts/package --arch i386) builds its
# simulator on the i386 libmodbus.
ZEMRA_I386_PACKAGES=(g++-i686-linux-gnu qtbase5-dev:i386 libqt5serialport5-dev:i386
    libqt5gui5:i386 libx11-dev:i386 libxtst-dev:i386 libmodbus-dev:i386 libmosquitto-dev:i386)

# ensure_packages PKG...: installs the packages that are not installed yet; a name with
# a foreign architecture (pkg:i386) first adds that architecture to dpkg. As root this
# runs apt-get; otherwise it prints the exact commands and fails.
ensure_packages() {
    local missing=() archs=()
    local pkg arch
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
            if [[ $pkg == *:* ]]; then
                arch=${pkg##*:}
                if [ "$arch" != "$(dpkg --print-architecture)" ] &&
                    ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
                    archs+=("$arch")
                fi
            fi
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    # One entry per architecture.
    mapfile -t archs < <(printf '%s\n' "${archs[@]}" | sort -u | sed '/^$/d')
    if [ "$(id -u)" -eq 0 ]; then
        for arch in "${archs[@]}"; do
            echo "Adding the package architecture $arch"
            dpkg --add-architecture "$arch"
        done
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -q -o DPkg::Lock::Timeout=600
        apt-get install -y -q -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}" </dev/null
    else
        echo "Missing packages. Install them with:" >&2
        for arch in "${archs[@]}"; do
            echo "  sudo dpkg --add-architecture $arch" >&2
        done
        echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
        return 1
    fi
}

# ensure_locale LOCALE: generates a locale such as ru_RU.UTF-8 when the system lacks it
# (Debian generates none but C.UTF-8 by itself). As root this runs localedef; otherwise it
# prints the exact command and fails.
ensure_locale() {
    local locale=$1
    local normalised=${locale/UTF-8/utf8}
    if locale -a 2>/dev/null | grep -qx "$normalised"; then
        return 0
    fi
    if [ "$(id -u)" -eq 0 ]; then
        echo "Generating the locale $locale"
        localedef -i "${locale%%.*}" -f UTF-8 "$locale"
    else
        echo "The locale $locale is missing. Generate it with:" >&2
        echo "  sudo localedef -i ${locale%%.*} -f UTF-8 $locale" >&2
        return 1
    fi
}

# ensure_qemu_user: qemu-i386 of version 8.0 or later. Qt 5.15 starts a child process
# (QProcess: socat of the virtual ports, the simulator) with clone(CLONE_PIDFD), which
# qemu-user 7.2 refuses, so every QProcess fails under it. Debian 12 ships 7.2 and has a
# newer one in its backports suite, which is then added to apt's sources and used for
# this one package.
ensure_qemu_user() {
    local have candidate codename uri suite
    have=""
    # Absent on a fresh machine: that is a finding here, not a failure of the script.
    if command -v qemu-i386 >/dev/null 2>&1; then
        have=$(qemu-i386 --version 2>/dev/null | sed -n '1s/^qemu-i386 version \([0-9][0-9.]*\).*/\1/p') || have=""
    fi
    if [ -n "$have" ] && dpkg --compare-versions "$have" ge 8.0; then
        return 0
    fi
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    suite="$codename-backports"
    if [ "$(id -u)" -ne 0 ]; then
        echo "qemu-user 8.0 or later is needed (found: ${have:-none}); on Debian 12 install it" >&2
        echo "from $suite: sudo apt-get install -y -t $suite qemu-user" >&2
        return 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q -o DPkg::Lock::Timeout=600
    candidate=$(apt-cache policy qemu-user | sed -n 's/^ *Candidate: //p')
    if [ -n "$candidate" ] && [ "$candidate" != "(none)" ] &&
        dpkg --compare-versions "$candidate" ge 1:8.0; then
        apt-get install -y -q --no-install-recommends qemu-user </dev/null
        return 0
    fi
    # grep and awk read to the end: an early exit would break apt-get's pipe under pipefail.
    if ! apt-get indextargets --format '$(RELEASE)' | grep -x "$suite" >/dev/null; then
        # The backports suite lives beside the release, on the same mirror.
        uri=$(apt-get indextargets --format '$(RELEASE) $(REPO_URI)' |
            awk -v r="$codename" '$1 == r && !found { print $2; found = 1 }')
        if [ -z "$codename" ] || [ -z "$uri" ]; then
            echo "qemu-user ${candidate:-none} is too old and no $suite source can be derived" >&2
            return 1
        fi
        echo "Adding the apt source $suite ($uri) for qemu-user"
        printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n' \
            "$uri" "$suite" /usr/share/keyrings/debian-archive-keyring.gpg \
            >"/etc/apt/sources.list.d/$suite.sources"
        apt-get update -q -o DPkg::Lock::Timeout=600
    fi
    apt-get install -y -q --no-install-recommends -t "$suite" qemu-user </dev/null
}

jobs_count() { nproc 2>/dev/null || echo 2; }

# calling_user: the user on whose behalf root runs this script (SUDO_USER under sudo), or
# nothing when the script runs as that user already or root called it directly.
calling_user() {
    if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ] &&
        id -u "$SUDO_USER" >/dev/null 2>&1; then
        echo "$SUDO_USER"
    fi
}

# as_calling_user USER COMMAND...: runs the command as USER (with that user's HOME), or as
# is when USER is empty. exec_as_calling_user does the same in place of the shell.
as_calling_user() {
    local user=$1
    shift
    if [ -n "$user" ]; then
        runuser -u "$user" -- "$@"
    else
        "$@"
    fi
}
exec_as_calling_user() {
    local user=$1
    shift
    if [ -n "$user" ]; then
        exec runuser -u "$user" -- "$@"
    fi
    exec "$@"
}

# hand_over_build DIR USER: the build folder belongs to USER, who builds in it: made for USER
# when missing (the checkout may not be writable by USER), and given to USER when an earlier
# run as root left it behind.
hand_over_build() {
    local dir=$1 user=$2
    if [ ! -d "$dir" ]; then
        install -d -o "$user" -g "$(id -gn "$user")" "$dir"
    elif [ -n "$(find "$dir" ! -user "$user" -print -quit)" ]; then
        echo "Giving $dir to $user (an earlier run as root built it)"
        chown -R "$user:$(id -gn "$user")" "$dir"
    fi
}
