# Cross-compiles for 64-bit Windows with MinGW-w64 in its POSIX thread model (the win32 model
# lacks std::mutex and std::thread). Programs are linked statically, so that an .exe runs
# without DLLs beside it, and the tests run under Wine from the Linux build tree:
#
#   cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/MinGW-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(rt_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${rt_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${rt_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${rt_mingw}-windres)

# Libraries and headers of the target only; the build's tools are the host's. Packages from
# both, so that the host's header-only nlohmann-json and CLI11 are found.
set(CMAKE_FIND_ROOT_PATH /usr/${rt_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# pkg-config must not offer the host's libraries for the target.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${rt_mingw}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest and gtest_discover_tests run the programs under Wine, in a prefix of the build tree
# (nothing goes to ~/.wine). wine64 itself: the "wine" wrapper warns that wine32 is missing.
find_program(RT_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT RT_WINE64)
  find_program(RT_WINE64 NAMES wine64 wine)
endif()
if(RT_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all
      WINEDLLOVERRIDES=mscoree,mshtml= ${RT_WINE64})
endif()
