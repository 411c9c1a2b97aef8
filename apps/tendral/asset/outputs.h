// The output folder of one run. The run writes into a temporary folder on the output folder's
// own filesystem; when the run finishes (keep()), the new outputs take the place of the
// earlier run's, and only then. A run that does not finish leaves the output folder as it was:
// its temporary folder goes, and the output folder too when the run made it; what a killed run
// leaves (its temporary folder, a switch it did not finish) the next run into the folder
// removes or finishes. Files are written under a temporary name and renamed when complete, so
// nothing half-done is ever a result.
//
// A folder a run made holds the marker file ".tendral-out"; a run refuses a folder that holds
// other files and no marker unless forced, so that it never replaces files of the user's. Two
// runs into one folder at once are refused by a lock.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tendral {

class OutputFolder {
public:
    // Makes the folder's parents, takes the folder's lock, finishes or clears what a killed run
    // left, checks that the folder is one a run may write (new, empty, made by a run, or
    // `force`) and makes the temporary folder; throws AppError naming the folder otherwise.
    explicit OutputFolder(const std::string& dir, bool force = false);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // The output folder as the user named it.
    const std::string& dir() const { return folder; }
    // Where the run writes the file `name`: in the temporary folder until keep(), in the
    // output folder after it. Every stage (and every process working for the run) writes
    // through this.
    std::string path(const std::string& name) const { return current + "/" + name; }
    // Remembers a file of this run that is complete.
    void completed(const std::string& name);
    const std::vector<std::string>& files() const { return done; }
    // The run finished: the earlier run's outputs in the output folder (report.txt, bind.obj,
    // scene.tdscene, skinned.glb, frame_NNNN.obj, the skin exports skin.tnd, structure.txt,
    // animation.txt and their _N forms, influence-*.png) make way for everything in the
    // temporary folder. Other files there stay. Throws AppError, with the output folder as it
    // was, when the switch cannot start.
    void keep();

    // Whether a file name is one a run writes (and so one the next run replaces).
    static bool isRunOutput(const std::string& name);
    // The marker a run leaves in its output folder.
    static const char* const MARKER;
    // text with the temporary folder of the run in progress named as its output folder, so
    // that no line shows the user a hidden path.
    static std::string shown(const std::string& text);
    // Tests stop a run here, at each step of the switch (1, 2, ...), as a kill would.
    static std::function<void(int)> onSwitchStep;

private:
    void lock();
    void recover();
    void refuseForeign(bool force) const;
    void makeStaging();
    void finishSwitch();
    void finishWholeSwitch(const std::string& staged);
    void finishFileSwitch(const std::string& staged, const std::vector<std::string>& names);
    void removeMade();
    std::string folder;  // the output folder as named
    std::string target;  // the output folder, symbolic links resolved
    std::string parent;  // target's parent
    std::string base;    // target's name
    bool whole = false;  // the switch renames the whole folder (else its files one by one)
    std::string staging; // the temporary folder
    std::string current; // where path() points
    std::string lockFile;
    int lockFd = -1;
    std::vector<std::string> made; // folders this run made, outermost first
    bool committed = false;
    bool switching = false; // keep() began the switch
    std::vector<std::string> done;
};

// Writes text to path through path + ".partial", renamed over path when every byte is
// written; false with the reason (naming the file) otherwise, leaving nothing at either name.
bool writeFileAtomically(const std::string& path, const std::string& text, std::string& why);

} // namespace tendral
