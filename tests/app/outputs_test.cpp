// The output folder: folders of the user's refused, the lock, the switch finished after a kill
// at each of its steps, a killed run's temporary folder removed, another filesystem, the umask.
#include "outputs.h"

#include "apperror.h"
#include "testasset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tendral;
using namespace apptest;
namespace fs = std::filesystem;

namespace {

class OutputFolderTest : public ::testing::Test {
protected:
    void SetUp() override { dir = makeTempFolder("outfolder"); }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir;
};

// Every entry of a folder with its bytes ("<dir>" for a folder).
std::map<std::string, std::string> contents(const std::string& folder) {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::ifstream in(e.path(), std::ios::binary);
        all[e.path().filename().string()] =
            e.is_directory() ? "<dir>" : std::string(std::istreambuf_iterator<char>(in), {});
    }
    return all;
}

// A run that writes `files` and finishes.
void run(const std::string& out, const std::map<std::string, std::string>& files,
         bool force = false) {
    OutputFolder folder(out, force);
    std::string why;
    for (const auto& [name, text] : files)
        ASSERT_TRUE(writeFileAtomically(folder.path(name), text, why)) << why;
    folder.keep();
}

std::string refusal(const std::string& out, bool force = false) {
    try {
        OutputFolder folder(out, force);
    } catch (const AppError& e) {
        return e.what();
    }
    return "";
}

TEST_F(OutputFolderTest, AFolderOfTheUsersIsRefusedUnlessForced) {
    const std::string out = dir + "/mine";
    fs::create_directory(out);
    writeText(out + "/report.txt", "my report\n");
    writeText(out + "/notes.md", "my notes\n");
    const auto before = contents(out);
    const std::string line = refusal(out);
    EXPECT_NE(line.find("--out '" + out + "'"), std::string::npos) << line;
    EXPECT_NE(line.find("--force"), std::string::npos) << line;
    EXPECT_EQ(contents(out), before);
    EXPECT_EQ(contents(dir).size(), 1u); // nothing beside it either

    run(out, {{"report.txt", "run\n"}}, true);
    EXPECT_EQ(contents(out),
              (std::map<std::string, std::string>{{".tendral-out", contents(out)[".tendral-out"]},
                                                  {"notes.md", "my notes\n"},
                                                  {"report.txt", "run\n"}}));
    // Marked now: the next run needs no --force, and an empty folder never did.
    EXPECT_EQ(refusal(out), "");
    fs::create_directory(dir + "/empty");
    EXPECT_EQ(refusal(dir + "/empty"), "");
}

TEST_F(OutputFolderTest, ASecondRunIntoTheFolderIsRefusedWhileTheFirstRuns) {
    const std::string out = dir + "/out";
    {
        OutputFolder first(out);
        const std::string line = refusal(out);
        EXPECT_NE(line.find("another tendral run"), std::string::npos) << line;
        EXPECT_NE(line.find("--out '" + out + "'"), std::string::npos) << line;
        std::string why;
        ASSERT_TRUE(writeFileAtomically(first.path("report.txt"), "first\n", why));
        first.keep();
    }
    run(out, {{"report.txt", "second\n"}});
    EXPECT_EQ(contents(out)["report.txt"], "second\n");
    EXPECT_EQ(contents(dir).size(), 1u); // the lock goes with its run
}

TEST_F(OutputFolderTest, LinesNameTheOutputFolderNotTheTemporaryOne) {
    const std::string out = dir + "/out";
    OutputFolder folder(out);
    const std::string line = "cannot write '" + folder.path("scene.tdscene") + "': full";
    EXPECT_EQ(OutputFolder::shown(line), "cannot write '" + out + "/scene.tdscene': full");
}

// Runs fn in a child process that ends with status 9, as a kill would end it.
void inKilledProcess(const std::function<void()>& fn) {
    const pid_t pid = fork();
    if (pid == 0) {
        fn();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
}

// Runs in `out` killed at each step of the switch: the next run finds the earlier outputs or
// the new ones, whole, and nothing hidden left over.
void killAtEachStep(const std::string& dir, const std::string& out, bool force) {
    const std::map<std::string, std::string> earlier{{"report.txt", "earlier\n"},
                                                     {"frame_0000.obj", "v 0 0 0\n"},
                                                     {"frame_0001.obj", "v 1 1 1\n"}},
        fresh{{"report.txt", "new\n"}, {"frame_0000.obj", "v 2 2 2\n"}};
    auto withoutMarker = [](std::map<std::string, std::string> m) {
        m.erase(OutputFolder::MARKER);
        return m;
    };
    for (int stop = 0; stop <= 4; ++stop) {
        SCOPED_TRACE("killed at step " + std::to_string(stop));
        fs::remove_all(out);
        if (force) fs::create_directory(out);
        run(out, earlier, force);
        writeText(out + "/notes.md", "mine\n");
        if (force) fs::remove(out + "/" + OutputFolder::MARKER); // the user's folder again
        inKilledProcess([&] {
            OutputFolder::onSwitchStep = [stop](int s) {
                if (s == stop) _exit(9);
            };
            OutputFolder folder(out, force);
            std::string why;
            for (const auto& [name, text] : fresh)
                writeFileAtomically(folder.path(name), text, why);
            if (stop == 0) _exit(9); // before the switch
            folder.keep();
        });
        { OutputFolder next(out, force); } // finishes or clears what the killed run left
        auto expected = stop == 0 ? earlier : fresh;
        expected["notes.md"] = "mine\n";
        EXPECT_EQ(withoutMarker(contents(out)), expected);
        for (const auto& [name, text] : contents(dir))
            EXPECT_NE(name[0], '.') << name << " left beside the folder";
    }
}

TEST_F(OutputFolderTest, ASwitchKilledAtAnyStepIsFinishedByTheNextRun) {
    killAtEachStep(dir, dir + "/ours", false);  // a run's folder: renamed whole
    killAtEachStep(dir, dir + "/theirs", true); // the user's: file by file
}

TEST_F(OutputFolderTest, OnAnotherFilesystemAndWithTheUsersUmask) {
    char pattern[] = "/dev/shm/tendral-outfolder-XXXXXX";
    struct stat a {
    }, b{};
    if (!mkdtemp(pattern) || stat(pattern, &b) != 0 || stat(dir.c_str(), &a) != 0 ||
        a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second filesystem";
    const std::string other = pattern;
    for (const std::string& out : {dir + "/link", other}) { // a link to it, and the mount itself
        fs::remove(dir + "/link");
        fs::create_directory_symlink(other, dir + "/link");
        run(out, {{"report.txt", "first\n"}}, out == other);
        run(out, {{"report.txt", "second\n"}});
        EXPECT_EQ(contents(other)["report.txt"], "second\n") << out;
        EXPECT_TRUE(fs::is_symlink(dir + "/link"));
    }
    fs::remove_all(other);

    const mode_t was = umask(027);
    run(dir + "/made/here", {{"report.txt", "x\n"}});
    umask(was);
    struct stat made {};
    ASSERT_EQ(stat((dir + "/made/here").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0750u);
}

} // namespace
