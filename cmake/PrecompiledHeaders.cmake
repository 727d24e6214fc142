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

# The compiler cache serves a compilation that reads one only with the sloppiness that
# the test command sets (ccache's manual, "Precompiled headers"). Clang's record the paths
# of the build tree, so the cache could not serve them to another clone: the clang build
# compiles without (CMAKE_DISABLE_PRECOMPILE_HEADERS).
# KIND is library or test. A target that reuses another's precompiled header
# (target_precompile_headers REUSE_FROM) must compile with the same flags, which the
# compiler checks.
function(trf_precompile target kind)
  set(headers ${trf_${kind}_pch_headers})
  list(TRANSFORM headers REPLACE ">$" "$<ANGLE-R>")
  list(TRANSFORM headers REPLACE "(.+)" "$<$<COMPILE_LANGUAGE:CXX>:\\1>")
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

