# Helpers for the three kinds of target the tree builds.

if(NOLVO_SANITIZE)
  add_compile_options(-fsanitize=${NOLVO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${NOLVO_SANITIZE})
endif()

set(NOLVO_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# nolvo_add_library(NAME SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# A static, position-independent library whose public headers live in
# <folder>/include.
function(nolvo_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_compile_options(${name} PRIVATE ${NOLVO_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_target_properties(${name} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# Sanitizer builds run only some labels; NOLVO_TEST_LABELS (a list) limits
# which tests are built at all, so those builds compile no more than they run.
set(NOLVO_TEST_LABELS "" CACHE STRING "Build only tests carrying one of these labels (empty: all)")

# nolvo_test_labels_wanted(OUT_VAR LABELS ...): whether a test with these
# labels belongs to this build. Use it to guard tests added with add_test().
function(nolvo_test_labels_wanted out)
  cmake_parse_arguments(ARG "" "" "LABELS" ${ARGN})
  set(${out} TRUE PARENT_SCOPE)
  if(NOLVO_TEST_LABELS)
    set(${out} FALSE PARENT_SCOPE)
    foreach(label IN LISTS ARG_LABELS)
      if(label IN_LIST NOLVO_TEST_LABELS)
        set(${out} TRUE PARENT_SCOPE)
      endif()
    endforeach()
  endif()
endfunction()

# nolvo_add_test(NAME SOURCES ... DEPS ... [LABELS ...])
# One GoogleTest executable; each test case becomes a ctest entry.
function(nolvo_add_test name)
  if(NOT NOLVO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${NOLVO_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  nolvo_test_labels_wanted(wanted LABELS ${ARG_LABELS})
  if(NOT wanted)
    # Kept as a target so other CMake code may still refer to it, but not built.
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${ARG_LABELS}"
    EXTRA_ARGS --gtest_brief=1)
endfunction()

# nolvo_add_benchmark(NAME SOURCES ... DEPS ...)
function(nolvo_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${NOLVO_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()
