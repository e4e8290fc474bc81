#pragma once
// The one open dialog of the windows that let the user pick a file to load or attach, and its
// twin for a file to write, and the folder dialog of the windows that let the user pick a folder.
//
// Qt's own dialog (never the desktop's, so that it behaves and is driven the same everywhere),
// with the file filters written as the program has them: "Контракт (договор) (*.doc;*.rtf)",
// patterns separated by ';' or blanks. Every filter matches the files it names in either letter
// case ("*.doc" lists "ДОГОВОР.DOC" too), as they match where such files come from.
//
// What the file is, is not the dialog's business: the caller reads it through the gate of
// picked files (platform/base/picked_file.h).

#include <QString>
#include <QStringList>
#include <filesystem>
#include <optional>

class QFileDialog;
class QWidget;

namespace lv::ui {

struct PickedFile {
    std::filesystem::path path;
    int filterIndex = 0;  // 1-based, as the program's filters count; 0 without filters
};

// A filter as Qt's dialog reads it: the description as it is, its patterns separated by blanks.
// A text without patterns in brackets is taken as the patterns themselves.
QString qtNameFilter(const QString& filter);

// Makes the dialog (object name "OD") without showing it: for the windows that set more on it.
void prepareOpenDialog(QFileDialog& dialog, const QString& title, const QStringList& filters,
                       const QString& start = {});

// Shows the open dialog; the file chosen and the filter it was chosen under, or nothing when
// the user cancelled.
std::optional<PickedFile> pickOpenFile(QWidget* parent, const QString& title,
                                       const QStringList& filters, const QString& start = {});

// The same dialog (object name "SD") for a file to write: any name is taken, an existing file
// after the dialog's question whether to replace it.
std::optional<PickedFile> pickSaveFile(QWidget* parent, const QString& title,
                                       const QStringList& filters, const QString& start = {});

// The same dialog (object name "FD") for a folder: only folders are listed; the folder chosen
// (as the file system names it), or nothing when the user cancelled.
std::optional<std::filesystem::path> pickFolder(QWidget* parent, const QString& title,
                                                const QString& start = {});

}  // namespace lv::ui
