# How this build registers its tests with CTest: their names and labels,
# the display fixture, and how a test that is no GoogleTest case runs
# (scripts/suite.sh, which counts a suite's own cases for ./run).
#
# A build other than the plain one names its tests with a prefix of its
# own, so that a CTest run that joins builds (the preset "test") keeps them
# apart: "asan:Scorer.RankingRules", labelled asan besides.
include(GoogleTest)

if(KANV_SANITIZE)
  set(KANV_TEST_PREFIX "asan:")
  set(KANV_TEST_BUILD_LABELS asan)
elseif(WIN32)
  set(KANV_TEST_PREFIX "windows:")
  set(KANV_TEST_BUILD_LABELS "")
else()
  set(KANV_TEST_PREFIX "")
  set(KANV_TEST_BUILD_LABELS "")
endif()
set(KANV_SUITE ${CMAKE_SOURCE_DIR}/scripts/suite.sh)

# The display fixture writes the display of this build's X tests here
# (scripts/display.sh fixture_start).
set(KANV_TEST_DISPLAY_DIR ${CMAKE_BINARY_DIR}/test-display)
set(KANV_TEST_DISPLAY_FIXTURE ${KANV_TEST_PREFIX}display)
# The sanitizers' options for the sanitizer build's programs, the leak
# check on (nothing for the other builds).
set(KANV_SANITIZER_ENVIRONMENT)
if(KANV_SANITIZE)
  set(KANV_SANITIZER_ENVIRONMENT
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
      LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
endif()

# The properties of a test, in OUT_LABELS, OUT_ENVIRONMENT, OUT_FIXTURES
# and OUT_LOCKS: its labels and this build's, and with X the display
# fixture, its display and one X test at a time (the tests read windows
# back from the server, where another test's windows would lie over theirs).
function(kanv_test_properties out)
  cmake_parse_arguments(T "X" "" "LABELS;ENVIRONMENT;FIXTURES_REQUIRED;RESOURCE_LOCK" ${ARGN})
  set(labels ${T_LABELS} ${KANV_TEST_BUILD_LABELS})
  set(environment ${T_ENVIRONMENT})
  set(fixtures ${T_FIXTURES_REQUIRED})
  set(locks ${T_RESOURCE_LOCK})
  if(T_X)
    list(APPEND environment KANV_TEST_DISPLAY_FILE=${KANV_TEST_DISPLAY_DIR}/display)
    list(APPEND fixtures ${KANV_TEST_DISPLAY_FIXTURE})
    list(APPEND locks x-display)
  endif()
  foreach(name labels environment fixtures locks)
    string(TOUPPER ${name} upper)
    set(${out}_${upper} "${${name}}" PARENT_SCOPE)
  endforeach()
endfunction()

# kanv_add_test(NAME name KIND counted|check|setup [X] [LABELS label...]
#               [ENVIRONMENT var=value...] [FIXTURES_REQUIRED name...]
#               [RESOURCE_LOCK name...] COMMAND command...)
#
# A test that runs COMMAND in the source folder through scripts/suite.sh:
# a counted suite, a check that is one case, or a fixture's set-up or
# clean-up.  Its name is NAME with this build's prefix.
function(kanv_add_test)
  cmake_parse_arguments(T "X" "NAME;KIND" "LABELS;ENVIRONMENT;FIXTURES_REQUIRED;RESOURCE_LOCK;COMMAND" ${ARGN})
  set(name ${KANV_TEST_PREFIX}${T_NAME})
  add_test(NAME ${name} COMMAND ${KANV_SUITE} ${T_KIND} ${name} -- ${T_COMMAND}
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set(x)
  if(T_X)
    set(x X)
  endif()
  kanv_test_properties(p ${x} LABELS ${T_LABELS} ENVIRONMENT ${T_ENVIRONMENT}
                       FIXTURES_REQUIRED ${T_FIXTURES_REQUIRED} RESOURCE_LOCK ${T_RESOURCE_LOCK})
  set_tests_properties(${name} PROPERTIES LABELS "${p_LABELS}" ENVIRONMENT "${p_ENVIRONMENT}")
  if(p_FIXTURES)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${p_FIXTURES}")
  endif()
  if(p_LOCKS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${p_LOCKS}")
  endif()
endfunction()

# kanv_gtest(target [X] [LABELS label...] [ENVIRONMENT var=value...])
#
# Each case of a GoogleTest program as a test of its own (named
# Suite.Case, with this build's prefix), found when the program is built.
# The properties are set by a script of ours that CTest reads after
# gtest_discover_tests' own: this CMake's gtest_discover_tests cannot hand
# on properties whose values are lists.
function(kanv_gtest target)
  cmake_parse_arguments(T "X" "" "LABELS;ENVIRONMENT" ${ARGN})
  gtest_discover_tests(${target} TEST_PREFIX "${KANV_TEST_PREFIX}" TEST_LIST ${target}_TESTS DISCOVERY_TIMEOUT 60)
  set(x)
  if(T_X)
    set(x X)
  endif()
  kanv_test_properties(p ${x} LABELS ${T_LABELS} ENVIRONMENT ${T_ENVIRONMENT})
  set(properties "LABELS [==[${p_LABELS}]==]")
  foreach(name ENVIRONMENT FIXTURES LOCKS)
    if(p_${name})
      set(property ${name})
      if(name STREQUAL "FIXTURES")
        set(property FIXTURES_REQUIRED)
      elseif(name STREQUAL "LOCKS")
        set(property RESOURCE_LOCK)
      endif()
      string(APPEND properties " ${property} [==[${p_${name}}]==]")
    endif()
  endforeach()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake
       "foreach(test IN LISTS ${target}_TESTS)\n  set_tests_properties(\"\${test}\" PROPERTIES ${properties})\nendforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake)
endfunction()

# The display fixture of this build's X tests: its set-up takes DISPLAY, or
# starts a private Xvfb; its clean-up stops that one.
function(kanv_display_fixture)
  kanv_add_test(NAME display.start KIND setup LABELS fixture
                COMMAND ${CMAKE_SOURCE_DIR}/scripts/display.sh fixture_start ${KANV_TEST_DISPLAY_DIR})
  kanv_add_test(NAME display.stop KIND setup LABELS fixture
                COMMAND ${CMAKE_SOURCE_DIR}/scripts/display.sh fixture_stop ${KANV_TEST_DISPLAY_DIR})
  set_tests_properties(${KANV_TEST_PREFIX}display.start PROPERTIES FIXTURES_SETUP ${KANV_TEST_DISPLAY_FIXTURE})
  set_tests_properties(${KANV_TEST_PREFIX}display.stop PROPERTIES FIXTURES_CLEANUP ${KANV_TEST_DISPLAY_FIXTURE})
endfunction()
