# Every dependency comes from the system (Debian packages installed by
# scripts/setup), through find_package or pkg-config.

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

pkg_check_modules(OPENBLAS REQUIRED IMPORTED_TARGET openblas)
pkg_check_modules(KISSFFT REQUIRED IMPORTED_TARGET kissfft-float)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(nlohmann_json 3.11 REQUIRED)

find_path(LIBRESAMPLE_INCLUDE_DIR libresample.h REQUIRED)
find_library(LIBRESAMPLE_LIBRARY NAMES resample libresample.a REQUIRED)
if(NOT TARGET nolvo::resample)
  add_library(nolvo::resample UNKNOWN IMPORTED)
  set_target_properties(nolvo::resample PROPERTIES
    IMPORTED_LOCATION ${LIBRESAMPLE_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${LIBRESAMPLE_INCLUDE_DIR})
endif()

find_package(Python3 3.11 REQUIRED COMPONENTS Interpreter)

if(NOLVO_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(NOLVO_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
