// The 256-colour palette, for the cells of platform/console/term_cell.h.
#include "platform/console/term_cell.h"

// Turns a palette index into 0xRRGGBB and, the other way, finds the index nearest an RGB value by
// measuring it against the first function's result for each candidate.
uint32_t palette_rgb(int index) {
    static const uint32_t base[16] = {0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD,
                                      0x00CDCD, 0xE5E5E5, 0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00,
                                      0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    index &= 0xFF;
    if (index < 16) return base[index];
    if (index < 232) {
        int i = index - 16;
        static const int level[6] = {0, 95, 135, 175, 215, 255};
        // Three base-6 digits, red first: index 110 gives i = 94, digits 2, 3, 4, hence 0x87AFD7.
        return static_cast<uint32_t>(level[i / 36] << 16 | level[(i / 6) % 6] << 8 | level[i % 6]);
    }
    int g = 8 + 10 * (index - 232);
    return static_cast<uint32_t>(g << 16 | g << 8 | g);
}

int nearest_palette_colour(uint32_t rgb, int count) {
    int best = 0;
    long best_d = -1;
    // Above 16 the result is at least 16; a count of zero or less skips the loop and gives 0.
    for (int i = count > 16 ? 16 : 0; i < count && i < 256; ++i) {
        uint32_t c = palette_rgb(i);
        long dr = static_cast<long>(rgb >> 16 & 0xFF) - static_cast<long>(c >> 16 & 0xFF);
        long dg = static_cast<long>(rgb >> 8 & 0xFF) - static_cast<long>(c >> 8 & 0xFF);
        long db = static_cast<long>(rgb & 0xFF) - static_cast<long>(c & 0xFF);
        long d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the lowest index on a tie.
        if (best_d < 0 || d < best_d) best_d = d, best = i;
    }
    return best;
}
