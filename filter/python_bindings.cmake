# Python bindings generated from the built library by the stock binding
# generator (scripts/gen-bindings), placed with the library as an importable
# package in <build>/python/plugins_nolvo_ffi, and the end-to-end tests in
# tests/python that drive the library only through them.

find_program(NOLVO_UNIFFI_BINDGEN uniffi-bindgen HINTS $ENV{HOME}/.local/bin)
find_program(NOLVO_CARGO cargo HINTS $ENV{HOME}/.cargo/bin)
find_program(NOLVO_OBJCOPY NAMES objcopy ${CMAKE_OBJCOPY})
find_program(NOLVO_NM NAMES nm ${CMAKE_NM})

set(NOLVO_PYTHON_DIR ${PROJECT_BINARY_DIR}/python)
set(NOLVO_PYTHON_PACKAGE ${NOLVO_PYTHON_DIR}/plugins_nolvo_ffi)
set(NOLVO_GEN_BINDINGS ${PROJECT_SOURCE_DIR}/scripts/gen-bindings)

if(NOLVO_UNIFFI_BINDGEN AND NOLVO_CARGO AND NOLVO_OBJCOPY AND NOLVO_NM)
  add_custom_command(
    OUTPUT ${NOLVO_PYTHON_PACKAGE}/plugins_nolvo_ffi.py ${NOLVO_PYTHON_PACKAGE}/__init__.py
    COMMAND ${Python3_EXECUTABLE} ${NOLVO_GEN_BINDINGS}
            --library $<TARGET_FILE:plugins_nolvo_ffi>
            --package-dir ${NOLVO_PYTHON_PACKAGE}
            --work-dir ${PROJECT_BINARY_DIR}/bindgen
            --bindgen ${NOLVO_UNIFFI_BINDGEN}
            --cargo ${NOLVO_CARGO}
            --objcopy ${NOLVO_OBJCOPY}
            --nm ${NOLVO_NM}
    DEPENDS plugins_nolvo_ffi $<TARGET_FILE:plugins_nolvo_ffi> ${NOLVO_GEN_BINDINGS}
    COMMENT "Generating the Python bindings of plugins_nolvo_ffi"
    VERBATIM)
  # Sanitizer builds cannot be loaded into a plain interpreter: no bindings there.
  if(NOLVO_SANITIZE)
    set(bindings_all "")
  else()
    set(bindings_all ALL)
  endif()
  add_custom_target(nolvo_python_bindings ${bindings_all}
    DEPENDS ${NOLVO_PYTHON_PACKAGE}/plugins_nolvo_ffi.py)
  set(NOLVO_HAVE_BINDINGS ON)
else()
  message(WARNING "uniffi-bindgen, cargo, objcopy or nm not found: the Python bindings are not generated "
                  "and the end-to-end tests fail (run scripts/setup)")
  set(NOLVO_HAVE_BINDINGS OFF)
endif()

set(e2e_wanted FALSE)
if(COMMAND nolvo_test_labels_wanted)
  nolvo_test_labels_wanted(e2e_wanted LABELS e2e)
elseif(NOT NOLVO_SANITIZE)
  set(e2e_wanted TRUE)
endif()
if(NOLVO_BUILD_TESTS AND e2e_wanted AND NOT NOLVO_SANITIZE AND EXISTS ${PROJECT_SOURCE_DIR}/tests/python)
  if(NOLVO_HAVE_BINDINGS)
    add_test(NAME python_e2e
      COMMAND ${Python3_EXECUTABLE} -m pytest -q -rs -p no:cacheprovider ${PROJECT_SOURCE_DIR}/tests/python)
    set_tests_properties(python_e2e PROPERTIES
      LABELS "e2e"
      ENVIRONMENT "NOLVO_PYTHON_DIR=${NOLVO_PYTHON_DIR};PYTHONDONTWRITEBYTECODE=1"
      TIMEOUT 600)
  else()
    add_test(NAME python_e2e
      COMMAND ${CMAKE_COMMAND} -E echo "the Python bindings were not generated: run scripts/setup")
    set_tests_properties(python_e2e PROPERTIES LABELS "e2e" WILL_FAIL ON)
  endif()
endif()
