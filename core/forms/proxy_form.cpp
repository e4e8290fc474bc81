#include "core/forms/proxy_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/settings/password_scramble.h"
#include "core/settings/program_config.h"
#include "platform/base/error.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_position.h"

namespace lv::core {

namespace {

QLineEdit* proxyLineEdit(QWidget* parent, const char* name, int maxLength) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    return e;
}

QDialogButtonBox* okCancel(QDialog* dialog, QPushButton*& ok) {
    auto* buttons = new QDialogButtonBox(dialog);
    ok = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::ActionRole);
    ok->setObjectName(QStringLiteral("btSave"));
    ok->setDefault(true);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btCancel"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

}  // namespace

TfrmProxy::TfrmProxy(std::filesystem::path mainIni, Prompt& prompt, QWidget* parent)
    : QDialog(parent, ui::dialogFlags()), mainIni_(std::move(mainIni)), prompt_(prompt) {
    setObjectName(QStringLiteral("frmProxy"));
    setWindowTitle(QStringLiteral("Настройка Proxy"));
    host_ = proxyLineEdit(this, "edProxyHost", 255);
    user_ = proxyLineEdit(this, "edProxyUser", 255);
    pass_ = proxyLineEdit(this, "edProxyPass", 255);
    pass_->setEchoMode(QLineEdit::Password);
    port_ = proxyLineEdit(this, "edProxyPort", 10);
    type_ = new QComboBox(this);
    type_->setObjectName(QStringLiteral("cmbProxyType"));
    for (const char* kind :
         {"None", "UserSite", "Site", "Open", "UserPass", "Transparent", "UserHostFireWallID",
          "NovellBorder", "HttpProxyWithFtp", "CustomProxy"}) {
        type_->addItem(QString::fromLatin1(kind));
    }
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Хост"), host_);
    form->addRow(QStringLiteral("Пользователь"), user_);
    form->addRow(QStringLiteral("Пароль"), pass_);
    form->addRow(QStringLiteral("Порт"), port_);
    form->addRow(QStringLiteral("Тип Proxy"), type_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    QDialogButtonBox* buttons = okCancel(this, ok_);
    layout->addWidget(buttons);
    connect(ok_, &QPushButton::clicked, this, [this] { btSaveClick(); });
    setFixedWidth(360);

    // FormCreate.
    const ProxyValues v = LoadProxy(mainIni_);
    host_->setText(ui::toQString(v.host));
    user_->setText(ui::toQString(v.user));
    pass_->setText(ui::toQString(v.password));
    port_->setText(ui::toQString(v.port));
    type_->setCurrentIndex(v.type);
}

void TfrmProxy::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ui::centreOnScreen(this);
}

void TfrmProxy::btSaveClick() {
    ProxyValues v;
    v.host = ui::toStd(host_->text());
    v.user = ui::toStd(user_->text());
    v.password = ui::toStd(pass_->text());
    v.port = ui::toStd(port_->text().trimmed());
    v.type = type_->currentIndex();
    try {
        SaveProxy(mainIni_, v);
    } catch (const Error& e) {
        prompt_.error("Ошибка", e.what());
        port_->setFocus();
        return;
    }
    accept();
}

TfrmInterSetup::TfrmInterSetup(std::filesystem::path mainIni, Prompt& prompt, QWidget* parent)
    : QDialog(parent, ui::dialogFlags()), mainIni_(std::move(mainIni)), prompt_(prompt) {
    setObjectName(QStringLiteral("frmInterSetup"));
    setWindowTitle(QStringLiteral("Настройка подключения к Интернет"));
    element_ = proxyLineEdit(this, "edElement", 255);
    user_ = proxyLineEdit(this, "edInterUser", 255);
    pass_ = proxyLineEdit(this, "edInterPass", static_cast<int>(kScrambleMaxBytes));
    pass_->setEchoMode(QLineEdit::Password);
    connect_ = proxyLineEdit(this, "edConnect", 1024);
    disconnect_ = proxyLineEdit(this, "edDisconnect", 1024);
    autoConnect_ = new QCheckBox(QStringLiteral("Подключаться к Интернету при сеансе связи"), this);
    autoConnect_->setObjectName(QStringLiteral("cbAutoConnect"));
    autoDisconnect_ =
        new QCheckBox(QStringLiteral("Отключаться от Интернета по завершении сеанса"), this);
    autoDisconnect_->setObjectName(QStringLiteral("cbAutoDisConnect"));
    auto* note = new QLabel(
        QStringLiteral("В командах %n заменяется именем соединения, %u — пользователем. Пароль "
                       "передаётся команде подключения на стандартный ввод и в переменной "
                       "окружения LV_DIAL_PASSWORD, не в командной строке. Код завершения 0 — "
                       "соединение установлено, любой другой — ошибка."),
        this);
    note->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Имя соединения"), element_);
    form->addRow(QStringLiteral("Пользователь"), user_);
    form->addRow(QStringLiteral("Пароль"), pass_);
    form->addRow(QStringLiteral("Команда подключения"), connect_);
    form->addRow(QStringLiteral("Команда отключения"), disconnect_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(autoConnect_);
    layout->addWidget(autoDisconnect_);
    layout->addWidget(note);
    layout->addWidget(okCancel(this, ok_));
    connect(ok_, &QPushButton::clicked, this, [this] { btSaveClick(); });
    setMinimumWidth(460);

    const DialUpValues v = LoadDialUp(mainIni_);
    element_->setText(ui::toQString(v.element));
    user_->setText(ui::toQString(v.user));
    pass_->setText(ui::toQString(v.password));
    connect_->setText(ui::toQString(v.connectCommand));
    disconnect_->setText(ui::toQString(v.disconnectCommand));
    autoConnect_->setChecked(v.autoConnect);
    autoDisconnect_->setChecked(v.autoDisconnect);
}

void TfrmInterSetup::btSaveClick() {
    DialUpValues v;
    v.element = ui::toStd(element_->text());
    v.user = ui::toStd(user_->text());
    v.password = ui::toStd(pass_->text());
    v.connectCommand = ui::toStd(connect_->text());
    v.disconnectCommand = ui::toStd(disconnect_->text());
    v.autoConnect = autoConnect_->isChecked();
    v.autoDisconnect = autoDisconnect_->isChecked();
    try {
        SaveDialUp(mainIni_, v);
    } catch (const Error& e) {
        prompt_.error("Ошибка", e.what());
        return;
    }
    accept();
}

}  // namespace lv::core
