#include "platform/ui/file_pick.h"

#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>

namespace lv::ui {

namespace {

// The name on disk of a file the dialog shows: Qt reads names as UTF-8, and a name that is not
// (a file from an older system, in a one-byte code page) comes back with U+FFFD in place of its
// bytes, naming no file. The folder's entry it stands for is found by reading the names the
// same way.
std::filesystem::path onDisk(const QString& chosen) {
    std::filesystem::path path(QFile::encodeName(chosen).toStdString());
    if (!chosen.contains(QChar(0xFFFD))) return path;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return path;
    const QString wanted = QFileInfo(chosen).fileName();
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (QFile::decodeName(QByteArray::fromStdString(name)) == wanted) return entry.path();
    }
    return path;
}

}  // namespace

QString qtNameFilter(const QString& filter) {
    // The patterns are the last bracketed part ("Контракт (договор) (*.doc;*.rtf)").
    static const QRegularExpression tail(QStringLiteral("^(.*)\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch m = tail.match(filter);
    const QString patterns = m.hasMatch() ? m.captured(2) : filter;
    QStringList list;
    // "*.*" is every file where it comes from, names without a dot included.
    for (const QString& p :
         patterns.split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts))
        list << (p == QStringLiteral("*.*") ? QStringLiteral("*") : p);
    const QString joined = list.join(QLatin1Char(' '));
    if (!m.hasMatch()) return joined;
    return m.captured(1).trimmed() + QStringLiteral(" (") + joined + QLatin1Char(')');
}

namespace {

void prepareDialog(QFileDialog& dialog, bool forSaving, const QString& title,
                   const QStringList& filters, const QString& start) {
    dialog.setObjectName(forSaving ? QStringLiteral("SD") : QStringLiteral("OD"));
    dialog.setWindowTitle(title);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The name filters match without regard to case: the listing leaves out CaseSensitive.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    QStringList qt;
    for (const QString& f : filters) qt << qtNameFilter(f);
    if (!qt.isEmpty()) dialog.setNameFilters(qt);
    if (!start.isEmpty()) {
        const QFileInfo info(start);
        if (info.isDir()) {
            dialog.setDirectory(start);
        } else {
            dialog.setDirectory(info.absolutePath());
            dialog.selectFile(info.fileName());
        }
    }
}

std::optional<PickedFile> runDialog(QWidget* parent, bool forSaving, const QString& title,
                                    const QStringList& filters, const QString& start) {
    QFileDialog dialog(parent);
    prepareDialog(dialog, forSaving, title, filters, start);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    PickedFile picked;
    // The name as the file system has it, whatever bytes it holds.
    picked.path = onDisk(dialog.selectedFiles().front());
    picked.filterIndex =
        static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter())) + 1;
    if (filters.isEmpty()) picked.filterIndex = 0;
    return picked;
}

}  // namespace

std::optional<std::filesystem::path> pickFolder(QWidget* parent, const QString& title,
                                                const QString& start) {
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("FD"));
    dialog.setWindowTitle(title);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    if (!start.isEmpty()) dialog.setDirectory(start);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return onDisk(dialog.selectedFiles().front());
}

void prepareOpenDialog(QFileDialog& dialog, const QString& title, const QStringList& filters,
                       const QString& start) {
    prepareDialog(dialog, false, title, filters, start);
}

std::optional<PickedFile> pickOpenFile(QWidget* parent, const QString& title,
                                       const QStringList& filters, const QString& start) {
    return runDialog(parent, false, title, filters, start);
}

std::optional<PickedFile> pickSaveFile(QWidget* parent, const QString& title,
                                       const QStringList& filters, const QString& start) {
    return runDialog(parent, true, title, filters, start);
}

}  // namespace lv::ui
