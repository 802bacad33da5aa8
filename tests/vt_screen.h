// What a terminal shows after a stream of text and VT sequences, as a
// pseudo console writes it: the tests match text on the screen, never on
// the raw bytes, where a run of blanks may come as a cursor move.
#ifndef VS_TESTS_VT_SCREEN_H
#define VS_TESTS_VT_SCREEN_H

#include <cstddef>

constexpr int VT_MAX_COLUMNS = 256;
constexpr int VT_MAX_ROWS = 128;
constexpr int VT_MAX_PARAMETERS = 16;

enum class VtState { ground, escape, csi, osc, osc_escape, charset };

struct VtScreen {
    int columns = 80;
    int rows = 25;
    char32_t cells[VT_MAX_ROWS][VT_MAX_COLUMNS] = {};  // 0: never written
    int row = 0;
    int column = 0;
    bool wrap_pending = false;  // the last column was written; the next letter wraps
    bool cursor_visible = true;
    // The sequence being read.
    VtState state = VtState::ground;
    int parameters[VT_MAX_PARAMETERS] = {};
    int parameter_count = 0;
    bool private_marker = false;  // ESC[?...
    // A UTF-8 character being read.
    char32_t code = 0;
    int continuation_left = 0;
};

// A blank screen of the given size (clamped to the maxima), cursor home.
void vt_start(VtScreen& screen, int columns, int rows);
// Interprets bytes as they come; a sequence or character may be split
// across calls.
void vt_feed(VtScreen& screen, const char* bytes, std::size_t length);
// The host changed the size: what fits is kept, the cursor kept inside.
void vt_resize(VtScreen& screen, int columns, int rows);
// The screen as UTF-8, one line per row with its trailing blanks left out,
// and the blank rows at the bottom left out, ending in a NUL. False when it
// does not fit in `size` bytes.
bool vt_text(const VtScreen& screen, char* text, std::size_t size);

#endif
