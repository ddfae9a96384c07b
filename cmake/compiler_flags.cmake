# Warnings and build flavours shared by every target.

add_library(tavo_warnings INTERFACE)
target_compile_options(tavo_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Wunused -Woverloaded-virtual -Wnull-dereference
  -Wimplicit-fallthrough)

set(TAVO_SANITIZE "" CACHE STRING "Sanitizers for native builds: address,undefined or thread")
if(TAVO_SANITIZE)
  add_compile_options(-fsanitize=${TAVO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TAVO_SANITIZE})
endif()

# A native program linked against shared libraries maps each of them whole
# and the loader writes their relocated tables: megabytes resident before a
# word is read. Linked statically, with every function and object in a
# section of its own and the unused ones dropped, it holds only the code it
# can call, its tables are written at link time and there is nothing to
# resolve at start (cmake/dependencies.cmake picks the archives of the
# packaged libraries). The Windows build is always linked statically; the
# sanitizers need the shared runtime.
option(TAVO_STATIC_LINK "Native builds: link the programs statically" OFF)
set(TAVO_STATIC_LINK_NATIVE OFF)
if(TAVO_STATIC_LINK AND NOT CMAKE_CROSSCOMPILING)
  if(TAVO_SANITIZE)
    message(FATAL_ERROR "TAVO_STATIC_LINK does not go with TAVO_SANITIZE")
  endif()
  set(TAVO_STATIC_LINK_NATIVE ON)
  add_compile_options(-ffunction-sections -fdata-sections)
endif()

# How a program (tavo-fix) links: statically when TAVO_STATIC_LINK is on,
# with LLVM's linker where it is installed (Debian's package lld): it can
# place the functions a program runs side by side (TAVO_SYMBOL_ORDER_LINKER).
add_library(tavo_program_link INTERFACE)
set(TAVO_SYMBOL_ORDER_LINKER OFF)
if(TAVO_STATIC_LINK_NATIVE)
  target_link_options(tavo_program_link INTERFACE -static -Wl,--gc-sections)
  find_program(TAVO_LLD ld.lld)
  if(TAVO_LLD)
    target_link_options(tavo_program_link INTERFACE -fuse-ld=lld)
    set(TAVO_SYMBOL_ORDER_LINKER ON)
  else()
    message(STATUS "ld.lld not found: programs linked without their order of functions")
  endif()
endif()

if(WIN32)
  # One self-contained executable: no MinGW runtime DLLs beside it.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
endif()

if(TAVO_BUILD_FUZZERS)
  # Coverage feedback for libFuzzer from every library the targets link.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# GoogleTest's and GoogleMock's headers take about two seconds of the
# compiler for every test file that includes them. They are precompiled once
# per build, by a target of their own that every test executable reuses (a
# header per executable would cost more than it saves: making it takes three
# times as long as reading the headers). Each test is built with the same
# language flags, and a macro a single test defines is not one these headers
# read, so GCC accepts the shared header everywhere (-Winvalid-pch would say
# otherwise). ccache can cache the files that use it only with the
# sloppiness below.
option(TAVO_TEST_PCH "Precompile GoogleTest's headers once for every test executable" ON)
function(tavo_precompile_test_headers target)
  if(NOT TAVO_TEST_PCH)
    return()
  endif()
  if(NOT TARGET tavo_test_pch)
    set(_source "${PROJECT_BINARY_DIR}/tavo_test_pch.cpp")
    if(NOT EXISTS "${_source}")
      file(WRITE "${_source}" "// The precompiled GoogleTest headers are made with this file.\n")
    endif()
    add_library(tavo_test_pch OBJECT "${_source}")
    target_link_libraries(tavo_test_pch PRIVATE GTest::gtest GTest::gmock tavo_warnings)
    target_precompile_headers(tavo_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  target_precompile_headers(${target} REUSE_FROM tavo_test_pch)
endfunction()
if(TAVO_TEST_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache" AND NOT CMAKE_CXX_COMPILER_LAUNCHER MATCHES "SLOPPINESS")
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()
