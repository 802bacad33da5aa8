// Windows: a console window of the tool's own, as when it is started from
// Explorer (a double-click, a file dropped onto the .exe, a shortcut).
#pragma once

// When the tool is the only process on a console whose window the user can
// see, waits for a fresh key press so that the outcome can be read before
// the window closes; shows the drop hint first when no volume was given.
// Started with no window, hidden or detached, or from cmd.exe, PowerShell
// or a script (a shared console), it returns at once.
void keep_own_window_open(bool volume_given);
