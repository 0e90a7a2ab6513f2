// A throwaway machine folder for tests, fuzz targets and benchmarks: a
// fresh host folder with a unique name and the drive folders asked for,
// removed with everything in it when the owner ends (kept for a look when
// TAVO_KEEP_MACHINE is set). Header only, so that programs without the
// test libraries can use it too.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

// Removes `path` and everything below it; symbolic links are removed, never
// followed. A folder a test made unreadable is opened up first. False when
// something is left.
inline bool remove_tree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return true;
    if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
    if ((st.st_mode & S_IRWXU) != S_IRWXU) chmod(path.c_str(), st.st_mode | S_IRWXU);
    bool ok = true;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            ok = remove_tree(path + "/" + name) && ok;
        }
        closedir(d);
    }
    return rmdir(path.c_str()) == 0 && ok;
}

// Makes `path` and the folders above it that are missing.
inline bool make_folders(const std::string& path) {
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0) {
            struct stat st;
            if (stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        }
        if (at == std::string::npos) return true;
    }
}

class MachineFolder {
  public:
    MachineFolder() = default;
    MachineFolder(const char* prefix, std::initializer_list<const char*> folders) {
        make(prefix, folders);
    }
    MachineFolder(const MachineFolder&) = delete;
    MachineFolder& operator=(const MachineFolder&) = delete;
    ~MachineFolder() { remove(); }

    // A fresh folder "<under>/<prefix>-XXXXXX" (under: TMPDIR, or /tmp)
    // with these folders inside ("A", "C/MENU"); the one made before is
    // removed first. False when it could not be made.
    bool make(const char* prefix, std::initializer_list<const char*> folders = {},
              std::string under = "") {
        remove();
        if (under.empty()) {
            const char* tmp = std::getenv("TMPDIR");
            under = tmp && *tmp ? tmp : "/tmp";
        }
        std::string name = under + "/" + prefix + "-XXXXXX";
        if (!mkdtemp(name.data())) return false;
        path_ = name;
        for (const char* f : folders)
            if (!make_folders(path_ + "/" + f)) return false;
        return true;
    }
    void remove() {
        if (!path_.empty() && !std::getenv("TAVO_KEEP_MACHINE")) remove_tree(path_);
        path_.clear();
    }
    bool made() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // "C/MENU/MAIN.MNU" -> the host path below the folder.
    std::string host(const std::string& relative) const { return path_ + "/" + relative; }

  private:
    std::string path_;
};
