# Fuzz targets (preset host-fuzz: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, libFuzzer). Each tests/fuzz/<name>_fuzz.cpp is
# one executable linked with the library's objects; CTest runs each for a
# short, fixed-seed, bounded run, and scripts/fuzz.sh runs them for long.
enable_testing()
set(KELM_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
file(GLOB KELM_FUZZ_TARGETS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*_fuzz.cpp)
set(KELM_FUZZ_RUNS 200000 CACHE STRING "Inputs per target in the bounded CTest run")
foreach(src ${KELM_FUZZ_TARGETS})
  get_filename_component(name ${src} NAME_WE)
  add_executable(fuzz.${name} ${src}
    $<TARGET_OBJECTS:vesk_core> $<TARGET_OBJECTS:vesk_alloc> $<TARGET_OBJECTS:vesk_os>)
  target_include_directories(fuzz.${name} PRIVATE ${KELM_INCLUDE_ROOT} ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_options(fuzz.${name} PRIVATE -fno-rtti ${KELM_FUZZ_FLAGS}
    -include ${CMAKE_SOURCE_DIR}/tests/support/kelm_scalars.hpp)
  target_link_options(fuzz.${name} PRIVATE ${KELM_FUZZ_FLAGS})
  target_link_libraries(fuzz.${name} PRIVATE gcc_s)
  add_test(NAME fuzz/${name}
    COMMAND fuzz.${name} -seed=1 -runs=${KELM_FUZZ_RUNS} -max_len=512 -max_total_time=60)
  set_tests_properties(fuzz/${name} PROPERTIES TIMEOUT 120)
endforeach()
