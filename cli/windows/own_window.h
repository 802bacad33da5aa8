// Windows: the console window the tool may have of its own.
#pragma once

// When the tool alone would take away a window the user can see (started
// from Explorer: a double-click, a file dropped onto the .exe, a shortcut;
// or a terminal told to run it), waits for a fresh key press so that the
// outcome can be read before the window closes; shows the drop hint first
// when no volume was given. Started with no window, hidden, or from
// cmd.exe, PowerShell or a script (a shared console), it returns at once.
void keep_own_window_open(bool volume_given);
