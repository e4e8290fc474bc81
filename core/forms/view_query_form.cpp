#include "core/forms/view_query_form.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/forms/query_doc_form.h"
#include "core/storage/data_module.h"
#include "platform/base/error.h"
#include "platform/ui/dataset_grid.h"
#include "platform/ui/dataset_table_model.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/tool_button.h"

namespace lv::core {

namespace {

struct Tool {
    const char* name;
    const char* text;
    const char* hint;
    QKeySequence key;
    void (TfrmViewQuery::*run)();
};

QString calcText(const data::Dataset& ds, std::string QueryDocCalcFields::*field) {
    return lv::ui::toQString(dQueryDocCalcFields(ds).*field);
}

}  // namespace

TfrmViewQuery::TfrmViewQuery(data::Dataset& queryDoc, Prompt& prompt, std::function<Date()> today,
                             QWidget* parent)
    : QDialog(parent, lv::ui::dialogFlags()),
      ds_(queryDoc),
      prompt_(prompt),
      today_(std::move(today)),
      rules_(queryDoc, prompt) {
    setObjectName(QStringLiteral("frmViewQuery"));
    setWindowTitle(QStringLiteral("Запрос информации из банка"));

    const Tool tools[] = {
        {"btRefresh", "Обновить", "Обновить (Ctrl + R)", QKeySequence(Qt::CTRL | Qt::Key_R),
         &TfrmViewQuery::btRefreshClick},
        {"btIns", "Добавить", "Добавить (Ins)", QKeySequence(Qt::Key_Insert),
         &TfrmViewQuery::btInsClick},
        {"btEdit", "Изменить", "Редактировать (F4)", QKeySequence(Qt::Key_F4),
         &TfrmViewQuery::btEditClick},
        {"btDel", "Удалить", "Удалить (Del)", QKeySequence(Qt::Key_Delete),
         &TfrmViewQuery::btDelClick},
        {"btClose", "Выход", "Выход (Alt+F4)", QKeySequence(Qt::ALT | Qt::Key_F4),
         &TfrmViewQuery::btCloseClick},
    };
    auto* bar = new QHBoxLayout;
    bar->setSpacing(2);
    for (const Tool& t : tools) {
        auto* b = lv::ui::toolBarButton(this, t.name, t.text, t.hint);
        bar->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, run = t.run] { (this->*run)(); });
        auto* key = new QAction(b);
        key->setShortcut(t.key);
        key->setShortcutContext(Qt::WindowShortcut);
        addAction(key);
        connect(key, &QAction::triggered, b, [b] {
            if (b->isEnabled()) b->click();
        });
    }
    bar->addStretch();

    using C = QueryDocCalcFields;
    std::vector<lv::ui::DatasetColumn> columns = {
        {"DATOT", QStringLiteral("Отправлен")},
        {"DATFOR", QStringLiteral("Сформирован")},
        {"FROMDATE", QStringLiteral("с")},
        {"TODATE", QStringLiteral("по")},
        {"TOBNKD", QStringLiteral("Док-ты в банк"),
         [](const data::Dataset& ds) { return calcText(ds, &C::lcToBnkD); }, 100, false,
         "lcToBnkD"},
        {"FROMBNKD", QStringLiteral("Док-ты из банка"),
         [](const data::Dataset& ds) { return calcText(ds, &C::lcFromBnkD); }, 110, false,
         "lcFromBnkD"},
        {"SPRCLI", QStringLiteral("Спр-к клиентов"),
         [](const data::Dataset& ds) { return calcText(ds, &C::lcSprCli); }, 110, false,
         "lcSprCli"},
        {"STATUS", QStringLiteral("Статус"),
         [](const data::Dataset& ds) { return calcText(ds, &C::lcStatus); }, 110, false,
         "lcStatus"},
    };
    model_ = std::make_unique<lv::ui::DatasetTableModel>(ds_, std::move(columns));
    grid_ = new lv::ui::DatasetGrid(this);
    grid_->setObjectName(QStringLiteral("grdQueryDoc"));
    grid_->setDatasetModel(model_.get());
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(model_.get(), &lv::ui::DatasetTableModel::readFailed, this,
            [this](const QString& text) { prompt_.error("Ошибка", text.toStdString()); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(grid_, 1);
    resize(800, 360);
}

TfrmViewQuery::~TfrmViewQuery() {
    grid_->setDatasetModel(nullptr);
}

QToolButton* TfrmViewQuery::button(const char* name) const {
    return findChild<QToolButton*>(QString::fromUtf8(name));
}

void TfrmViewQuery::guarded(const std::function<void()>& run) {
    try {
        run();
    } catch (const Error& e) {
        prompt_.error("Ошибка", e.what());
    }
}

void TfrmViewQuery::btInsClick() {
    guarded([&] {
        const Date today = today_();
        TfrmQueryDoc dlg(prompt_, NewArchiveRequestInput(today), this);
        if (dlg.exec() != QDialog::Accepted) return;
        rules_.add(dlg.values(), today);
    });
}

void TfrmViewQuery::btEditClick() {
    guarded([&] {
        if (!rules_.canEdit()) return;
        TfrmQueryDoc dlg(prompt_, rules_.current(), this);
        if (dlg.exec() != QDialog::Accepted) return;
        rules_.edit(dlg.values());
    });
}

void TfrmViewQuery::btDelClick() {
    guarded([&] { rules_.deleteCurrent(); });
}

// The table read again where the current row was, the grid not painted until it is back.
void TfrmViewQuery::btRefreshClick() {
    guarded([&] {
        const data::Bookmark here = ds_.isEmpty() ? data::kNoBookmark : ds_.bookmark();
        {
            data::ControlsFrozen frozen(ds_);
            ds_.refresh();
            if (here != data::kNoBookmark) ds_.gotoBookmark(here);
        }
        model_->reload();
    });
}

void TfrmViewQuery::btCloseClick() {
    reject();
}

}  // namespace lv::core
