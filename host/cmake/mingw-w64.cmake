# Cross build for 64-bit Windows with Debian's MinGW-w64 (POSIX threads flavour, for
# std::thread). Used by `make windows` (scripts/windows): cmake -DCMAKE_TOOLCHAIN_FILE=<this>.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MIRELO_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MIRELO_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MIRELO_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${MIRELO_MINGW}-windres)

# Libraries and headers come from the MinGW tree only (zlib: libz-mingw-w64-dev); programs
# run at build time are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${MIRELO_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The static zlib, so that the program needs no DLL beside it.
set(ZLIB_USE_STATIC_LIBS ON)

# The C and C++ runtimes and winpthread linked in: no MinGW DLL to ship.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Release programs are shipped without their symbol tables.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# Header-only libraries Debian ships for the build machine only (nlohmann JSON, Asio): only
# these are taken from the build machine's include folder (see MIRELO_ENTETES_SEULES in CMakeLists.txt).
set(MIRELO_ENTETES_HOTE /usr/include)

# Tests run under wine from CTest.
find_program(MIRELO_WINE NAMES wine64 wine)
if(MIRELO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MIRELO_WINE})
endif()
