# NOX_BUILD_FUZZERS: everything we compile carries libFuzzer's coverage hooks, so that
# a fuzz target sees the library, the plugins' algorithms and the test support it
# drives; only the fuzz targets link libFuzzer itself (nox_add_fuzzer). Fuzzing wants
# AddressSanitizer and UndefinedBehaviorSanitizer too: set NOX_SANITIZE=address,undefined.
if(NOX_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "NOX_BUILD_FUZZERS needs clang (libFuzzer): configure with CXX=clang++ CC=clang")
  endif()
  if(NOT NOX_BUILD_TESTS)
    message(FATAL_ERROR "NOX_BUILD_FUZZERS needs NOX_BUILD_TESTS: the targets drive the tests' support code")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)

  # The targets of the whole tree, for scripts/fuzz.sh: one "name path [seeds]" a
  # line, written once every folder has added its own.
  function(nox_write_fuzzer_list)
    get_property(fuzzers GLOBAL PROPERTY NOX_FUZZERS)
    set(lines "")
    foreach(fuzzer IN LISTS fuzzers)
      get_target_property(seeds ${fuzzer} NOX_FUZZ_SEEDS)
      if(NOT seeds)
        set(seeds "")
      endif()
      string(APPEND lines "${fuzzer} $<TARGET_FILE:${fuzzer}> ${seeds}\n")
    endforeach()
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets.txt CONTENT "${lines}")
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL nox_write_fuzzer_list)
endif()

# A libFuzzer target; scripts/fuzz.sh runs every one. Its seeds are made by
# nox_fuzz_seeds (tests/fuzz/FuzzSeeds.cpp) into <build>/tests/fuzz/seeds/<name>, or
# kept as files in the folder SEEDS names (relative to the calling folder).
function(nox_add_fuzzer name)
  cmake_parse_arguments(ARG "" "SEEDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_SEEDS)
    get_filename_component(seeds ${ARG_SEEDS} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_target_properties(${name} PROPERTIES NOX_FUZZ_SEEDS ${seeds})
  endif()
  nox_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY NOX_FUZZERS ${name})
endfunction()
