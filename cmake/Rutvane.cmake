# Helpers shared by the subsystem folders.

# rv_library(NAME [DEPS ...]): one static library from every .cpp in the calling
# folder. A folder without sources yet still defines the target (as an interface
# library) so that dependants can name it.
function(rv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# rv_test_suite(SUBSYSTEM LIBS ...): the GoogleTest programs of tests/<subsystem>.
# A file's suffix chooses its label and program:
#   *_test.cpp -> unit, *_gltest.cpp -> gl, *_nettest.cpp -> net, *_slowtest.cpp -> slow.
# Files under tests/<subsystem>/support/ are linked into every program of the suite.
function(rv_test_suite sub)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  # Every test of the folder also carries its subsystem's label (a list in the
  # discovered tests' own properties would not survive discovery).
  set_property(DIRECTORY APPEND PROPERTY LABELS ${sub})
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  foreach(label unit gl net slow)
    if(label STREQUAL "unit")
      set(pattern "*_test.cpp")
    else()
      set(pattern "*_${label}test.cpp")
    endif()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
    if(NOT srcs OR NOT label IN_LIST RV_TEST_LABELS)
      continue()
    endif()
    set(exe test_${sub}_${label})
    add_executable(${exe} ${srcs} ${support})
    target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${exe} PRIVATE ${ARG_LIBS} rv_testsupport GTest::gtest GTest::gtest_main)
    # GoogleTest's headers dominate the compile time of every test file.
    target_precompile_headers(${exe} REUSE_FROM rv_testsupport)
    # The test environment is set by code linked into each program (see
    # tests/support/env): properties with lists do not survive test discovery.
    target_sources(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/env/test_env.cpp)
    if(label STREQUAL "gl")
      target_sources(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/env/gl_test_env.cpp)
    endif()
    gtest_discover_tests(${exe}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS ${label})
  endforeach()
endfunction()

# rv_bench(NAME SOURCE LIBS ...): one Google Benchmark program.
function(rv_bench name src)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE RV_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()
