# Third-party libraries, all from Debian's packages.
#
# Native builds use the installed packages. The Windows build compiles
# GoogleTest from Debian's source package, copies header-only libraries from
# the host's headers (they carry no platform code), and finds the compiled
# libraries, which Debian ships only for Linux, in TAVO_WIN_DEPS_PREFIX, where
# scripts/build-win-deps.sh cross-compiles them from Debian's source packages.

set(TAVO_HOST_INCLUDE_DIR "/usr/include" CACHE PATH "Host include folder with header-only libraries")

# nlohmann-json, header-only.
add_library(tavo_json INTERFACE)
if(CMAKE_CROSSCOMPILING)
  # Copy only this library: the host include folder as a whole must never be
  # seen by the cross compiler.
  if(NOT EXISTS "${TAVO_HOST_INCLUDE_DIR}/nlohmann/json.hpp")
    message(FATAL_ERROR "nlohmann-json not found in ${TAVO_HOST_INCLUDE_DIR}; run scripts/setup.sh")
  endif()
  set(_host_headers "${CMAKE_BINARY_DIR}/host-headers")
  file(COPY "${TAVO_HOST_INCLUDE_DIR}/nlohmann" DESTINATION "${_host_headers}")
  target_include_directories(tavo_json SYSTEM INTERFACE "${_host_headers}")
else()
  find_package(nlohmann_json REQUIRED)
  target_link_libraries(tavo_json INTERFACE nlohmann_json::nlohmann_json)
endif()

# Libraries with compiled code: Debian's packages natively; for Windows
# cross-built from Debian's source packages into TAVO_WIN_DEPS_PREFIX by
# scripts/build-win-deps.sh, which scripts/setup.sh runs.
if(CMAKE_CROSSCOMPILING)
  set(_not_found_hint "not found in ${TAVO_WIN_DEPS_PREFIX}; run scripts/setup.sh")
else()
  set(_not_found_hint "not found; run scripts/setup.sh")
endif()

# fmt as a compiled library: its header-only form compiles the formatting
# code again in every file that logs, seconds per file in every build. A
# static link (TAVO_STATIC_LINK) has no choice: Debian ships no archive of it.
find_package(fmt CONFIG)
if(NOT fmt_FOUND)
  message(FATAL_ERROR "fmt ${_not_found_hint}")
endif()
add_library(tavo_fmt INTERFACE)
if(TAVO_STATIC_LINK_NATIVE)
  target_link_libraries(tavo_fmt INTERFACE fmt::fmt-header-only)
else()
  target_link_libraries(tavo_fmt INTERFACE fmt::fmt)
endif()

find_package(yaml-cpp CONFIG)
if(NOT yaml-cpp_FOUND)
  message(FATAL_ERROR "yaml-cpp ${_not_found_hint}")
endif()
add_library(tavo_yaml INTERFACE)
if(TAVO_STATIC_LINK_NATIVE)
  # The package's target names only the shared library.
  find_library(TAVO_YAML_CPP_ARCHIVE libyaml-cpp.a)
  if(NOT TAVO_YAML_CPP_ARCHIVE)
    message(FATAL_ERROR "libyaml-cpp.a ${_not_found_hint}")
  endif()
  get_target_property(_yaml_includes yaml-cpp INTERFACE_INCLUDE_DIRECTORIES)
  target_include_directories(tavo_yaml SYSTEM INTERFACE ${_yaml_includes})
  target_link_libraries(tavo_yaml INTERFACE "${TAVO_YAML_CPP_ARCHIVE}")
else()
  target_link_libraries(tavo_yaml INTERFACE yaml-cpp)
endif()

# Snowball's libstemmer ships no CMake package.
find_path(TAVO_STEMMER_INCLUDE_DIR libstemmer.h)
if(TAVO_STATIC_LINK_NATIVE)
  find_library(TAVO_STEMMER_ARCHIVE libstemmer.a)
  set(_stemmer_library "${TAVO_STEMMER_ARCHIVE}")
else()
  find_library(TAVO_STEMMER_LIBRARY stemmer)
  set(_stemmer_library "${TAVO_STEMMER_LIBRARY}")
endif()
if(NOT TAVO_STEMMER_INCLUDE_DIR OR NOT _stemmer_library)
  message(FATAL_ERROR "libstemmer ${_not_found_hint}")
endif()
add_library(tavo_stemmer INTERFACE)
target_include_directories(tavo_stemmer SYSTEM INTERFACE "${TAVO_STEMMER_INCLUDE_DIR}")
target_link_libraries(tavo_stemmer INTERFACE "${_stemmer_library}")

if(TAVO_BUILD_TESTS)
  if(CMAKE_CROSSCOMPILING)
    set(TAVO_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources (Debian package googletest)")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory("${TAVO_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
    # GoogleTest 1.11 and later define these names themselves.
    if(NOT TARGET GTest::gtest_main)
      add_library(GTest::gtest_main ALIAS gtest_main)
      add_library(GTest::gmock ALIAS gmock)
    endif()
  else()
    find_package(GTest REQUIRED)
    find_package(ICU REQUIRED COMPONENTS uc)
  endif()
endif()

if(TAVO_BUILD_BENCH AND NOT CMAKE_CROSSCOMPILING)
  find_package(benchmark REQUIRED)
endif()
