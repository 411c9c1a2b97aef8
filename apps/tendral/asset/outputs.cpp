/*
 * Collects a run's results in a temporary folder and moves them into the output folder when keep()
 * is called, so a failed run leaves the earlier outputs in place. The constructor resolves the
 * path, takes a lock, finishes or clears what a dead run left, and makes the temporary folder.
 * keep() writes a journal, switches either by renaming the whole folder or file by file, then
 * removes the journal, which is what lets the next run resume a broken switch. The destructor
 * discards a run that was not kept. Point caches are separate: create() sizes the file, then
 * write() fills samples in place.
 */
#include "outputs.h"

#include "apperror.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tendral {

// Its presence tells refuseForeign that the folder may be written without --force, and lets
// makeStaging consider swapping the folder as a whole. It is written into the temporary folder
// first, so it arrives with the outputs.
const char* const OutputFolder::MARKER = ".tendral-out";
// Called, when set, with 1 once the journal is written and with higher numbers as the switch moves
// on.
std::function<void(int)> OutputFolder::onSwitchStep;

namespace {

const char* const MARKER_TEXT = "This folder holds the outputs of a tendral run. The next run into "
                                "it replaces them; other files stay.\n";
// Inside the output folder these names stand alone; beside it they follow a dot and the folder's
// name. For "out" the lock is ".out.tendral-lock" in the parent or "out/.tendral-lock".
const char* const RUN_STEM = ".tendral-run.";
const char* const SWITCH_NAME = ".tendral-switch";
const char* const LOCK_NAME = ".tendral-lock";

// The run in progress, for shown().
std::string shownStaging, shownFolder;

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
    // Another process may make the folder between stat and mkdir. That counts as success, but the
    // folder stays out of made, so removeMade will not try to remove it.
    if (mkdir(dir.c_str(), 0777) != 0) return errno == EEXIST;
    made.push_back(dir);
    return true;
}

// The names in a folder (not "." and "..").
std::vector<std::string> entries(const std::string& dir) {
    // The names are gathered before the caller acts, so renames and deletions in its loop cannot
    // disturb the reading. A folder that cannot be opened gives the same empty list as an empty
    // one.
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

bool exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link counts as existing even when what it points
    // to is gone.
    return lstat(path.c_str(), &st) == 0;
}

bool isFile(const std::string& path) {
    struct stat st {};
    // A symbolic link to a file is not a regular file here, so cleaning up leaves it alone.
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A folder of files only (what a run's temporary folder holds) and the folder itself; a
// folder in it stays, and so does the folder.
void removeFolder(const std::string& dir) {
    // The constructor's cleanup passes an empty name when it fails before the temporary folder is
    // made.
    if (dir.empty()) return;
    for (const std::string& n : entries(dir))
        if (isFile(dir + "/" + n)) std::remove((dir + "/" + n).c_str());
    rmdir(dir.c_str());
}

bool startsWith(const std::string& s, const std::string& p) {
    return s.compare(0, p.size(), p) == 0;
}

bool endsWith(const std::string& s, const std::string& e) {
    return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

// A temporary folder made with the pattern PREFIX + "XXXXXX".
bool isStagingName(const std::string& n, const std::string& prefix) {
    return n.size() == prefix.size() + 6 && startsWith(n, prefix);
}

bool digitsOnly(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string realPath(const std::string& path) {
    char buf[PATH_MAX];
    // An empty result means failure, with errno left for the caller's message.
    return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

mode_t userUmask() {
    // umask() gives the old mask only by setting a new one, so it is put back at once.
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

std::string readText(const std::string& path) {
    // A file that cannot be opened reads as empty text; recover() relies on this when there is no
    // journal beside the folder.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> all;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A last line without a newline still counts, and a closing newline adds no empty line:
        // "a\nb" and "a\nb\n" both give a, b.
        if (end == std::string::npos) end = text.size();
        all.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return all;
}

void step(int n) {
    if (OutputFolder::onSwitchStep) OutputFolder::onSwitchStep(n);
}

} // namespace

// Decides which files belong to a run and may be deleted or left behind by a switch. An output
// whose name is not matched here is treated as the user's and outlives later runs that do not
// write it.
bool OutputFolder::isRunOutput(const std::string& n) {
    if (n == "report.txt" || n == "bind.obj" || n == "scene.tdscene" || n == "skinned.glb" ||
        n == "frames.pc2")
        return true;
    // "frame_0012.obj" is 6 + 4 + 4 = 14 characters, with the digits starting at 6.
    if (n.size() == 14 && startsWith(n, "frame_") && endsWith(n, ".obj"))
        return digitsOnly(n.substr(6, 4));
    if (startsWith(n, "influence-") && endsWith(n, ".png")) return true;
    // The skin's exports: skin.tnd, structure.txt, animation.txt and their _N forms.
    for (const char* stem : {"skin", "structure", "animation"}) {
        const std::string s = stem, ext = s == "skin" ? ".tnd" : ".txt";
        if (!startsWith(n, s) || !endsWith(n, ext) || n.size() < s.size() + ext.size()) continue;
        // What stands between stem and extension: nothing for "skin.tnd", "_2" for "skin_2.tnd".
        // "skin_.tnd" is refused because digitsOnly is false for empty text.
        const std::string middle = n.substr(s.size(), n.size() - s.size() - ext.size());
        if (middle.empty() || (middle[0] == '_' && digitsOnly(middle.substr(1)))) return true;
    }
    return false;
}

std::string OutputFolder::shown(const std::string& text) {
    if (shownStaging.empty()) return text;
    std::string s = text;
    // The search goes on after the inserted name, so a folder name that itself contains the
    // temporary path is not replaced again.
    for (size_t at = s.find(shownStaging); at != std::string::npos;
         at = s.find(shownStaging, at + shownFolder.size()))
        s.replace(at, shownStaging.size(), shownFolder);
    return s;
}

OutputFolder::OutputFolder(const std::string& dir, bool force) : folder(dir) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty()) throw AppError("the output folder name (--out) is empty");
    const std::string named = "--out '" + folder + "'";
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            throw AppError("cannot use " + named + ": " + std::strerror(ENOTDIR));
        target = realPath(folder); // a symbolic link: its folder is the one written
    } else {
        // Only the folders above are made here; the output folder itself appears with the switch.
        // For a plain "out" there is no slash, and npos + 1 wraps to 0, so the whole name is
        // appended to the real path of ".".
        const size_t slash = folder.find_last_of('/');
        const std::string above = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : folder.substr(0, slash);
        if (!makeFolders(above, made)) {
            // Saved because the rmdir calls in removeMade may change errno.
            const int err = errno;
            removeMade();
            throw AppError("cannot make " + named + ": " + std::strerror(err));
        }
        const std::string real = realPath(above);
        target = (real == "/" ? "" : real) + "/" + folder.substr(slash + 1);
    }
    if (target.empty()) throw AppError("cannot use " + named + ": " + std::strerror(errno));
    const size_t slash = target.find_last_of('/');
    // The root has no parent: parent and base stay empty, which rules out a lock beside it and a
    // switch by renaming it.
    if (target != "/") {
        parent = slash == 0 ? "/" : target.substr(0, slash);
        base = target.substr(slash + 1);
    }
    try {
        // The order matters. recover() deletes temporary folders, which is right only under the
        // lock; it may also finish a switch that brings the marker in, so it comes before
        // refuseForeign; and makeStaging comes last, or recover() would delete the new folder.
        lock();
        recover();
        refuseForeign(force);
        makeStaging();
    } catch (...) {
        // The destructor does not run when a constructor throws, so everything taken so far is
        // given back here.
        removeFolder(staging);
        if (lockFd >= 0) unlink(lockFile.c_str()), close(lockFd);
        lockFd = -1;
        removeMade();
        throw;
    }
}

OutputFolder::~OutputFolder() {
    shownStaging.clear();
    // A switch under way is left for the next run to finish.
    if (!committed && !switching) removeFolder(staging);
    if (lockFd >= 0) {
        unlink(lockFile.c_str()); // while it is held, so no other run holds this file
        close(lockFd);
    }
    // After the temporary folder and the lock file are gone, since rmdir takes empty folders only.
    if (!committed) removeMade();
}

void OutputFolder::lock() {
    // Beside the folder when its parent can be written (the folder itself may be renamed),
    // else inside it.
    const bool inParent = !parent.empty();
    for (int attempt = 0; attempt < 100; ++attempt) {
        lockFile = inParent ? parent + "/." + base + LOCK_NAME : target + "/" + LOCK_NAME;
        int fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0 && inParent && exists(target) &&
            (errno == EACCES || errno == EPERM || errno == EROFS)) {
            lockFile = target + "/" + LOCK_NAME;
            fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        }
        if (fd < 0)
            throw AppError("cannot write to --out '" + folder + "': " + std::strerror(errno));
        // LOCK_NB reports a busy folder at once instead of waiting. The system drops the lock when
        // its holder dies, so a lock file left on disk does not block the next run; O_CLOEXEC
        // keeps programs started by this one from holding it on.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            close(fd);
            if (err == EWOULDBLOCK)
                throw AppError("another tendral run is writing to --out '" + folder +
                               "'; wait for it to end or choose another folder");
            throw AppError("cannot lock --out '" + folder + "': " + std::strerror(err));
        }
        // The run before may have removed the file between our open and our lock.
        struct stat held {
        }, named{};
        // Compares the locked file with the one now bearing the name. If we opened inode 10 and
        // the earlier run then unlinked it, the name is missing or belongs to inode 11, which
        // another run could lock as well; so we let go and try again.
        if (fstat(fd, &held) == 0 && stat(lockFile.c_str(), &named) == 0 &&
            held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
            lockFd = fd;
            return;
        }
        close(fd);
    }
    throw AppError("cannot lock --out '" + folder + "'");
}

void OutputFolder::recover() {
    // A switch a killed run began goes to its end: its outputs were complete.
    if (!parent.empty()) {
        const std::string journal = parent + "/." + base + SWITCH_NAME;
        const std::vector<std::string> l = lines(readText(journal));
        // Only a temporary folder of this output folder is ever moved in.
        const bool named = !l.empty() && isStagingName(l[0], "." + base + RUN_STEM);
        // Also called without a usable journal: the empty name skips the renames, and an earlier
        // folder still standing aside is dealt with.
        finishWholeSwitch(named ? l[0] : std::string());
        std::remove(journal.c_str());
    }
    const std::string journal = target + "/" + SWITCH_NAME;
    if (exists(journal)) {
        std::vector<std::string> l = lines(readText(journal));
        if (!l.empty() && isStagingName(l[0], RUN_STEM)) {
            const std::string staged = l[0];
            // The remaining lines are the run's file names. They must come from the journal, not
            // from the temporary folder: files moved before the run was killed are no longer in
            // it, and finishFileSwitch would delete them as outdated.
            l.erase(l.begin());
            finishFileSwitch(staged, l);
        }
        std::remove(journal.c_str());
    }
    // With the lock held, any temporary folder of this output folder is a dead run's.
    if (!parent.empty())
        for (const std::string& n : entries(parent))
            if (isStagingName(n, "." + base + RUN_STEM)) removeFolder(parent + "/" + n);
    for (const std::string& n : entries(target))
        if (isStagingName(n, RUN_STEM)) removeFolder(target + "/" + n);
}

void OutputFolder::refuseForeign(bool force) const {
    if (force || !exists(target) || exists(target + "/" + MARKER)) return;
    for (const std::string& n : entries(target))
        if (n != LOCK_NAME)
            throw AppError("--out '" + folder +
                           "' holds files that no tendral run wrote: name a new or empty "
                           "folder, or add --force to write into it (a run's outputs replace "
                           "files of the same names)");
}

void OutputFolder::makeStaging() {
    struct stat st {};
    struct stat up {};
    const bool there = stat(target.c_str(), &st) == 0;
    // The whole folder is swapped when it is ours and can be renamed: not a mount point, not
    // the folder we (or the user's shell, likely) stand in.
    const std::string here = realPath(".");
    // The added slash keeps "/a/out2" from passing as a folder inside "/a/out".
    const bool standsIn = here == target || startsWith(here, target + "/");
    // False when lock() had to fall back to the folder itself; renaming that folder would then
    // carry the lock file away with it.
    const bool lockBeside = lockFile == parent + "/." + base + LOCK_NAME;
    // A folder that does not exist yet is simply renamed into place. One without the marker,
    // whether empty or accepted with --force, gets its files one by one.
    whole = lockBeside && (!there || (exists(target + "/" + MARKER) && !standsIn &&
                                      stat(parent.c_str(), &up) == 0 && up.st_dev == st.st_dev));
    // The temporary folder lies in the same folder as the place its contents go to, because rename
    // cannot cross file systems.
    const std::string pattern =
        (whole ? parent + "/." + base + RUN_STEM : target + "/" + RUN_STEM) + "XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw AppError("cannot write to --out '" + folder + "': " + std::strerror(errno));
    staging = buf.data();
    // mkdtemp makes a folder for its owner alone, and in a whole switch this folder becomes the
    // output folder. It takes the mode of the one it replaces, else the usual default: 0755 for a
    // umask of 022.
    chmod(staging.c_str(), whole && there ? st.st_mode & 07777 : 0777 & ~userUmask());
    std::string why;
    // On failure only the part of why from its last ": " is shown, the system's reason, as the
    // user never named the temporary path.
    if (!writeFileAtomically(staging + "/" + MARKER, MARKER_TEXT, why))
        throw AppError("cannot write to --out '" + folder + "'" + why.substr(why.rfind(": ")));
    current = staging;
    shownStaging = staging;
    shownFolder = folder;
}

void OutputFolder::removeMade() {
    // rmdir only removes a folder that is empty: whatever else is in it stays.
    for (auto it = made.rbegin(); it != made.rend(); ++it) rmdir(it->c_str());
    made.clear();
}

void OutputFolder::completed(const std::string& name) {
    done.push_back(name);
}

// Can be repeated after a stop at any step. Killed after the first rename, the target is missing
// and staged still exists, so only the second rename is left to do; killed after the second,
// staged is gone and the work resumes with the files set aside.
void OutputFolder::finishWholeSwitch(const std::string& staged) {
    const std::string from = parent + "/" + staged,
                      aside = parent + "/." + base + ".tendral-earlier";
    auto fail = [&](const std::string& what) {
        throw AppError("cannot " + what + " --out '" + folder + "': " + std::strerror(errno) +
                       "; the next run into it finishes the switch");
    };
    if (!staged.empty() && exists(from)) {
        if (exists(target) && rename(target.c_str(), aside.c_str()) != 0) fail("move aside");
        step(2);
        if (rename(from.c_str(), target.c_str()) != 0) fail("move in");
        step(3);
    }
    // Nothing was set aside when the output folder is new.
    if (!exists(aside)) return;
    // Files of the user's in the earlier folder move into the new one.
    for (const std::string& n : entries(aside)) {
        const std::string p = aside + "/" + n;
        // The old marker, lock and outputs stay behind to be deleted with the earlier folder. A
        // folder that merely has an output's name is the user's and is carried over.
        if (n == MARKER || n == LOCK_NAME || (isRunOutput(n) && isFile(p))) continue;
        // rename would replace a file of that name in the new folder, hence the test.
        if (!exists(target + "/" + n)) rename(p.c_str(), (target + "/" + n).c_str());
    }
    step(4);
    removeFolder(aside);
}

void OutputFolder::finishFileSwitch(const std::string& staged,
                                    const std::vector<std::string>& names) {
    const std::string from = target + "/" + staged;
    // After a broken switch this moves just the files still waiting in the temporary folder.
    if (!staged.empty() && exists(from))
        for (const std::string& n : entries(from)) {
            if (rename((from + "/" + n).c_str(), (target + "/" + n).c_str()) != 0)
                throw AppError("cannot write '" + folder + "/" + n + "': " + std::strerror(errno) +
                               "; the next run into --out '" + folder + "' finishes the switch");
            step(2);
        }
    // Drops outputs of an earlier run that this one did not write: if that one wrote frame_0000 to
    // frame_0099 and this one stops at frame_0049, the last fifty go. It runs after the moves, so
    // a failed move deletes nothing.
    for (const std::string& n : entries(target))
        if (isRunOutput(n) && isFile(target + "/" + n) &&
            std::find(names.begin(), names.end(), n) == names.end())
            std::remove((target + "/" + n).c_str());
    step(3);
    rmdir(from.c_str());
}

void OutputFolder::keep() {
    if (committed) return;
    const size_t slash = staging.find_last_of('/');
    const std::string staged = staging.substr(slash + 1);
    std::vector<std::string> names = entries(staging);
    std::string journal, why;
    if (whole) {
        journal = parent + "/." + base + SWITCH_NAME;
    } else {
        journal = target + "/" + SWITCH_NAME;
        // Checked before the journal exists, because a file cannot be renamed over a folder and
        // the switch would stop halfway on every retry.
        for (const std::string& n : names)
            if (exists(target + "/" + n) && !isFile(target + "/" + n))
                throw AppError("cannot replace '" + folder + "/" + n + "': it is not a file");
    }
    // From here on the switch is written down: a run killed in it is finished by the next.
    std::string text = staged + "\n";
    for (const std::string& n : names) text += n + "\n";
    if (!writeFileAtomically(journal, text, why))
        throw AppError("cannot write to --out '" + folder + "'" + why.substr(why.rfind(": ")));
    // Set before the first rename, so that if the switch throws, the destructor keeps the
    // temporary folder the journal names.
    switching = true;
    step(1);
    if (whole)
        finishWholeSwitch(staged);
    else
        finishFileSwitch(staged, names);
    // Last, once nothing is left to move. A run killed just before this leaves a journal that the
    // next run can go through again without harm to the outputs.
    std::remove(journal.c_str());
    committed = true;
    current = folder;
    shownStaging.clear();
}

bool writeFileAtomically(const std::string& path, const std::string& text, std::string& why) {
    // Beside the final file, so the rename stays on one file system and replaces the old file in
    // one step; a reader finds the old text or the new, not a part.
    const std::string temp = path + ".partial";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        why = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    int err = errno;
    // fclose writes out what is still buffered, so its failure is a failed write too. An earlier
    // error is kept in preference.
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
    // The bytes are little-endian on any machine: 1.0f, 0x3f800000, becomes 00 00 80 3f.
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
    // pwrite may take fewer bytes than asked, so the loop goes on from where it stopped; a call
    // interrupted by a signal is repeated.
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
    // The text and its closing zero fill bytes 0 to 11. The 1 and the point count follow at 12,
    // start frame and sample rate at 20, and the sample count at 28.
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
    // Each point takes three 4-byte floats. The file gets its full size at once, so samples may be
    // written in any order and those not yet written read as zeros. The factors are widened first,
    // as the product may exceed an int.
    const off_t size = off_t(HEADER_BYTES) + off_t(points) * 12 * off_t(samples);
    const bool ok = ftruncate(fd, size) == 0 && writeAt(fd, header, HEADER_BYTES, 0);
    // close may change errno, and the earlier failure is the one to report.
    const int saved = errno;
    if (close(fd) != 0 || !ok) {
        if (!ok) errno = saved;
        return failed(path, why);
    }
    return true;
}

bool PointCache::write(int sample, const std::vector<float>& xyz, std::string& why) const {
    // A wrong size or index would overwrite a neighbouring sample or lengthen the file, so it is
    // refused before the file is opened.
    if (xyz.size() != size_t(points) * 3 || sample < 0 || sample >= samples) {
        why = "'" + path + "': sample " + std::to_string(sample) + " does not fit the cache";
        return false;
    }
    std::string bytes;
    pointCacheBytes(xyz, bytes);
    // Opened without O_CREAT, so create() must have run first. Each call has its own descriptor
    // and shares no file position with others.
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) return failed(path, why);
    // With 1000 points, sample 2 starts 24000 bytes after the header.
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
