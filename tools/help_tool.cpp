// tavo-help: help text (one topic per "@topic" section) to the indexed help
// file the viewer pages through, and back.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "formats/help_file.h"
#include "platform/console/cp437.h"
#include "tools/tools.h"

namespace {

// One UTF-8 line to code page 437 bytes, tabs expanded; false with a reason.
bool line_to_cp437(const std::string& in, std::string* out, std::string* why) {
    // Works left to right: each pass handles one tab, one ASCII byte or one UTF-8 sequence and
    // moves i past it. A failure leaves the characters converted so far in out, so a caller must
    // look at the result before using it.
    out->clear();
    for (size_t i = 0; i < in.size();) {
        uint8_t b = static_cast<uint8_t>(in[i]);
        if (b == '\t') {
            // The do-while pushes at least one space, so a tab already at a multiple of 8 moves a
            // full 8 columns. Columns are counted in converted bytes: after "ab" the tab adds 6
            // spaces.
            do out->push_back(' ');
            while (out->size() % 8 != 0);
            ++i;
            continue;
        }
        if (b < 0x20 || b == 0x7F) {
            *why = "control character " + std::to_string(b) + " in the text";
            return false;
        }
        if (b < 0x80) {
            out->push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        // The lead byte gives the sequence length; 0x80 to 0xBF are continuation bytes and cannot
        // start a character, so they give 0. The bounds test below must come before the loop that
        // reads in[i + k].
        int n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        if (n == 0 || b >= 0xF8 || i + n > in.size()) {
            *why = "malformed UTF-8";
            return false;
        }
        // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. For E2 94 82 this gives 2, and the two continuation bytes then build it
        // up to 0x94 and 0x2502.
        uint32_t cp = b & (0x3F >> (n - 1));
        for (int k = 1; k < n; ++k) {
            uint8_t c = static_cast<uint8_t>(in[i + k]);
            if ((c & 0xC0) != 0x80) {
                *why = "malformed UTF-8";
                return false;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        int byte = unicode_to_cp437(cp);
        if (byte < 0) {
            char text[64];
            snprintf(text, sizeof text, "U+%04X is not a code page 437 character",
                     static_cast<unsigned>(cp));
            *why = text;
            return false;
        }
        out->push_back(static_cast<char>(byte));
        i += static_cast<size_t>(n);
    }
    return true;
}

// Writes one to three bytes, so cp must lie below 0x10000. U+2502 comes out as E2 94 82.
void put_utf8(std::string* out, uint32_t cp) {
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool starts_with(const std::string& s, const char* prefix) {
    // compare clamps the range to the string, so a line shorter than the prefix is simply unequal.
    return s.compare(0, strlen(prefix), prefix) == 0;
}

struct SourceLine {
    std::string text;
    int number;
    bool kept_empty;  // "@empty"
};

}  // namespace

bool help_text_to_bytes(const std::string& text, std::string* bytes, int* line_number,
                        std::string* message) {
    // Split into topics first, so trailing empty lines can be trimmed.
    std::vector<std::vector<SourceLine>> topics;
    std::vector<int> topic_lines;
    // Counts from 1 and goes up for blank and comment lines too, so the numbers in messages match
    // what an editor shows.
    int number = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t eol = text.find('\n', at);
        std::string line = text.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
        at = eol == std::string::npos ? text.size() : eol + 1;
        ++number;
        // Accepts CRLF files. Without this, "@empty" would not match and blank lines would hold a
        // control character.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The character after the word is tested too, so "@topics" falls through to the unknown
        // directive error. A title after the space is not kept.
        if (starts_with(line, "@topic") &&
            (line.size() == 6 || line[6] == ' ' || line[6] == '\t')) {
            if (topics.size() == HELP_MAX_TOPICS) {
                *line_number = number;
                *message = "a 51st topic: a help file holds at most 50";
                return false;
            }
            topics.emplace_back();
            topic_lines.push_back(number);
            continue;
        }
        if (line == "@empty") {
            if (topics.empty()) {
                *line_number = number;
                *message = "text before the first @topic";
                return false;
            }
            topics.back().push_back({"", number, true});
            continue;
        }
        // Drops one "@" and then treats the rest as plain text, so "@@topic" gives the line
        // "@topic" and starts no section.
        if (starts_with(line, "@@")) {
            line.erase(0, 1);
        } else if (starts_with(line, "@")) {
            *line_number = number;
            *message = "unknown directive (@topic, @empty, or @@ for a line starting with @)";
            return false;
        }
        // Once a topic is open, a line starting with "#" is ordinary text and goes into the file.
        if (topics.empty()) {
            // Before the first topic: blank lines and "#" comments only.
            if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
            *line_number = number;
            *message = "text before the first @topic";
            return false;
        }
        topics.back().push_back({line, number, false});
    }
    if (topics.empty()) {
        *line_number = 0;
        *message = "no @topic: a help file needs at least one topic";
        return false;
    }
    // Static because a megabyte is too much for many stacks. Calls share it, so two must not run
    // at once; the result is copied out at the end.
    static uint8_t buffer[1024 * 1024];
    HelpWriter w;
    help_writer_begin(&w, buffer, sizeof buffer);
    for (size_t k = 0; k < topics.size(); ++k) {
        std::vector<SourceLine>& lines = topics[k];
        // An "@empty" stops the trimming, so blank lines above it stay as well. A line of spaces
        // is not empty and stays too.
        while (!lines.empty() && !lines.back().kept_empty && lines.back().text.empty())
            lines.pop_back();
        if (help_begin_topic(&w) != HELP_OK) {
            *line_number = topic_lines[k];
            *message = "topic starts past 65535 bytes: the help file is too big";
            return false;
        }
        for (const SourceLine& l : lines) {
            std::string cp437;
            std::string why;
            if (!line_to_cp437(l.text, &cp437, &why)) {
                *line_number = l.number;
                *message = why;
                return false;
            }
            // Measured after conversion, so the limit counts screen characters with tabs expanded,
            // not UTF-8 bytes.
            if (cp437.size() > static_cast<size_t>(HELP_MAX_LINE)) {
                *line_number = l.number;
                *message =
                    "line is " + std::to_string(cp437.size()) + " characters long; at most 77 fit";
                return false;
            }
            // line_to_cp437 has already refused a raw form feed, so a first byte of 12 can come
            // only from a Unicode character that converts to it.
            int status = help_add_line(&w, cp437.data(), static_cast<int>(cp437.size()));
            if (status != HELP_OK) {
                *line_number = l.number;
                *message = status == HELP_BAD_LINE ? "a line may not begin with a form feed"
                                                   : "the help file is too big";
                return false;
            }
        }
    }
    if (help_finish(&w) != HELP_OK) {
        *line_number = 0;
        *message = "the help file is too big";
        return false;
    }
    bytes->assign(reinterpret_cast<char*>(buffer), w.size);
    return true;
}

bool help_bytes_to_text(const std::string& bytes, std::string* text, std::string* message) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    HelpFile index;
    if (help_read_index(data, bytes.size(), &index) != HELP_OK) {
        *message = "not a help file: the topic index does not fit the file";
        return false;
    }
    text->clear();
    for (int k = 0; k < index.topic_count; ++k) {
        // This separating blank line does not change a rebuild: help_text_to_bytes trims it from
        // the end of the topic before.
        if (k > 0) text->push_back('\n');
        *text += "@topic " + std::to_string(k + 1) + "\n";
        std::vector<std::string> lines;
        size_t offset = index.topic_offsets[k];
        HelpLine line;
        while (help_read_line(data, bytes.size(), offset, &line) == HELP_OK && !line.topic_end) {
            std::string utf8;
            for (int i = 0; i < line.length; ++i) {
                uint8_t b = line.text[i];
                // Control bytes would not survive a text editor; show them as
                // the PC shows them.
                put_utf8(&utf8, b < 0x80 && b >= 0x20 && b != 0x7F ? b : cp437_to_unicode(b));
            }
            // Undoes the "@@" rule: a stored line "@empty" is written "@@empty" and so is not
            // taken for a directive on the way back.
            if (utf8.size() >= 1 && utf8[0] == '@') utf8.insert(0, "@");
            lines.push_back(utf8);
            offset = line.next;
        }
        // Empty lines at the end of a topic would be trimmed: mark them.
        size_t keep = lines.size();
        while (keep > 0 && lines[keep - 1].empty()) --keep;
        // For the lines "a", "", "" keep is 1, so both empty ones become "@empty". Empty lines
        // with text after them stay blank, since the trimming does not reach them.
        for (size_t i = 0; i < lines.size(); ++i)
            *text += (i >= keep ? std::string("@empty") : lines[i]) + "\n";
    }
    return true;
}

int help_tool_run(int argc, char** argv, FILE* out, FILE* err) {
    // argc is tested first, so argv[1] is read only when it exists.
    bool build = argc == 4 && strcmp(argv[1], "build") == 0;
    bool dump = (argc == 3 || argc == 4) && strcmp(argv[1], "dump") == 0;
    if (!build && !dump) {
        fprintf(err,
                "usage: tavo-help build HELP.TXT OUT.HLP   help text to help file\n"
                "       tavo-help dump FILE.HLP [OUT.TXT]  help file to help text\n");
        return 2;
    }
    std::string source;
    if (!read_host_file(argv[2], &source)) {
        fprintf(err, "tavo-help: cannot read %s: %s\n", argv[2], strerror(errno));
        return 2;
    }
    std::string result;
    std::string message;
    if (build) {
        int line = 0;
        if (!help_text_to_bytes(source, &result, &line, &message)) {
            if (line > 0)
                fprintf(err, "%s:%d: %s\n", argv[2], line, message.c_str());
            else
                fprintf(err, "%s: %s\n", argv[2], message.c_str());
            return 1;
        }
    } else if (!help_bytes_to_text(source, &result, &message)) {
        fprintf(err, "%s: %s\n", argv[2], message.c_str());
        return 1;
    }
    // Reached only after the whole conversion has succeeded, so bad input does not touch an
    // existing output file. Build always has four arguments; the stream below serves dump without
    // an output name.
    if (argc == 4) {
        if (!write_host_file(argv[3], result)) {
            fprintf(err, "tavo-help: cannot write %s: %s\n", argv[3], strerror(errno));
            return 2;
        }
        return 0;
    }
    fwrite(result.data(), 1, result.size(), out);
    return 0;
}
