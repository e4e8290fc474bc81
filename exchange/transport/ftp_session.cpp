#include "exchange/transport/ftp_session.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "exchange/transport/ftp_curl.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/hash.h"
#include "platform/base/paths.h"
#include "platform/base/private_files.h"
#include "platform/base/text.h"
#include "platform/zip/zip_archive.h"

namespace lv::exchange {

namespace {

// The folder of Priem/ where downloads are written until they are verified.
constexpr const char* kPartialFolder = ".part";

constexpr const char* kFrame = "+-----------------------------------------------------+";

enum class Direction { Upload, Download };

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
    const auto p = hex.find_first_not_of('0');
    return p == std::string::npos ? std::string("0") : hex.substr(p);
}

std::string folderText(const std::filesystem::path& dir) {
    std::string s = dir.string();
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

class Exchange {
  public:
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

    FtpResult run() {
        removeLeftoverPartials();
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
            events_.transferProgress(done, total > 0 ? total : transferTotal_);
        };
        h.note = [this](const std::string& t) { note(t); };
        h.confirmKey = s_.confirmServerKey;
        h.stop = &stop_;
        return h;
    }

    void checkPasv(const std::string& reply) {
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
        log_ << fromUtf8(ftpLogLine(kind, DateTime::now(), text, secrets_), CodePage::Cp1251);
        log_.flush();
    }

    void note(const std::string& text) {
        write(FtpLogKind::Note, text);
        events_.entry(FtpLogKind::Note,
                      DateTime::now().format() + ' ' + maskSecrets(text, secrets_));
    }

    void err(const std::string& text) {
        ++errors_;
        write(FtpLogKind::Err, text);
        events_.entry(FtpLogKind::Err,
                      DateTime::now().format() + ' ' + maskSecrets(text, secrets_));
    }

    void closeConnection() {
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

    // A step that failed for one file: logged with its caption; the file ends there. The
    // connection is closed only when it no longer stands, so the next file still has its chance.
    void stepFailed(const std::string& caption, const std::string& message) {
        err(caption + ": " + message);
        if (connected_ && !ftp_.alive()) closeConnection();
    }

    // Every step first checks the connection.
    bool haveConnection() {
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
        if (!plan.supported) {
            err("Ошибка соединения: вход через прокси-сервер вида " + proxyKindName(s_.proxy.kind) +
                " (" + std::to_string(static_cast<int>(s_.proxy.kind)) + ") не поддерживается");
            return;
        }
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
        hasMfmt_ = ftpFeatureOffered(feat_, "MFMT");
        hasMlst_ = ftpFeatureOffered(feat_, "MLST");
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

    // Commands in the folder; the reply to the last one, or nullopt when the control
    // connection did not answer (the step's error then logged with `caption`, the connection
    // closed when it is gone).
    std::optional<FtpOutcome> quote(const std::string& folder,
                                    const std::vector<std::string>& commands,
                                    const std::string& caption) {
        FtpOutcome o = ftp_.command(folder, commands);
        if (!o.ok || o.replyCode == 0) {
            stepFailed(caption, o.ok ? std::string("нет ответа сервера") : o.error);
            return std::nullopt;
        }
        return o;
    }

    static std::string replyMessage(const FtpOutcome& o) {
        return std::string(trimRight(translateReply(o.replyText), Blanks::Whitespace));
    }

    bool transferFile(Direction d, const std::string& folder, const std::string& name,
                      const std::filesystem::path& local, std::int64_t total) {
        note((d == Direction::Upload ? "Передаем файл: " : "Принимаем файл: ") + name);
        if (!haveConnection()) return false;
        events_.transferStarted(
            (d == Direction::Upload ? "Идет передача данных " : "Идет прием данных ") + name,
            total);
        std::error_code ec;
        if (d == Direction::Download) std::filesystem::remove(local, ec);
        transferName_ = name;
        transferUpload_ = d == Direction::Upload;
        transferPointPassed_ = false;
        transferTotal_ = total;
        const FtpOutcome o = d == Direction::Upload ? ftp_.upload(folder, name, local)
                                                    : ftp_.download(folder, name, local);
        transferName_.clear();
        transferTotal_ = 0;
        events_.transferEnded();
        if (o.ok) return true;
        if (d == Direction::Download) std::filesystem::remove(local, ec);
        const std::string caption = d == Direction::Upload ? "Ошибка передачи" : "Ошибка приема";
        if (o.replyCode >= 400 && !stop_.load()) {
            // The server refused the transfer (a file it cannot read, a name it does not take, a
            // file gone since the listing).
            err(caption + ": " + o.error);
            reopenAfterRefusal();
        } else {
            stepFailed(caption, o.error);
        }
        if (d == Direction::Upload) removePartialUpload(folder, name);
        return false;
    }

    // libcurl opens the data connection of a transfer, and may send its next command, before it
    // has read the server's answer to RETR or STOR; a refusal then leaves replies waiting that
    // the following commands would take for their own (a DELE taken as done on a stale 227).
    // So after a refused transfer the control connection is not trusted to be in step: it is
    // closed and opened again with a new login, and the session goes on with the next file,
    // every reply read for its own command. The cost is one login per refused file; nothing is
    // spent on the files the server takes (a SIZE before every RETR would cost a round trip
    // each and would not help STOR).
    void reopenAfterRefusal() {
        ftp_.close();
        note("Повторное соединение после отказа сервера: " + s_.host);
        const FtpOutcome o = ftp_.open();
        if (!o.ok) {
            connected_ = false;
            err((o.loginDenied ? "Ошибка авторизации: " : "Ошибка соединения: ") + o.error);
            events_.connectionClosed();
        }
    }

    // What a failed STOR may have left on the server is not a file of ours: removed while the
    // connection stands; otherwise the next session's upload of the same name overwrites it (the
    // bank takes nothing from PRIEM before SITE COPY_POST).
    void removePartialUpload(const std::string& folder, const std::string& name) {
        if (!connected_) {
            note("Часть файла " + name +
                 " может остаться на сервере: следующий сеанс передаст файл заново поверх нее");
            return;
        }
        note("Пытаюсь удалить необработанный файл: " + name + " с сервера");
        const FtpOutcome o = ftp_.command(folder, {"DELE " + name});
        if (!o.ok) {
            stepFailed("Ошибка удаления файла на сервере", o.error);
        } else if (o.replyCode / 100 != 2) {
            // Usually nothing was written at all; the error of the transfer is counted already.
            note("Файл " + name + " на сервере не удален: " + replyMessage(o));
        }
    }

    // The server's size of the file: the listing's, or SIZE (in binary mode, the only one in
    // which servers answer it). nullopt when the step failed (logged).
    std::optional<long long> serverSize(const std::string& folder, const std::string& name,
                                        std::optional<long long> listed) {
        if (listed) return listed;
        const auto o = quote(folder, {"TYPE I", "SIZE " + name}, "Ошибка верификации");
        if (!o) return std::nullopt;
        const auto size = sizeFromReply(o->replyCode, o->replyText);
        if (!size) stepFailed("Ошибка верификации", replyMessage(*o));
        return size;
    }

    // The server's checksum against ours; a server that refuses the checksum for this file (an
    // empty file, a name with a blank: 501) gets its sizes compared instead.
    bool verifyTransfer(Direction d, const std::string& folder, const std::string& name,
                        const std::filesystem::path& local, std::optional<long long> listed) {
        note("Верификация файла: " + name);
        if (!haveConnection()) return false;
        const std::string w = d == Direction::Upload ? "переданного" : "принятого";
        std::optional<bool> same;
        if (checksum_ != FtpChecksum::None) {
            const auto o =
                quote(folder, {checksumCommand(checksum_) + ' ' + name}, "Ошибка верификации");
            if (!o) return false;
            if (const auto theirs = checksumFromReply(o->replyCode, o->replyText)) {
                try {
                    same = withoutLeadingZeros(digestOf(checksum_, local)) ==
                           withoutLeadingZeros(*theirs);
                } catch (const Error& e) {
                    stepFailed("Ошибка верификации", e.what());
                    return false;
                }
            } else if (o->replyCode / 100 == 5) {
                note("Сервер не дал контрольную сумму файла " + name + " (" + replyMessage(*o) +
                     "): сверяем размеры");
            } else {
                stepFailed("Ошибка верификации", replyMessage(*o));
                return false;
            }
        }
        if (!same) {
            // Sizes at least must agree.
            const auto theirs = serverSize(
                folder, name, d == Direction::Download ? listed : std::optional<long long>());
            if (!theirs) return false;
            std::error_code ec;
            const auto size = std::filesystem::file_size(local, ec);
            same = !ec && static_cast<long long>(size) == *theirs;
        }
        if (*same) {
            note("Соответствие исходного и " + w + " файлов (" + name + ')');
        } else {
            err("НЕСООТВЕТСТВИЕ исходного и " + w + " файлов (" + name + ")!");
        }
        return *same;
    }

    bool deleteRemoteFile(const std::string& folder, const std::string& name) {
        note("Удаляем файл: " + name + " с сервера");
        if (!haveConnection()) return false;
        return dele(folder, name);
    }

    bool dele(const std::string& folder, const std::string& name) {
        const auto o = quote(folder, {"DELE " + name}, "Ошибка удаления файла на сервере");
        if (!o) return false;
        if (o->replyCode / 100 != 2) {
            stepFailed("Ошибка удаления файла на сервере", replyMessage(*o));
            return false;
        }
        return true;
    }

    void removeUnprocessed(const std::string& folder, const std::string& name) {
        note("Пытаюсь удалить необработанный файл: " + name + " с сервера");
        if (connected_) dele(folder, name);
    }

    bool setRemoteFileTime(const std::string& folder, const std::string& name,
                           const std::filesystem::path& local) {
        note("Установка метки даты и времени для файла: " + name + " на сервере");
        if (!haveConnection()) return false;
        struct stat st {};
        std::string message;
        if (::stat(local.c_str(), &st) != 0) {
            message = "нет файла " + local.string();
        } else {
            const std::string t = ftpTimeValue(st.st_mtim.tv_sec);
            const auto o = quote(folder, {(hasMfmt_ ? "MFMT " : "MDTM ") + t + ' ' + name},
                                 "Ошибка установки метки даты-времени файла на сервере");
            if (!o) {
                if (connected_) removeUnprocessed(folder, name);
                return false;
            }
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
        if (!inPriem || !connected_) return;
        if (!localFolderReady(s_.peredDir, "передачи")) return;
        const auto files = listMatching(s_.peredDir, "*");
        if (files.empty()) {
            note("Нет файлов для передачи");
            return;
        }
        for (const auto& file : files) {
            const std::string name = file.filename().string();
            if (!uploadOne(name, file)) result_.notSent.push_back(name);
        }
    }

    bool uploadOne(const std::string& name, const std::filesystem::path& file) {
        if (!isPlainFileName(name)) {
            err("Недопустимое имя файла для передачи: " + name);
            return false;
        }
        std::error_code ec;
        const auto size = std::filesystem::file_size(file, ec);
        if (!transferFile(Direction::Upload, "PRIEM", name, file,
                          ec ? 0 : static_cast<std::int64_t>(size))) {
            return false;
        }
        if (!verifyTransfer(Direction::Upload, "PRIEM", name, file, std::nullopt)) {
            if (connected_) deleteRemoteFile("PRIEM", name);
            return false;
        }
        if (!setRemoteFileTime("PRIEM", name, file)) return false;
        if (!connected_ || !moveToProcessing(name)) return false;
        // Delivered: the bank has taken it. The caller records that before the file leaves
        // Pered/.
        point("taken", name);
        result_.sent.push_back(name);
        if (s_.delivered) {
            try {
                s_.delivered(name);
            } catch (const Error& e) {
                fail("Ошибка",
                     "Не удалось записать отметку о передаче файла " + name + ": " + e.what());
                return true;
            }
        }
        point("delivered", name);
        note("Удаляем локальный файл: " + name + " из каталога " + folderText(s_.peredDir));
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
        if (!o.ok && !ftp_.alive()) closeConnection();
        return false;
    }

    // Where a download is written until it is complete and verified: a folder inside Priem/,
    // so that the rename into Priem/ is atomic and the reception, which takes only the files
    // of Priem/ itself, never sees half a file under a bank file's name. What a killed session
    // left there is removed by the next one.
    std::filesystem::path partialDir() const { return s_.priemDir / kPartialFolder; }

    void removeLeftoverPartials() {
        std::error_code ec;
        if (!s_.priemDir.empty() && std::filesystem::exists(partialDir(), ec)) {
            std::filesystem::remove_all(partialDir(), ec);
        }
    }

    void downloadFolder(const std::string& folder, bool bankDirectory) {
        if (!localFolderReady(s_.priemDir, "приема")) return;
        note("Получаем список файлов");
        std::vector<FtpListEntry> entries;
        const FtpOutcome o = ftp_.list(folder, hasMlst_, entries);
        if (!o.ok) {
            fail("Ошибка получения списка файлов", o.error);
            return;
        }
        // A folder (or a link) in the bank's folder is not a file for the client: passed over
        // with a note, not counted as an error, since nothing went wrong with any file.
        std::vector<FtpListEntry> files;
        for (auto& e : entries) {
            if (e.kind == FtpListEntry::Kind::Folder) {
                note("Пропускаем каталог на сервере: " + e.name);
            } else if (e.kind == FtpListEntry::Kind::Other) {
                note("Пропускаем на сервере не файл: " + e.name);
            } else {
                files.push_back(std::move(e));
            }
        }
        if (files.empty()) {
            if (connected_) {
                note(bankDirectory ? "Нет файлов со справочником банков на сервере для клиента"
                                   : "Нет файлов на сервере для клиента");
            }
            return;
        }
        note(std::to_string(files.size()) +
             (bankDirectory ? " файл(ов) с на сервере для клиента. Начинаем прием"
                            : " файл(ов) на сервере для клиента. Начинаем прием"));
        std::error_code ec;
        std::filesystem::create_directories(partialDir(), ec);
        for (const auto& file : files) {
            // A name that cannot be a file of Priem/ as it is: the bank's file is not taken,
            // which the operator has to know about.
            if (!isPlainFileName(file.name)) {
                err("Недопустимое имя файла на сервере: \"" + file.name + "\" - файл пропущен");
                continue;
            }
            downloadOne(folder, file, bankDirectory);
        }
        std::filesystem::remove(partialDir(), ec);
    }

    void downloadOne(const std::string& folder, const FtpListEntry& file, bool bankDirectory) {
        const std::string& name = file.name;
        const std::filesystem::path partial = partialDir() / name;
        const std::filesystem::path local = s_.priemDir / name;
        std::error_code ec;
        if (!transferFile(Direction::Download, folder, name, partial, file.size.value_or(0))) {
            return;
        }
        if (!verifyTransfer(Direction::Download, folder, name, partial, file.size)) {
            std::filesystem::remove(partial, ec);
            return;
        }
        // A file for the client without the server's time stays on the server for the next
        // session; a bank-directory file is kept all the same (nothing is deleted there).
        if (!setLocalFileTime(folder, name, partial) && !bankDirectory) {
            std::filesystem::remove(partial, ec);
            return;
        }
        // Complete and verified: under its own name now, before the server copy goes, so that a
        // crash in between fetches it again rather than losing it.
        std::filesystem::rename(partial, local, ec);
        if (ec) {
            err("Ошибка приема: не могу переименовать " + partial.string() + " в " +
                local.string() + ": " + ec.message());
            std::filesystem::remove(partial, ec);
            return;
        }
        if (bankDirectory) {
            result_.received.push_back(name);
            return;
        }
        if (!deleteRemoteFile(folder, name)) {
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
        } catch (const Error& e) {
            err("Ошибка распаковки архива " + name + ": " + e.what());
        }
        note(std::to_string(count) + " - файл(ов) извлечены из архива");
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
    FtpChecksum checksum_ = FtpChecksum::None;
    bool hasMfmt_ = false;
    bool hasMlst_ = false;
    FtpResult result_;
    // The transfer running, for the "upload" and "download" points.
    std::string transferName_;
    bool transferUpload_ = false;
    bool transferPointPassed_ = false;
    std::int64_t transferTotal_ = 0;
};

}  // namespace

FtpResult runFtpExchange(const FtpSessionSettings& settings, FtpEvents& events,
                         const std::atomic<bool>& stop) {
    // The password lives in this process's memory during the session: no core file may carry it
    // away.
    keepSecretsOutOfCoreDumps();
    Exchange exchange(settings, events, stop);
    return exchange.run();
}

}  // namespace lv::exchange
