// Prints how long the record codecs take on a full 16-item menu: decode and
// encode of the file bytes, the text form both ways, and building a
// 50-topic help file. Figures, not a test: compare them as ratios.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "formats/help_file.h"
#include "formats/menu_file.h"
#include "formats/menu_text.h"

namespace {

// Times a callable by running it a fixed number of rounds and dividing the elapsed time by that
// count. main writes one menu as text and builds file bytes from it, and the later timings feed on
// these: decode_menu reads the bytes, then encode_menu and normalise_descriptions use the menu its
// last round left. The order of the calls therefore matters.
template <typename F>
void measure(const char* what, int rounds, F&& f) {
    auto start = std::chrono::steady_clock::now();
    // Adding up the results and printing the last digit of the sum keeps them in use, so an
    // optimiser cannot drop the calls.
    size_t sink = 0;
    for (int i = 0; i < rounds; ++i) sink += f();
    auto end = std::chrono::steady_clock::now();
    double us = std::chrono::duration<double, std::micro>(end - start).count() / rounds;
    printf("%-36s %10.2f us per run  (%d runs, check %zu)\n", what, us, rounds, sink % 10);
}

}  // namespace

int main() {
    std::string text = "heading1 \"Benchmark\"\nhelp_file \"\\MENU\\B.HLP\"\n";
    for (int i = 0; i < MAX_ITEMS; ++i) {
        text += "item command\n description \"Item number " + std::to_string(i) + "\"\n";
        text +=
            " quick_key_pos 0\n return_type any-key\n command_line \"DIR \\MENU\"\n password "
            "\"PW\"\n";
    }
    static uint8_t bytes[MENU_FILE_MAX_SIZE];
    MenuTextError error;
    size_t size = menu_text_to_bytes(text.data(), text.size(), bytes, sizeof bytes, &error);
    if (size == 0) {
        fprintf(stderr, "benchmark menu does not build: %s\n", error.message);
        return 1;
    }
    printf("menu file of %zu bytes, text form of %zu bytes\n", size, text.size());
    static Menu menu;
    measure("decode_menu (16 items)", 20000,
            [&] { return static_cast<size_t>(decode_menu(bytes, size, &menu)); });
    static uint8_t out[MENU_FILE_MAX_SIZE];
    measure("encode_menu (16 items)", 20000, [&] { return encode_menu(menu, out, sizeof out); });
    // Works in place on the decoded menu, so each round after the first starts from what the round
    // before left.
    measure("normalise_descriptions", 20000, [&] {
        normalise_descriptions(&menu.header, menu.items);
        return static_cast<size_t>(menu.header.item_width);
    });
    // Writes to out, not bytes, which menu_bytes_to_text still has to read.
    measure("menu_text_to_bytes", 2000,
            [&] { return menu_text_to_bytes(text.data(), text.size(), out, sizeof out, &error); });
    static char dumped[MENU_TEXT_MAX_SIZE];
    measure("menu_bytes_to_text", 2000,
            [&] { return menu_bytes_to_text(bytes, size, dumped, sizeof dumped, &error); });
    static uint8_t help[64 * 1024];
    // A 39-character line takes 43 bytes with its two length words, so a topic is 21 * 43 + 5 =
    // 908 bytes and 50 topics are 45400, which fits the buffer with the index.
    measure("help file, 50 topics x 21 lines", 2000, [&] {
        HelpWriter w;
        help_writer_begin(&w, help, sizeof help);
        for (int k = 0; k < HELP_MAX_TOPICS; ++k) {
            help_begin_topic(&w);
            for (int l = 0; l < 21; ++l)
                help_add_line(&w, "A line of help text of a useful length.", 39);
        }
        help_finish(&w);
        return w.size;
    });
    return 0;
}
