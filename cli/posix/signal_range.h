// Signal numbers as the system has them. NSIG counts the classic signals
// only on some systems (FreeBSD: 32), while its real-time signals reach
// SIGRTMAX; every one of them is looked at.
#pragma once

#include <csignal>

inline int highest_signal_number()
{
#ifdef SIGRTMAX
    return SIGRTMAX > NSIG - 1 ? SIGRTMAX : NSIG - 1;
#else
    return NSIG - 1;
#endif
}

// SIGINFO (BSD, macOS) asks for a status line and is ignored by default.
inline bool signal_is_status_request(int signal_number)
{
#ifdef SIGINFO
    return signal_number == SIGINFO;
#else
    (void)signal_number;
    return false;
#endif
}
