#pragma once
// TModemForm: a log shown read-only, with both scroll bars and without wrapping (log lines are
// columns). LoadModemLog and LoadFtpLog read the log by its full path, never by changing the
// current folder, and throw lv::Error with a plain message when the log is missing or cannot be
// read; the caller shows the message instead of the window. A log of a few megabytes loads in
// one go: the plain text view lays out only the lines it shows.

#include <QDialog>

#include "core/settings/directory_layout.h"
#include "platform/base/prompt.h"

class QPlainTextEdit;

namespace lv::core {

inline constexpr const char* kModemFormCaption = "Просмотр протокола модема";

class TModemForm : public QDialog {
  public:
    explicit TModemForm(QWidget* parent = nullptr);

    QPlainTextEdit* ModemMemo() const { return memo_; }

    // "Протокол работы модема": the mail program's files.log (ModemLogFile).
    void LoadModemLog(const DirectoryLayout& layout);
    // "Протокол работы FTP клиента": Log/SantFTPClient.log under the data root (FtpLogFile).
    void LoadFtpLog(const DirectoryLayout& layout);

  private:
    void load(const char* caption, const std::filesystem::path& file);

    QPlainTextEdit* memo_;
};

enum class LogKind { Modem, Ftp };
// Loads the log and shows the viewer modally; a log that cannot be loaded is said through
// `prompt` and no window opens.
void showLogViewer(QWidget* parent, Prompt& prompt, const DirectoryLayout& layout, LogKind kind);

}  // namespace lv::core
