/*
 * Starts outside programs with posix_spawn, and either waits for them or lets them run on. spawn
 * prepares a run: the optional log with its header line, the input pipe, the child's standard
 * descriptors, working folder, signal state and own process group, then the argument and
 * environment arrays. runProcess and startProcess both call it and then drive feedInput, which
 * writes the input piece by piece without blocking. runProcess polls the child against the
 * deadline, while startProcess hands the pid and pipe to a detached thread.
 */
#include "platform/base/process.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <thread>
#include <utility>

#include "platform/base/error.h"
#include "platform/base/fileio.h"

// The process's own environment, which childEnvironment copies from.
extern char** environ;

namespace lv {

namespace {

using Clock = std::chrono::steady_clock;

std::string errnoText(int err) {
    return std::strerror(err);
}

// Used only for the log's header: each argument is put in double quotes as it is, without
// escaping, for reading rather than running.
std::string commandText(const ProcessRequest& request) {
    std::string text = request.program.string();
    for (const std::string& a : request.arguments) {
        text += ' ';
        text += '"';
        text += a;
        text += '"';
    }
    return text;
}

// Local time as dd.mm.yyyy hh:mm:ss, 19 characters, which fits the 32-byte buffer.
std::string timeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%d.%m.%Y %H:%M:%S", &tm);
    return buf;
}

// The environment of the child: ours with the request's variables put in.
std::vector<std::string> childEnvironment(const ProcessRequest& request) {
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto& [name, value] : request.environment) {
            // An inherited entry is dropped when its name equals a requested one. With LANG
            // requested, "LANG=C" goes but "LANGUAGE=ru" stays, since the character after LANG
            // there is U, not '='. The size check keeps entry[name.size()] inside the string.
            if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
                entry[name.size()] == '=') {
                replaced = true;
                break;
            }
        }
        if (!replaced) env.push_back(entry);
    }
    // The request's pairs go after the inherited entries, in their own order.
    for (const auto& [name, value] : request.environment) env.push_back(name + '=' + value);
    return env;
}

// A descriptor closed when it goes out of scope, unless released.
class Fd {
  public:
    explicit Fd(int fd = -1) noexcept : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const noexcept { return fd_; }
    int release() noexcept { return std::exchange(fd_, -1); }
    void reset(int fd) noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

// posix_spawn's attributes and file actions, freed when they go out of scope.
struct SpawnSetup {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    SpawnSetup() {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// A started child: its pid and the write end of its standard input (or -1).
struct Child {
    pid_t pid = -1;
    int input = -1;
};

// Starts the child; on failure returns pid -1 with `error` set.
Child spawn(const ProcessRequest& request, std::string& error) {
    Child child;
    Fd log;
    if (!request.logFile.empty()) {
        // O_CLOEXEC keeps this descriptor out of the child except as the standard output and error
        // set below, because a descriptor made by dup2 does not carry the flag.
        Fd opened(::open(request.logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
        if (opened.get() < 0) {
            error =
                "Не удалось открыть журнал " + request.logFile.string() + ": " + errnoText(errno);
            return child;
        }
        const std::string header = "\n=== " + timeStamp() + ' ' + commandText(request) + '\n';
        if (writeAll(opened.get(), header) != 0) {
            error = "Не удалось записать журнал " + request.logFile.string();
            return child;
        }
        // The log moves into `log` only once the header is written. On the failures above,
        // `opened` closes it.
        log.reset(opened.release());
    }
    Fd inputRead;
    Fd inputWrite;
    if (!request.standardInput.empty()) {
        int ends[2];
        // Both ends close on exec, so the child keeps only its standard-input copy. If it held the
        // write end itself, it would never see the end of its input.
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            error = "Не удалось создать канал: " + errnoText(errno);
            return child;
        }
        inputRead.reset(ends[0]);
        // The write end is made non-blocking next, so feedInput returns when the pipe is full
        // instead of stalling the wait loop.
        inputWrite.reset(ends[1]);
        ::fcntl(inputWrite.get(), F_SETFL, O_NONBLOCK);
    }

    SpawnSetup s;
    if (inputRead.get() >= 0) {
        posix_spawn_file_actions_adddup2(&s.actions, inputRead.get(), 0);
    } else {
        // Without input, the child reads an empty /dev/null instead of this process's standard
        // input.
        posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
    }
    if (log.get() >= 0) {
        posix_spawn_file_actions_adddup2(&s.actions, log.get(), 1);
        posix_spawn_file_actions_adddup2(&s.actions, log.get(), 2);
    } else {
        posix_spawn_file_actions_addopen(&s.actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&s.actions, 2, "/dev/null", O_WRONLY, 0);
    }
    if (!request.workingDir.empty()) {
        posix_spawn_file_actions_addchdir_np(&s.actions, request.workingDir.c_str());
    }
    // Its own process group, so that a time-out ends whatever it started; the signals as a new
    // program expects them, whatever this process blocks or ignores.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigfillset(&defaults);
    posix_spawnattr_setsigmask(&s.attr, &none);
    posix_spawnattr_setsigdefault(&s.attr, &defaults);
    // Group 0 makes the child's group id equal to its own pid, which lets runProcess signal -pid
    // to reach everything the child starts.
    posix_spawnattr_setpgroup(&s.attr, 0);
    posix_spawnattr_setflags(
        &s.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // argv[0] is the program as given. The char* vectors point into args and env, which must
    // outlive the spawn call.
    const std::string program = request.program.string();
    std::vector<std::string> args;
    args.push_back(program);
    args.insert(args.end(), request.arguments.begin(), request.arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = childEnvironment(request);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    // A name without '/' is searched for in PATH by posix_spawnp; a name with a slash is taken as
    // a path.
    const bool lookUp = program.find('/') == std::string::npos;
    const int rc =
        lookUp ? posix_spawnp(&pid, program.c_str(), &s.actions, &s.attr, argv.data(), envp.data())
               : posix_spawn(&pid, program.c_str(), &s.actions, &s.attr, argv.data(), envp.data());
    // posix_spawn returns the error number instead of setting errno. The message is also appended
    // to the log after its header.
    if (rc != 0) {
        error = "Не удалось запустить программу " + program + ": " + errnoText(rc);
        if (log.get() >= 0) writeAll(log.get(), error + '\n');
        return child;
    }
    child.pid = pid;
    // Only the write end is handed out. The read end and the log close in this process through
    // their destructors.
    child.input = inputWrite.release();
    return child;
}

// Writes what is left of the input without blocking; closes the pipe when all is written or the
// program no longer reads. SIGPIPE is held back for the write, so that a program that ended
// without reading does not end us.
void feedInput(int& fd, std::string_view& rest) {
    if (fd < 0) return;
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t old;
    // SIGPIPE is blocked only around the writes, and the previous mask is restored afterwards.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
    bool done = false;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n > 0) {
            rest.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A full pipe leaves the rest for the next call, with the pipe still open. A write that
        // returns 0 falls through to the end of feeding, like EPIPE.
        if (n < 0 && errno == EAGAIN) break;
        done = true;  // EPIPE or another failure: the program does not take more
        break;
    }
    if (rest.empty()) done = true;
    // Take a SIGPIPE raised here before unblocking it.
    const timespec zero{0, 0};
    // A write to a pipe nobody reads leaves SIGPIPE pending while it is blocked. Taking it here
    // with a zero wait means restoring the mask does not deliver it.
    while (sigtimedwait(&pipeSignal, nullptr, &zero) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // Closing gives the child the end of its input, and fd -1 tells the callers that feeding is
    // over.
    if (done) {
        ::close(fd);
        fd = -1;
    }
}

// A status that is neither an exit nor a signal leaves exitCode -1 and signal 0.
void fillStatus(ProcessResult& result, int status) {
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
}

}  // namespace

ProcessResult runProcess(const ProcessRequest& request) {
    ProcessResult result;
    Child child = spawn(request, result.error);
    if (child.pid < 0) return result;
    result.started = true;
    std::string_view rest = request.standardInput;
    const auto deadline =
        request.timeLimit ? Clock::now() + *request.timeLimit : Clock::time_point::max();
    // The pause grows 1, 2, 4, 8, 16 ms and then stays at 20 ms, so a quick program is seen
    // quickly and a long one costs little.
    auto nap = std::chrono::milliseconds(1);
    for (;;) {
        feedInput(child.input, rest);
        int status = 0;
        const pid_t r = ::waitpid(child.pid, &status, WNOHANG);
        if (r == child.pid) {
            fillStatus(result, status);
            break;
        }
        // A waitpid error other than EINTR ends the wait with exitCode -1 and signal 0, so
        // succeeded() is false.
        if (r < 0 && errno != EINTR) break;
        // The negative pid sends SIGKILL to the child's whole process group, and the blocking
        // waitpid after it reaps the child.
        if (Clock::now() >= deadline) {
            ::kill(-child.pid, SIGKILL);
            while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
            }
            result.timedOut = true;
            break;
        }
        // whileWaiting runs once per round, between the status check and the pause.
        if (request.whileWaiting) request.whileWaiting();
        std::this_thread::sleep_for(nap);
        nap = std::min(nap * 2, std::chrono::milliseconds(20));
    }
    // Any input not yet written is abandoned here.
    if (child.input >= 0) ::close(child.input);
    // A time-out is appended to the log as the same sentence describeFailure gives the caller.
    if (result.timedOut && !request.logFile.empty()) {
        Fd log(::open(request.logFile.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
        if (log.get() >= 0) writeAll(log.get(), describeFailure(request, result) + '\n');
    }
    return result;
}

bool startProcess(const ProcessRequest& request, std::string* error) {
    std::string why;
    Child child = spawn(request, why);
    if (child.pid < 0) {
        if (error != nullptr) *error = why;
        return false;
    }
    // The input goes in and the end is collected in the background, so that no zombie stays.
    std::thread([pid = child.pid, fd = child.input, input = request.standardInput]() mutable {
        // The thread holds its own copy of the input, since the request may be gone before the
        // input is written. It feeds every 5 ms until feedInput closes the pipe, then waits for
        // the end with no limit.
        std::string_view rest = input;
        while (fd >= 0) {
            feedInput(fd, rest);
            if (fd >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

// A quote toggles quoting and also marks a word as begun. So a "b c" "" gives a, b c and an empty
// argument, and x"y z" gives xy z. Outside quotes, only blanks and tabs separate, and runs of them
// make no empty words.
std::vector<std::string> splitCommandLine(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) throw Error("В командной строке не закрыта кавычка: " + std::string(line));
    if (inWord) words.push_back(std::move(word));
    return words;
}

std::string describeFailure(const ProcessRequest& request, const ProcessResult& result) {
    const std::string name = request.program.filename().string();
    // The checks go in this order: not started, timed out, signal, exit code. The first that holds
    // gives the sentence, so a run that ended by itself with 0 gives an empty string.
    if (!result.started) return result.error;
    if (result.timedOut) {
        // Whole seconds, truncated: a limit of 1500 ms reads as 1 s.
        const auto seconds = request.timeLimit ? request.timeLimit->count() / 1000 : 0;
        return "Программа " + name + " не завершилась за " + std::to_string(seconds) +
               " с и была остановлена";
    }
    if (result.signal != 0) {
        return "Программа " + name + " прервана сигналом " + std::to_string(result.signal);
    }
    if (result.exitCode != 0) {
        return "Программа " + name + " завершилась с кодом " + std::to_string(result.exitCode);
    }
    return {};
}

}  // namespace lv
