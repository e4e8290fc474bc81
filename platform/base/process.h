#pragma once
// Outside programs (the coder, the mail program, the dial-up commands), started from an argument
// vector and never through a shell: a name received from the bank or typed into the settings
// reaches the program as one argument and is never read as a command.
//
// A run has a time limit that the caller sets; a program still running when it is up is ended
// (its whole process group: a script ends with the programs it started). What the program
// writes to its standard output and error goes to a log file of the caller's (appended, created
// readable by the user only), so that a failure can be looked into afterwards. Secrets never
// appear on a command line, where every user of the machine can read them: they reach the
// program through its standard input or through an environment variable set for that process
// alone.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lv {

struct ProcessRequest {
    std::filesystem::path program;       // a path, or a name looked up in PATH when it has no '/'
    std::vector<std::string> arguments;  // after the program's name (argv[1] on)
    std::filesystem::path workingDir;    // empty: the current folder
    // nullopt: waits as long as the program runs.
    std::optional<std::chrono::milliseconds> timeLimit;
    // Standard output and error, appended after a line that names the program and its
    // arguments; empty: thrown away.
    std::filesystem::path logFile;
    // Written to the program's standard input, which is then closed (empty: closed at once).
    std::string standardInput;
    // Added to (or replacing in) the environment of this program only.
    std::vector<std::pair<std::string, std::string>> environment;
    // Called about every 20 ms while the program runs (a window can process its events).
    std::function<void()> whileWaiting;
};

struct ProcessResult {
    bool started = false;   // false: the program could not be started (see error)
    bool timedOut = false;  // the time limit ended it
    int exitCode = -1;      // the exit code when it ended by itself, else -1
    int signal = 0;         // the signal that ended it, else 0
    std::string error;      // why it could not be started (Russian)

    bool succeeded() const { return started && !timedOut && signal == 0 && exitCode == 0; }
};

// Runs the program and waits for its end or the time limit. Never throws for the program's own
// failures; a log file that cannot be opened counts as a failure to start.
ProcessResult runProcess(const ProcessRequest& request);

// Starts the program and does not wait for it (its end is collected in the background). True
// when it was started.
bool startProcess(const ProcessRequest& request, std::string* error = nullptr);

// A command line of the settings split into the program and its arguments: blanks separate,
// double quotes keep blanks inside one argument (the quotes themselves are dropped), nothing else
// is special. Throws lv::Error for a quote that is not closed.
std::vector<std::string> splitCommandLine(std::string_view line);

// A Russian sentence that says how the run ended ("Программа ... завершилась с кодом 3"),
// empty for a success.
std::string describeFailure(const ProcessRequest& request, const ProcessResult& result);

}  // namespace lv
