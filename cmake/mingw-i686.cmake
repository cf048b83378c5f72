# 32-bit Windows with Debian's mingw-w64 cross compiler:
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR x86)
set(WARMDIAL_MINGW_TRIPLE i686-w64-mingw32)
set(WARMDIAL_WINE_LOADER wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# All floating point in SSE2 registers: the x87 unit would keep intermediate
# results in 80 bits and round them differently from every other build.
# 32-bit Windows promises only 4-byte stack alignment to a called function,
# and hosts built with other compilers keep no more, so the code realigns
# where it needs 16 bytes instead of assuming it.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mincoming-stack-boundary=2")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mincoming-stack-boundary=2")
