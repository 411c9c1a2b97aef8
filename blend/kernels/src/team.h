// A team of threads for one smoothing: the calling thread and up to size() - 1 workers, started
// once and reused for every step of every pass. Between steps the workers wait by spinning for a
// short while before they sleep, since a step follows the one before within microseconds and
// waking a sleeping thread costs far more.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

namespace blend_detail {

class WorkTeam {
public:
    // Starts up to `wanted` - 1 workers; fewer when the system refuses threads (never throws).
    explicit WorkTeam(int wanted);
    ~WorkTeam();
    WorkTeam(const WorkTeam&) = delete;
    WorkTeam& operator=(const WorkTeam&) = delete;

    int size() const { return workers_ + 1; }

    // Calls job(k) once for every k in 0 .. size() - 1, job(0) on the calling thread, and
    // returns when all have returned.
    template <class Job> void run(Job&& job) {
        using J = std::remove_reference_t<Job>;
        runRaw([](void* j, int k) { (*static_cast<J*>(j))(k); }, &job);
    }

    // Calls job(i) once for every i in 0 .. count - 1, handing the next i to whichever thread
    // is free, so that a thread held up by the system delays the others little.
    template <class Job> void forEach(int count, Job&& job) {
        std::atomic<int> next{0};
        run([&](int) {
            for (int i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) job(i);
        });
    }

private:
    void runRaw(void (*fn)(void*, int), void* context);
    void serve(int part);

    // The step to run, published by a new generation.
    void (*fn_)(void*, int) = nullptr;
    void* context_ = nullptr;
    std::atomic<uint64_t> generation_{0};
    std::atomic<int> pending_{0}; // workers still running the current step
    std::atomic<bool> stopping_{false};

    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    int sleepers_ = 0; // workers asleep on wake_ (under mutex_)

    int workers_ = 0;
    std::unique_ptr<std::thread[]> threads_;
};

} // namespace blend_detail
