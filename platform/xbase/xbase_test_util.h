#pragma once
// Helpers shared by the table engine's tests.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/tempfile.h"
#include "platform/data/dataset.h"
#include "platform/xbase/cdx.h"
#include "platform/xbase/cdx_node.h"
#include "platform/xbase/dbf_table.h"
#include "platform/xbase/expr.h"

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

// A program started with a pipe to its stdin and one from its stdout (no shell): a second
// process for the sharing and crash tests.
class ChildProcess {
  public:
    // args[0] is the program's full path.
    explicit ChildProcess(std::vector<std::string> args) {
        ::signal(SIGPIPE, SIG_IGN);  // a child that failed does not read its stdin
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        toChild_ = in[1];
        fromChild_ = ::fdopen(out[0], "r");
    }
    ~ChildProcess() {
        if (pid_ > 0) finish();
        if (toChild_ >= 0) ::close(toChild_);
        if (fromChild_) ::fclose(fromChild_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // A line of its output without the newline; "<eof>" when there is no more.
    std::string line() {
        char buf[1024];
        if (!fromChild_ || !::fgets(buf, sizeof buf, fromChild_)) return "<eof>";
        std::string s = buf;
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    // Writes a line to its stdin.
    void send(const std::string& text) {
        const std::string line = text + "\n";
        if (toChild_ >= 0) (void)::write(toChild_, line.data(), line.size());
    }
    // Sends an empty line (what a holding child waits for), closes its stdin and waits: its exit
    // code, -1 when it did not exit normally.
    int finish() {
        if (toChild_ >= 0) {
            (void)::write(toChild_, "\n", 1);
            ::close(toChild_);
            toChild_ = -1;
        }
        const int status = wait();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Kills it with SIGKILL: true when it was still running then.
    bool kill() {
        ::kill(pid_, SIGKILL);
        const int status = wait();
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

  private:
    int wait() {
        int status = 0;
        if (pid_ > 0) ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }
    pid_t pid_ = -1;
    int toChild_ = -1;
    FILE* fromChild_ = nullptr;
};

// Whether the index file carries the mark of a change under way.
inline bool indexMarked(const std::string& cdxPath) {
    const std::string bytes = readBytes(cdxPath);
    return bytes.size() >= cdx::kHeaderSize &&
           bytes.compare(cdx::kChangeMarkOffset, cdx::kChangeMark.size(), cdx::kChangeMark) == 0;
}

// Every record of an open table in its natural order, deleted ones too (their flag shows it).
inline std::vector<std::string> allRecords(DbfTable& t) {
    const bool showing = t.showDeleted();
    t.setShowDeleted(true);
    t.setIndexName("");
    std::vector<std::string> rows;
    for (t.first(); !t.eof(); t.next()) {
        rows.emplace_back(t.recordData(), static_cast<std::size_t>(t.structure().recordLength));
    }
    t.setShowDeleted(showing);
    return rows;
}

// What is wrong with the plain tags (no FOR condition, not unique, ascending) of an open table's
// index: each must walk exactly the table's records in key order, hold them as its entries on
// disk and find every one by a seek. One line per fault; empty when there is none. Leaves the
// table in its natural order.
inline std::vector<std::string> tagProblems(DbfTable& t) {
    std::vector<std::string> wrong;
    const std::vector<std::string> rows = allRecords(t);
    if (static_cast<std::int64_t>(rows.size()) != t.recordCount()) {
        wrong.push_back("rows unreadable");
    }
    if (t.indexFilePath().empty()) return wrong;
    const bool showing = t.showDeleted();
    t.setShowDeleted(true);
    auto cdx = CdxFile::open(t.indexFilePath(), false);
    for (const CdxTagInfo& tag : cdx->tags()) {
        const Expression e = Expression::compile(tag.expression, t.structure());
        std::vector<CdxKeyEntry> expected;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            CdxKeyEntry k;
            e.evalKey(rows[i].data(), k.key);
            k.recno = static_cast<std::uint32_t>(i + 1);
            expected.push_back(std::move(k));
        }
        std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            return a.key != b.key ? a.key < b.key : a.recno < b.recno;
        });

        // The table walked in the tag's order.
        t.setIndexName(tag.name);
        std::vector<std::uint32_t> walked;
        for (t.first(); !t.eof(); t.next()) walked.push_back(static_cast<std::uint32_t>(t.recNo()));
        std::vector<std::uint32_t> want;
        for (const auto& k : expected) want.push_back(k.recno);
        if (walked != want)
            wrong.push_back("tag " + tag.name + " walks other rows or another order");

        // The entries on disk, and every one found by a seek.
        const std::vector<CdxKeyEntry> held = cdx->entries(tag.name);
        bool same = held.size() == expected.size();
        for (std::size_t i = 0; same && i < held.size(); ++i) {
            same = held[i].key == expected[i].key && held[i].recno == expected[i].recno;
        }
        if (!same)
            wrong.push_back("tag " + tag.name + " holds other entries than the table's rows");
        CdxCursor c = cdx->cursor(tag.name);
        for (const auto& k : expected) {
            if (!c.seekExact(k.key, k.recno)) {
                wrong.push_back("tag " + tag.name + ": record " + std::to_string(k.recno) +
                                " not found");
                break;
            }
        }
    }
    t.setIndexName("");
    t.setShowDeleted(showing);
    return wrong;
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
