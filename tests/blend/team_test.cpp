// The thread team behind large smoothings: every item of a step runs exactly once, steps follow
// each other whether the workers are still spinning or have gone to sleep, and a team of one
// runs everything on the calling thread.
#include "team.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using blend_detail::WorkTeam;

namespace {

// Runs a step of `count` items on the team and checks that each ran once.
void expectEachItemOnce(WorkTeam& team, int count) {
    std::vector<std::atomic<int>> hits(count);
    team.forEach(count, [&](int i) { hits[i].fetch_add(1); });
    for (int i = 0; i < count; ++i) ASSERT_EQ(hits[i].load(), 1) << "item " << i;
}

TEST(WorkTeam, RunsEveryItemOnceInBackToBackAndInLateSteps) {
    for (int threads : {2, 5, 16}) {
        WorkTeam team(threads);
        EXPECT_EQ(team.size(), threads);
        for (int step = 0; step < 200; ++step) expectEachItemOnce(team, step % 7 == 0 ? 0 : 97);
        // Long enough for the workers to stop spinning and sleep: the next step must wake them.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        expectEachItemOnce(team, 1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } // and the team stops with its workers asleep
}

TEST(WorkTeam, ATeamOfOneWorksOnTheCallingThread) {
    WorkTeam team(1);
    EXPECT_EQ(team.size(), 1);
    const auto caller = std::this_thread::get_id();
    int ran = 0;
    team.forEach(10, [&](int) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        ++ran;
    });
    EXPECT_EQ(ran, 10);
}

} // namespace
