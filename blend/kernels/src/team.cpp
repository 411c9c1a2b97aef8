#include "team.h"

#include <new>
#include <system_error>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define BLEND_PAUSE() _mm_pause()
#else
#define BLEND_PAUSE() std::this_thread::yield()
#endif

namespace blend_detail {

namespace {

// Spins of a waiting thread before it sleeps: some tens of microseconds.
constexpr int SPINS = 4000;

} // namespace

WorkTeam::WorkTeam(int wanted) {
    if (wanted <= 1) return;
    threads_.reset(new (std::nothrow) std::thread[size_t(wanted - 1)]);
    if (!threads_) return;
    for (int k = 1; k < wanted; ++k) {
        try {
            threads_[k - 1] = std::thread([this, k] { serve(k); });
        } catch (const std::system_error&) {
            break; // work with the threads we have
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
    for (int spin = 0; spin < SPINS; ++spin) {
        if (pending_.load(std::memory_order_acquire) == 0) return;
        BLEND_PAUSE();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [this] { return pending_.load(std::memory_order_acquire) == 0; });
}

void WorkTeam::serve(int part) {
    uint64_t seen = 0;
    for (;;) {
        uint64_t now = generation_.load(std::memory_order_acquire);
        for (int spin = 0; now == seen && spin < SPINS && !stopping_.load(); ++spin) {
            BLEND_PAUSE();
            now = generation_.load(std::memory_order_acquire);
        }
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
