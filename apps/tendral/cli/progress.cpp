/*
 * Shows how far long work has come, as a bar redrawn in place or as plain lines. begin opens a
 * counted stage, advance moves it and end closes it; stage, begin and the destructor call end
 * first, so an open bar's line is finished before other progress text follows.
 */
#include "progress.h"

#include <unistd.h>

namespace tendral {

Progress::Progress(FILE* o) : Progress(o, isatty(fileno(o)) != 0) {}

Progress::Progress(FILE* o, bool interactive) : out(o), bar(interactive) {}

Progress::~Progress() {
    end();
}

void Progress::stage(const std::string& what) {
    end();
    std::fprintf(out, "tendral: %s\n", what.c_str());
    std::fflush(out);
}

void Progress::begin(const std::string& what, int n, const std::string& u) {
    end();
    counting = true;
    label = what;
    unit = u;
    total = n;
    lastDrawn = -1;
    if (bar)
        draw(0);
    else {
        std::fprintf(out, "tendral: %s (%d %s)\n", what.c_str(), n, u.c_str());
        std::fflush(out);
    }
}

void Progress::advance(int done) {
    if (!counting || !bar) return;
    // Redraw at most every 50 ms, and always for the last step.
    auto now = std::chrono::steady_clock::now();
    // done is an absolute count, so a skipped redraw loses nothing: the next one shows the current
    // state.
    if (done != total && lastDrawn >= 0 && now - lastDraw < std::chrono::milliseconds(50)) return;
    draw(done);
}

void Progress::end() {
    // Makes a second call harmless, so end may be called whether or not a stage is open.
    if (!counting) return;
    counting = false;
    if (bar) {
        // An interrupted stage keeps the count it reached.
        std::fputc('\n', out);
        std::fflush(out);
    }
}

void Progress::draw(int done) {
    constexpr int WIDTH = 30;
    // Widened to long before multiplying so that large counts do not overflow. 5 of 8 fills 150 /
    // 8 = 18 cells; a total of 0 shows a full bar instead of dividing by zero.
    int filled = total > 0 ? int(long(done) * WIDTH / total) : WIDTH;
    std::string cells(size_t(filled), '#');
    cells.resize(WIDTH, '.');
    std::fprintf(out, "\rtendral: %s [%s] %d/%d %s", label.c_str(), cells.c_str(), done, total,
                 unit.c_str());
    std::fflush(out);
    lastDrawn = done;
    lastDraw = std::chrono::steady_clock::now();
}

} // namespace tendral
