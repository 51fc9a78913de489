# Cross-compiling for 64-bit Windows with Debian's mingw-w64, POSIX threads
# variant (std::thread, std::mutex and std::condition_variable need it), and
# running the target's programs (the release-key check, test discovery, the
# art painter) under wine.
#
# The prefix of the cross-built libraries (scripts/build-win-deps) comes from
# the cache variable PALLION_WIN_PREFIX or the environment variable of the
# same name.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_pallion_host x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_pallion_host}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_pallion_host}-g++-posix)
set(CMAKE_RC_COMPILER ${_pallion_host}-windres)
set(CMAKE_AR ${_pallion_host}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_pallion_host}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT PALLION_WIN_PREFIX)
  set(PALLION_WIN_PREFIX "$ENV{PALLION_WIN_PREFIX}")
endif()
if(NOT PALLION_WIN_PREFIX)
  message(FATAL_ERROR "Set PALLION_WIN_PREFIX to the prefix that scripts/build-win-deps prints")
endif()
# try_compile and try_run projects read this file again and need the prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PALLION_WIN_PREFIX)

# Libraries, headers and packages come from the prefix and the compiler's own
# sysroot, never from the build machine; programs (pkg-config, openssl,
# wine) are the build machine's.
set(CMAKE_FIND_ROOT_PATH ${PALLION_WIN_PREFIX} /usr/${_pallion_host})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_PREFIX_PATH ${PALLION_WIN_PREFIX})
set(ENV{PKG_CONFIG_LIBDIR} "${PALLION_WIN_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Static libraries are preferred to import libraries, and the GCC runtime
# (libgcc, libstdc++, winpthread) is linked in: an executable needs no DLL
# beside it but the system's own.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .dll.a .lib)
set(OPENSSL_USE_STATIC_LIBS TRUE)
set(ZLIB_USE_STATIC_LIBS TRUE)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Boost.Beast's translation units hold more sections than plain COFF allows.
# At -O0 even the big-object format is not enough (the section-name table
# outgrows what GNU as can address), so the windows preset builds at -O1.
set(CMAKE_C_FLAGS_INIT "-Wa,-mbig-obj")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-mbig-obj")

find_program(PALLION_WINE NAMES wine64 wine PATHS /usr/lib/wine
             DOC "wine, which runs the target's programs on this machine")
if(PALLION_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PALLION_WINE})
endif()
