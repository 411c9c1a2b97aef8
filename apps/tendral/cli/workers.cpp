/*
 * Runs numbered shares of work in forked child processes and follows them from the parent.
 * runWorkers gives each child a pipe of its own; the child writes a byte for each finished step,
 * and the parent polls the pipes until all are closed, then collects the exit statuses. The result
 * is an empty string on success, otherwise the text of one failure. singleThreaded lets a caller
 * find out beforehand whether forking is suitable, since a fork carries over only the calling
 * thread.
 */
#include "workers.h"

#include "apperror.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tendral {

namespace {

// What a worker sends: one STEP byte a finished step; on failure FAILED, then its message.
constexpr char STEP = '+';
constexpr char FAILED = '!';

// A write may take only part of the data or be interrupted by a signal, so it is repeated until
// nothing is left.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n, size -= size_t(n);
    }
    return true;
}

// The worker's side: never returns.
[[noreturn]] void runWorker(int index, int fd,
                            const std::function<void(int, const std::function<void()>&)>& work) {
    std::string failure;
    try {
        // work has to call this once for each finished step, as the parent's count is the number
        // of these bytes. The exception leaves work through the handlers below.
        work(index, [fd] {
            if (!writeAll(fd, &STEP, 1)) throw AppError("the run's main process is gone");
        });
    } catch (const std::exception& e) {
        failure = e.what();
        // An empty text would pass for success at the test below, so it is replaced.
        if (failure.empty()) failure = "a frame worker failed";
    } catch (...) {
        failure = "a frame worker failed";
    }
    // _exit does not flush stdio buffers, so what the work printed has to be flushed by hand.
    std::fflush(stdout);
    std::fflush(stderr);
    if (failure.empty()) _exit(0);
    const std::string message = FAILED + failure;
    writeAll(fd, message.data(), message.size());
    // Nothing of the parent's (its output folder, its plug-ins) is cleaned up from here.
    _exit(1);
}

// The parent's record of one child. A pid of -1 means it was never started, an fd of -1 that its
// pipe has been closed; status is filled in by waitpid.
struct Worker {
    pid_t pid = -1;
    int fd = -1;
    bool failed = false; // sent FAILED
    std::string message; // what followed it
    int status = 0;
};

std::string endedHow(int status) {
    if (WIFSIGNALED(status))
        return "was stopped by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    return "ended with status " + std::to_string(WEXITSTATUS(status));
}

} // namespace

int processorCount() {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 when it cannot tell, which becomes one processor.
    return n < 1 ? 1 : int(n);
}

bool singleThreaded() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The count follows the 8 characters of "Threads:"; atoi skips the white space between them.
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8) == 1;
    return false; // cannot tell: do not fork
}

std::string runWorkers(int count,
                       const std::function<void(int, const std::function<void()>&)>& work,
                       const std::function<void(int)>& progress) {
    // Text still buffered at the fork would be copied into each child and printed again when the
    // child flushes.
    std::fflush(stdout);
    std::fflush(stderr);
    std::vector<Worker> workers(static_cast<size_t>(count));
    std::string failure;
    for (int i = 0; i < count; ++i) {
        int fds[2];
        if (pipe(fds) != 0) {
            failure = std::string("cannot start a frame worker: ") + std::strerror(errno);
            break;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            ::close(fds[0]);
            // The child inherits the read ends of the workers started before it. Left open here,
            // they would keep those pipes alive after the parent is gone, and the writes of those
            // workers would not fail.
            for (int k = 0; k < i; ++k) ::close(workers[size_t(k)].fd);
            runWorker(i, fds[1], work);
        }
        ::close(fds[1]);
        // The parent's copy of the write end is closed by now; while it stayed open, this pipe
        // would never report its end and the loop below would not finish.
        if (pid < 0) {
            ::close(fds[0]);
            failure = std::string("cannot start a frame worker: ") + std::strerror(errno);
            break;
        }
        workers[size_t(i)].pid = pid;
        workers[size_t(i)].fd = fds[0];
    }
    // Workers already running are stopped, but still read and waited for below. The pid test
    // matters: kill with -1 would signal every process it may reach.
    if (!failure.empty())
        for (Worker& w : workers)
            if (w.pid > 0) kill(w.pid, SIGTERM);

    // Read every pipe to its end: steps for the progress, a failure's message.
    int steps = 0;
    for (;;) {
        std::vector<pollfd> open;
        std::vector<Worker*> of;
        // open and of are filled in step, so that entry k of one belongs to entry k of the other.
        // Both are rebuilt each round because closed pipes drop out.
        for (Worker& w : workers)
            if (w.fd >= 0) open.push_back({w.fd, POLLIN, 0}), of.push_back(&w);
        if (open.empty()) break;
        if (poll(open.data(), open.size(), -1) < 0) {
            if (errno == EINTR) continue;
            failure = std::string("cannot follow the frame workers: ") + std::strerror(errno);
            for (Worker* w : of) ::close(w->fd), w->fd = -1;
            break;
        }
        for (size_t k = 0; k < open.size(); ++k) {
            // A hang-up is read like data, since bytes may still be waiting in the pipe; only a
            // read that returns nothing closes it.
            if (!(open[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Worker& w = *of[k];
            char buf[4096];
            const ssize_t n = ::read(w.fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(w.fd);
                w.fd = -1;
                continue;
            }
            int done = 0;
            for (ssize_t j = 0; j < n; ++j) {
                // Everything after the FAILED byte is message text, even a '+'. The flag lives in
                // the Worker because a message may be split over several reads: "++!no" counts two
                // steps and starts the message "no".
                if (w.failed)
                    w.message += buf[j];
                else if (buf[j] == FAILED)
                    w.failed = true;
                else
                    ++done;
            }
            // progress receives the running total over all workers, and one call may cover several
            // steps.
            if (done > 0 && progress) progress(steps += done);
            if (w.failed && failure.empty()) {
                // The others' work is lost anyway: stop them.
                for (Worker& other : workers)
                    if (&other != &w && other.pid > 0) kill(other.pid, SIGTERM);
            }
        }
    }

    // Children are waited for only after the reading is done, so the pids signalled above cannot
    // have passed to other processes.
    for (Worker& w : workers) {
        if (w.pid <= 0) continue;
        while (waitpid(w.pid, &w.status, 0) < 0 && errno == EINTR) {
        }
        // An error from starting or polling takes precedence, then the message of the
        // lowest-numbered worker that sent one.
        if (w.failed && failure.empty()) failure = w.message;
    }
    // Covers workers that ended badly without a message, such as by a crash. It is skipped once a
    // failure is known, so that workers stopped by the SIGTERM above are not blamed.
    if (failure.empty())
        for (size_t i = 0; i < workers.size(); ++i) {
            const Worker& w = workers[i];
            if (w.pid > 0 && !(WIFEXITED(w.status) && WEXITSTATUS(w.status) == 0)) {
                failure = "frame worker " + std::to_string(i + 1) + " of " + std::to_string(count) +
                          " " + endedHow(w.status);
                break;
            }
        }
    return failure;
}

} // namespace tendral
