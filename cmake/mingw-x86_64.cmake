# 64-bit Windows with Debian's mingw-w64 cross compiler:
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(WARMDIAL_MINGW_TRIPLE x86_64-w64-mingw32)
set(WARMDIAL_WINE_LOADER wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
