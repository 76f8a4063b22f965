# Warnings for our own targets only; outside headers come in as SYSTEM. They are
# errors where CI asks for it (NOX_WARNINGS_AS_ERRORS), never for a user's build, whose
# compiler may warn of what ours did not.
function(nox_target_defaults target)
  target_compile_features(${target} PRIVATE cxx_std_20)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${NOX_WARNINGS_AS_ERRORS}>:-Werror>)
endfunction()

# A GoogleTest binary registered with CTest. LABELS may include "concurrency",
# which selects the test for the ThreadSanitizer build. MAIN names the library
# with the binary's main (nox_test_main unless given); ENVIRONMENT is set for
# every test of the binary.
function(nox_add_gtest name)
  cmake_parse_arguments(ARG "" "MAIN" "SOURCES;LIBS;LABELS;RESOURCE_LOCK;ENVIRONMENT" ${ARGN})
  if(NOX_CONCURRENCY_TESTS_ONLY AND NOT "concurrency" IN_LIST ARG_LABELS)
    return()
  endif()
  if(NOT ARG_MAIN)
    set(ARG_MAIN nox_test_main)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  nox_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${ARG_MAIN})
  set(props "")
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if(ARG_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  if(ARG_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()
