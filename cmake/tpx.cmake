# Helpers shared by the tests, fuzz targets and benchmarks.

# tpx_add_test(NAME SOURCES...): a GoogleTest program linked with the engine core,
# registered with CTest test by test.
function(tpx_add_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE tpx_core GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE TPX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             TPX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# tpx_add_fuzz(NAME SOURCES...): a fuzz target defining LLVMFuzzerTestOneInput.
# Always built as a replay program that the test run feeds every file of
# fuzz/corpus/NAME/; with TPX_FUZZ (clang) also built as a libFuzzer binary.
function(tpx_add_fuzz name)
  add_executable(fuzz_${name}_replay ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp ${ARGN})
  target_link_libraries(fuzz_${name}_replay PRIVATE tpx_core)
  if(TPX_TESTS)
    add_test(NAME fuzz_corpus_${name}
             COMMAND fuzz_${name}_replay ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
  endif()
  if(TPX_FUZZ)
    add_executable(fuzz_${name} ${ARGN})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE tpx_core -fsanitize=fuzzer)
  endif()
endfunction()

# tpx_add_bench(NAME SOURCES...): a Google Benchmark program; never part of the test run.
function(tpx_add_bench name)
  add_executable(bench_${name} ${ARGN})
  target_link_libraries(bench_${name} PRIVATE tpx_core benchmark::benchmark benchmark::benchmark_main)
endfunction()

# A backend the tpx program opens when first needed (src/platform/modules.h): a shared module
# tpx-NAME.so built and installed beside the program from SOURCES, linked with LIBS. Its engine calls are
# resolved against the program, which exports its whole core, so the module holds no copy of
# it (and the engine's inline globals, such as the stop request, are the program's one copy).
# `tpx` depends on it, so building the program builds its modules.
function(tpx_add_module name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBS")
  add_library(tpx_module_${name} MODULE ${arg_SOURCES})
  set_target_properties(tpx_module_${name} PROPERTIES PREFIX "" OUTPUT_NAME tpx-${name}
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/src/app)
  target_include_directories(tpx_module_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(tpx_module_${name} PRIVATE ${arg_LIBS})
  add_dependencies(tpx tpx_module_${name})
  install(TARGETS tpx_module_${name} LIBRARY DESTINATION bin)
endfunction()
