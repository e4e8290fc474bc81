#pragma once
// The row of the key-medium dialogs that names a folder: a field the user cannot type into and
// the "…" button that picks the folder, laid out side by side.

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace lv::exchange {

inline QHBoxLayout* keyFolderRow(QLineEdit* edit, QToolButton* browse) {
    edit->setObjectName(QStringLiteral("DirectoryEdit"));
    edit->setReadOnly(true);
    edit->setMinimumWidth(320);
    browse->setText(QStringLiteral("…"));
    browse->setToolTip(QStringLiteral("Выбрать папку"));
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    row->addWidget(browse);
    return row;
}

}  // namespace lv::exchange
