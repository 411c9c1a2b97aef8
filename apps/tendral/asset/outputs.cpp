#include "outputs.h"

#include "cli.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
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
    size_t slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(dir.substr(0, slash), made))
        return false;
    if (mkdir(dir.c_str(), 0777) != 0) return errno == EEXIST;
    made.push_back(dir);
    return true;
}

// The names in a folder (not "." and "..").
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    return names;
}

// A folder of files only (what a run's temporary folder holds) and the folder itself.
void removeFolder(const std::string& dir) {
    if (dir.empty()) return;
    for (const std::string& n : entries(dir)) std::remove((dir + "/" + n).c_str());
    rmdir(dir.c_str());
}

bool writable(const std::string& dir, int& err) {
    // Root may write where the mode bits say no one can, so try for real.
    const std::string probe = dir + "/.tendral-write-test";
    FILE* f = std::fopen(probe.c_str(), "wb");
    if (!f) {
        err = errno;
        return false;
    }
    std::fclose(f);
    std::remove(probe.c_str());
    return true;
}

// A new folder "<in>/.<stem>.XXXXXX"; empty with errno set when it cannot be made.
std::string makeTemporaryFolder(const std::string& in, const std::string& stem) {
    std::string pattern = in + "/." + stem + ".XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

bool digitsOnly(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool startsWith(const std::string& s, const std::string& p) {
    return s.compare(0, p.size(), p) == 0;
}

bool endsWith(const std::string& s, const std::string& e) {
    return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

} // namespace

bool OutputFolder::isRunOutput(const std::string& n) {
    if (n == "report.txt" || n == "bind.obj" || n == "scene.tdscene" || n == "skinned.glb" ||
        n == "frames.pc2")
        return true;
    if (n.size() == 14 && startsWith(n, "frame_") && endsWith(n, ".obj"))
        return digitsOnly(n.substr(6, 4));
    if (startsWith(n, "influence-") && endsWith(n, ".png")) return true;
    // The skin's exports: skin.tnd, structure.txt, animation.txt and their _N forms.
    for (const char* stem : {"skin", "structure", "animation"}) {
        const std::string s = stem, ext = s == "skin" ? ".tnd" : ".txt";
        if (!startsWith(n, s) || !endsWith(n, ext) || n.size() < s.size() + ext.size()) continue;
        const std::string middle = n.substr(s.size(), n.size() - s.size() - ext.size());
        if (middle.empty() || (middle[0] == '_' && digitsOnly(middle.substr(1)))) return true;
    }
    return false;
}

OutputFolder::OutputFolder(const std::string& dir) : folder(dir) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty()) throw AppError("the output folder name is empty");
    const size_t slash = folder.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : folder.substr(0, slash);
    const std::string base = slash == std::string::npos ? folder : folder.substr(slash + 1);
    struct stat st {};
    folderExisted = stat(folder.c_str(), &st) == 0;
    if (folderExisted && !S_ISDIR(st.st_mode))
        throw AppError("cannot make output folder '" + folder + "': " + std::strerror(ENOTDIR));
    if (!makeFolders(parent, made)) {
        int err = errno;
        removeMade();
        throw AppError("cannot make output folder '" + folder + "': " + std::strerror(err));
    }
    int err = 0;
    if (folderExisted && !writable(folder, err))
        throw AppError("cannot write to output folder '" + folder + "': " + std::strerror(err));
    staging = makeTemporaryFolder(parent, base + ".tendral-run");
    // A parent that cannot be written: the run's folder goes inside the output folder.
    if (staging.empty() && folderExisted) staging = makeTemporaryFolder(folder, "tendral-run");
    if (staging.empty()) {
        err = errno;
        removeMade();
        throw AppError(
            (folderExisted ? "cannot write to output folder '" : "cannot make output folder '") +
            folder + "': " + std::strerror(err));
    }
    current = staging;
}

OutputFolder::~OutputFolder() {
    if (committed) return;
    removeFolder(staging);
    removeMade();
}

void OutputFolder::removeMade() {
    // rmdir only removes a folder that is empty: whatever else is in it stays.
    for (auto it = made.rbegin(); it != made.rend(); ++it) rmdir(it->c_str());
    made.clear();
}

void OutputFolder::completed(const std::string& name) {
    done.push_back(name);
}

void OutputFolder::keep() {
    if (committed) return;
    auto fail = [&](const std::string& what, int err) {
        throw AppError(what + ": " + std::strerror(err));
    };
    // A folder the run makes is the temporary one, renamed.
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) {
        if (rename(staging.c_str(), folder.c_str()) != 0)
            fail("cannot make output folder '" + folder + "'", errno);
        committed = true;
        current = folder;
        return;
    }
    // Otherwise the earlier outputs (files only) move aside, the new ones in; any failure moves
    // everything back where it was.
    const std::vector<std::string> fresh = entries(staging);
    std::vector<std::string> earlier;
    for (const std::string& n : entries(folder)) {
        struct stat e {};
        if (isRunOutput(n) && lstat((folder + "/" + n).c_str(), &e) == 0 && S_ISREG(e.st_mode))
            earlier.push_back(n);
    }
    const size_t slash = staging.find_last_of('/');
    std::string aside = makeTemporaryFolder(staging.substr(0, slash), "tendral-earlier");
    if (aside.empty()) fail("cannot write to output folder '" + folder + "'", errno);
    std::vector<std::string> movedAside, movedIn;
    auto undo = [&] {
        for (const std::string& n : movedIn)
            rename((folder + "/" + n).c_str(), (staging + "/" + n).c_str());
        for (const std::string& n : movedAside)
            rename((aside + "/" + n).c_str(), (folder + "/" + n).c_str());
        rmdir(aside.c_str());
    };
    for (const std::string& n : earlier) {
        if (rename((folder + "/" + n).c_str(), (aside + "/" + n).c_str()) != 0) {
            int err = errno;
            undo();
            fail("cannot replace '" + folder + "/" + n + "'", err);
        }
        movedAside.push_back(n);
    }
    for (const std::string& n : fresh) {
        if (rename((staging + "/" + n).c_str(), (folder + "/" + n).c_str()) != 0) {
            int err = errno;
            undo();
            fail("cannot write '" + folder + "/" + n + "'", err);
        }
        movedIn.push_back(n);
    }
    committed = true;
    current = folder;
    removeFolder(aside);
    rmdir(staging.c_str());
}

bool writeFileAtomically(const std::string& path, const std::string& text, std::string& why) {
    const std::string temp = path + ".partial";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        why = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    int err = errno;
    if (std::fclose(f) != 0 && ok) ok = false, err = errno;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false, err = errno;
    if (!ok) {
        std::remove(temp.c_str());
        why = "cannot write '" + path + "': " + std::strerror(err);
    }
    return ok;
}

void pointCacheBytes(const std::vector<float>& xyz, std::string& out) {
    out.resize(xyz.size() * 4);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out.data(), xyz.data(), out.size());
    } else {
        for (size_t i = 0; i < xyz.size(); ++i) {
            const uint32_t u = std::bit_cast<uint32_t>(xyz[i]);
            for (int b = 0; b < 4; ++b) out[4 * i + size_t(b)] = char((u >> (8 * b)) & 0xff);
        }
    }
}

namespace {

// Writes all of bytes at offset; false with errno set.
bool writeAt(int fd, const char* bytes, size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t n = pwrite(fd, bytes, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= size_t(n);
        offset += n;
    }
    return true;
}

bool failed(const std::string& path, std::string& why) {
    why = "cannot write '" + path + "': " + std::strerror(errno);
    return false;
}

} // namespace

bool PointCache::create(float startFrame, float sampleRate, std::string& why) const {
    char header[HEADER_BYTES] = "POINTCACHE2";
    const int32_t ints[2] = {1, points};
    const float floats[2] = {startFrame, sampleRate};
    std::memcpy(header + 12, ints, 8);
    std::memcpy(header + 20, floats, 8);
    std::memcpy(header + 28, &samples, 4);
    if constexpr (std::endian::native != std::endian::little)
        for (size_t at = 12; at < HEADER_BYTES; at += 4) std::reverse(header + at, header + at + 4);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return failed(path, why);
    const off_t size = off_t(HEADER_BYTES) + off_t(points) * 12 * off_t(samples);
    const bool ok = ftruncate(fd, size) == 0 && writeAt(fd, header, HEADER_BYTES, 0);
    const int saved = errno;
    if (close(fd) != 0 || !ok) {
        if (!ok) errno = saved;
        return failed(path, why);
    }
    return true;
}

bool PointCache::write(int sample, const std::vector<float>& xyz, std::string& why) const {
    if (xyz.size() != size_t(points) * 3 || sample < 0 || sample >= samples) {
        why = "'" + path + "': sample " + std::to_string(sample) + " does not fit the cache";
        return false;
    }
    std::string bytes;
    pointCacheBytes(xyz, bytes);
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) return failed(path, why);
    const off_t at = off_t(HEADER_BYTES) + off_t(points) * 12 * off_t(sample);
    const bool ok = writeAt(fd, bytes.data(), bytes.size(), at);
    const int saved = errno;
    if (close(fd) != 0 || !ok) {
        if (!ok) errno = saved;
        return failed(path, why);
    }
    return true;
}

} // namespace tendral
