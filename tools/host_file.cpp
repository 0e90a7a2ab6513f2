// Whole-file reads and replacing writes on the host, for the tools.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tools/tools.h"

bool read_host_file(const char* path, std::string* bytes) {
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    bytes->clear();
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes->append(buffer, n);
    // fread returns 0 both at the end and on an error; only ferror tells them apart.
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

bool write_host_file(const char* path, const std::string& bytes) {
    // The temporary file sits beside the target, so the rename stays within one directory.
    std::string temp = std::string(path) + ".tmp" + std::to_string(getpid());
    FILE* f = fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Each call stands before "&& ok", so the file is closed even after a failed write.
    ok = fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = fclose(f) == 0 && ok;
    if (ok) ok = rename(temp.c_str(), path) == 0;
    if (!ok) remove(temp.c_str());
    return ok;
}
