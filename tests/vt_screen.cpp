/*
 * A byte-at-a-time VT interpreter. vt_feed routes each byte by screen.state to text_byte (UTF-8
 * and control bytes), escape_byte or csi_byte, or drops title and charset bytes, so a sequence
 * split across calls resumes where it stopped. Letters go through put, which writes a cell and
 * defers wrapping with wrap_pending, and every cursor move goes through move_to, which clamps to
 * the screen and clears that flag. CSI parameters build up in screen.parameters until a final byte
 * hands them to end_csi. vt_text reads the cells back as UTF-8.
 */
#include "tests/vt_screen.h"

namespace {
// Assumes low <= high; for example clamp(25, 0, 19) gives 19.
int clamp(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

// A missing or zero parameter counts as `fallback`, as in cursor moves.
int parameter(const VtScreen& screen, int index, int fallback)
{
    // An index past parameter_count also falls back, so ESC[5H reads its column as 1, and ESC[0A
    // moves one row, as ESC[A does.
    if (index >= screen.parameter_count || screen.parameters[index] == 0) {
        return fallback;
    }
    return screen.parameters[index];
}

void clear_cells(VtScreen& screen, int row, int from, int to)
{
    // Writes a space, not 0; row_length and vt_text treat both as blank. The range is [from, to),
    // so `to` must not pass the columns.
    for (int column = from; column < to; ++column) {
        screen.cells[row][column] = U' ';
    }
}

// Copies whole rows, including columns past screen.columns; row 0 is lost and the new bottom row
// is zeroed, marked never written.
void scroll_up(VtScreen& screen)
{
    for (int row = 1; row < screen.rows; ++row) {
        for (int column = 0; column < VT_MAX_COLUMNS; ++column) {
            screen.cells[row - 1][column] = screen.cells[row][column];
        }
    }
    for (int column = 0; column < VT_MAX_COLUMNS; ++column) {
        screen.cells[screen.rows - 1][column] = 0;
    }
}

// The column is kept, as in "ab\ncd" drawing "  cd"; at the bottom row the screen scrolls instead.
void line_feed(VtScreen& screen)
{
    screen.wrap_pending = false;
    if (screen.row + 1 < screen.rows) {
        ++screen.row;
    } else {
        scroll_up(screen);
    }
}

void move_to(VtScreen& screen, int row, int column)
{
    screen.row = clamp(row, 0, screen.rows - 1);
    screen.column = clamp(column, 0, screen.columns - 1);
    screen.wrap_pending = false;
}

// Wrapping is delayed: a letter in the last column leaves the cursor there with wrap_pending set.
// On 20 columns, 20 letters then \r\n put the next letter on row 2, because \r clears the flag;
// wrapping at once would leave a blank row.
void put(VtScreen& screen, char32_t letter)
{
    if (screen.wrap_pending) {
        screen.column = 0;
        line_feed(screen);
    }
    screen.cells[screen.row][screen.column] = letter;
    if (screen.column + 1 < screen.columns) {
        ++screen.column;
    } else {
        screen.wrap_pending = true;
    }
}

// ESC[nJ: 0 from the cursor on, 1 up to it, 2 (and 3) all of it.
void erase_display(VtScreen& screen, int how)
{
    // Rows wholly before or after the cursor are cleared here; the cursor's own row is only partly
    // cleared below, except for 2 and above, which clear it here.
    for (int row = 0; row < screen.rows; ++row) {
        const bool before = row < screen.row;
        const bool after = row > screen.row;
        if (how >= 2 || (how == 0 && after) || (how == 1 && before)) {
            clear_cells(screen, row, 0, screen.columns);
        }
    }
    if (how == 0) {
        clear_cells(screen, screen.row, screen.column, screen.columns);
    } else if (how == 1) {
        // Mode 1 includes the cursor's cell, hence column + 1.
        clear_cells(screen, screen.row, 0, screen.column + 1);
    }
}

// ESC[nK: 0 from the cursor on, 1 up to it, 2 the whole line.
void erase_line(VtScreen& screen, int how)
{
    // With the cursor in column 3 of "abcdef", mode 1 clears columns 0 to 3, leaving "    ef"; any
    // mode other than 0 or 1 clears the whole line.
    const int from = how == 0 ? screen.column : 0;
    const int to = how == 1 ? screen.column + 1 : screen.columns;
    clear_cells(screen, screen.row, from, to);
}

// Only private mode 25, the cursor's visibility, is kept; h sets it, l resets it, and other modes
// in the same sequence are ignored.
void private_mode(VtScreen& screen, bool set)
{
    for (int i = 0; i < screen.parameter_count; ++i) {
        if (screen.parameters[i] == 25) {
            screen.cursor_visible = set;
        }
    }
}

void end_csi(VtScreen& screen, char final)
{
    // Any final byte ends the sequence, even one that is then ignored.
    screen.state = VtState::ground;
    if (screen.private_marker) {
        if (final == 'h' || final == 'l') {
            private_mode(screen, final == 'h');
        }
        // Private sequences never move the cursor or erase.
        return;
    }
    const int n = parameter(screen, 0, 1);
    switch (final) {
    case 'A':
        move_to(screen, screen.row - n, screen.column);
        break;
    case 'B':
        move_to(screen, screen.row + n, screen.column);
        break;
    case 'C':
        move_to(screen, screen.row, screen.column + n);
        break;
    case 'D':
        move_to(screen, screen.row, screen.column - n);
        break;
    case 'E':
        move_to(screen, screen.row + n, 0);
        break;
    case 'F':
        move_to(screen, screen.row - n, 0);
        break;
    case 'G':
        // G, d and H take 1-based positions and turn them 0-based.
        move_to(screen, screen.row, n - 1);
        break;
    case 'd':
        move_to(screen, n - 1, screen.column);
        break;
    case 'H':
    case 'f':
        move_to(screen, n - 1, parameter(screen, 1, 1) - 1);
        break;
    case 'J':
        // J and K read the parameter raw, so a missing one means 0, not 1 as in moves.
        erase_display(screen, screen.parameter_count > 0 ? screen.parameters[0] : 0);
        break;
    case 'K':
        erase_line(screen, screen.parameter_count > 0 ? screen.parameters[0] : 0);
        break;
    case 'X':
        // The upper clamp stops an erase count that runs past the edge at the last column.
        clear_cells(screen, screen.row, screen.column,
                    clamp(screen.column + n, screen.column, screen.columns));
        break;
    default:  // colours, modes, titles: nothing that changes the text
        break;
    }
}

void csi_byte(VtScreen& screen, unsigned char byte)
{
    // A first digit or a semicolon opens parameter 0, so "ESC[;H" holds two zero parameters, which
    // parameter() reads as row 1 and column 1.
    if (byte >= '0' && byte <= '9') {
        if (screen.parameter_count == 0) {
            screen.parameter_count = 1;
            screen.parameters[0] = 0;
        }
        int& value = screen.parameters[screen.parameter_count - 1];
        // Once a value exceeds 99999, further digits are dropped, so it cannot overflow; move_to
        // clamps it anyway.
        value = value > 99999 ? value : value * 10 + (byte - '0');
    } else if (byte == ';') {
        if (screen.parameter_count == 0) {
            screen.parameter_count = 1;
            screen.parameters[0] = 0;
        }
        // Past VT_MAX_PARAMETERS a semicolon is ignored, and later digits build up in the last
        // parameter.
        if (screen.parameter_count < VT_MAX_PARAMETERS) {
            screen.parameters[screen.parameter_count++] = 0;
        }
    } else if (byte == '?' || byte == '>' || byte == '=') {
        screen.private_marker = true;
    } else if (byte >= 0x40 && byte <= 0x7e) {
        end_csi(screen, static_cast<char>(byte));
    } else if (byte < 0x20 || byte > 0x7e) {
        screen.state = VtState::ground;  // a broken sequence ends here
    }
}

void start_csi(VtScreen& screen)
{
    screen.state = VtState::csi;
    // Resetting per sequence keeps ESC[3;5H's column from reaching a following ESC[2H.
    screen.parameter_count = 0;
    screen.private_marker = false;
}

void escape_byte(VtScreen& screen, unsigned char byte)
{
    if (byte == '[') {
        start_csi(screen);
    } else if (byte == ']') {
        screen.state = VtState::osc;
    } else if (byte == '(' || byte == ')') {
        screen.state = VtState::charset;
    } else {
        // Any other byte after ESC is consumed with no effect.
        screen.state = VtState::ground;  // ESC 7, ESC 8, ESC =: nothing shown
    }
}

void control(VtScreen& screen, unsigned char byte)
{
    switch (byte) {
    case '\r':
        screen.column = 0;
        screen.wrap_pending = false;
        break;
    case '\n':
        line_feed(screen);
        break;
    case '\b':
        move_to(screen, screen.row, screen.column - 1);
        break;
    case '\t':
        // Moves to the next multiple of 8, from column 5 to 8, clamped to the last column.
        move_to(screen, screen.row, (screen.column / 8 + 1) * 8);
        break;
    case 0x1b:
        screen.state = VtState::escape;
        break;
    default:
        break;
    }
}

void text_byte(VtScreen& screen, unsigned char byte)
{
    if (byte < 0x80) {
        screen.continuation_left = 0;
        // An ASCII byte cancels any unfinished UTF-8 letter silently, without U+FFFD.
        if (byte < 0x20 || byte == 0x7f) {
            control(screen, byte);
        } else {
            put(screen, byte);
        }
        return;
    }
    if ((byte & 0xc0) == 0x80) {
        if (screen.continuation_left == 0) {
            // A continuation byte with none expected shows U+FFFD, as in "a\x80z".
            put(screen, U'\uFFFD');
            return;
        }
        screen.code = (screen.code << 6) | (byte & 0x3fU);
        if (--screen.continuation_left == 0) {
            put(screen, screen.code);
        }
        return;
    }
    if (screen.continuation_left != 0) {
        put(screen, U'\uFFFD');
    }
    // 110xxxxx needs one continuation byte, 1110xxxx two, and any other lead, including 0xf8 to
    // 0xff, three.
    screen.continuation_left = (byte & 0xe0) == 0xc0 ? 1 : ((byte & 0xf0) == 0xe0 ? 2 : 3);
    // The mask keeps the lead's payload: 0x1f, 0x0f or 0x07. For 0xd0 0xa2, code is 0x10, then
    // (0x10 << 6) | 0x22 = U+0422.
    screen.code = byte & (0x3fU >> screen.continuation_left);
}

std::size_t utf8_length(char32_t code)
{
    return code < 0x80 ? 1 : (code < 0x800 ? 2 : (code < 0x10000 ? 3 : 4));
}

// Fills continuation bytes from the end, six bits each, then merges the remaining high bits with
// the lead marker. For U+00FC: text[1] = 0x80 | 0x3c = 0xbc, code becomes 3, and text[0] = 0xc3.
// The caller must leave utf8_length(code) bytes of room.
void append_utf8(char32_t code, char* text)
{
    const std::size_t length = utf8_length(code);
    if (length == 1) {
        text[0] = static_cast<char>(code);
        return;
    }
    static const unsigned char LEAD[] = {0, 0, 0xc0, 0xe0, 0xf0};
    for (std::size_t i = length - 1; i > 0; --i) {
        text[i] = static_cast<char>(0x80U | (code & 0x3fU));
        code >>= 6;
    }
    text[0] = static_cast<char>(LEAD[length] | code);
}

// The row's last column that holds something other than a blank, plus one.
int row_length(const VtScreen& screen, int row)
{
    // Starts at screen.columns, so cells hidden past the width are ignored.
    int length = screen.columns;
    while (length > 0 &&
           (screen.cells[row][length - 1] == 0 || screen.cells[row][length - 1] == U' ')) {
        --length;
    }
    return length;
}
}  // namespace

void vt_start(VtScreen& screen, int columns, int rows)
{
    // Resets the parser state and every cell too; sizes are clamped to at least 1, so move_to's
    // range is never empty.
    screen = VtScreen{};
    screen.columns = clamp(columns, 1, VT_MAX_COLUMNS);
    screen.rows = clamp(rows, 1, VT_MAX_ROWS);
}

void vt_feed(VtScreen& screen, const char* bytes, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // The state lives in the screen, so splitting the bytes anywhere gives the same result.
        switch (screen.state) {
        case VtState::ground:
            text_byte(screen, byte);
            break;
        case VtState::escape:
            escape_byte(screen, byte);
            break;
        case VtState::csi:
            csi_byte(screen, byte);
            break;
        case VtState::osc:  // a title: up to BEL or ESC backslash
            // Title bytes are dropped; after ESC any byte, not only a backslash, ends the title.
            if (byte == 0x07) {
                screen.state = VtState::ground;
            } else if (byte == 0x1b) {
                screen.state = VtState::osc_escape;
            }
            break;
        case VtState::osc_escape:  // the backslash of ESC backslash
        case VtState::charset:     // the set chosen by ESC ( or ESC )
            screen.state = VtState::ground;
            break;
        }
    }
}

void vt_resize(VtScreen& screen, int columns, int rows)
{
    const int new_columns = clamp(columns, 1, VT_MAX_COLUMNS);
    const int new_rows = clamp(rows, 1, VT_MAX_ROWS);
    for (int row = 0; row < VT_MAX_ROWS; ++row) {
        for (int column = 0; column < VT_MAX_COLUMNS; ++column) {
            // Every cell outside the new size is zeroed, so growing back shows blanks, not old
            // text.
            if (row >= new_rows || column >= new_columns) {
                screen.cells[row][column] = 0;
            }
        }
    }
    screen.columns = new_columns;
    screen.rows = new_rows;
    // Clamps the cursor and clears wrap_pending; from row 3, column 19 a 3x2 resize leaves it at
    // row 1, column 2.
    move_to(screen, screen.row, screen.column);
}

bool vt_text(const VtScreen& screen, char* text, std::size_t size)
{
    // Even an empty screen needs a byte for its NUL.
    if (size == 0) {
        return false;
    }
    int last_row = screen.rows;
    while (last_row > 0 && row_length(screen, last_row - 1) == 0) {
        --last_row;
    }
    std::size_t used = 0;
    for (int row = 0; row < last_row; ++row) {
        const int length = row_length(screen, row);
        for (int column = 0; column < length; ++column) {
            const char32_t code = screen.cells[row][column] == 0 ? U' ' : screen.cells[row][column];
            // Each letter needs its bytes plus one kept for the NUL, and each newline needs two.
            // "abcdef" thus needs 8 bytes. When it returns false, what was written so far is left
            // without a NUL.
            if (used + utf8_length(code) + 1 > size) {
                return false;
            }
            append_utf8(code, text + used);
            used += utf8_length(code);
        }
        if (used + 2 > size) {
            return false;
        }
        // Every kept row ends in a newline, so a blank row between written ones is an empty line.
        text[used++] = '\n';
    }
    text[used] = '\0';
    return true;
}
