# Every interleaving of console events with the Windows dialogue's own
# code, over a simulated console (label model), and the explorer's checks
# of itself: copies of the dialogue with one safeguard taken out, each of
# which it must catch. Plain computation: built and run on the build host,
# whatever the tool is built for.
add_executable(console_explorer ${PROJECT_SOURCE_DIR}/tests/model/console_explorer.cpp)
target_include_directories(console_explorer PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(console_explorer PRIVATE vs_dialogue)
set_target_properties(console_explorer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
vs_warnings(console_explorer)
set(VS_CONSOLE_EXPLORER_DEPTH 4 CACHE STRING "How many events the console explorer puts in a sequence")
add_test(NAME console_explorer COMMAND console_explorer --depth ${VS_CONSOLE_EXPLORER_DEPTH})
set_tests_properties(console_explorer PROPERTIES LABELS model TIMEOUT 900)

file(READ ${PROJECT_SOURCE_DIR}/cli/dialogue/console_dialogue.cpp console_source)
set(console_other_sources ${VS_DIALOGUE_SOURCES})
list(REMOVE_ITEM console_other_sources cli/dialogue/console_dialogue.cpp)
list(TRANSFORM console_other_sources PREPEND ${PROJECT_SOURCE_DIR}/)

# A copy of console_dialogue.cpp in which each `sound` text becomes the
# `faulty` text after it, and a test named NAME that the explorer must fail
# on it. Configuring fails if the copy can no longer be made.
function(vs_console_planted_fault name)
  set(planted "${console_source}")
  math(EXPR last "${ARGC} - 1")
  foreach(at RANGE 1 ${last} 2)
    math(EXPR next "${at} + 1")
    set(sound "${ARGV${at}}")
    set(faulty "${ARGV${next}}")
    string(FIND "${planted}" "${sound}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "The console explorer's planted fault ${name} no longer matches "
                          "cli/dialogue/console_dialogue.cpp")
    endif()
    string(REPLACE "${sound}" "${faulty}" planted "${planted}")
  endforeach()
  set(copy ${CMAKE_BINARY_DIR}/tests/planted/console_dialogue_${name}.cpp)
  file(GENERATE OUTPUT ${copy} CONTENT "${planted}")
  add_executable(console_explorer_${name} ${PROJECT_SOURCE_DIR}/tests/model/console_explorer.cpp
                 ${console_other_sources} ${copy})
  target_include_directories(console_explorer_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(console_explorer_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME console_explorer_catches_${name}
           COMMAND console_explorer_${name} --depth 2 --expect-violations)
  set_tests_properties(console_explorer_catches_${name} PROPERTIES LABELS model TIMEOUT 300)
endfunction()

# The keys down as the prompt shows are not noted: a Y held since before
# the prompt answers with its auto-repeat.
vs_console_planted_fault(held_keys_unnoted
  "    ops.note_held_keys(ops.context, dialogue.held);\n" "")
# The Ctrl handler registered only once raw mode is set: a Ctrl+Break in
# between leaves the console raw.
vs_console_planted_fault(handler_after_raw_mode
  "    if (!dialogue.watching) {\n        ops.watch_ctrl_events(ops.context, true);\n        dialogue.watching = true;\n    }\n"
  ""
  "    drain(dialogue);  // only a key pressed from now on answers\n"
  "    dialogue.ops.watch_ctrl_events(dialogue.ops.context, true);\n    dialogue.watching = true;\n    drain(dialogue);\n")
# A failed claim keeps what it took: the turn stays held.
vs_console_planted_fault(turn_kept_after_a_failed_claim
  "    if (!console_dialogue_take_turn(dialogue)) {\n        console_dialogue_give_back(dialogue);\n"
  "    if (!console_dialogue_take_turn(dialogue)) {\n")
