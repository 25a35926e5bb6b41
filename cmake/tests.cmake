# Unit tests (GoogleTest, one executable per tests/**/<name>_test.cpp),
# program tests (tests/programs/<name>.cpp with cases in <name>.cases) and the
# post-link checks of libvesk.so.

set(KELM_GTEST_SRC /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${KELM_GTEST_SRC} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_package(Threads REQUIRED)
if(CMAKE_CROSSCOMPILING)
  set(KELM_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
else()
  set(KELM_EMULATOR "")
endif()

# Shared test support (plays the compiled program's part).
add_library(kelm_test_support INTERFACE)
target_include_directories(kelm_test_support INTERFACE ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(kelm_test_support INTERFACE vesk)
target_compile_options(kelm_test_support INTERFACE -fno-rtti ${KELM_SAN_FLAGS}
  -include ${CMAKE_SOURCE_DIR}/tests/support/kelm_scalars.hpp)
target_link_options(kelm_test_support INTERFACE ${KELM_SAN_FLAGS})

file(GLOB_RECURSE KELM_UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*_test.cpp)
if(KELM_TSAN)
  # ThreadSanitizer checks the concurrency code against the C++ memory
  # model (the emulator runs ppc64le code with the host's stronger ordering
  # and cannot): locks, once, parking, thread-locals, channels. Tests that
  # replace malloc/free themselves are left out.
  list(FILTER KELM_UNIT_TESTS INCLUDE REGEX "/tests/vesk/src/(sync|thread|sys/sync|sys/thread_local)/")
  foreach(src ${KELM_UNIT_TESTS})
    file(READ ${src} body)
    if(body MATCHES "void\\* malloc\\(size_t|void free\\(void\\*")
      list(REMOVE_ITEM KELM_UNIT_TESTS ${src})
    endif()
  endforeach()
endif()
foreach(src ${KELM_UNIT_TESTS})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${src})
  string(REGEX REPLACE "\\.cpp$" "" rel ${rel})
  string(REPLACE "/" "." name ${rel})
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE kelm_test_support GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} TEST_PREFIX "${rel}/" DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT 300 ENVIRONMENT "KELM_TEST_TARGET=${KELM_TARGET}")
endforeach()

# Post-link checks of the shared object.
add_test(NAME link/libvesk
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/check_link.sh $<TARGET_FILE:vesk> ${KELM_TARGET} ${KELM_READELF} ${KELM_NM})
set_tests_properties(link/libvesk PROPERTIES ENVIRONMENT "KELM_SANITIZE=$<IF:$<OR:$<BOOL:${KELM_SANITIZE}>,$<BOOL:${KELM_TSAN}>>,ON,OFF>")

# The ThreadSanitizer build runs only the concurrency tests above.
if(KELM_TSAN)
  return()
endif()

# Program tests.
file(GLOB KELM_PROGRAMS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/programs/*.cpp)
foreach(src ${KELM_PROGRAMS})
  get_filename_component(prog ${src} NAME_WE)
  add_executable(prog.${prog} ${src})
  set_target_properties(prog.${prog} PROPERTIES OUTPUT_NAME ${prog} RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/programs)
  target_link_libraries(prog.${prog} PRIVATE kelm_test_support Threads::Threads)
endforeach()
# Cases name the sanitizer build apart: its runtime takes signals and
# null stores for itself.
if(KELM_SANITIZE)
  set(KELM_CASE_TARGET host-asan)
else()
  set(KELM_CASE_TARGET ${KELM_TARGET})
endif()
file(GLOB KELM_CASE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/programs/*.cases)
foreach(cases ${KELM_CASE_FILES})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${cases})
  get_filename_component(group ${cases} NAME_WE)
  file(STRINGS ${cases} lines REGEX "^case [A-Za-z0-9_.-]+")
  foreach(line ${lines})
    string(REGEX REPLACE "^case ([A-Za-z0-9_.-]+).*" "\\1" case ${line})
    add_test(NAME programs/${group}/${case}
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/programs/run_case.py
        --cases ${cases} --case ${case} --programs ${CMAKE_BINARY_DIR}/programs
        --target ${KELM_CASE_TARGET} -- ${KELM_EMULATOR})
    set_tests_properties(programs/${group}/${case} PROPERTIES TIMEOUT 120)
  endforeach()
endforeach()

# The tour runs (under the emulator on the product build) and exits 0.
add_test(NAME programs/tour/runs
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/programs/run_case.py
    --cases ${CMAKE_SOURCE_DIR}/examples/tour.cases --case runs --programs ${CMAKE_BINARY_DIR}
    --target ${KELM_TARGET} -- ${KELM_EMULATOR})

# Every public header compiles alone in the compiler's default GNU dialect and
# in strict C++20, and a program with its own global scalar names includes
# them all. Clang checks the same on the host when it is installed.
set(KELM_HEADER_CHECK ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/headers/compile_headers.py
  --library ${CMAKE_SOURCE_DIR}/library --include ${KELM_INCLUDE_ROOT})
set(KELM_HEADER_COMPILERS gcc ${CMAKE_CXX_COMPILER})
if(NOT CMAKE_CROSSCOMPILING)
  find_program(KELM_CLANGXX NAMES clang++-16 clang++)
  if(KELM_CLANGXX)
    list(APPEND KELM_HEADER_COMPILERS clang ${KELM_CLANGXX})
  endif()
endif()
# The layer roots: core's and alloc's headers compile on their own roots,
# and a header of a higher layer does not (the library's core and alloc
# objects are compiled on the same roots).
add_test(NAME headers/layers COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/headers/compile_headers.py
  --library ${CMAKE_SOURCE_DIR}/library --std c++20
  --layer core=${KELM_CORE_INCLUDE_ROOT} --layer alloc=${KELM_ALLOC_INCLUDE_ROOT} -- ${CMAKE_CXX_COMPILER})
while(KELM_HEADER_COMPILERS)
  list(POP_FRONT KELM_HEADER_COMPILERS kind cxx)
  foreach(std gnu++20 c++20)
    add_test(NAME headers/${kind}/alone/${std} COMMAND ${KELM_HEADER_CHECK} --std ${std} -- ${cxx})
    add_test(NAME headers/${kind}/own-scalars/${std} COMMAND ${KELM_HEADER_CHECK} --std ${std} --own-scalars -- ${cxx})
  endforeach()
endwhile()

# The symbolizer's test looks functions up in five loaded objects.
if(TARGET vesk.src.backtrace_kelm.symbolize.dwarf_test)
  target_link_libraries(vesk.src.backtrace_kelm.symbolize.dwarf_test PRIVATE m ${CMAKE_DL_LIBS})
endif()

# The inflater's differential test uses the zlib library as its oracle
# where it is installed for the target (the host build).
if(TARGET vesk.src.backtrace_kelm.inflate_test AND NOT CMAKE_CROSSCOMPILING)
  find_package(ZLIB)
  if(ZLIB_FOUND)
    target_link_libraries(vesk.src.backtrace_kelm.inflate_test PRIVATE ZLIB::ZLIB)
    target_compile_definitions(vesk.src.backtrace_kelm.inflate_test PRIVATE KELM_HAVE_ZLIB=1)
  endif()
endif()
