// tavo-menu: builds a .MNU from the menu text form and dumps one back.
#include <cerrno>
#include <cstring>
#include <string>

#include "formats/menu_text.h"
#include "tools/tools.h"

namespace {

void usage(FILE* err) {
    fprintf(err,
            "usage: tavo-menu build MENU.TXT OUT.MNU   text form to menu file\n"
            "       tavo-menu dump MENU.MNU [OUT.TXT]  menu file to text form\n");
}

}  // namespace

int menu_tool_run(int argc, char** argv, FILE* out, FILE* err) {
    // The verb and the input path are read just below, so both must be present.
    if (argc < 3) {
        usage(err);
        return 2;
    }
    const char* verb = argv[1];
    const char* input = argv[2];
    std::string source;
    // The whole command line is checked before the input is opened, so a usage error is reported
    // even when the file does not exist.
    if ((strcmp(verb, "build") == 0 && argc == 4) || (strcmp(verb, "dump") == 0 && argc <= 4)) {
        if (!read_host_file(input, &source)) {
            fprintf(err, "tavo-menu: cannot read %s: %s\n", input, strerror(errno));
            return 2;
        }
    } else {
        usage(err);
        return 2;
    }
    MenuTextError error = {};
    if (strcmp(verb, "build") == 0) {
        uint8_t bytes[MENU_FILE_MAX_SIZE];
        // A size of 0 means failure, with the reason in error. A line number above 0 goes into the
        // message; otherwise only the file is named.
        size_t n = menu_text_to_bytes(source.data(), source.size(), bytes, sizeof bytes, &error);
        if (n == 0) {
            if (error.line > 0)
                fprintf(err, "%s:%d: %s\n", input, error.line, error.message);
            else
                fprintf(err, "%s: %s\n", input, error.message);
            return 1;
        }
        if (!write_host_file(argv[3], std::string(reinterpret_cast<char*>(bytes), n))) {
            fprintf(err, "tavo-menu: cannot write %s: %s\n", argv[3], strerror(errno));
            return 2;
        }
        return 0;
    }
    // The text is converted into a buffer of the largest allowed size and then cut to the length
    // returned. Without the cut, the output would end in a run of zero bytes.
    std::string text(MENU_TEXT_MAX_SIZE, '\0');
    size_t n = menu_bytes_to_text(reinterpret_cast<const uint8_t*>(source.data()), source.size(),
                                  text.data(), text.size(), &error);
    // The input of a dump is binary, so the message carries no line number.
    if (n == 0) {
        fprintf(err, "%s: %s\n", input, error.message);
        return 1;
    }
    text.resize(n);
    if (argc == 4) {
        if (!write_host_file(argv[3], text)) {
            fprintf(err, "tavo-menu: cannot write %s: %s\n", argv[3], strerror(errno));
            return 2;
        }
        return 0;
    }
    fwrite(text.data(), 1, text.size(), out);
    return 0;
}
