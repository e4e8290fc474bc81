#pragma once
// The two outside programs of the exchange besides the FTP client:
//
// The modem mail program lives in Bink/ under the data root and is started as Bink/run.sh (by
// /bin/sh, so the script needs no execute bit) with Bink/ as its working folder. The system
// relies on it to send the files of Pered/ and delete each one delivered, to put what it receives
// into Priem/ (a BadWaZoo.* file there marking an incomplete reception), and to write its logs
// into Log/. Its own output goes to Log/run.log. It runs at most MailerTimeLimit seconds; a
// program still running then is ended with everything it started, and the session reports it.
//
// The dial-up connection is opened and closed by commands of the settings (InterConnectCommand,
// InterDisConnectCommand; empty: nothing to do). Their exit codes keep the meanings of the
// dial-up tool the settings were made for (dialUpErrorText). The password reaches the connect
// command on private channels only: on its standard input (a pipe), and where the command names
// "%p", in a file of mode 0600 in the process's private temporary folder whose name takes the
// place of "%p" and which is removed as soon as the command has ended. Never on its command line
// and never in its environment, which other processes of the same user can read.

#include <functional>
#include <string>
#include <vector>

#include "core/settings/directory_layout.h"
#include "core/settings/settings.h"

namespace lv::exchange {

inline constexpr const char* kMailerScript = "run.sh";
inline constexpr const char* kMailerLog = "run.log";
inline constexpr const char* kDialLog = "dialup.log";

// Runs the mail program and returns when it has ended. Throws lv::Error when Bink/ or run.sh is
// missing, the program cannot be started, or the time limit ended it. Its exit code is logged,
// not judged: what it sent and received shows in Pered/ and Priem/.
void RunModemMailer(const core::DirectoryLayout& layout,
                    const std::function<void()>& whileWaiting = {});

// The text for an exit code of the dial-up command: empty for 0. (A Linux exit status is 0 to
// 255: the codes above that in the table are reached only by a caller that has the code another
// way.)
std::string dialUpErrorText(int code);

// The arguments of a dial-up command line: "%n" becomes the connection's name, "%u" the user,
// "%p" `passwordFile` (the file that holds the password, see above).
std::vector<std::string> dialUpArguments(const std::string& command,
                                         const core::DialUpSettings& settings,
                                         const std::string& passwordFile = {});

// Opens the connection: true when the command ended with 0 or none is set; otherwise false with
// the reason in `errText` (the table's text, a start that failed, a time-out).
bool DialUpConnect(const core::DialUpSettings& settings, const std::filesystem::path& logDir,
                   std::string& errText, const std::function<void()>& whileWaiting = {});
// Starts closing the connection without waiting; true when it started or none is set.
bool DialUpDisconnect(const core::DialUpSettings& settings, const std::filesystem::path& logDir);

}  // namespace lv::exchange
