# Build speed: precompiled headers, the linker and the debug information's level.
#
# KAVLO_PCH (ON): the outside headers most files include (Qt, QCoro, the JSON library, the standard
# library; cmake/pch/) are parsed once per layer instead of once per file. kavlo_core owns one for
# the libraries without widgets, kavlo_ui one for the libraries with widgets, and the first test
# binary one for the tests and the benchmarks; the others reuse them (REUSE_FROM), so each is built
# once. The program's library (app, hidden visibility) and the small targets build without.
# KAVLO_DEBUG_INFO (full): "lines" keeps only file and line tables (backtraces, sanitizer reports
# and profiles still name the lines) and saves about a quarter of the compile's CPU;
# CI uses it (.ci/run). The optimisation of the build type is untouched either way.
option(KAVLO_PCH "Precompile the outside headers" ON)
set(KAVLO_DEBUG_INFO "full" CACHE STRING "Debug information of the build types that carry it: full or lines")
set_property(CACHE KAVLO_DEBUG_INFO PROPERTY STRINGS full lines)

if(KAVLO_DEBUG_INFO STREQUAL "lines" AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # Placed after the build type's -g, so it wins.
  add_compile_options($<$<CONFIG:RelWithDebInfo,Debug>:-gline-tables-only>)
elseif(NOT KAVLO_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "KAVLO_DEBUG_INFO is full or lines (lines with clang only), not ${KAVLO_DEBUG_INFO}")
endif()

# lld links the test binaries several times faster than the default linker.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT WIN32)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld KAVLO_HAVE_LLD)
  if(KAVLO_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

if(KAVLO_PCH AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # Without a timestamp inside, a precompiled header rebuilt from unchanged headers is the same
  # file, so ccache (sloppiness pch_defines,time_macros: scripts/build.sh) still hits.
  add_compile_options(-Xclang -fno-pch-timestamp)
endif()

set(KAVLO_PCH_DIR "${CMAKE_CURRENT_LIST_DIR}/pch")

# kavlo_precompile(target core|ui|tests): gives the target the layer's precompiled header, made by
# the layer's owner (the first target named for the layer) and reused by the others.
# Clang only: the one compiler this is measured with.
function(kavlo_precompile target layer)
  if(NOT KAVLO_PCH OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  get_property(owner GLOBAL PROPERTY KAVLO_PCH_OWNER_${layer})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE "${KAVLO_PCH_DIR}/${layer}.h")
    set_property(GLOBAL PROPERTY KAVLO_PCH_OWNER_${layer} ${target})
  endif()
endfunction()
