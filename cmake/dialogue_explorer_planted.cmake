# The POSIX dialogue explorer's planted faults: for each, a copy of
# cli/dialogue/terminal_dialogue.cpp with one safeguard removed, built with
# the explorer, and a test (label model) that the explorer must fail on
# it. Each is shown by one kind of world event or one check: if the
# explorer stops catching one, that event or check has gone blind.

# The terminal refuses raw mode: a refusal taken as success reads keys in
# the mode the terminal kept.
vs_planted_fault(dialogue_explorer cli/dialogue/terminal_dialogue.cpp refusal_taken_as_raw 2
  "    if (!ops.set_mode(ops.context, true)) {\n        return ops.continue_pending(ops.context) ? RawTake::look_again : RawTake::refused;\n    }\n"
  "    if (!ops.set_mode(ops.context, true)) {\n        dialogue.raw_taken = true;\n        return RawTake::taken;\n    }\n")
# The terminal takes part of raw mode: without the read-back, keys are
# read in a mode that is not raw.
vs_planted_fault(dialogue_explorer cli/dialogue/terminal_dialogue.cpp no_read_back 2
  "    const ModeRead back = ops.read_mode(ops.context);\n"
  "    const ModeRead back = ModeRead::raw;\n")
# Reading the mode back fails: a failed read-back taken as raw mode.
vs_planted_fault(dialogue_explorer cli/dialogue/terminal_dialogue.cpp failed_read_back_taken_as_raw 2
  "    if (back == ModeRead::raw) {\n"
  "    if (back != ModeRead::other && back != ModeRead::part_of_raw) {\n")
# The mode cannot be read: no restore when the mode is unreadable, so a
# copy sent to the background leaves the tool's raw mode.
vs_planted_fault(dialogue_explorer cli/dialogue/terminal_dialogue.cpp no_restore_when_unreadable 3
  "(view.foreground || !view.mode_known || view.holds_raw_mode || view.holds_part_of_raw);"
  "(view.foreground || view.holds_raw_mode || view.holds_part_of_raw);")
# A byte between the drop and the prompt's write: without the look at the
# queue just before the write, a key typed before the prompt could be seen
# answers.
vs_planted_fault(dialogue_explorer cli/dialogue/terminal_dialogue.cpp no_look_before_the_prompt 2
  "                            dialogue.ops.input_queued(dialogue.ops.context);"
  "                            false;")
# A write that takes part of the bytes, counted as whole: a key answers a
# prompt that is not whole on the screen.
vs_planted_fault(dialogue_explorer cli/dialogue/terminal_dialogue.cpp short_write_taken_as_whole 2
  "        if (written > 0) {\n            bytes += written;\n            length -= static_cast<std::size_t>(written);\n"
  "        if (written > 0) {\n            return true;\n")
# A wait that ends early, not slept out: the dialogue spins.
vs_planted_fault(dialogue_explorer cli/dialogue/terminal_dialogue.cpp early_wait_not_slept 2
  "        if (waited < wait) {\n            ops.pause(ops.context, wait - static_cast<int>(waited));\n        }\n    }\n}\n"
  "    }\n}\n")
# Signals not released at the give-back.
vs_planted_fault(dialogue_explorer cli/dialogue/terminal_dialogue.cpp signals_kept_held 1
  "    dialogue.ops.release_signals(dialogue.ops.context);\n" "")
# Signals not held again after the read in the background: a SIGTERM at
# the prompt after fg ends the copy with the terminal raw.
vs_planted_fault(dialogue_explorer cli/dialogue/terminal_dialogue.cpp signals_not_held_after_the_background 3
  "    const BackgroundStop stop = dialogue.ops.stop_in_background(dialogue.ops.context);\n    dialogue.ops.hold_signals(dialogue.ops.context);\n"
  "    const BackgroundStop stop = dialogue.ops.stop_in_background(dialogue.ops.context);\n")
# No input flush when the mode is put back: keys typed at the prompt reach
# the shell.
vs_planted_fault(dialogue_explorer cli/dialogue/terminal_dialogue.cpp no_flush_at_the_give_back 2
  "    if (drop) {\n        drop_typed_going_back(dialogue);\n    }\n" "")
# A copy that lost the foreground without being stopped puts its mode back
# over the mode another job set.
vs_planted_fault(dialogue_explorer cli/dialogue/terminal_dialogue.cpp mode_put_back_over_another_job 3
  "    return raw_taken &&\n           (view.foreground || !view.mode_known || view.holds_raw_mode || view.holds_part_of_raw);"
  "    return raw_taken;")
# A continue seen in the background drops the input another job is typing.
vs_planted_fault(dialogue_explorer cli/dialogue/terminal_dialogue.cpp another_jobs_input_dropped 4
  "        if (view.foreground) {\n            drop_typed_blind(dialogue);\n        }\n"
  "        drop_typed_blind(dialogue);\n")
# The check that a key whose gap was disturbed is no answer, before a
# timed wait.
vs_planted_fault(dialogue_explorer cli/dialogue/terminal_dialogue.cpp no_disturbance_check_before_a_timed_wait 3
  "        if (timeout_ms >= 0 && dialogue.disturbances != disturbances) {\n            return gap_interrupted(dialogue);\n        }\n"
  "")
