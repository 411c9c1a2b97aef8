// The output folder of one run. Files are written under a temporary name and renamed when
// complete; if the run does not finish (keep() is never called), every file it completed is
// removed again, and the folder too when the run made it, so that nothing half-done is left
// looking like a result.
#pragma once

#include <string>
#include <vector>

namespace tendral {

class OutputFolder {
public:
    // Makes the folder (and missing parents) and checks that a file can be written in it;
    // throws AppError naming the folder otherwise.
    explicit OutputFolder(const std::string& dir);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    const std::string& dir() const { return folder; }
    std::string path(const std::string& name) const { return folder + "/" + name; }
    // Removes what an earlier run wrote here (its report first, so that the folder stops
    // claiming a finished run): report.txt, bind.obj, scene.tdscene, frame_NNNN.obj and the
    // skin exports (skin.tnd, structure.txt, animation.txt, and their _N forms).
    void clearEarlierRun();
    // Remembers a file of this run that is complete (to remove it if the run fails).
    void completed(const std::string& name);
    const std::vector<std::string>& files() const { return done; }
    // The run finished: everything stays.
    void keep() { kept = true; }

private:
    void removeMade();
    std::string folder;
    std::vector<std::string> made; // folders this run made, outermost first
    bool kept = false;
    std::vector<std::string> done;
};

// Writes text to path through path + ".partial", renamed over path when every byte is
// written; false with the reason (naming the file) otherwise, leaving nothing at either name.
bool writeFileAtomically(const std::string& path, const std::string& text, std::string& why);

} // namespace tendral
