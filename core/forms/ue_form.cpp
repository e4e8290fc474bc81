#include "core/forms/ue_form.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/base/error.h"
#include "platform/ui/dataset_grid.h"
#include "platform/ui/dataset_table_model.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_position.h"

namespace lv::core {

namespace {

struct NavButtonLook {
    const char* name;
    const char* text;
    const char* hint;
};
constexpr NavButtonLook kNav[TUEForm::kNavButtons] = {
    {"nbFirst", "|◀", "Первая запись"},
    {"nbPrior", "◀", "Предыдущая запись"},
    {"nbNext", "▶", "Следующая запись"},
    {"nbLast", "▶|", "Последняя запись"},
    {"nbDelete", "−", "Удалить пользователя"},
    {"nbEdit", "✎", "Изменить имя"},
    {"nbPost", "✔", "Сохранить имя"},
    {"nbCancel", "✖", "Отменить изменение"},
    {"nbRefresh", "↻", "Обновить"},
};

}  // namespace

TUEForm::TUEForm(const std::string& usersPath, const std::string& loggedUser, Prompt& prompt,
                 QWidget* parent)
    : QDialog(parent, ui::dialogFlags()),
      prompt_(prompt),
      utbl_(usersPath, "UTBl"),
      rules_(utbl_, prompt, loggedUser),
      grid_(new ui::DatasetGrid(this)),
      name_(new QLineEdit(this)),
      close_(new QPushButton(QStringLiteral("Закрыть"), this)) {
    setObjectName(QStringLiteral("UEForm"));
    setWindowTitle(QString::fromUtf8(kUEFormCaption));
    FormCreate();

    auto* navigator = new QHBoxLayout;
    navigator->setSpacing(2);
    for (int i = 0; i < kNavButtons; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(kNav[i].name));
        b->setText(QString::fromUtf8(kNav[i].text));
        b->setToolTip(QString::fromUtf8(kNav[i].hint));
        b->setMinimumWidth(30);
        connect(b, &QToolButton::clicked, this, [this, i] { navClick(static_cast<NavButton>(i)); });
        navigator->addWidget(b);
        nav_[i] = b;
    }
    navigator->addStretch(1);

    name_->setObjectName(QStringLiteral("NameEdit"));
    name_->setMaxLength(kMaxUserNameLength);
    name_->setToolTip(QStringLiteral("Только буквы и цифры"));
    connect(name_, &QLineEdit::returnPressed, this, [this] {
        if (editing_) navClick(nbPost);
    });
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("Имя:"), this));
    nameRow->addWidget(name_, 1);

    close_->setObjectName(QStringLiteral("RxSpeedButton1"));
    close_->setAutoDefault(false);
    connect(close_, &QPushButton::clicked, this, [this] { RxSpeedButton1Click(); });
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(close_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(navigator);
    layout->addWidget(grid_, 1);
    layout->addLayout(nameRow);
    layout->addLayout(bottom);
    resize(340, 380);
    setEditing(false);
}

TUEForm::~TUEForm() {
    FormDestroy();
}

void TUEForm::FormCreate() {
    utbl_.open();
    model_ = std::make_unique<ui::DatasetTableModel>(
        utbl_, std::vector<ui::DatasetColumn>{{"U", QStringLiteral("Пользователь"), {}, 220}});
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->setDatasetModel(model_.get());
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->horizontalHeader()->setStretchLastSection(true);
    connect(model_.get(), &ui::DatasetTableModel::currentRowChanged, this,
            [this](int) { showCurrentName(); });
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { showCurrentName(); });
}

void TUEForm::FormDestroy() {
    grid_->setDatasetModel(nullptr);
    model_.reset();
    try {
        if (utbl_.isEditing()) utbl_.cancel();
        if (utbl_.isOpen()) utbl_.close();
    } catch (const Error&) {
        // The window goes all the same; nothing was left half written.
    }
}

void TUEForm::showCurrentName() {
    if (editing_) return;
    name_->setText(utbl_.isOpen() && !utbl_.isEmpty() ? ui::toQString(trimmed(utbl_.text("U")))
                                                      : QString());
}

void TUEForm::setEditing(bool on) {
    editing_ = on;
    name_->setReadOnly(!on);
    grid_->setEnabled(!on);
    const bool rows = utbl_.isOpen() && !utbl_.isEmpty();
    for (int i = 0; i < kNavButtons; ++i) {
        const bool editButton = i == nbPost || i == nbCancel;
        nav_[i]->setEnabled(editButton ? on : !on && (rows || i == nbRefresh));
    }
    if (on) {
        name_->setFocus();
        name_->selectAll();
    } else {
        showCurrentName();
    }
}

void TUEForm::navClick(NavButton b) {
    try {
        switch (b) {
            case nbFirst:
                utbl_.first();
                break;
            case nbPrior:
                utbl_.prior();
                break;
            case nbNext:
                utbl_.next();
                break;
            case nbLast:
                utbl_.last();
                break;
            case nbDelete:
                rules_.deleteCurrent();
                break;
            case nbEdit:
                setEditing(true);
                return;
            case nbPost:
                if (!rules_.renameCurrent(ui::toStd(name_->text()))) {
                    name_->setFocus();
                    return;
                }
                break;
            case nbCancel:
                break;
            case nbRefresh:
                utbl_.refresh();
                model_->reload();
                break;
            case kNavButtons:
                break;
        }
    } catch (const Error& e) {
        prompt_.error("Ошибка", e.what());
    }
    setEditing(false);
}

void TUEForm::RxSpeedButton1Click() {
    FormDestroy();
    PackUsers(utbl_);
    accept();
}

void showUsersEditor(QWidget* parent, const std::string& usersPath, const std::string& loggedUser,
                     Prompt& prompt) {
    TUEForm window(usersPath, loggedUser, prompt, parent);
    ui::centreOnScreen(&window);
    window.exec();
}

}  // namespace lv::core
