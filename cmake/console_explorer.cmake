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


# The keys down as the prompt shows are not noted: a Y held since before
# the prompt answers with its auto-repeat.
vs_planted_fault(console_explorer cli/dialogue/console_dialogue.cpp held_keys_unnoted 2
  "    ops.note_held_keys(ops.context, dialogue.held);\n" "")
# The Ctrl handler registered only once raw mode is set: a Ctrl+Break in
# between leaves the console raw.
vs_planted_fault(console_explorer cli/dialogue/console_dialogue.cpp handler_after_raw_mode 2
  "    if (!dialogue.watching) {\n        ops.watch_ctrl_events(ops.context, true);\n        dialogue.watching = true;\n    }\n"
  ""
  "    drain(dialogue);  // only a key pressed from now on answers\n"
  "    dialogue.ops.watch_ctrl_events(dialogue.ops.context, true);\n    dialogue.watching = true;\n    drain(dialogue);\n")
# A failed claim keeps what it took: the turn stays held.
vs_planted_fault(console_explorer cli/dialogue/console_dialogue.cpp turn_kept_after_a_failed_claim 2
  "    if (!console_dialogue_take_turn(dialogue)) {\n        console_dialogue_give_back(dialogue);\n"
  "    if (!console_dialogue_take_turn(dialogue)) {\n")
