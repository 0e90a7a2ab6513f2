// A small program of the screen kit for the end-to-end tests: a form with
// two fields in a window, then a pick list with a shadow, then the results
// on the bottom row until a key is pressed. It runs on the terminal
// backend, so keys come from a real terminal and the screen goes to one.
#include <cstdio>
#include <cstring>

#include "kit/form.h"
#include "kit/pick_list.h"
#include "kit/video.h"
#include "kit/window.h"
#include "platform/dos/dos.h"

namespace {

Form g_form;
PickList g_list;

void run_form() {
    draw_box(2, 10, 6, 60, FRAME_DOUBLE, 0x1F);
    put_string("Name:", 3, 12, 0x1E);
    put_string("Sure:", 4, 12, 0x1E);
    form_init(&g_form);
    form_put_field(&g_form, "", 20, 3, 18, 0x70, 1);
    form_put_field(&g_form, "N", 1, 4, 18, 0x70, 12);
    g_form.tab_stops[0][0] = 3;
    g_form.tab_stops[0][1] = 18;
    g_form.tab_stops[1][0] = 4;
    g_form.tab_stops[1][1] = 18;
    g_form.tab_count = 2;
    g_form.row = 3;
    g_form.col = 18;
    mouse_setup(13, 27, 333, 331, 336, 328, 3, 5);
    form_edit(&g_form);
}

void run_list() {
    pick_list_init(&g_list);
    const char* items[5] = {"Apples", "Bananas", "Cherries", "Dates", "Elderberries"};
    for (int i = 0; i < 5; ++i) {
        std::snprintf(g_list.items[i], sizeof g_list.items[i], "%s", items[i]);
        g_list.quick_pos[i] = 0;
    }
    g_list.count = 5;
    g_list.width = 13;
    g_list.top = 9;
    g_list.left = 30;
    g_list.right = 30 + 13 + 2;
    g_list.bottom = 9 + 5 + 1;
    g_list.frame = FRAME_SINGLE;
    g_list.shadow = 2;
    g_list.save_under = 1;
    g_list.frame_attr = 0x1F;
    g_list.item_attr = 0x17;
    g_list.highlight_attr = 0x70;
    g_list.quick_attr = 0x1E;
    g_list.title_attr = 0x1E;
    std::strcpy(g_list.title, "Fruit");
    pick_list_run(&g_list);
}

}  // namespace

int main(int argc, char** argv) {
    if (machine_start(argc, argv) != DOS_OK) return 1;
    if (kit_start() != 0) return 1;
    clear_screen(7, 0);
    screen_on();
    run_form();
    run_list();
    char name[21] = {}, sure[2] = {};
    form_get_field(&g_form, name, 20, 3, 18);
    form_get_field(&g_form, sure, 1, 4, 18);
    trim_right(name);
    char line[81];
    std::snprintf(line, sizeof line, "RESULT name=%s sure=%s item=%d exit=%d end", name, sure,
                  g_list.current, g_list.exit_key);
    put_string(line, 24, 0, 0x0F);
    int key;
    while ((key = read_key()) == 0) {
    }
    kit_end();
    return 0;
}
