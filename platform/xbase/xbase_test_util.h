#pragma once
// Helpers shared by the table engine's tests.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/tempfile.h"
#include "platform/data/dataset.h"

extern char** environ;

namespace lv::xbase::test {

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs a program (no shell) and collects what it writes to stdout and stderr; returns its exit
// code, -1 when it could not run.
inline int runProgram(std::vector<std::string> args, std::string& output) {
    int out[2];
    if (::pipe(out) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, out[1], 2);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    output.clear();
    char buf[4096];
    ssize_t n = 0;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0)
        output.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every event a dataset sends, as text ("Scrolled", ...).
class RecordingObserver : public data::DatasetObserver {
  public:
    void datasetEvent(data::Dataset&, data::DatasetEvent ev) override {
        static const char* names[] = {"Opened",       "Closed",        "Scrolled",
                                      "StateChanged", "RecordChanged", "DataChanged"};
        events.push_back(names[static_cast<int>(ev)]);
    }
    bool saw(const std::string& e) const {
        for (const auto& x : events) {
            if (x == e) return true;
        }
        return false;
    }
    std::vector<std::string> events;
};

}  // namespace lv::xbase::test
