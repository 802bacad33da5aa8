// Windows: whether standard output is the console's screen buffer on
// display. Handles to one buffer cannot be compared, so a property each
// buffer has of its own, the cursor's size, is changed on standard output
// for a moment and looked for on the buffer on display. Pure: the console
// file reads and sets the cursors through these operations.
#pragma once

struct ScreenBufferProbe {
    void* context;
    // The cursor size (1 to 100) of standard output's buffer; false when
    // it cannot be read (a handle opened for writing only).
    bool (*output_cursor)(void* context, unsigned long& size);
    bool (*set_output_cursor)(void* context, unsigned long size);
    // The cursor size of the buffer on display.
    bool (*display_cursor)(void* context, unsigned long& size);
};

// True when standard output is the buffer on display. A standard output
// whose cursor cannot be read counts as the buffer on display: it is most
// likely CONOUT$ itself, and the prompt is not shown twice. Any other doubt
// counts as another buffer, so that the prompt is shown on both rather
// than on none the user sees. The cursor is left as it was found.
bool output_is_on_display(const ScreenBufferProbe& probe);
