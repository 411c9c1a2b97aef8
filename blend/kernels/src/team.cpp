#include "team.h"

#include <chrono>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define BLEND_PAUSE() _mm_pause()
#else
#define BLEND_PAUSE() std::this_thread::yield()
#endif

namespace blend_detail {

namespace {

// How long a waiting thread spins before it sleeps: longer than the gaps between the steps of a
// smoothing, team start-up included.
constexpr std::chrono::microseconds SPIN_TIME{1000};

// Spins until done() holds (true) or the spin time is over (false).
template <class Done> bool spinUntil(Done&& done) {
    const auto until = std::chrono::steady_clock::now() + SPIN_TIME;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (done()) return true;
            BLEND_PAUSE();
        }
        if (std::chrono::steady_clock::now() > until) return false;
    }
}

} // namespace

WorkTeam::WorkTeam(int wanted) {
    if (wanted <= 1) return;
    threads_.reset(new (std::nothrow) std::thread[size_t(wanted - 1)]);
    if (!threads_) return;
    for (int k = 1; k < wanted; ++k) {
        try {
            threads_[k - 1] = std::thread([this, k] { serve(k); });
        } catch (...) {
            break; // no thread or no memory for one: work with the threads we have
        }
        workers_ = k;
    }
}

WorkTeam::~WorkTeam() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_.store(true);
    }
    wake_.notify_all();
    for (int k = 0; k < workers_; ++k) threads_[k].join();
}

void WorkTeam::runRaw(void (*fn)(void*, int), void* context) {
    if (workers_ == 0) {
        fn(context, 0);
        return;
    }
    fn_ = fn;
    context_ = context;
    pending_.store(workers_, std::memory_order_relaxed);
    bool wakeSleepers;
    {
        // Under the lock, so that a worker going to sleep sees either the new generation or
        // the notification.
        std::lock_guard<std::mutex> lock(mutex_);
        generation_.fetch_add(1, std::memory_order_release);
        wakeSleepers = sleepers_ > 0;
    }
    if (wakeSleepers) wake_.notify_all();
    fn(context, 0);
    if (spinUntil([this] { return pending_.load(std::memory_order_acquire) == 0; })) return;
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [this] { return pending_.load(std::memory_order_acquire) == 0; });
}

void WorkTeam::serve(int part) {
    uint64_t seen = 0;
    for (;;) {
        uint64_t now = seen;
        spinUntil([&] {
            now = generation_.load(std::memory_order_acquire);
            return now != seen || stopping_.load(std::memory_order_relaxed);
        });
        if (now == seen) {
            std::unique_lock<std::mutex> lock(mutex_);
            ++sleepers_;
            wake_.wait(lock, [&] {
                return stopping_.load() || generation_.load(std::memory_order_acquire) != seen;
            });
            --sleepers_;
            now = generation_.load(std::memory_order_acquire);
        }
        if (now == seen) return; // stopping
        seen = now;
        fn_(context_, part);
        if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_.notify_one();
        }
    }
}

} // namespace blend_detail
