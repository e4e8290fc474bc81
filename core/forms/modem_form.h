#pragma once
// TModemForm: a log shown read-only, with both scroll bars and without wrapping (log lines are
// columns). LoadModemLog and LoadFtpLog read the log by its full path, never by changing the
// current folder, and throw lv::Error with a plain message when the log, or the mail program's
// folder, is missing or cannot be read; the caller shows the message instead of the window.
// The log is read from its end (LogPages): the last megabyte shows at once with its last line in
// view, and the parts before it come in as the view is scrolled to its top, the lines in view
// staying where they are.

#include <QDialog>

#include <memory>

#include "core/menus/about_info.h"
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

    // Reads the part of the log before what is shown into the view; false at the log's start.
    bool showEarlier();

  private:
    void load(const char* caption, const std::filesystem::path& file);

    QPlainTextEdit* memo_;
    std::unique_ptr<LogPages> pages_;
    bool reading_ = false;
};

enum class LogKind { Modem, Ftp };
// Loads the log and shows the viewer modally; a log that cannot be loaded is said through
// `prompt` and no window opens.
void showLogViewer(QWidget* parent, Prompt& prompt, const DirectoryLayout& layout, LogKind kind);

}  // namespace lv::core
