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

if(WIN32)
  # One self-contained executable: no MinGW runtime DLLs beside it.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
endif()

if(TAVO_BUILD_FUZZERS)
  # Coverage feedback for libFuzzer from every library the targets link.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
