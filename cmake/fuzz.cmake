# Fuzz targets: each decision the tool makes on input nobody controls, with
# its property checked on every input (tests/fuzz).
#
# Every target is built with the project's compiler as a plain program that
# replays its corpus (tests/fuzz/corpus/NAME): the known edge cases and
# every finding kept, run by every workflow. Where clang has its fuzzing
# runtime, each is also built with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer and run for VS_FUZZ_SECONDS (label fuzz).
set(VS_FUZZ_DIR ${PROJECT_SOURCE_DIR}/tests/fuzz)
set(VS_FUZZ_TARGETS posix_key terminal_dialogue windows_key utf16_text windows_path path_display)
# The dialogue's targets run the product's own code, the pure dialogue
# library, over the scripted sources of the tests.
set(VS_FUZZ_SOURCES_posix_key ${VS_DIALOGUE_SOURCES} tests/scripted_sources.cpp)
set(VS_FUZZ_SOURCES_terminal_dialogue ${VS_DIALOGUE_SOURCES})
set(VS_FUZZ_SOURCES_windows_key ${VS_DIALOGUE_SOURCES} tests/scripted_sources.cpp)
set(VS_FUZZ_SOURCES_utf16_text)
set(VS_FUZZ_SOURCES_windows_path)
set(VS_FUZZ_SOURCES_path_display ${VS_DIALOGUE_SOURCES})

option(VS_FUZZING "Run the fuzz targets with libFuzzer where clang has it" ON)
set(VS_FUZZ_SECONDS 60 CACHE STRING "How long each fuzz target runs in the tests")

find_program(CLANG_CXX NAMES clang++ clang++-14)
set(VS_LIBFUZZER OFF)
if(VS_FUZZING AND CLANG_CXX)
  # The runtime is there when clang links a fuzzer.
  set(probe ${CMAKE_CURRENT_BINARY_DIR}/fuzz-probe.cpp)
  file(WRITE ${probe} "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n")
  execute_process(COMMAND ${CLANG_CXX} -fsanitize=fuzzer ${probe} -o ${CMAKE_CURRENT_BINARY_DIR}/fuzz-probe
                  RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(probe_result EQUAL 0)
    set(VS_LIBFUZZER ON)
  endif()
endif()
if(VS_FUZZING AND NOT VS_LIBFUZZER)
  message(STATUS "Fuzzing is skipped: clang++ with libFuzzer (packages clang, libclang-rt-14-dev) "
                 "not found; the corpora are still replayed")
endif()

# clang builds them outside CMake's dependency scanning: any header may matter.
file(GLOB_RECURSE VS_FUZZ_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cli/*.h ${PROJECT_SOURCE_DIR}/trailer/*.h
     ${VS_FUZZ_DIR}/*.h)

foreach(target ${VS_FUZZ_TARGETS})
  set(sources ${VS_FUZZ_DIR}/fuzz_${target}.cpp)
  foreach(source ${VS_FUZZ_SOURCES_${target}})
    list(APPEND sources ${PROJECT_SOURCE_DIR}/${source})
  endforeach()

  add_executable(replay_${target} ${sources} ${VS_FUZZ_DIR}/replay_main.cpp)
  target_include_directories(replay_${target} PRIVATE ${PROJECT_SOURCE_DIR} ${VS_FUZZ_DIR})
  add_test(NAME fuzz_corpus_${target} COMMAND replay_${target} ${VS_FUZZ_DIR}/corpus/${target})
  set_tests_properties(fuzz_corpus_${target} PROPERTIES LABELS fuzz)

  if(VS_LIBFUZZER)
    set(fuzzer ${CMAKE_CURRENT_BINARY_DIR}/fuzz_${target})
    add_custom_command(
      OUTPUT ${fuzzer}
      COMMAND ${CLANG_CXX} -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined
              -fno-sanitize-recover=all -I${PROJECT_SOURCE_DIR} -I${VS_FUZZ_DIR} ${sources} -o ${fuzzer}
      DEPENDS ${sources} ${VS_FUZZ_HEADERS}
      COMMENT "Building fuzz target ${target} with libFuzzer"
      VERBATIM)
    add_custom_target(fuzz_${target}_build ALL DEPENDS ${fuzzer})
    add_test(NAME fuzz_${target}
             COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/run_fuzzer.sh ${fuzzer}
                     ${VS_FUZZ_DIR}/corpus/${target} ${CMAKE_CURRENT_BINARY_DIR}/fuzz-work/${target}
                     ${VS_FUZZ_SECONDS})
    set_tests_properties(fuzz_${target} PROPERTIES LABELS fuzz TIMEOUT 900)
  endif()
endforeach()
