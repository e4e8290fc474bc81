/*
 * Runs one FTP exchange session with the bank and reports which files moved. runFtpExchange turns
 * off core dumps and hands the settings to Exchange, whose run follows a fixed sequence: connect
 * and log in, upload each file of the local Pered folder into remote PRIEM, download from PERED
 * and, on request, BNK into the local Priem folder, then disconnect. Each step starts with
 * haveConnection, and any failure closes the connection, so later steps only log a no-connection
 * error. Every note and error goes to the optional log with secrets masked and to the caller's
 * events, and errors are counted for the closing message.
 */
#include "exchange/ftp_session.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "exchange/ftp_curl.h"
#include "platform/base/codepage.h"
#include "platform/base/hash.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/zip/zip_archive.h"

namespace lv::exchange {

namespace {

constexpr const char* kFrame = "+-----------------------------------------------------+";

enum class Direction { Upload, Download };

// Hex digest of the local file by the algorithm the server offered. None yields an empty string,
// which verifyTransfer never asks for because it compares sizes in that case.
std::string digestOf(FtpChecksum c, const std::filesystem::path& file) {
    switch (c) {
        case FtpChecksum::Xsha512:
            return sha512FileHex(file);
        case FtpChecksum::Xsha256:
            return sha256FileHex(file);
        case FtpChecksum::Xsha1:
            return sha1FileHex(file);
        case FtpChecksum::Xmd5:
            return md5FileHex(file);
        case FtpChecksum::Xcrc:
            return crc32FileHex(file);
        case FtpChecksum::None:
            break;
    }
    return {};
}

// Leading zeros are not always sent (XCRC of some servers).
std::string withoutLeadingZeros(const std::string& hex) {
    // Example: "00ab12" becomes "ab12" and "000" becomes "0", so both sides compare equal whether
    // or not the server dropped its zeros.
    const auto p = hex.find_first_not_of('0');
    return p == std::string::npos ? std::string("0") : hex.substr(p);
}

// Path text with a trailing slash for messages; an empty path stays empty.
std::string folderText(const std::filesystem::path& dir) {
    std::string s = dir.string();
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

class Exchange {
  public:
    // secrets_ holds the login and proxy passwords, which are masked in every log line and event.
    // A log folder that cannot be created is ignored; if the open then fails, write() skips
    // logging.
    Exchange(const FtpSessionSettings& s, FtpEvents& events, const std::atomic<bool>& stop)
        : s_(s),
          events_(events),
          stop_(stop),
          secrets_{s.password, s.proxy.password},
          ftp_(s, hooks()) {
        if (!s.logFile.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(s.logFile.parent_path(), ec);
            log_.open(s.logFile, std::ios::binary | std::ios::app);
        }
    }

    // The remote folder steps run in this order even after a failure. Each one checks the
    // connection first and only logs when the connection is gone.
    FtpResult run() {
        connect();
        login();
        setTransferMode();
        const bool inPriem = changeRemoteDir("PRIEM");
        uploadAll(inPriem);
        const bool inPered = changeRemoteDir("PERED");
        if (inPered && connected_) downloadFolder("PERED", false);
        if (s_.requestBankDirectory) {
            const bool inBnk = changeRemoteDir("BNK");
            if (inBnk && connected_) downloadFolder("BNK", true);
        }
        disconnect();
        result_.errors = errors_;
        result_.message = sessionEndMessage(errors_);
        // Whatever was not delivered is still in Pered/ for the next session.
        for (const auto& f : listMatching(s_.peredDir, "*")) {
            const std::string name = f.filename().string();
            if (std::find(result_.sent.begin(), result_.sent.end(), name) == result_.sent.end() &&
                std::find(result_.notSent.begin(), result_.notSent.end(), name) ==
                    result_.notSent.end()) {
                result_.notSent.push_back(name);
            }
        }
        return std::move(result_);
    }

  private:
    // Sent and received lines go to the log, received ones translated, and PASV replies are
    // checked. progress fires the upload or download checkpoint once per transfer, on the first
    // positive byte count, and forwards every count to events_. stop exposes the operator's stop
    // flag to the transfer.
    FtpWireHooks hooks() {
        FtpWireHooks h;
        h.sent = [this](const std::string& t) { write(FtpLogKind::Send, t); };
        h.received = [this](const std::string& t) {
            write(FtpLogKind::Recv, translateReply(t));
            if (t.rfind("227", 0) == 0) checkPasv(t);
        };
        h.progress = [this](std::int64_t done, std::int64_t total) {
            if (done > 0 && !transferPointPassed_ && !transferName_.empty()) {
                transferPointPassed_ = true;
                point(transferUpload_ ? "upload" : "download", transferName_);
            }
            events_.transferProgress(done, total);
        };
        h.note = [this](const std::string& t) { note(t); };
        h.stop = &stop_;
        return h;
    }

    void checkPasv(const std::string& reply) {
        // Only a note: a PASV address other than loopback or the configured host is logged, and
        // nothing else changes here.
        const auto a = parsePasvReply(reply);
        if (a && a->host != "127.0.0.1" && a->host != s_.host) {
            note("Сервер указал для канала данных адрес " + a->host +
                 "; канал данных открывается к адресу соединения");
        }
    }

    void point(std::string_view where, const std::string& name) const {
        if (s_.checkpoint) s_.checkpoint(where, name);
    }

    void write(FtpLogKind kind, const std::string& text) {
        if (!log_.is_open()) return;
        // Each line is formatted with the secrets masked, converted from UTF-8 to code page 1251
        // and flushed at once, so the log holds every line written even if the process ends
        // mid-session.
        log_ << fromUtf8(ftpLogLine(kind, DateTime::now(), text, secrets_), CodePage::Cp1251);
        log_.flush();
    }

    void note(const std::string& text) {
        write(FtpLogKind::Note, text);
        events_.entry(FtpLogKind::Note,
                      DateTime::now().format() + ' ' + maskSecrets(text, secrets_));
    }

    void err(const std::string& text) {
        // errors_ counts every err call, including the no-connection errors of skipped steps, and
        // feeds the session's closing message.
        ++errors_;
        write(FtpLogKind::Err, text);
        events_.entry(FtpLogKind::Err,
                      DateTime::now().format() + ' ' + maskSecrets(text, secrets_));
    }

    void closeConnection() {
        // Returns at once when not connected, so connectionClosed fires at most once per
        // connection.
        if (!connected_) return;
        ftp_.close();
        connected_ = false;
        note("Сеанс связи завершен: " + s_.host);
        events_.connectionClosed();
    }

    // The step's error: logged with its caption, and the connection closed.
    void fail(const std::string& caption, const std::string& message) {
        err(caption + ": " + message);
        closeConnection();
    }

    // Every step first checks the connection.
    bool haveConnection() {
        // A stop request counts as an error and closes the connection. A connection that died on
        // its own is closed without an error. Then, whenever there is no connection, the
        // no-connection error follows. Example: after a stop the next step logs two errors, and
        // each later step logs one.
        if (connected_ && stop_.load()) {
            fail("Ошибка", "Сеанс прерван оператором");
        } else if (connected_ && !ftp_.alive()) {
            ftp_.close();
            connected_ = false;
            note("Сеанс связи завершен: " + s_.host);
            events_.connectionClosed();
        }
        if (!connected_) err(std::string(kNoConnectionPrefix) + s_.host);
        return connected_;
    }

    void connect() {
        // The blank line is written raw, without the timestamped format, to separate sessions
        // appended to the same log.
        if (log_.is_open()) {
            // The empty line that separates sessions in the log.
            log_ << "\r\n";
        }
        note("");
        note(kFrame);
        note("|              Новый сеанс связи              |");
        note(kFrame);
        if (!s_.passive) {
            // See ftp_curl.cpp: active mode would carry the files unprotected.
            note(
                "Активный режим не используется: защищенный канал данных открывается в "
                "пассивном режиме");
        }
        note("Соединяемся с хостом: " + s_.host + " порт - " + std::to_string(s_.port));
        const FtpLoginPlan plan = proxyLoginPlan(s_.proxy, s_.host, s_.port, s_.user, s_.password);
        // An unsupported proxy kind ends connect before ftp_.open. connected_ stays false, so
        // every later step is skipped. The kind is reported by name and number.
        if (!plan.supported) {
            err("Ошибка соединения: вход через прокси-сервер вида " + proxyKindName(s_.proxy.kind) +
                " (" + std::to_string(static_cast<int>(s_.proxy.kind)) + ") не поддерживается");
            return;
        }
        // ftp_.open connects and logs in at once. Its reply text is kept as the server's feature
        // list, from which the checksum command and MFMT support are chosen.
        const FtpOutcome o = ftp_.open();
        if (!o.ok) {
            err((o.loginDenied ? "Ошибка авторизации: " : "Ошибка соединения: ") + o.error);
            events_.connectionClosed();
            return;
        }
        connected_ = true;
        note("Соединение установлено");
        feat_ = o.replyText;
        checksum_ = chooseChecksum(feat_);
        hasMfmt_ = false;
        for (std::string_view line : split(feat_, '\n')) {
            // A line counts as MFMT support when, trimmed and uppercased, it begins with MFMT, so
            // " mfmt" also matches.
            if (upperAscii(trim(line, Blanks::Whitespace)).rfind("MFMT", 0) == 0) hasMfmt_ = true;
        }
    }

    // The login is made while connecting; a failed one was logged there.
    void login() { haveConnection(); }

    void setTransferMode() {
        note("Установка потокового режима");
        haveConnection();
    }

    bool changeRemoteDir(const std::string& folder) {
        if (folder == "PRIEM") note("Выбираем удаленный каталог для приема");
        if (folder == "PERED") note("Выбираем удаленный каталог для передачи на клиента");
        if (folder == "BNK") note("Выбираем удаленный каталог для обновления справочника банков");
        if (!haveConnection()) return false;
        // The folder is tried through a command call with an empty command list. A failure closes
        // the connection.
        const FtpOutcome o = ftp_.command(folder, {});
        if (!o.ok) {
            fail("Ошибка выбора каталога", o.error);
            return false;
        }
        return true;
    }

    bool localFolderReady(const std::filesystem::path& dir, const std::string& what) {
        std::error_code ec;
        if (std::filesystem::is_directory(dir, ec)) return true;
        err("Ошибка: Не могу найти директорию для " + what + ' ' + folderText(dir));
        closeConnection();
        return false;
    }

    // A command in the folder; its reply, or nullopt when the control connection failed (the
    // step's error then logged with `caption` and the connection closed).
    std::optional<FtpOutcome> quote(const std::string& folder, const std::string& command,
                                    const std::string& caption) {
        FtpOutcome o = ftp_.command(folder, {command});
        // An ok outcome still fails when the reply code is 0 or the control connection has died;
        // this is reported as no server reply.
        if (!o.ok || o.replyCode == 0 || !ftp_.alive()) {
            fail(caption, o.ok ? std::string("нет ответа сервера") : o.error);
            return std::nullopt;
        }
        return o;
    }

    static std::string replyMessage(const FtpOutcome& o) {
        return std::string(trimRight(translateReply(o.replyText), Blanks::Whitespace));
    }

    bool transferFile(Direction d, const std::string& folder, const std::string& name,
                      const std::filesystem::path& local) {
        note((d == Direction::Upload ? "Передаем файл: " : "Принимаем файл: ") + name);
        if (!haveConnection()) return false;
        std::error_code ec;
        // The expected size is known only for uploads. A download starts with 0, as does an upload
        // whose size cannot be read.
        const auto size = d == Direction::Upload ? std::filesystem::file_size(local, ec) : 0;
        events_.transferStarted(
            (d == Direction::Upload ? "Идет передача данных " : "Идет прием данных ") + name,
            static_cast<std::int64_t>(ec ? 0 : size));
        // Any older local copy is removed before a download, and the partial file is removed again
        // after a failed one.
        if (d == Direction::Download) std::filesystem::remove(local, ec);
        // Set before the transfer and cleared after it, these fields let the progress hook fire
        // its checkpoint once for this file.
        transferName_ = name;
        transferUpload_ = d == Direction::Upload;
        transferPointPassed_ = false;
        const FtpOutcome o = d == Direction::Upload ? ftp_.upload(folder, name, local)
                                                    : ftp_.download(folder, name, local);
        transferName_.clear();
        events_.transferEnded();
        if (!o.ok) {
            if (d == Direction::Download) std::filesystem::remove(local, ec);
            fail(d == Direction::Upload ? "Ошибка передачи" : "Ошибка приема", o.error);
            return false;
        }
        return true;
    }

    bool verifyTransfer(Direction d, const std::string& folder, const std::string& name,
                        const std::filesystem::path& local) {
        note("Верификация файла: " + name);
        if (!haveConnection()) return false;
        const std::string w = d == Direction::Upload ? "переданного" : "принятого";
        bool same = false;
        if (checksum_ != FtpChecksum::None) {
            const auto o =
                quote(folder, checksumCommand(checksum_) + ' ' + name, "Ошибка верификации");
            if (!o) return false;
            const auto theirs = checksumFromReply(o->replyCode, o->replyText);
            if (!theirs) {
                fail("Ошибка верификации", replyMessage(*o));
                return false;
            }
            std::string ours;
            try {
                ours = digestOf(checksum_, local);
            } catch (const std::exception& e) {
                fail("Ошибка верификации", e.what());
                return false;
            }
            // The digests are compared without leading zeros. A reply without a digest, or a local
            // digest that throws, fails the step and closes the connection.
            same = withoutLeadingZeros(ours) == withoutLeadingZeros(*theirs);
        } else {
            // A server without checksum commands: the sizes at least must agree.
            const auto o = quote(folder, "SIZE " + name, "Ошибка верификации");
            if (!o) return false;
            std::error_code ec;
            const auto size = std::filesystem::file_size(local, ec);
            // Example: a 1234-byte local file matches only reply code 213 with text "213 1234".
            // The first four characters, the code and a space, are skipped and the rest is
            // trimmed.
            same = !ec && o->replyCode == 213 &&
                   trimmed(o->replyText.substr(std::min<std::size_t>(4, o->replyText.size())),
                           Blanks::Whitespace) == std::to_string(size);
        }
        if (same) {
            note("Соответствие исходного и " + w + " файлов (" + name + ')');
        } else {
            // A mismatch counts as an error but leaves the connection open, so the caller can
            // still delete the bad copy.
            err("НЕСООТВЕТСТВИЕ исходного и " + w + " файлов (" + name + ")!");
        }
        return same;
    }

    bool deleteRemoteFile(const std::string& folder, const std::string& name) {
        note("Удаляем файл: " + name + " с сервера");
        if (!haveConnection()) return false;
        return dele(folder, name);
    }

    bool dele(const std::string& folder, const std::string& name) {
        const auto o = quote(folder, "DELE " + name, "Ошибка удаления файла на сервере");
        if (!o) return false;
        // Any 2xx reply, such as 250, counts as deleted. Any other code fails the step and closes
        // the connection.
        if (o->replyCode / 100 != 2) {
            fail("Ошибка удаления файла на сервере", replyMessage(*o));
            return false;
        }
        return true;
    }

    void removeUnprocessed(const std::string& folder, const std::string& name) {
        note("Пытаюсь удалить необработанный файл: " + name + " с сервера");
        // Cleanup after a failed step: tried only while connected, and adds no no-connection
        // error.
        if (connected_) dele(folder, name);
    }

    bool setRemoteFileTime(const std::string& folder, const std::string& name,
                           const std::filesystem::path& local) {
        note("Установка метки даты и времени для файла: " + name + " на сервере");
        if (!haveConnection()) return false;
        struct stat st {};
        std::string message;
        // A missing local file is an error that leaves the connection open. Either way the
        // uploaded copy is then deleted from the server, and the file counts as not sent.
        if (::stat(local.c_str(), &st) != 0) {
            message = "нет файла " + local.string();
        } else {
            // Uses MFMT when the feature list offered it and MDTM with a time argument otherwise.
            // Both carry the local modification time in whole seconds.
            const std::string t = ftpTimeValue(st.st_mtim.tv_sec);
            const auto o = quote(folder, (hasMfmt_ ? "MFMT " : "MDTM ") + t + ' ' + name,
                                 "Ошибка установки метки даты-времени файла на сервере");
            if (!o) return false;
            if (o->replyCode / 100 == 2) return true;
            message = replyMessage(*o);
        }
        err("Ошибка установки метки даты-времени файла на сервере - " + message);
        removeUnprocessed(folder, name);
        return false;
    }

    bool moveToProcessing(const std::string& name) {
        note("Перемещаем файл: " + name + " на сервере в каталог обработки");
        if (!haveConnection()) return false;
        const auto o = ftp_.command("PRIEM", {"SITE COPY_POST " + name});
        // Only reply 200 counts as moved into processing.
        if (o.ok && o.replyCode == 200) return true;
        // Refused, or no answer: the server copy must not be taken for a delivered one.
        err("Ошибка перемещения файла на сервере - " + (o.ok ? replyMessage(o) : o.error));
        if (!o.ok || !ftp_.alive()) {
            closeConnection();
            return false;
        }
        removeUnprocessed("PRIEM", name);
        return false;
    }

    void uploadAll(bool inPriem) {
        // Skipped when PRIEM was not reached. A missing Pered folder is an error that also closes
        // the connection, so the downloads are skipped too.
        if (!inPriem || !connected_) return;
        if (!localFolderReady(s_.peredDir, "передачи")) return;
        const auto files = listMatching(s_.peredDir, "*");
        if (files.empty()) {
            note("Нет файлов для передачи");
            return;
        }
        for (const auto& file : files) {
            const std::string name = file.filename().string();
            // A failed file is recorded in notSent at once; files never reached are added later by
            // run.
            if (!uploadOne(name, file)) result_.notSent.push_back(name);
        }
    }

    bool uploadOne(const std::string& name, const std::filesystem::path& file) {
        // Names that isPlainFileName rejects are never sent; each counts as an error and leaves
        // the connection alone.
        if (!isPlainFileName(name)) {
            err("Недопустимое имя файла для передачи: " + name);
            return false;
        }
        if (!transferFile(Direction::Upload, "PRIEM", name, file)) return false;
        if (!verifyTransfer(Direction::Upload, "PRIEM", name, file)) {
            // A copy that fails verification is deleted from the server while the connection
            // lasts.
            if (connected_) deleteRemoteFile("PRIEM", name);
            return false;
        }
        if (!setRemoteFileTime("PRIEM", name, file)) return false;
        if (!connected_ || !moveToProcessing(name)) return false;
        // Delivered: the bank has taken it. The caller records that before the file leaves
        // Pered/.
        result_.sent.push_back(name);
        // delivered records the file before its local copy goes. If it throws, the connection is
        // closed and the local file stays in Pered, but uploadOne still returns true because the
        // file is already in sent.
        if (s_.delivered) {
            try {
                s_.delivered(name);
            } catch (const std::exception& e) {
                fail("Ошибка",
                     "Не удалось записать отметку о передаче файла " + name + ": " + e.what());
                return true;
            }
        }
        // The delivered checkpoint fires before the local deletion and uploaded fires after it. A
        // local file that cannot be removed is only logged as an error.
        point("delivered", name);
        note("Удаляем локальный файл: " + name + " из каталога " + folderText(s_.peredDir));
        std::error_code ec;
        std::filesystem::remove(file, ec);
        if (std::filesystem::exists(file, ec)) {
            err("Не могу удалить локальный файл: " + folderText(s_.peredDir) + name);
        } else {
            note("Локальный файл: " + folderText(s_.peredDir) + name + " удален");
        }
        point("uploaded", name);
        return true;
    }

    bool setLocalFileTime(const std::string& folder, const std::string& name,
                          const std::filesystem::path& local) {
        note("Установка метки даты и времени для принятого файла: " + name);
        if (!haveConnection()) return false;
        const auto o = ftp_.command(folder, {"MDTM " + name});
        std::string message;
        if (!o.ok) {
            // The server's MDTM time is copied to both the access and the modification time of the
            // local file. A reply other than 213 with a time that parses is an error, and so is a
            // failing utimensat, which is reported with its errno.
            message = o.error;
        } else if (const auto t = o.replyCode == 213 && o.replyText.size() > 4
                                      ? parseFtpTimeValue(o.replyText.substr(4))
                                      : std::nullopt) {
            timespec times[2]{};
            times[0].tv_sec = static_cast<time_t>(*t);
            times[1].tv_sec = static_cast<time_t>(*t);
            if (::utimensat(AT_FDCWD, local.c_str(), times, 0) == 0) return true;
            message = " код ошибки : " + std::to_string(errno);
        } else {
            message = replyMessage(o);
        }
        err("Ошибка установки метки даты-времени файла на клиенте - " + message);
        // The connection closes only when the command itself failed and the control connection is
        // gone.
        if (!o.ok && !ftp_.alive()) closeConnection();
        return false;
    }

    void downloadFolder(const std::string& folder, bool bankDirectory) {
        if (!localFolderReady(s_.priemDir, "приема")) return;
        note("Получаем список файлов");
        std::vector<std::string> names;
        const FtpOutcome o = ftp_.list(folder, names);
        // A listing failure closes the connection. The no-files note is logged only while still
        // connected.
        if (!o.ok) {
            fail("Ошибка получения списка файлов", o.error);
            return;
        }
        if (names.empty()) {
            if (connected_) {
                note(bankDirectory ? "Нет файлов со справочником банков на сервере для клиента"
                                   : "Нет файлов на сервере для клиента");
            }
            return;
        }
        note(std::to_string(names.size()) +
             (bankDirectory ? " файл(ов) с на сервере для клиента. Начинаем прием"
                            : " файл(ов) на сервере для клиента. Начинаем прием"));
        for (const auto& name : names) {
            // A rejected server name is skipped with an error, and the rest of the listing still
            // downloads.
            if (!isPlainFileName(name)) {
                err("Недопустимое имя файла на сервере: \"" + name + "\" - файл пропущен");
                continue;
            }
            downloadOne(folder, name, bankDirectory);
        }
    }

    void downloadOne(const std::string& folder, const std::string& name, bool bankDirectory) {
        const std::filesystem::path local = s_.priemDir / name;
        std::error_code ec;
        if (!transferFile(Direction::Download, folder, name, local)) return;
        if (!verifyTransfer(Direction::Download, folder, name, local)) {
            std::filesystem::remove(local, ec);
            return;
        }
        const bool timed = setLocalFileTime(folder, name, local);
        // Bank directory files stay on the server and count as received even when their time could
        // not be set.
        if (bankDirectory) {
            result_.received.push_back(name);
            return;
        }
        // Other files count as received only after their time is set and the server copy is
        // deleted; otherwise the local copy is removed.
        if (!timed || !deleteRemoteFile(folder, name)) {
            // Left on the server, fetched again next time.
            std::filesystem::remove(local, ec);
            return;
        }
        result_.received.push_back(name);
        if (isBundleName(s_.user, name)) unpackBundle(local);
    }

    void unpackBundle(const std::filesystem::path& bundle) {
        const std::string name = bundle.filename().string();
        note("Распаковываю архив - " + name);
        int count = 0;
        try {
            ZipArchive zip(bundle, ZipArchive::Mode::Read);
            // Folder entries are skipped and rejected names logged; each extracted entry is added
            // to received. An exception stops the unpacking, and the count then reports the
            // entries extracted before it.
            for (const auto& e : zip.entries()) {
                if (e.isFolder()) continue;
                if (!isPlainFileName(e.name)) {
                    err("Недопустимое имя файла в архиве " + name + ": \"" + e.name +
                        "\" - файл пропущен");
                    continue;
                }
                zip.extract(e.index, s_.priemDir / e.name);
                result_.received.push_back(e.name);
                ++count;
            }
        } catch (const std::exception& e) {
            err("Ошибка распаковки архива " + name + ": " + e.what());
        }
        note(std::to_string(count) + " - файл(ов) извлечены из архива");
        // Afterwards every file in Priem matching the user's leftovers mask is deleted and its
        // name dropped from received, whatever its origin.
        for (const auto& f : listMatching(s_.priemDir, bundleLeftoversMask(s_.user))) {
            std::error_code ec;
            std::filesystem::remove(f, ec);
            const std::string gone = f.filename().string();
            result_.received.erase(
                std::remove(result_.received.begin(), result_.received.end(), gone),
                result_.received.end());
        }
    }

    void disconnect() {
        if (!connected_) return;
        note("Завершаем сеанс связи");
        closeConnection();
    }

    const FtpSessionSettings& s_;
    FtpEvents& events_;
    const std::atomic<bool>& stop_;
    std::vector<std::string> secrets_;
    std::ofstream log_;
    CurlFtp ftp_;
    bool connected_ = false;
    int errors_ = 0;
    std::string feat_;
    // Chosen from the feature list at connect. None makes verification compare sizes through SIZE.
    FtpChecksum checksum_ = FtpChecksum::None;
    bool hasMfmt_ = false;
    FtpResult result_;
    // The transfer running, for the "upload" and "download" points.
    std::string transferName_;
    bool transferUpload_ = false;
    bool transferPointPassed_ = false;
};

}  // namespace

FtpResult runFtpExchange(const FtpSessionSettings& settings, FtpEvents& events,
                         const std::atomic<bool>& stop) {
    // The password lives in this process's memory during the session: no core file may carry it
    // away afterwards.
    rlimit noCore{0, 0};
    // Only when the current limits were read is the soft limit set to 0, with the hard limit kept
    // as read. Lowering a soft limit needs no privilege.
    if (::getrlimit(RLIMIT_CORE, &noCore) == 0) {
        noCore.rlim_cur = 0;
        ::setrlimit(RLIMIT_CORE, &noCore);
    }
    Exchange exchange(settings, events, stop);
    return exchange.run();
}

}  // namespace lv::exchange
