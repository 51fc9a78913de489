# A layer is one folder of sources turned into one static library. Sources are
# gathered from the folder so that adding a file needs no edit here; platform
# variants carry a suffix and only this platform's variant is compiled.
function(pallion_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(WIN32)
    list(FILTER found EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER found EXCLUDE REGEX "_win\\.cpp$")
  endif()
  list(FILTER found EXCLUDE REGEX "/main\\.cpp$")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# pallion_layer(name dir [EXTRA_SOURCES ...] [PUBLIC ...] [PRIVATE ...])
# A layer with no sources yet is an interface library, so that layers can be
# filled one at a time without touching the layers above them.
function(pallion_layer name dir)
  cmake_parse_arguments(L "" "" "EXTRA_SOURCES;PUBLIC;PRIVATE" ${ARGN})
  pallion_sources(srcs ${dir})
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
function(pallion_test_folder name dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(NOT found)
    return()
  endif()
  add_executable(${name} ${found})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(${name} PRIVATE
    PALLION_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PALLION_BINARY_DIR="${PROJECT_BINARY_DIR}"
    PALLION_VECTORS_DIR="${PALLION_VECTORS_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
