# Most of a source's compile time goes to parsing the standard library's headers, and in
# a test program GoogleTest's, which every other source of its target parses too: a
# target of many sources parses them once, into a precompiled header that the compiler
# reads before each of its C++ sources. The project's own headers and OpenSSL's parse in
# a small part of that time and are left out, and so is Qt: its keywords are macros that
# would reach every source of the service. The algorithm's and the print generator's
# sources reach few of these headers: reading one would cost them more than it saves.
set(trf_library_pch_headers
    <algorithm> <array> <atomic> <chrono> <condition_variable> <cstddef> <cstdint> <cstdio>
    <cstdlib> <cstring> <deque> <functional> <limits> <map> <memory> <mutex> <optional>
    <stdexcept> <string> <string_view> <system_error> <tuple> <type_traits> <utility> <vector>)
set(trf_test_pch_headers ${trf_library_pch_headers} <cmath> <random> <set> <sstream> <thread>
    <gtest/gtest.h>)

# Only clang builds read them. GCC loads the whole header into each compilation, and the
# page faults of that cost about the processor time the parsing saves; clang reads what a
# source uses of it. GCC builds, and builds configured with CMake's own
# CMAKE_DISABLE_PRECOMPILE_HEADERS, thus compile each source with every header it names,
# and a source that uses a header it does not include fails there.
# The compiler cache serves a compilation that reads one only with the sloppiness that
# the test command sets (ccache's manual, "Precompiled headers"). Clang's record the paths
# of the build tree, so their bytes differ between clones and the cache, hashing them,
# would serve no other clone. Told to (pch_external_checksum, which the test command
# sets), it hashes the file "<header>.pch.sum" in their place: this one names the headers
# and the compiler; all else that goes into the header is in the hash of each compilation
# that reads it already, its flags and the headers themselves, which clang lists among
# the compilation's dependencies.
# Clang reads <header>.pch by itself for a plain -include <header>, a path the cache takes
# relative to the clone; one passed behind -Xclang it hashes as it stands.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT CMAKE_DISABLE_PRECOMPILE_HEADERS)
  set(trf_precompiled_headers ON)
  if(CCACHE_PROGRAM)
    add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
    set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include <PCH_HEADER>)
  endif()
endif()

# KIND is library or test.
function(trf_precompile target kind)
  if(NOT trf_precompiled_headers)
    return()
  endif()
  set(headers ${trf_${kind}_pch_headers})
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir/cmake_pch.hxx.pch.sum
       CONTENT "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}: ${headers}\n")
  list(TRANSFORM headers REPLACE ">$" "$<ANGLE-R>")
  list(TRANSFORM headers REPLACE "(.+)" "$<$<COMPILE_LANGUAGE:CXX>:\\1>")
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# TARGET reads the precompiled header of FROM, whose flags it must share: the compiler
# checks them.
function(trf_precompile_like target from)
  if(trf_precompiled_headers)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()
