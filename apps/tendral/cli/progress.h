// Progress on long work, on standard error: a bar that redraws itself (frames done of the
// total) when standard error is a terminal, one line per stage otherwise, so that logs stay
// readable.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace tendral {

class Progress {
public:
    // interactive: draw a bar; by default when out is a terminal.
    explicit Progress(FILE* out = stderr);
    Progress(FILE* out, bool interactive);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // A new stage ("importing model.glb"); ends the bar of the stage before.
    void stage(const std::string& what);
    // A stage counted in steps: the bar, or one line saying how many steps there are.
    void begin(const std::string& what, int total, const std::string& unit);
    void advance(int done);
    // Ends the counted stage (the bar's line is finished).
    void end();
    bool interactive() const { return bar; }

private:
    void draw(int done);
    FILE* out;
    bool bar;
    bool counting = false;
    std::string label, unit;
    int total = 0;
    int lastDrawn = -1;
    std::chrono::steady_clock::time_point lastDraw;
};

} // namespace tendral
