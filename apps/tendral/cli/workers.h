// Work spread over forked worker processes. The plug-ins start no thread, so a batch run gets
// every processor by forking: each worker is a copy of the whole program (its own host, scene
// and plug-ins) that does its share and tells the parent, through a pipe, each step it
// finishes, or the one line that made it fail.
#pragma once

#include <functional>
#include <string>

namespace tendral {

// The number of processors online (at least 1).
int processorCount();

// Whether the process runs one thread only, so that forking it copies a consistent state.
bool singleThreaded();

// Forks `count` workers; worker i runs work(i, stepDone), calling stepDone() after each step,
// and ends there (an AppError or any other exception fails it with its message). The parent
// calls progress(steps done by all) as steps arrive and waits for every worker. The result is
// empty when all of them succeeded; otherwise the line of the first failure (its message, or
// how the worker ended), the other workers stopped. Standard output and error are flushed
// before the fork.
std::string runWorkers(int count,
                       const std::function<void(int, const std::function<void()>&)>& work,
                       const std::function<void(int)>& progress);

} // namespace tendral
