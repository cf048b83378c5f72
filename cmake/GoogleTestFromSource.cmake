# GoogleTest for a cross build: the distribution ships no libraries for the
# target, only the sources (Debian's googletest package), so they are built
# here with the cross compiler. Gives GTest::gtest and GTest::gtest_main, the
# same targets find_package(GTest) gives a native build.
set(WARMDIAL_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for the target")
if(NOT EXISTS ${WARMDIAL_GOOGLETEST_SOURCE}/googletest/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${WARMDIAL_GOOGLETEST_SOURCE}: install Debian's googletest package")
endif()

set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)

# Someone else's code: built with its own warnings, never failing ours.
get_directory_property(warmdial_saved_options COMPILE_OPTIONS)
set(warmdial_options_for_googletest ${warmdial_saved_options})
list(REMOVE_ITEM warmdial_options_for_googletest -Werror)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${warmdial_options_for_googletest}")
add_subdirectory(${WARMDIAL_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${warmdial_saved_options}")
