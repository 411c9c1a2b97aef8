// GoogleTest glue for the scripted person: every failure it records becomes a test failure at
// the moment it happens, and steps left unused fail the test when the person goes.
#pragma once

#include "host/scripteduser.h"

#include <gtest/gtest.h>

namespace testsupport {

class TestUser : public ScriptedUser {
public:
    TestUser() {
        onFailure([](const std::string& what) { ADD_FAILURE() << "scripted person: " << what; });
    }
    ~TestUser() override { finish(); }
    // The failures so far and the unused steps, for tests that expect them.
    std::vector<std::string> done() { return finish(); }
};

} // namespace testsupport
