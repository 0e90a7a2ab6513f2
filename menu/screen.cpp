// The menu screen: the double frame with the date, level and time on its top
// edge, the three heading lines, the key help in four compartments on the
// bottom rows, and the menu box, a pick list filled from the item table.
#include <cstdio>
#include <cstring>

#include "kit/video.h"
#include "kit/window.h"
#include "menu/menu.h"
#include "menu/pick_list_kit.h"

namespace {

// draw_menu_screen() is the way in and works on the shared MenuState. It first brings the item
// number into range and trims and measures the descriptions, then paints the frame, clock,
// headings and key help, and last has setup_pick_list() lay out the box from the measured width.
// The list is only prepared here: the caller draws it with pick_list_draw() or lets
// pick_list_run() do it. The columns below serve both the separator's joints and the bars under
// them.
constexpr int COMPARTMENT_COLUMNS[] = {26, 48, 67};

// Trailing blanks off every description; the width of the longest; with a
// visible box every description padded to that width.
void normalise_visible_descriptions(MenuState& m) {
    // Two passes, as the longest width is known only after the first. With "DIR" and "Directory"
    // the width is 9, and "DIR" gets six blanks. Trimming first makes a redraw of the same menu
    // give the same width again.
    int width = 0;
    for (int i = 0; i < m.visible_count; ++i) {
        trim_right(m.items[i].description);
        int n = static_cast<int>(std::strlen(m.items[i].description));
        if (n > width) width = n;
    }
    m.header.item_width = static_cast<uint8_t>(width);
    if (m.header.box_visible == 0) return;
    for (int i = 0; i < m.visible_count; ++i) {
        char* d = m.items[i].description;
        int n = static_cast<int>(std::strlen(d));
        std::memset(d + n, ' ', width - n);
        d[width] = '\0';
    }
}

void draw_key_help(const MenuState& m) {
    uint8_t attr = m.header.message_color;
    put_string("Return - Execute Item", 23, 3, attr);
    put_string("F1 - Help", 23, 69, attr);
    // The keys named here follow the same conditions as the exit keys in setup_pick_list(); change
    // both together.
    if (m.stack.state.level > 0) {
        put_string("ESC - Previous Menu", 23, 28, attr);
        put_string("Home - Main Menu", 23, 50, attr);
    } else if (m.config.logon_mode == 'Y') {
        put_string("ESC - Logoff", 23, 32, attr);
    }
}

}  // namespace

void draw_menu_screen() {
    MenuState& m = menu_state();
    const MenuHeader& h = m.header;
    // current_item counts from 1. A menu without visible items also ends at 1, so the list's index
    // becomes 0 and not -1.
    if (m.stack.current_item > m.visible_count || m.stack.current_item < 1)
        m.stack.current_item = 1;
    clear_screen(0, 0);
    screen_off();
    normalise_visible_descriptions(m);

    draw_box(0, 0, 24, 79, 201, h.outer_frame_color);
    char separator[81];
    std::memset(separator, 196, 80);
    separator[80] = '\0';
    separator[0] = static_cast<char>(199);
    separator[79] = static_cast<char>(182);
    for (int c : COMPARTMENT_COLUMNS) separator[c] = static_cast<char>(194);
    put_string(separator, 22, 0, h.outer_frame_color);
    for (int c : COMPARTMENT_COLUMNS) {
        put_char(179, 23, c, h.outer_frame_color);
        put_char(207, 24, c, h.outer_frame_color);
    }

    // The key poller reads this flag too: with the line hidden it neither wakes for the clock nor
    // redraws it.
    m.date_line_shown = !status_line_hidden(h.status_color);
    m.clock.date_style = m.config.date_style ? m.config.date_style : '0';
    m.clock.time_style = m.config.time_style ? m.config.time_style : '0';
    m.clock.status_color = h.status_color;
    m.clock.outer_frame_color = h.outer_frame_color;
    if (m.config.show_level == 'Y' && m.date_line_shown) {
        char level[16];
        // The level is 0 at the root, so the root menu shows "Level: 1".
        std::snprintf(level, sizeof level, "Level: %d", m.stack.state.level + 1);
        put_string(level, 0, 36, h.status_color);
    }
    if ((m.clock.date_style != '0' || m.clock.time_style != '0') && m.date_line_shown) {
        m.clock_shown_at = seconds_since_midnight();
        refresh_date_time(&m.clock);
    }

    for (int k = 0; k < HEADING_LINES; ++k) {
        char line[HEADING_SIZE];
        std::memcpy(line, h.heading[k], HEADING_SIZE);
        line[HEADING_SIZE - 1] = '\0';
        // A heading of 20 characters starts at column (83 - 20) / 2 - 1 = 30 and ends at 49, the
        // middle of the 80 columns.
        int n = static_cast<int>(std::strlen(line));
        put_string(line, k + 1, (83 - n) / 2 - 1, h.heading_color);
    }
    draw_key_help(m);
    // The idle logoff counts from here, so a newly drawn menu gets the full time even before the
    // first key.
    m.last_key_time = seconds_since_midnight();
    setup_pick_list();
}

void setup_pick_list() {
    MenuState& m = menu_state();
    const MenuHeader& h = m.header;
    PickList& p = m.pick_list;
    pick_list_init(&p);
    for (int i = 0; i < m.visible_count; ++i) {
        const ItemSlot& s = m.items[i];
        std::snprintf(p.items[i], sizeof p.items[i], "%s", s.description);
        p.item_type[i] = s.item_type;
        bool has_quick_key = s.item_type == ITEM_COMMAND || s.item_type == ITEM_MENU;
        p.quick_pos[i] = (has_quick_key && s.quick_key_pos < 128) ? s.quick_key_pos : NO_QUICK_KEY;
    }
    p.count = m.visible_count;
    p.current = m.stack.current_item - 1;
    // Five items give top 10 and bottom 16, with five rows between the edges. A width of 20 gives
    // left 29 and right 50, so the texts line up with a centred heading of that length.
    p.top = (25 - m.visible_count) / 2;
    p.bottom = p.top + m.visible_count + 1;
    p.left = (78 - h.item_width) / 2;
    // The list draws one cell of every item even when all descriptions are
    // empty; the box holds it instead of the item landing on its edge.
    p.right = p.left + (h.item_width > 0 ? h.item_width : 1) + 1;
    if (h.box_visible != 0 && h.item_width > 0) p.width = h.item_width - 1;
    p.frame = 218;
    p.shadow = 1;
    p.frame_attr = h.inner_frame_color;
    p.shadow_attr = h.shadow_color;
    p.highlight_attr = h.selected_color;
    p.item_attr = h.unselected_color;
    p.title_attr = 0;
    p.quick_attr = h.quick_key_color;
    p.dim_attr = h.comment_color;
    p.key_reader = menu_key_reader;
    int n = 0;
    p.exit_keys[n++] = PC_KEY_RETURN;
    // Without this key the list would not hand the idle logoff back to menu_loop(). F1 is not
    // listed, as menu_key_reader() deals with it itself.
    p.exit_keys[n++] = KEY_IDLE_LOGOFF;
    if (m.stack.state.level > 0 || m.config.logon_mode == 'Y') p.exit_keys[n++] = PC_KEY_ESC;
    if (m.stack.state.level > 0) p.exit_keys[n++] = PC_KEY_HOME;
    p.exit_key_count = n;
    p.exit_key = 0;
}
