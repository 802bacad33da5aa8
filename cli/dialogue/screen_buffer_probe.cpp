/*
 * Tells whether standard output is the displayed buffer by nudging its cursor size by one,
 * checking the displayed cursor follows, then restoring the original size.
 */
#include "cli/dialogue/screen_buffer_probe.h"

bool output_is_on_display(const ScreenBufferProbe& probe)
{
    unsigned long own = 0;
    if (!probe.output_cursor(probe.context, own)) {
        return true;
    }
    unsigned long shown = 0;
    if (!probe.display_cursor(probe.context, shown) || shown != own) {
        return false;
    }
    // Stays within 1 to 100: a size of 25 is marked as 26, and 100 as 99.
    const unsigned long marked = own < 100 ? own + 1 : own - 1;
    if (!probe.set_output_cursor(probe.context, marked)) {
        return false;
    }
    const bool same = probe.display_cursor(probe.context, shown) && shown == marked;
    (void)probe.set_output_cursor(probe.context, own);
    return same;
}
