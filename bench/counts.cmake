# The instruction-count harness of the backtrace benchmarks
# (scripts/bench-counts.sh): built by the plain host and ppc64le builds, the
# log counter only on the host, which runs it.
add_executable(backtrace_counts ${CMAKE_CURRENT_LIST_DIR}/backtrace_counts.cpp)
target_link_libraries(backtrace_counts PRIVATE vesk)
target_compile_options(backtrace_counts PRIVATE -fno-rtti
  -include ${CMAKE_SOURCE_DIR}/tests/support/kelm_scalars.hpp)
set_target_properties(backtrace_counts PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
# zlib's inflate is counted beside the library's where the target has it.
find_package(ZLIB QUIET)
if(ZLIB_FOUND)
  target_link_libraries(backtrace_counts PRIVATE ZLIB::ZLIB)
  target_compile_definitions(backtrace_counts PRIVATE KELM_COUNTS_ZLIB)
endif()
if(NOT CMAKE_CROSSCOMPILING)
  add_executable(trace_count ${CMAKE_CURRENT_LIST_DIR}/trace_count.cpp)
  set_target_properties(trace_count PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
