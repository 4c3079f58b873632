# The second toolkit build: 32-bit x86 without SSE or SSE2, against Debian's i386
# multiarch Qt 5 (which is itself compiled without SSE2).
#
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-nosse.cmake \
#         -DZEMRA_SIM_EXECUTABLE=<native build>/zemra-sim
#
# The simulator is built when the i386 libmodbus is installed (libmodbus-dev:i386), as for
# the i386 package; the tests run a native one, so scripts/test leaves it out.
#
# Packages (scripts/test --i386 installs them): g++-i686-linux-gnu, qemu-user,
# qtbase5-dev:i386, libqt5serialport5-dev:i386, libqt5gui5:i386 (xcb platform plugin),
# libx11-dev:i386 and libxtst-dev:i386 (real-window test), libmodbus-dev:i386 (simulator),
# libmosquitto-dev:i386 (zemra-cli's MQTT output), and the native qtbase5-dev-tools and
# libtoml11-dev (zemra-cli's device profiles: header only, one package for every
# architecture, found by its header in /usr/include as in the native build).

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)

# Debian's multiarch tuple for this target is i386-linux-gnu, not the compiler's
# i686-linux-gnu: it names the directories find_package() and find_library() search
# (/usr/lib/i386-linux-gnu/cmake/Qt5 and the libraries beside it).
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(Qt5_DIR /usr/lib/i386-linux-gnu/cmake/Qt5 CACHE PATH "Qt 5 of the i386 build")
# pkg-config (libmodbus of the simulator, libmosquitto of zemra-cli) reads the target's .pc
# files, not the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)
# The Debian architecture of the packages this build makes (scripts/package --arch i386).
set(ZEMRA_DEB_ARCH i386)

# The whole build is our own code (Qt comes prebuilt), so the flags go everywhere.
# x87 arithmetic, no SSE register and no SSE instruction; tests/check_no_sse.sh proves
# it on the objects.
set(ZEMRA_NOSSE_FLAGS "-march=i686 -mno-sse -mno-sse2 -mfpmath=387")
set(CMAKE_C_FLAGS_INIT "${ZEMRA_NOSSE_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${ZEMRA_NOSSE_FLAGS}")

# The kernel here does not execute i386 programs, so CTest runs every test program of
# this build under the user-mode emulator. The i386 loader and libraries come from the
# multiarch packages in the host's own root, so no -L prefix is needed.
find_program(ZEMRA_QEMU_I386 qemu-i386)
if(NOT ZEMRA_QEMU_I386)
    message(FATAL_ERROR "qemu-i386 not found: install the qemu-user package")
endif()
# qemu-i386 emulates a CPU with SSE2 unless told otherwise, so an SSE2 instruction anywhere
# in the stack (our code, Qt, a plugin, libc) would run unnoticed. The tests run on a
# Pentium II instead, which has no SSE at all: such an instruction ends the test with
# SIGILL. The test programs pass the same model on as QEMU_CPU to the i386 programs they
# start under the emulator themselves.
set(ZEMRA_QEMU_CPU pentium2 CACHE STRING "CPU model qemu-i386 emulates for the tests")
set(CMAKE_CROSSCOMPILING_EMULATOR "${ZEMRA_QEMU_I386};-cpu;${ZEMRA_QEMU_CPU}")

# moc, uic and rcc must run on the build machine. Debian's i386 Qt5 CMake packages
# already point at /usr/lib/qt5/bin, which qtbase5-dev-tools (Multi-Arch: foreign)
# fills with the amd64 programs; only a missing amd64 package needs a clear word here.
foreach(_zemra_qt_tool moc uic rcc)
    if(NOT EXISTS /usr/lib/qt5/bin/${_zemra_qt_tool})
        message(FATAL_ERROR "/usr/lib/qt5/bin/${_zemra_qt_tool} is missing: install the "
                            "native qtbase5-dev-tools package")
    endif()
endforeach()
