/*
 * Prepares the folder a run writes to and takes the run's results back unless it is kept. The
 * constructor records the folders it had to make, completed() records finished files, and the
 * destructor removes both unless keep() was called. writeFileAtomically knows nothing of the
 * folder object, so a file written with it is only taken back if completed() is called for it too.
 */
#include "outputs.h"

#include "cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tendral {

namespace {

// mkdir -p; false with errno set. made receives the folders made, outermost first.
bool makeFolders(const std::string& dir, std::vector<std::string>& made) {
    struct stat st {};
    if (stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    // Parents come first: for "a/b/c" where only "a" exists, made becomes "a/b", "a/b/c". A slash
    // at position 0 is the root, which needs no making.
    size_t slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(dir.substr(0, slash), made))
        return false;
    // EEXIST here means the name appeared after the stat above; it is not added to made, so
    // removeMade leaves it alone.
    if (mkdir(dir.c_str(), 0777) != 0) return errno == EEXIST;
    made.push_back(dir);
    return true;
}

} // namespace

OutputFolder::OutputFolder(const std::string& dir) : folder(dir) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty()) throw AppError("the output folder name is empty");
    if (!makeFolders(folder, made)) {
        // errno is saved before removeMade, whose rmdir calls can change it. The cleanup is called
        // by hand because a constructor that throws never gets its destructor run.
        int err = errno;
        removeMade();
        throw AppError("cannot make output folder '" + folder + "': " + std::strerror(err));
    }
    // Root may write where the mode bits say no one can, so try for real.
    std::string probe = path(".tendral-write-test");
    FILE* f = std::fopen(probe.c_str(), "wb");
    if (!f) {
        int err = errno;
        removeMade();
        throw AppError("cannot write to output folder '" + folder + "': " + std::strerror(err));
    }
    std::fclose(f);
    std::remove(probe.c_str());
}

OutputFolder::~OutputFolder() {
    if (kept) return;
    // Files go before folders, since rmdir refuses a folder that still holds them.
    for (const std::string& name : done) std::remove(path(name).c_str());
    removeMade();
}

// Works from the innermost folder outwards, as a parent can be empty only once its child is gone.
void OutputFolder::removeMade() {
    // rmdir only removes a folder that is empty: whatever else is in it stays.
    for (auto it = made.rbegin(); it != made.rend(); ++it) rmdir(it->c_str());
    made.clear();
}

void OutputFolder::clearEarlierRun() {
    for (const char* name : {"report.txt", "bind.obj", "scene.tdscene", "skinned.glb"})
        std::remove(path(name).c_str());
    // The skin's exports: skin.tnd, structure.txt, animation.txt and their _N forms.
    auto exportFile = [](const std::string& n) {
        for (const char* stem : {"skin", "structure", "animation"}) {
            const std::string ext = std::string(stem) == "skin" ? ".tnd" : ".txt";
            const size_t s = std::string(stem).size();
            // The length test keeps stem and extension from overlapping and the subtraction below
            // from wrapping around.
            if (n.compare(0, s, stem) != 0 || n.size() < s + ext.size() ||
                n.compare(n.size() - ext.size(), ext.size(), ext) != 0)
                continue;
            // For "skin_12.tnd" the middle is "_12" and the file matches; "skin_.tnd" and
            // "skin_old.tnd" do not, so they stay.
            const std::string middle = n.substr(s, n.size() - s - ext.size());
            if (middle.empty()) return true;
            bool digits = middle.size() > 1 && middle[0] == '_';
            for (size_t i = 1; digits && i < middle.size(); ++i)
                digits = middle[i] >= '0' && middle[i] <= '9';
            if (digits) return true;
        }
        return false;
    };
    if (DIR* d = opendir(folder.c_str())) {
        // Names are gathered first and removed after closedir, so the folder does not change while
        // it is being read.
        std::vector<std::string> frames;
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            bool frame =
                n.size() == 14 && n.compare(0, 6, "frame_") == 0 && n.compare(10, 4, ".obj") == 0;
            // The frame number must be exactly four digits, as in "frame_0042.obj": 6 + 4 + 4 = 14
            // characters.
            for (size_t i = 6; frame && i < 10; ++i) frame = n[i] >= '0' && n[i] <= '9';
            if (frame || exportFile(n)) frames.push_back(n);
        }
        closedir(d);
        for (const std::string& n : frames) std::remove(path(n).c_str());
    }
}

void OutputFolder::completed(const std::string& name) {
    done.push_back(name);
}

bool writeFileAtomically(const std::string& path, const std::string& text, std::string& why) {
    // The temporary lies in the same folder as path, so the rename stays within one file system
    // and readers see the old file or the whole new one.
    const std::string temp = path + ".partial";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        why = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    int err = errno;
    // Buffered bytes may reach the disk only at fclose, so its failure counts too. It runs even
    // after a short write, but then err keeps the earlier reason.
    if (std::fclose(f) != 0 && ok) ok = false, err = errno;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false, err = errno;
    if (!ok) {
        std::remove(temp.c_str());
        why = "cannot write '" + path + "': " + std::strerror(err);
    }
    return ok;
}

} // namespace tendral
