// Windows: who can see the console the tool runs on, and type into it.
#pragma once

// False when nobody can type an answer: the console has no window (a
// process started with CREATE_NO_WINDOW), or its window is hidden and no
// other program shares the console (a hidden console made for the tool).
bool someone_can_type();

// True when the tool is the only process on a console whose window is
// visible: started from Explorer, the window closes when the tool ends.
bool alone_in_visible_window();
