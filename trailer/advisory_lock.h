// Advisory whole-file write locks that keep other writers (other copies of
// this tool, and programs that lock) out of the volume while it is open.
// One implementation per kind of system: advisory_lock_linux.cpp takes both
// kinds of lock, which Linux keeps apart; advisory_lock_bsd.cpp takes flock
// alone, since macOS and the BSDs make the two kinds one mechanism.
#pragma once

// Locks the open file without waiting. False only when another holder has
// it locked; a file system that offers no locks leaves the file usable.
bool lock_against_writers(int fd);
