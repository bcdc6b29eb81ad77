# libFuzzer targets: one executable per src/**/*_fuzz.cpp, each linked with the core
# library instrumented for coverage and built with address and undefined-behaviour
# sanitizers. Needs clang.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "QUORLEX_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

set(QUORLEX_FUZZ_SANITIZERS address,undefined)
target_compile_options(quorlex_core PUBLIC
  -fsanitize=fuzzer-no-link,${QUORLEX_FUZZ_SANITIZERS} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
target_link_options(quorlex_core PUBLIC -fsanitize=${QUORLEX_FUZZ_SANITIZERS})

file(GLOB_RECURSE QUORLEX_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*_fuzz.cpp)
set(QUORLEX_FUZZ_TARGETS)
foreach(source ${QUORLEX_FUZZ_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE quorlex_core Qt6::DBus)
  list(APPEND QUORLEX_FUZZ_TARGETS ${name})
endforeach()
add_custom_target(quorlex_fuzz DEPENDS ${QUORLEX_FUZZ_TARGETS})
