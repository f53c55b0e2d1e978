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
