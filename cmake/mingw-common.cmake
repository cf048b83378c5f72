# What the two Windows cross builds share; included by mingw-i686.cmake and
# mingw-x86_64.cmake after they have named the target triple in
# WARMDIAL_MINGW_TRIPLE and the wine loader that runs its programs in
# WARMDIAL_WINE_LOADER.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)

# The posix flavour of the compilers: its C++ runtime has std::thread and
# std::mutex. winpthreads is linked in statically with the rest.
find_program(WARMDIAL_MINGW_CXX NAMES ${WARMDIAL_MINGW_TRIPLE}-g++-posix ${WARMDIAL_MINGW_TRIPLE}-g++ REQUIRED)
find_program(WARMDIAL_MINGW_CC NAMES ${WARMDIAL_MINGW_TRIPLE}-gcc-posix ${WARMDIAL_MINGW_TRIPLE}-gcc REQUIRED)
set(CMAKE_CXX_COMPILER ${WARMDIAL_MINGW_CXX})
set(CMAKE_C_COMPILER ${WARMDIAL_MINGW_CC})
set(CMAKE_RC_COMPILER ${WARMDIAL_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${WARMDIAL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config would otherwise answer with the build machine's Linux libraries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${WARMDIAL_MINGW_TRIPLE}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Every program and library of these builds carries its C and C++ runtimes
# inside, so it needs nothing beyond the DLLs that come with Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Programs built here run under wine when ctest or a custom command starts them.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(WARMDIAL_WINE NAMES ${WARMDIAL_WINE_LOADER} PATHS /usr/lib/wine NO_DEFAULT_PATH)
  if(NOT WARMDIAL_WINE)
    find_program(WARMDIAL_WINE NAMES wine)
  endif()
  if(WARMDIAL_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${WARMDIAL_WINE})
  endif()
endif()
