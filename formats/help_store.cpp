// Saving help files through the machine's DOS services: temporary file,
// flush, one rename (see help_file.h).
#include <cstring>

#include "formats/help_file.h"
#include "formats/menu_file.h"
#include "platform/dos/dos.h"

namespace {

// The menu's temporary name with its last character changed: a menu and its
// help file often share a name (MAIN.MNU, MAIN.HLP), and the two temporary
// files of one save must not be one file.
bool help_temp_name(const char* name, char* temp) {
    if (!menu_temp_name(name, temp, HELP_TEMP_NAME_SIZE)) return false;
    size_t n = std::strlen(temp);
    if (n == 0) return false;
    temp[n - 1] = temp[n - 1] == '$' ? '%' : '$';
    return true;
}

}  // namespace

int help_file_prepare(const char* name, const uint8_t* bytes, size_t size, char* temp) {
    temp[0] = '\0';
    if (size > 0x7FFFFFFF || !help_temp_name(name, temp)) return IO_OPEN_ERROR;
    int handle = -1;
    if (temp_file_create(temp, &handle) != DOS_OK) {
        temp[0] = '\0';
        return IO_OPEN_ERROR;
    }
    int status = IO_OK;
    size_t written = 0;
    while (status == IO_OK && written < size) {
        size_t piece = size - written < 32768 ? size - written : 32768;
        int done = 0;
        if (dos_write(handle, bytes + written, static_cast<int>(piece), &done) != DOS_OK ||
            done != static_cast<int>(piece))
            status = IO_ITEM_WRITE_ERROR;
        written += piece;
    }
    if (status == IO_OK && dos_commit(handle) != DOS_OK) status = IO_ITEM_WRITE_ERROR;
    if (dos_close(handle) != DOS_OK && status == IO_OK) status = IO_ITEM_WRITE_ERROR;
    if (status != IO_OK) {
        dos_delete(temp);
        temp[0] = '\0';
    }
    return status;
}

int help_file_commit(const char* temp, const char* name) {
    if (dos_replace(temp, name) == DOS_OK) return IO_OK;
    dos_delete(temp);
    return IO_OPEN_ERROR;
}

int write_help_file(const char* name, const uint8_t* bytes, size_t size) {
    char temp[HELP_TEMP_NAME_SIZE];
    int status = help_file_prepare(name, bytes, size, temp);
    return status == IO_OK ? help_file_commit(temp, name) : status;
}
