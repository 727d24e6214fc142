# Most of a source's compile time would go to parsing the standard library's headers, and
# in a test program GoogleTest's, which every other source of its target parses too: a
# target of many sources can parse them once, into a precompiled header that the compiler
# reads before each of its C++ sources. The project's own headers and OpenSSL's parse in
# a small part of that time and are left out, and so is Qt: its keywords are macros that
# would reach every source of the service. The algorithm's and the print generator's
# sources reach few of these headers: reading one would cost them more than it saves.
# Clang reads such a header in a fraction of the time it takes to parse them; GCC's are
# many times larger and take it about as long to load as the headers take to parse, so
# they pay only in an unoptimised build. A build that reads them does not find a source
# that uses a header it does not include, and is served from the compiler cache only with
# the sloppiness the test command sets: they are off unless asked for.
option(TRF_PRECOMPILED_HEADERS "Read the standard and GoogleTest headers from precompiled headers" OFF)
if(NOT TRF_PRECOMPILED_HEADERS)
  set(CMAKE_DISABLE_PRECOMPILE_HEADERS ON)
endif()

set(trf_library_pch_headers
    <algorithm> <array> <atomic> <chrono> <condition_variable> <cstddef> <cstdint> <cstdio>
    <cstdlib> <cstring> <deque> <functional> <limits> <map> <memory> <mutex> <optional>
    <stdexcept> <string> <string_view> <system_error> <tuple> <type_traits> <utility> <vector>)
set(trf_test_pch_headers ${trf_library_pch_headers} <cmath> <random> <set> <sstream> <thread>
    <gtest/gtest.h>)

# KIND is library or test. A target that reuses another's precompiled header
# (target_precompile_headers REUSE_FROM) must compile with the same flags, which the
# compiler checks.
function(trf_precompile target kind)
  set(headers ${trf_${kind}_pch_headers})
  list(TRANSFORM headers REPLACE ">$" "$<ANGLE-R>")
  list(TRANSFORM headers REPLACE "(.+)" "$<$<COMPILE_LANGUAGE:CXX>:\\1>")
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

