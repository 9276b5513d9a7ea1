# Helpers that register tests, fuzz targets and benchmarks the same way everywhere.
#
#   zq_add_unit_test(name SOURCES ... [LIBS ...])
#       A GoogleTest program that needs nothing outside temp dirs; runs anywhere.
#   zq_add_sandbox_test(name SOURCES ... [LIBS ...] [SUITES ...])
#       A GoogleTest program that touches system paths, the bus or the network. It runs
#       inside tests/system/sandbox with this build installed, and refuses to run elsewhere.
#       With SUITES, each named test suite is a CTest entry of its own (name_Suite), so
#       that a long program's suites run side by side.
#   zq_add_sandbox_script(name SCRIPT [ARGS ...])
#       A script run inside the sandbox with this build installed.
#   zq_add_fuzzer(name SOURCES ... [LIBS ...])
#       A libFuzzer target; built when ZQ_FUZZ is on (beside the tests, in the same build). Seed inputs go in corpus/<name>
#       beside the CMakeLists.txt that adds it.
#   zq_add_benchmark(name SOURCES ... [LIBS ...])
#       A benchmark program; built with the tests, never run by CTest.

# In a sanitizer build, test programs' own sources are compiled without optimisation: they
# spend their time waiting on sockets, daemons and files, not computing, and unoptimised
# code compiles in about two thirds of the time. The code under test keeps the build's
# optimisation level; the shared precompiled header is compiled like the sources using it.
# Test programs do not feed the fuzzers: they are compiled without libFuzzer's coverage
# instrumentation (the sanitizers stay), which would only add to their compile time. A
# test program's sources form one unit in a unity build.
function(zq_test_compile_options target)
  if(ZQ_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  endif()
  if(ZQ_FUZZ)
    target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE 0)
endfunction()

if(BUILD_TESTING)
  enable_testing()
  find_package(GTest REQUIRED)

  # With clang, every test program reuses one precompiled header of the heavy headers most
  # of them include (GoogleTest, GoogleMock, and Boost.Asio and jsoncpp through the protocol
  # library's headers), so they are parsed once per build, not once per test file. Test
  # programs are position-independent executables: the header is compiled the same way.
  # (g++ takes a shared header only from targets with the very same definitions.)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    include(ZqJson)
    find_package(Boost 1.74 REQUIRED COMPONENTS system)
    add_library(zq_test_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/TestPch.cpp)
    target_link_libraries(zq_test_pch PRIVATE
      GTest::gmock GTest::gtest zq_jsoncpp_headers Boost::system)
    set_target_properties(zq_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    # No time stamp in the header: the same sources give the same header, which a compiler
    # cache can then match.
    target_compile_options(zq_test_pch PRIVATE -fPIE "SHELL:-Xclang -fno-pch-timestamp")
    zq_test_compile_options(zq_test_pch)
    target_precompile_headers(zq_test_pch PRIVATE
      <gtest/gtest.h> <gmock/gmock.h>
      <boost/asio/io_context.hpp> <boost/asio/ip/tcp.hpp> <boost/asio/ip/udp.hpp> <json/json.h>
      <algorithm> <chrono> <functional> <map> <memory> <set> <string> <thread> <vector>)
  endif()
endif()

set(ZQ_SANDBOX "${CMAKE_SOURCE_DIR}/tests/system/sandbox")

function(zq_add_unit_test name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  zq_test_compile_options(${name})
  if(TARGET zq_test_pch)
    target_precompile_headers(${name} REUSE_FROM zq_test_pch)
  endif()
  # One CTest entry per program, not per test case: under the sanitizers starting a process
  # costs more than most of its cases, and a failing run names its cases in its output.
  # Pick cases with --gtest_filter.
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS unit TIMEOUT 300)
endfunction()

function(zq_add_sandbox_test name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;SUITES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} zq_sandbox_gtest_main GTest::gmock GTest::gtest)
  zq_test_compile_options(${name})
  if(TARGET zq_test_pch)
    target_precompile_headers(${name} REUSE_FROM zq_test_pch)
  endif()
  if(NOT T_SUITES)
    add_test(NAME ${name}
      COMMAND ${ZQ_SANDBOX} --build ${CMAKE_BINARY_DIR} -- $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES LABELS sandbox TIMEOUT 900)
    return()
  endif()
  foreach(suite IN LISTS T_SUITES)
    string(REGEX REPLACE "[^A-Za-z0-9]" "_" entry "${name}_${suite}")
    add_test(NAME ${entry}
      COMMAND ${ZQ_SANDBOX} --build ${CMAKE_BINARY_DIR} -- $<TARGET_FILE:${name}> --gtest_filter=${suite}.*)
    set_tests_properties(${entry} PROPERTIES LABELS sandbox TIMEOUT 900)
  endforeach()
endfunction()

function(zq_add_sandbox_script name script)
  if(NOT BUILD_TESTING)
    return()
  endif()
  add_test(NAME ${name}
    COMMAND ${ZQ_SANDBOX} --build ${CMAKE_BINARY_DIR} -- ${script} ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS sandbox TIMEOUT 900)
endfunction()

function(zq_add_fuzzer name)
  if(NOT ZQ_FUZZ)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY ZQ_FUZZERS ${name})
  # Seed inputs, when the component has any, live in corpus/<name> beside its CMakeLists.txt.
  set_property(GLOBAL APPEND PROPERTY ZQ_FUZZER_LINES
    "${name} $<TARGET_FILE:${name}> ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name}")
endfunction()

function(zq_add_benchmark name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} benchmark::benchmark)
  # Printed beside the figures: the build type of the benchmark library says nothing of ours.
  target_compile_definitions(${name} PRIVATE ZQ_BUILD_TYPE="${CMAKE_BUILD_TYPE}")
endfunction()
