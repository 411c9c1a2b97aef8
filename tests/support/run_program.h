// Running a built program as a person runs it, for the tests of the tendral command: the
// command line goes through the shell with every argument quoted, standard input is empty, and
// standard output and error land in files of the test's folder that are read back.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace testrun {

struct Outcome {
    int status = -1;
    std::string out, err;
    // Standard error without the progress lines.
    std::vector<std::string> errorLines() const {
        std::vector<std::string> lines;
        std::istringstream in(err);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("tendral: ", 0) != 0) lines.push_back(line);
        return lines;
    }
};

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// s as one shell word.
inline std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs exe with args, in the folder cwd when given; its output goes to dir/stdout and
// dir/stderr. The status is -1 when the program did not exit normally.
inline Outcome runProgram(const std::string& exe, const std::vector<std::string>& args,
                          const std::string& dir, const std::string& cwd = "") {
    std::string cmd = (cwd.empty() ? "" : "cd " + quote(cwd) + " && ") + quote(exe);
    for (const std::string& a : args) cmd += " " + quote(a);
    cmd += " >" + quote(dir + "/stdout") + " 2>" + quote(dir + "/stderr") + " </dev/null";
    Outcome r;
    int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(dir + "/stdout");
    r.err = slurp(dir + "/stderr");
    return r;
}

// A fresh, empty folder under the system's temporary folder.
inline std::string makeTempFolder(const std::string& tag) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base && *base ? base : "/tmp") + "/tendral-" + tag + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("cannot make a temporary folder");
    return buf.data();
}

} // namespace testrun
