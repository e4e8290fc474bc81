/*
 * Runs the external programs around a modem session. RunModemMailer starts the mail script from
 * the mail folder under /bin/sh, with a time limit taken from LVMain.ini. It turns a missing
 * folder, a missing script, a failed start or a timeout into an Error. DialUpConnect and
 * DialUpDisconnect run the configured dial commands after dialUpArguments fills in their %n, %u
 * and %p words. dialUpErrorText turns the connect command's exit code into text for the operator.
 */
#include "exchange/transport/modem_mailer.h"

#include <algorithm>
#include <optional>

#include "platform/base/error.h"
#include "platform/base/paths.h"
#include "platform/base/private_files.h"
#include "platform/base/process.h"
#include "platform/base/tempfile.h"

namespace lv::exchange {

namespace fs = std::filesystem;

void RunModemMailer(const core::DirectoryLayout& layout,
                    const std::function<void()>& whileWaiting) {
    // With `ec`, is_directory reports a failure as false instead of throwing.
    std::error_code ec;
    if (layout.binkDir.empty() || !fs::is_directory(layout.binkDir, ec)) {
        throw Error("Не найдена папка почтовой программы " + layout.binkDir.string());
    }
    const auto script = findExisting(layout.binkDir, kMailerScript);
    if (!script) {
        throw Error("Не найдена почтовая программа " + (layout.binkDir / kMailerScript).string());
    }
    ProcessRequest request;
    // The script is given to /bin/sh as an argument, so it does not need to be executable.
    request.program = "/bin/sh";
    request.arguments = {script->string()};
    request.workingDir = layout.binkDir;
    const std::chrono::seconds limit =
        core::readTimeLimit(core::ConfigFile(layout.mainIni), core::cfg::MailerTimeLimit);
    request.timeLimit = limit;
    if (!layout.logDir.empty()) request.logFile = layout.logDir / kMailerLog;
    request.whileWaiting = whileWaiting;
    const ProcessResult r = runProcess(request);
    // The script's exit code is not checked; only a failed start and a timeout are errors here.
    if (!r.started) throw Error("Почтовая программа не запущена: " + r.error);
    if (r.timedOut) {
        throw Error("Почтовая программа не завершила сеанс связи за " +
                    std::to_string(limit.count()) + " с и была остановлена.");
    }
}

std::string dialUpErrorText(int code) {
    switch (code) {
        // 0 gives empty text, which DialUpConnect then leaves in errText on success.
        case 0:
            return {};
        case 1:
            return "Соединение прервано пользователем (1)";
        case 623:
            return "Системе не удалось найти запись телефонной книги для этого подключения (623)";
        case 676:
            return "Телефонная линия занята (676)";
        case 677:
            return "Вместо модема (или иного устройства связи) ответил человек (677)";
        case 678:
            return "Ответ не получен (678)";
        case 679:
            return "Системе не удается определить несущую (679)";
        case 680:
            return "Отсутствует гудок (680)";
        case 691:
            return "В доступе отказано, так как указаны недействительные имя пользователя и/или "
                   "пароль (691)";
        case 692:
            return "Произошла ошибка оборудования (модем или другое устройство подключения) (692)";
        // Any code not listed, negative ones included, gets the generic text with its number, then
        // a line break before the advice.
        default:
            return "Ошибка соединения (" + std::to_string(code) + ")\r\n" +
                   "Проверерьте работоспособность модема и правильность заполнения учетных "
                   "данных";
    }
}

std::vector<std::string> dialUpArguments(const std::string& command,
                                         const core::DialUpSettings& settings,
                                         const std::string& passwordFile) {
    // Placeholders are matched as whole words only, so %n inside a longer word such as x%n stays
    // as written.
    std::vector<std::string> words = splitCommandLine(command);
    for (std::string& w : words) {
        if (w == "%n") {
            w = settings.element;
        } else if (w == "%u") {
            w = settings.user;
        } else if (w == "%p") {
            // %p becomes the path of the password file, not the password itself, so the password
            // never appears among the arguments.
            w = passwordFile;
        }
    }
    return words;
}

namespace {

ProcessRequest dialRequest(const std::vector<std::string>& words,
                           const core::DialUpSettings& settings, const fs::path& logDir) {
    ProcessRequest request;
    // Callers check that `words` is not empty before calling this, since front() needs a first
    // word.
    request.program = words.front();
    request.arguments.assign(words.begin() + 1, words.end());
    request.timeLimit = settings.timeLimit;
    if (!logDir.empty()) request.logFile = logDir / kDialLog;
    return request;
}

}  // namespace

bool DialUpConnect(const core::DialUpSettings& settings, const fs::path& logDir,
                   std::string& errText, const std::function<void()>& whileWaiting) {
    errText.clear();
    // The password file only when the command asks for it; removed (by the TempFile) once the
    // command has ended, whatever happened.
    std::optional<TempFile> passwordFile;
    std::vector<std::string> words;
    try {
        const std::vector<std::string> asked = splitCommandLine(settings.connectCommand);
        if (std::find(asked.begin(), asked.end(), "%p") != asked.end()) {
            passwordFile.emplace(".pw");
            passwordFile->write(settings.password);
            passwordFile->close();
        }
        // When no file was made, the path is an empty string; it is used nowhere, because the
        // command has no %p word.
        words = dialUpArguments(settings.connectCommand, settings,
                                passwordFile ? passwordFile->path().string() : std::string());
    } catch (const Error& e) {
        errText = e.what();
        return false;
    }
    // An empty connect command means there is nothing to dial, and it counts as connected.
    if (words.empty()) return true;
    ProcessRequest request = dialRequest(words, settings, logDir);
    // The password is also fed on standard input, followed by a newline. The local string is wiped
    // straight after.
    std::string input = settings.password + '\n';
    request.standardInput = input;
    wipeText(input);
    request.whileWaiting = whileWaiting;
    const ProcessResult r = runProcess(request);
    // The request's copy is wiped once runProcess has returned.
    wipeText(request.standardInput);
    if (!r.started) {
        errText = "Не удалось запустить команду подключения к " + settings.element + ": " + r.error;
        return false;
    }
    // A timeout or a kill by a signal gets describeFailure's text instead of the exit-code table.
    if (r.timedOut || r.signal != 0) {
        errText = describeFailure(request, r);
        return false;
    }
    errText = dialUpErrorText(r.exitCode);
    // errText holds the exit-code text even when false is returned, and it is empty for exit 0.
    return r.exitCode == 0;
}

// Fails only when the disconnect command cannot be split; an empty command counts as done.
bool DialUpDisconnect(const core::DialUpSettings& settings, const fs::path& logDir) {
    std::vector<std::string> words;
    try {
        words = dialUpArguments(settings.disconnectCommand, settings);
    } catch (const Error&) {
        return false;
    }
    if (words.empty()) return true;
    // This uses startProcess rather than runProcess, so the result is what startProcess reports,
    // not the command's exit code.
    return startProcess(dialRequest(words, settings, logDir));
}

}  // namespace lv::exchange
