// The keyboard and the mouse as key sources. The mouse poll turns button
// state and motion counters into keys of the program's MouseKeyMap: a held
// button repeats its key, and motion along the stronger axis (vertical on a
// tie) gives one direction key every `sensitivity` polls.
#include "kit/keyboard.h"

#include "kit/video.h"

namespace {

// One notch of those the wheel turned, as a vertical key of the map.
int wheel_key() {
    MouseKeyMap& m = kit_state.mouse;
    if (m.wheel_steps < 0) {
        ++m.wheel_steps;
        return m.up_key;
    }
    if (m.wheel_steps > 0) {
        --m.wheel_steps;
        return m.down_key;
    }
    return 0;
}

// The terminal's pointer: one key per press, the wheel a notch at a time,
// no keys for motion (the user moves the pointer to aim, not to steer).
int pointer_poll() {
    MouseKeyMap& m = kit_state.mouse;
    int dx = 0, dy = 0;
    mouse_motion(&dx, &dy);
    int row = 0, col = 0;
    int left = mouse_press_count(0, &row, &col);
    int right = mouse_press_count(1);
    if (left > 0 && m.left_button_key != 0) {
        kit_state.click = {true, m.left_button_key, static_cast<int16_t>(row),
                           static_cast<int16_t>(col)};
        return m.left_button_key;
    }
    if (right > 0) return m.right_button_key;
    int steps = m.wheel_steps + mouse_wheel();
    m.wheel_steps = static_cast<int16_t>(steps < -99 ? -99 : steps > 99 ? 99 : steps);
    return wheel_key();
}

int mouse_poll() {
    MouseKeyMap& m = kit_state.mouse;
    if (mouse_pointer(nullptr, nullptr)) return pointer_poll();
    int buttons = mouse_buttons() & 3;
    m.stale_buttons &= static_cast<uint8_t>(buttons);
    buttons &= ~m.stale_buttons;
    if (buttons == 1) return m.left_button_key;
    if (buttons == 2) return m.right_button_key;
    int dx = 0, dy = 0;
    mouse_motion(&dx, &dy);
    if (dx == 0 && dy == 0) return 0;
    int h_key = dx >= 1 ? m.right_key : m.left_key;
    int v_key = dy >= 0 ? m.down_key : m.up_key;
    unsigned h_size = static_cast<unsigned>(dx < 0 ? -dx : dx);
    unsigned v_size = static_cast<unsigned>(dy < 0 ? -dy : dy);
    bool vertical = v_size >= h_size;
    int16_t& count = vertical ? m.v_count : m.h_count;
    --count;
    if (count > 0) return 0;
    m.h_count = m.h_sensitivity;
    m.v_count = m.v_sensitivity;
    return vertical ? v_key : h_key;
}

int read_key_from(bool may_wait) {
    kit_state.click.pending = false;
    // Notches already read come before keys typed after them.
    if (kit_state.mouse.mouse_present && kit_state.mouse.wheel_steps != 0) return wheel_key();
    int key = console_read_key(may_wait);
    if (key != 0) return key;
    return kit_state.mouse.mouse_present ? mouse_poll() : 0;
}

}  // namespace

int read_key() {
    return read_key_from(true);
}

int read_key_now() {
    return read_key_from(false);
}

void wait_for_input() {
    console_idle();
}

void wake_at(int32_t second) {
    console_wake_at_second(second);
}

bool mouse_click_cell(int key, int* row, int* col) {
    const MouseClick& c = kit_state.click;
    if (!c.pending || key != c.key) return false;
    *row = c.row;
    *col = c.col;
    return true;
}

int mouse_init(int left_button_key, int right_button_key, int right_key, int left_key, int down_key,
               int up_key, int h_sensitivity, int v_sensitivity) {
    if (mouse_reset() == 0) return 0;
    MouseKeyMap& m = kit_state.mouse;
    m.mouse_present = true;
    m.left_button_key = static_cast<int16_t>(left_button_key);
    m.right_button_key = static_cast<int16_t>(right_button_key);
    m.right_key = static_cast<int16_t>(right_key);
    m.left_key = static_cast<int16_t>(left_key);
    m.down_key = static_cast<int16_t>(down_key);
    m.up_key = static_cast<int16_t>(up_key);
    m.h_sensitivity = m.h_count = static_cast<int16_t>(h_sensitivity);
    m.v_sensitivity = m.v_count = static_cast<int16_t>(v_sensitivity);
    m.stale_buttons = static_cast<uint8_t>(mouse_buttons() & 3);
    m.wheel_steps = 0;
    kit_state.click.pending = false;
    return 0;
}

int mouse_setup(int left_button_key, int right_button_key, int right_key, int left_key,
                int down_key, int up_key, int h_sensitivity, int v_sensitivity) {
    mouse_init(left_button_key, right_button_key, right_key, left_key, down_key, up_key,
               h_sensitivity, v_sensitivity);
    int values[8] = {left_button_key, right_button_key, right_key,     left_key,
                     down_key,        up_key,           h_sensitivity, v_sensitivity};
    for (int i = 0; i < 8; ++i) kit_state.mouse_setup_values[i] = static_cast<int16_t>(values[i]);
    return 0;
}

int mouse_resume() {
    const int16_t* v = kit_state.mouse_setup_values;
    return mouse_init(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
}
