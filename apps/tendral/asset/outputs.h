// The output folder of one run. The run writes into a temporary folder beside the output
// folder (inside it when its parent cannot be written); when the run finishes (keep()), the
// earlier run's outputs in the output folder are swapped for the new ones, and only then. A run
// that does not finish leaves the output folder byte for byte as it was: its temporary folder
// goes, and the output folder too when the run made it. Files are written under a temporary
// name and renamed when complete, so nothing half-done is ever a result.
#pragma once

#include <string>
#include <vector>

namespace tendral {

class OutputFolder {
public:
    // Makes the folder's parents, checks that the folder (when it exists) and the temporary
    // folder can be written, and makes the temporary folder; throws AppError naming the folder
    // otherwise.
    explicit OutputFolder(const std::string& dir);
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
    // scene.tdscene, skinned.glb, frame_NNNN.obj, frames.pc2, the skin exports skin.tnd,
    // structure.txt, animation.txt and their _N forms, influence-*.png) make way for everything in
    // the temporary folder. Other files there stay. Throws AppError, with the output folder as it
    // was, when a file cannot be moved.
    void keep();

    // Whether a file name is one a run writes (and so one the next run replaces).
    static bool isRunOutput(const std::string& name);

private:
    void removeMade();
    std::string folder;  // the output folder
    std::string staging; // the temporary folder
    std::string current; // where path() points
    bool folderExisted = false;
    std::vector<std::string> made; // folders this run made, outermost first
    bool committed = false;
    std::vector<std::string> done;
};

// A point cache (PC2 file): "POINTCACHE2\0", version 1, the point count, the first frame, the
// frames between samples and the sample count, then x, y, z of every point of every sample as
// little-endian 32-bit floats. create() makes it at its full size, so that the samples can be
// written in any order by any process (write()); each returns false with the reason, naming
// the file.
struct PointCache {
    std::string path;
    int points = 0;
    int samples = 0;
    static constexpr size_t HEADER_BYTES = 32;
    bool create(float startFrame, float sampleRate, std::string& why) const;
    // Sample k from xyz (three floats a point).
    bool write(int sample, const std::vector<float>& xyz, std::string& why) const;
};

// Sample k's bytes as the file holds them (little-endian floats).
void pointCacheBytes(const std::vector<float>& xyz, std::string& out);

// Writes text to path through path + ".partial", renamed over path when every byte is
// written; false with the reason (naming the file) otherwise, leaving nothing at either name.
bool writeFileAtomically(const std::string& path, const std::string& text, std::string& why);

} // namespace tendral
