# A layer is one folder of sources turned into one static library. Sources are
# gathered from the folder so that adding a file needs no edit here; platform
# variants carry a suffix and only this platform's variant is compiled.

# Keeps in the list named `var` only this platform's variants of sources
# (suffixed _posix or _win); Windows also leaves out the test files built on
# POSIX alone (PALLION_POSIX_ONLY_TESTS), whose skipping counterparts it
# builds instead.
function(pallion_keep_platform_variants var)
  set(found ${${var}})
  if(WIN32)
    list(FILTER found EXCLUDE REGEX "_posix\\.cpp$")
    foreach(posix_only IN LISTS PALLION_POSIX_ONLY_TESTS)
      list(FILTER found EXCLUDE REGEX "/${posix_only}$")
    endforeach()
  else()
    list(FILTER found EXCLUDE REGEX "_win\\.cpp$")
  endif()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

function(pallion_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
  pallion_keep_platform_variants(found)
  list(FILTER found EXCLUDE REGEX "/main\\.cpp$")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# pallion_layer(name dir [EXCLUDE regex] [EXTRA_SOURCES ...] [PUBLIC ...] [PRIVATE ...])
# A layer with no sources yet is an interface library, so that layers can be
# filled one at a time without touching the layers above them. EXCLUDE drops
# the sources that match, for a layer that chooses between two backends.
function(pallion_layer name dir)
  cmake_parse_arguments(L "" "EXCLUDE" "EXTRA_SOURCES;PUBLIC;PRIVATE" ${ARGN})
  pallion_sources(srcs ${dir})
  if(L_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${L_EXCLUDE}")
  endif()
  list(APPEND srcs ${L_EXTRA_SOURCES})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${L_PUBLIC})
  endif()
endfunction()

# One test program per folder of tests/, every *_test.cpp in it, registered
# with CTest test by test.
# Other .cpp files of the folder are its tests' own helpers and join the
# program, except in tests/support, whose helpers form a library of their own.
function(pallion_test_folder name dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(NOT found)
    return()
  endif()
  if(NOT dir MATCHES "/tests/support$")
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
  endif()
  # Tests of one platform's behaviour carry its suffix; the other platform
  # builds a file of the same tests that skip with the reason.
  pallion_keep_platform_variants(found)
  add_executable(${name} ${found})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  # Any test program may open a window, and with it the system libraries
  # whose lifelong memory only the sanitizer builds report.
  if(PALLION_LEAK_CHECK_SUPPRESSIONS)
    target_sources(${name} PRIVATE ${PALLION_LEAK_CHECK_SUPPRESSIONS})
  endif()
  target_compile_definitions(${name} PRIVATE
    PALLION_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PALLION_BINARY_DIR="${PROJECT_BINARY_DIR}"
    PALLION_VECTORS_DIR="${PALLION_VECTORS_DIR}"
    PALLION_TEST_KEY_PEM="${PALLION_TEST_KEY_PEM}"
    PALLION_TEST_NEXT_KEY_PEM="${PALLION_TEST_NEXT_KEY_PEM}"
    PALLION_TEST_ORIGIN_PORT=${PALLION_TEST_ORIGIN_PORT}
    PALLION_TEST_DISPLAY=${PALLION_TEST_DISPLAY}
    PALLION_PACKAGE_DIR="${PROJECT_BINARY_DIR}/dist"
    PALLION_NEXT_PACKAGE_DIR="${PROJECT_BINARY_DIR}/dist-next"
    PALLION_TEST_HELPER="$<TARGET_FILE:pallion-test-helper>")
  add_dependencies(${name} pallion-test-helper)
  # Tests that start servers on the fixed end-to-end port take turns.
  set(properties TIMEOUT 300)
  if(name STREQUAL "e2e_tests")
    list(APPEND properties RESOURCE_LOCK e2e_origin_port)
    add_dependencies(${name} package package-next pallion-publish)
  endif()
  # A cross build lists its tests when they run (under wine, in the test
  # session's own wine prefix), not while it builds; a hung test there ends
  # sooner, so that it cannot eat a test run's time.
  set(discovery "")
  if(CMAKE_CROSSCOMPILING)
    set(discovery DISCOVERY_MODE PRE_TEST)
    list(TRANSFORM properties REPLACE "^300$" "180")
    # Wine through a script that starts again only a program that never ran.
    set_target_properties(${name} PROPERTIES
      CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-test)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${discovery} PROPERTIES ${properties})
endfunction()
