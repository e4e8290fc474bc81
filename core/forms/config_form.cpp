/*
 * Implements the program settings dialog: nine tabbed pages built by the build functions, with
 * fields filled from LoadConfig and written back through SaveConfig. The constructor loads the
 * values into loaded_, puts them on screen with showValues, hides the currency tab when it is not
 * wanted, locks the admin-only fields, and then runs applyRules. applyRules shows, hides, enables
 * and disables widgets from the current choices, and the toggles call it again as the user changes
 * them. On Ok, collect copies the screen over loaded_, so values with no editable widget pass
 * through unchanged. The checks then run in order: the first problem turns to its page and field,
 * and the dialog stays open. Only a successful save closes it, and showConfigDialog hands the
 * saved result to the caller.
 */
#include "core/forms/config_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/forms/proxy_form.h"
#include "platform/base/error.h"
#include "platform/ui/dialog_frame.h"
#include "platform/ui/file_pick.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/window_position.h"

namespace lv::core {

namespace {

using ui::toQString;
using ui::toStd;
namespace fs = std::filesystem;

// Gives the widget an object name so it can be found by name with findChild, then returns it so
// creation and naming fit in one expression.
template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A maxLength of 0 or less leaves the line edit's default limit in place.
QLineEdit* lineEdit(QWidget* parent, const char* name, int maxLength = 0) {
    auto* e = named(new QLineEdit(parent), name);
    if (maxLength > 0) e->setMaxLength(maxLength);
    return e;
}

// A read-only edit, for values that are shown on the page but never collected back.
QLineEdit* shown(QWidget* parent, const char* name) {
    QLineEdit* e = lineEdit(parent, name);
    e->setReadOnly(true);
    return e;
}

QCheckBox* check(QWidget* parent, const char* name, const char* caption) {
    return named(new QCheckBox(QString::fromUtf8(caption), parent), name);
}

QRadioButton* radio(QWidget* parent, const char* name, const char* caption) {
    return named(new QRadioButton(QString::fromUtf8(caption), parent), name);
}

QSpinBox* spin(QWidget* parent, const char* name, int lo, int hi) {
    auto* s = named(new QSpinBox(parent), name);
    s->setRange(lo, hi);
    return s;
}

// Two radio buttons in a group box, which keeps them apart from the page's others.
QGroupBox* choiceGroup(QWidget* parent, const char* caption, QRadioButton* a, QRadioButton* b) {
    // Qt's auto-exclusive radio buttons act as one group per parent. Reparenting the two buttons
    // into the box makes them exclude only each other, not the other radio buttons on the page.
    auto* box = new QGroupBox(QString::fromUtf8(caption), parent);
    auto* l = new QHBoxLayout(box);
    a->setParent(box);
    b->setParent(box);
    l->addWidget(a);
    l->addWidget(b);
    l->addStretch();
    return box;
}

// Wraps a layout in a bare widget, so it can be added as a tab.
QWidget* page(QLayout* layout) {
    auto* w = new QWidget;
    w->setLayout(layout);
    return w;
}

}  // namespace

// The dialog has a title bar only, per DialogFrame::TitleOnly.
TfrmConfig::TfrmConfig(const ConfigStores& stores, const std::string& user, Prompt& prompt,
                       QWidget* parent)
    : QDialog(parent, ui::dialogFlags(ui::DialogFrame::TitleOnly)),
      stores_(stores),
      prompt_(prompt),
      pages_(named(new QTabWidget(this), "PageControl1")) {
    setObjectName(QStringLiteral("frmConfig"));
    setWindowTitle(QString::fromUtf8(kConfigCaption));
    // With scroll buttons off, the tab bar lays out every tab instead of scrolling them.
    pages_->setUsesScrollButtons(false);  // every page's tab in sight

    pages_->addTab(buildRequisites(), QStringLiteral("Реквизиты предприятия"));
    pages_->addTab(buildFolders(), QStringLiteral("Настройка путей"));
    pages_->addTab(buildDocuments(), QStringLiteral("Реквизиты документов"));
    pages_->addTab(buildConnection(), QStringLiteral("Связь"));
    pages_->addTab(buildProtection(), QStringLiteral("Шифрация"));
    pages_->addTab(buildPrinting(), QStringLiteral("Печать"));
    pages_->addTab(buildExtra(), QStringLiteral("Дополнительно"));
    // The currency page is kept in a member because its tab index is looked up after all tabs are
    // added, to hide and disable it.
    currencyPage_ = buildCurrency();
    pages_->addTab(currencyPage_, QStringLiteral("Валютные документы"));
    pages_->addTab(buildExchange(), QStringLiteral("Экспорт/Импорт"));

    auto* buttons = new QDialogButtonBox(this);
    // Ok takes the action role, not the accept role. So the button box does not accept by itself,
    // and btSaveClick decides whether the dialog closes.
    btSave_ =
        named(buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::ActionRole), "btSave");
    btCancel_ = named(buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole),
                      "btCancel");
    btSave_->setDefault(true);
    connect(btSave_, &QPushButton::clicked, this, [this] { btSaveClick(); });
    // Only Отмена has the reject role, so rejected means cancel.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addWidget(buttons);

    // The default hooks open the proxy and connection dialogs modally on the main ini file. They
    // are held as std::function members, and the button handlers check them before calling, so an
    // empty hook does nothing.
    proxyDialog = [this](QWidget* p) {
        TfrmProxy dlg(stores_.layout.mainIni, prompt_, p);
        dlg.exec();
    };
    interDialog = [this](QWidget* p) {
        TfrmInterSetup dlg(stores_.layout.mainIni, prompt_, p);
        dlg.exec();
    };

    // FormCreate.
    loaded_ = LoadConfig(stores_, user);
    showValues(loaded_);
    pages_->setCurrentIndex(0);
    // A hidden tab is still taken by Ctrl+Tab, Ctrl+PgDn and the tab bar's arrows, which skip
    // only disabled tabs: the hidden currency page is disabled as well.
    const int currencyTab = pages_->indexOf(currencyPage_);
    pages_->setTabVisible(currencyTab, loaded_.currencyPage);
    pages_->setTabEnabled(currencyTab, loaded_.currencyPage);
    // Without admin rights the folder paths and the encryption commands become read-only and
    // disabled. The external protection choice, the key-count group (rbKey1_'s parent box), the
    // client type and the BIC code are disabled too.
    const bool admin = loaded_.admin;
    for (QLineEdit* e : edFolders_) e->setReadOnly(!admin);
    edCode_->setReadOnly(!admin);
    edDecode_->setReadOnly(!admin);
    edCode_->setEnabled(admin);
    edDecode_->setEnabled(admin);
    rbExternal_->setEnabled(admin);
    rbKey1_->parentWidget()->setEnabled(admin);
    cbTypeCl_->setEnabled(admin);
    edCodeBic_->setEnabled(admin);
    // Needed after showValues. cbTypeCl_ reacts only to activated, which user choices emit and
    // setCurrentIndex does not, so the BIC row's visibility would otherwise not match the loaded
    // client type.
    applyRules();
    // The width never drops below 640 pixels. The height is whatever the layout asks for.
    resize(sizeHint().expandedTo(QSize(640, 0)));
}

QWidget* TfrmConfig::buildRequisites() {
    // These eight fields are shown read-only and are never read in collect, so their values come
    // from loaded_.
    edPlat1_ = shown(this, "edPlat1");
    edInn_ = shown(this, "edInn");
    edKpp_ = shown(this, "edKpp");
    edAccount_ = shown(this, "edAccount");
    edBic_ = shown(this, "edMfo");
    edCorr_ = shown(this, "edKsr");
    edBank_ = shown(this, "edBank");
    edRegion_ = shown(this, "edRegion");
    // OKATO takes at most 11 characters. The event filter, installed next, lets only digits and
    // control keys through and selects the first character on focus.
    edOkato_ = lineEdit(this, "DBEdit5", 11);
    edOkato_->installEventFilter(this);
    edMaster1_ = lineEdit(this, "edMaster1", 50);
    edMaster2_ = lineEdit(this, "edMaster2", 50);
    cbTypeCl_ = named(new QComboBox(this), "cbTypeCl");
    for (const char* kind : kClientKinds) cbTypeCl_->addItem(QString::fromUtf8(kind));
    lbBic_ = new QLabel(QStringLiteral("БИК (RU)"), this);
    edCodeBic_ = lineEdit(this, "edBic", 9);
    // activated fires only on a user choice. Choosing any kind other than index 3 clears the BIC
    // code, so a hidden field does not keep an old code that collect would still save.
    connect(cbTypeCl_, &QComboBox::activated, this, [this](int kind) {
        if (kind != 3) edCodeBic_->clear();  // cbTypeClChange
        applyRules();
    });

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Наименование"), edPlat1_);
    form->addRow(QStringLiteral("ИНН"), edInn_);
    form->addRow(QStringLiteral("КПП"), edKpp_);
    form->addRow(QStringLiteral("Счет"), edAccount_);
    form->addRow(QStringLiteral("БИК"), edBic_);
    form->addRow(QStringLiteral("Корр. счет"), edCorr_);
    form->addRow(QStringLiteral("Банк"), edBank_);
    form->addRow(QStringLiteral("Город, регион"), edRegion_);
    form->addRow(QStringLiteral("ОКАТО"), edOkato_);
    form->addRow(QStringLiteral("ФИО руководителя"), edMaster1_);
    form->addRow(QStringLiteral("ФИО гл. бухгалтера"), edMaster2_);
    form->addRow(QStringLiteral("Тип клиента"), cbTypeCl_);
    form->addRow(lbBic_, edCodeBic_);
    return page(form);
}

QWidget* TfrmConfig::buildFolders() {
    // One object name per folder, in the same order as kFolderCaptions. The array is sized by
    // kFolderCount, so both tables must keep that order.
    static const char* const names[kFolderCount] = {"edBases", "edDoc",   "edArhiv",
                                                    "edPered", "edPriem", "edModem"};
    auto* form = new QFormLayout;
    for (int i = 0; i < kFolderCount; ++i) {
        edFolders_[i] = lineEdit(this, names[i]);
        form->addRow(QString::fromUtf8(kFolderCaptions[i]), edFolders_[i]);
    }
    // Saving folder changes does not apply them at once. btSaveClick lists them with
    // kFoldersNextStartText.
    auto* note = new QLabel(QStringLiteral("Изменённые папки будут использованы при следующем "
                                           "запуске программы."),
                            this);
    note->setWordWrap(true);
    form->addRow(note);
    return page(form);
}

QWidget* TfrmConfig::buildDocuments() {
    edDatwh_ = named(new QDateEdit(this), "edDatwh");
    edDatwh_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edDatwh_->setCalendarPopup(true);
    // QSpinBox clamps setValue to its range. A stored number of 1000000, for example, would be
    // shown as 999999 and saved that way if Ok is pressed.
    seNpp_ = spin(this, "seNpp", 0, 999999);
    seNpach_ = spin(this, "seNpach", 0, 120);
    seNds_ = spin(this, "seNds", 0, 120);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    for (QWidget* w : std::initializer_list<QWidget*>{edDatwh_, seNpp_, seNpach_, seNds_}) {
        w->setMinimumWidth(140);
    }
    form->addRow(QStringLiteral("Дата входа"), edDatwh_);
    form->addRow(QStringLiteral("Номер документа"), seNpp_);
    form->addRow(QStringLiteral("Номер пачки"), seNpach_);
    form->addRow(QStringLiteral("НДС"), seNds_);
    return page(form);
}

QWidget* TfrmConfig::buildConnection() {
    rbBink_ = radio(this, "rbBink", "BINK (модем)");
    rbFTP_ = radio(this, "rbFTP", "FTPS клиент");
    QGroupBox* transport = choiceGroup(this, "Транспорт", rbBink_, rbFTP_);
    // One signal is enough. Switching the exclusive pair toggles rbBink_ either way, so the modem
    // and FTP boxes swap on each change.
    connect(rbBink_, &QRadioButton::toggled, this, [this] { applyRules(); });

    auto* sending = new QGroupBox(QStringLiteral("При передаче"), this);
    cbD_ = check(sending, "cbD", "Запрашивать подтв. на отправку плат. докум.");
    cbAutoLink_ = check(sending, "cbAutoLink", "Пропустить запрос, если почтовый ящик пуст");
    // The auto-link option only applies when confirmation is asked, so applyRules enables it only
    // while cbD_ is checked.
    connect(cbD_, &QCheckBox::toggled, this, [this] { applyRules(); });
    auto* sl = new QVBoxLayout(sending);
    sl->addWidget(cbD_);
    sl->addWidget(cbAutoLink_);

    auto* receiving = new QGroupBox(QStringLiteral("При приеме показывать"), this);
    cbShowP_ = check(receiving, "cbShowP", "Письма");
    cbShowV_ = check(receiving, "cbShowV", "Выписки");
    cbShowK_ = check(receiving, "cbShowK", "Квитанции");
    cbShowPl_ = check(receiving, "cbShowPl", "Плат. докум. из банка");
    auto* rl = new QGridLayout(receiving);
    rl->addWidget(cbShowP_, 0, 0);
    rl->addWidget(cbShowV_, 0, 1);
    rl->addWidget(cbShowK_, 1, 0);
    rl->addWidget(cbShowPl_, 1, 1);

    gbModem_ = named(new QGroupBox(QStringLiteral("Модем"), this), "gbModem");
    edTelBank_ = lineEdit(gbModem_, "edTelBank", 50);
    cbBaud_ = named(new QComboBox(gbModem_), "cbBaud");
    for (const int rate : kBaudRates) cbBaud_->addItem(QString::number(rate));
    cbPort_ = named(new QComboBox(gbModem_), "cbPort");
    // Ports COM1 to COM4 sit at indexes 0 to 3. showValues subtracts 1 from the stored port and
    // collect adds it back, so port 2 is index 1.
    for (int i = 1; i <= 4; ++i) cbPort_->addItem(QStringLiteral("COM%1:").arg(i));
    auto* ml = new QFormLayout(gbModem_);
    ml->addRow(QStringLiteral("Телефон банка"), edTelBank_);
    ml->addRow(QStringLiteral("Скорость модема"), cbBaud_);
    ml->addRow(QStringLiteral("Порт"), cbPort_);

    gbFtp_ = named(new QGroupBox(QStringLiteral("FTP"), this), "gbFtp");
    edFtpHost_ = lineEdit(gbFtp_, "edFtpHost", 50);
    seFtpPort_ = spin(gbFtp_, "seFtpPort", 1, 9999);
    cbPassive_ = check(gbFtp_, "cbPassive", "Пассивный режим");
    cbNat_ = check(gbFtp_, "cbNat", "Поддержка NAT");
    cbProxy_ = check(gbFtp_, "cbProxy", "Proxy");
    btnInter_ = named(new QPushButton(QStringLiteral("Настройка подключения к Интернет"), gbFtp_),
                      "btnInter");
    btnProxy_ = named(new QPushButton(QStringLiteral("Настройка Proxy"), gbFtp_), "btnProxy");
    connect(cbProxy_, &QCheckBox::toggled, this, [this] { applyRules(); });
    // Runs a dialog hook with this dialog as parent and shows an Error from it through the prompt.
    // The settings dialog stays open and the exception goes no further.
    const auto guarded = [this](const std::function<void(QWidget*)>& dialog) {
        try {
            if (dialog) dialog(this);
        } catch (const Error& e) {
            prompt_.error("Ошибка", e.what());
        }
    };
    connect(btnInter_, &QPushButton::clicked, this, [this, guarded] { guarded(interDialog); });
    connect(btnProxy_, &QPushButton::clicked, this, [this, guarded] { guarded(proxyDialog); });

    // How the server's certificate is checked.
    edFtpCaFile_ = lineEdit(gbFtp_, "edFtpCaFile");
    edFtpCaFile_->setToolTip(QStringLiteral(
        "Файл сертификата удостоверяющего центра банка (PEM), которым проверяется сертификат "
        "FTP-сервера. Имя без пути ищется в папке программы."));
    btnFtpCaFile_ = named(new QToolButton(gbFtp_), "btnFtpCaFile");
    btnFtpCaFile_->setText(QStringLiteral("..."));
    btnFtpCaFile_->setToolTip(QStringLiteral("Выбрать файл сертификата"));
    cbFtpSystemCa_ = check(gbFtp_, "cbFtpSystemCa", "Проверять по сертификатам системы");
    cbFtpSystemCa_->setToolTip(QStringLiteral(
        "Проверять сертификат FTP-сервера по сертификатам, установленным в системе. Если не "
        "указан ни файл сертификата, ни этот флажок, ключ сервера перед первым входом "
        "сверяется с указанным ниже или показывается оператору, затем запоминается, и при его "
        "смене соединение отклоняется."));
    edFtpServerKey_ = lineEdit(gbFtp_, "edFtpServerKey");
    edFtpServerKey_->setToolTip(QStringLiteral(
        "Отпечаток SHA-256 сертификата FTP-сервера (или ключ вида sha256//...), который банк "
        "сообщил вместе с параметрами подключения. Сервер с другим ключом будет отклонен до "
        "передачи пароля. Если поле пустое, отпечаток показывается при первом сеансе связи для "
        "подтверждения."));
    cbFtpOldTls_ = check(gbFtp_, "cbFtpOldTls", "Разрешить старые версии TLS");
    cbFtpOldTls_->setToolTip(QStringLiteral(
        "Разрешить TLS 1.0 и 1.1 для старого сервера банка. Ослабляет защиту соединения: "
        "включайте, только если сервер банка не поддерживает TLS 1.2."));
    // Returns the chosen path, or an empty string when the file dialog is cancelled. The click
    // handler then leaves the field untouched.
    pickCaFile = [this](const std::string& start) {
        const auto picked = ui::pickOpenFile(
            this, QStringLiteral("Файл сертификата"),
            {QStringLiteral("Сертификаты (*.pem *.crt *.cer)"), QStringLiteral("Все файлы (*)")},
            toQString(start));
        return picked ? picked->path.string() : std::string();
    };
    // The picker starts in the program folder, or at the current file taken relative to it. If the
    // field holds an absolute path, operator/ gives that path itself.
    connect(btnFtpCaFile_, &QToolButton::clicked, this, [this] {
        const std::string current = toStd(edFtpCaFile_->text().trimmed());
        const fs::path start =
            current.empty() ? stores_.layout.programDir : stores_.layout.programDir / current;
        if (!pickCaFile) return;
        const std::string chosen = pickCaFile(start.string());
        // The chosen file is stored in the form ftpCaFileSetting derives from the layout, not
        // necessarily as the full path picked.
        if (!chosen.empty())
            edFtpCaFile_->setText(toQString(ftpCaFileSetting(stores_.layout, chosen)));
    });
    // textChanged fires for setText as well, so loading a CA file name in showValues already
    // updates the dependent check box and key field.
    connect(edFtpCaFile_, &QLineEdit::textChanged, this, [this] { applyRules(); });
    connect(cbFtpSystemCa_, &QCheckBox::toggled, this, [this] { applyRules(); });

    auto* fl = new QGridLayout(gbFtp_);
    fl->addWidget(new QLabel(QStringLiteral("Хост"), gbFtp_), 0, 0);
    fl->addWidget(edFtpHost_, 0, 1, 1, 3);
    fl->addWidget(new QLabel(QStringLiteral("Порт"), gbFtp_), 1, 0);
    fl->addWidget(seFtpPort_, 1, 1);
    fl->addWidget(cbPassive_, 1, 2);
    fl->addWidget(cbNat_, 1, 3);
    fl->addWidget(btnInter_, 2, 0, 1, 2);
    fl->addWidget(cbProxy_, 2, 2);
    fl->addWidget(btnProxy_, 2, 3);
    fl->addWidget(new QLabel(QStringLiteral("Сертификат банка"), gbFtp_), 3, 0);
    auto* caRow = new QHBoxLayout;
    caRow->addWidget(edFtpCaFile_);
    caRow->addWidget(btnFtpCaFile_);
    fl->addLayout(caRow, 3, 1, 1, 3);
    fl->addWidget(cbFtpSystemCa_, 4, 1, 1, 2);
    fl->addWidget(cbFtpOldTls_, 4, 3);
    fl->addWidget(new QLabel(QStringLiteral("Ключ сервера"), gbFtp_), 5, 0);
    fl->addWidget(edFtpServerKey_, 5, 1, 1, 3);

    auto* l = new QVBoxLayout;
    l->addWidget(transport);
    auto* row = new QHBoxLayout;
    row->addWidget(sending);
    row->addWidget(receiving);
    l->addLayout(row);
    l->addWidget(gbModem_);
    l->addWidget(gbFtp_);
    l->addStretch();
    return page(l);
}

QWidget* TfrmConfig::buildProtection() {
    rbKey1_ = radio(this, "rbKey1", "1");
    rbKey2_ = radio(this, "rbKey2", "2");
    QGroupBox* keys = choiceGroup(this, "Количество типов ЭЦП", rbKey1_, rbKey2_);

    auto* protection = new QGroupBox(QStringLiteral("Защита файлов"), this);
    rbNone_ = radio(protection, "RadioButton1", "Нет");
    rbInternal_ = radio(protection, "RadioButton2", "Внутренняя");
    rbExternal_ = radio(protection, "RadioButton3", "Внешняя");
    // Nobody can pick "Нет" by hand. showValues still checks it when the stored code type is "1",
    // and collect then keeps "1".
    rbNone_->setEnabled(false);
    for (QRadioButton* b : {rbNone_, rbInternal_, rbExternal_}) {
        connect(b, &QRadioButton::toggled, this, [this] { applyRules(); });  // RadioButton3Click
    }
    lbCode_ = new QLabel(QStringLiteral("Команда шифрования"), protection);
    lbDecode_ = new QLabel(QStringLiteral("Команда расшифрования"), protection);
    edCode_ = lineEdit(protection, "edCodeCommand", 1024);
    edDecode_ = lineEdit(protection, "edDeCodeCommand", 1024);
    // The tooltip says the command takes two %s placeholders, the source file first and the result
    // file second. The decode field uses the same text.
    edCode_->setToolTip(QStringLiteral("Первое %s — исходный файл, второе — файл результата"));
    edDecode_->setToolTip(edCode_->toolTip());
    auto* pl = new QGridLayout(protection);
    pl->addWidget(rbNone_, 0, 0);
    pl->addWidget(rbInternal_, 0, 1);
    pl->addWidget(rbExternal_, 0, 2);
    pl->addWidget(lbCode_, 1, 0);
    pl->addWidget(edCode_, 1, 1, 1, 2);
    pl->addWidget(lbDecode_, 2, 0);
    pl->addWidget(edDecode_, 2, 1, 1, 2);

    auto* note = new QLabel(QStringLiteral("Данный параметр изменяет Администратор только по "
                                           "согласованию с банком"),
                            this);
    note->setWordWrap(true);
    auto* l = new QVBoxLayout;
    l->addWidget(keys);
    l->addWidget(protection);
    l->addWidget(note);
    l->addStretch();
    return page(l);
}

QWidget* TfrmConfig::buildPrinting() {
    rbPreview_ = radio(this, "ViewRBtn1", "Печать с обязательным просмотром");
    rbFast_ = radio(this, "ViewRBtn2", "Быстрая печать (без просмотра)");
    // One connection covers both buttons, because rbPreview_ toggles whichever of the pair is
    // picked.
    connect(rbPreview_, &QRadioButton::toggled, this, [this] { applyRules(); });  // ViewRBtn1Click
    auto* view = new QGroupBox(QStringLiteral("Просмотр"), this);
    // Moving both radio buttons into the box keeps them exclusive only with each other, apart from
    // the "one/all" pairs further down the page.
    rbPreview_->setParent(view);
    rbFast_->setParent(view);
    cbFastPlt_ = check(view, "cbFastPlt", "платежных документов в банк");
    cbFastBnk_ = check(view, "cbFastBnk", "платежных документов из банка");
    cbFastTxt_ = check(view, "cbFastTxt", "текстовых документов");
    auto* vl = new QVBoxLayout(view);
    vl->addWidget(rbPreview_);
    vl->addWidget(rbFast_);
    for (QCheckBox* b : {cbFastPlt_, cbFastBnk_, cbFastTxt_}) {
        // The three fast-print options are indented under the radio buttons. applyRules enables
        // them only while fast printing is chosen.
        auto* indent = new QHBoxLayout;
        indent->addSpacing(24);
        indent->addWidget(b);
        vl->addLayout(indent);
    }
    cbMultiSelect_ = check(this, "cbMultiSelect", "Выбор нескольких плат. документов");
    rbBankOne_ = radio(this, "rbBankOne", "Печатать текущую");
    rbBankAll_ = radio(this, "rbBankAll", "Печатать все");
    rbKliOne_ = radio(this, "rbKliOne", "Печатать текущую");
    rbKliAll_ = radio(this, "rbKliAll", "Печатать все");
    auto* l = new QVBoxLayout;
    l->addWidget(view);
    l->addWidget(cbMultiSelect_);
    l->addWidget(choiceGroup(this, "Справочник банков", rbBankOne_, rbBankAll_));
    l->addWidget(choiceGroup(this, "Справочник корреспондентов", rbKliOne_, rbKliAll_));
    l->addStretch();
    return page(l);
}

QWidget* TfrmConfig::buildExtra() {
    cbPlatFromBank_ = check(this, "cbPlatFromBank", "- \"Документы из  банка\"");
    cbNoSrok_ = check(this, "cbSrokPlt", "Не проставлять срок платежа");
    cbSantCard_ = check(this, "cbSantCard", "- \"Сант-Карт\"");
    cbZip_ = check(this, "cbZip", "Упаковывать платежные документы в ZIP");
    cbSelfDocs_ = check(this, "cbSelfDocs", "- \"Собственные документы\"");
    cbNdsNalog_ = check(this, "cbNDSNalog", "Рассчитывать НДС для налоговых платежей");
    cbShowKeys_ = check(this, "cbShowKeys", "Запрашивать ключи при обмене");
    cbShowReestr_ = check(this, "cbShowReestr", "- \"Отчет Реестр платежей\"");
    cbShowFreeDocs_ = check(this, "cbShowFreeDocs", "- \"Документы произвольн. типа\"");
    cbStartIndex_ = check(this, "cbStartIndex", "Индексировать архив при старте");
    cbClearFree_ = check(this, "cbClearFreeDocs",
                         "Очистка документов произвольного типа по истечении 30 дней");
    btnReadReestr_ =
        named(new QPushButton(QStringLiteral("Загрузить из реестра"), this), "btnReadReestr");
    connect(btnReadReestr_, &QPushButton::clicked, this, [this] { btnReadReestrClick(); });
    auto* l = new QVBoxLayout;
    for (QCheckBox* b :
         {cbPlatFromBank_, cbNoSrok_, cbSantCard_, cbZip_, cbSelfDocs_, cbNdsNalog_, cbShowKeys_,
          cbShowReestr_, cbShowFreeDocs_, cbStartIndex_, cbClearFree_}) {
        l->addWidget(b);
    }
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(btnReadReestr_);
    l->addLayout(row);
    l->addStretch();
    return page(l);
}

QWidget* TfrmConfig::buildCurrency() {
    // The currency is shown read-only and is not read back in collect. The text is composed in
    // showValues.
    edCurrency_ = shown(this, "edCurrency");
    edFullName_ = lineEdit(this, "edFullName", 254);
    edAdr_ = lineEdit(this, "edAdrPl", 100);
    edCity_ = lineEdit(this, "edCityPl", 100);
    edOkpo_ = lineEdit(this, "edOkpoPl", 10);
    auto* contacts = new QGroupBox(QStringLiteral("В случае необходимости связаться с "), this);
    edFio1_ = lineEdit(contacts, "edFio1", 30);
    edTel1_ = lineEdit(contacts, "edTel1", 30);
    edFio2_ = lineEdit(contacts, "edFio2", 30);
    edTel2_ = lineEdit(contacts, "edTel2", 30);
    auto* cl = new QGridLayout(contacts);
    cl->addWidget(new QLabel(QStringLiteral("ФИО"), contacts), 0, 0);
    cl->addWidget(new QLabel(QStringLiteral("Телефон"), contacts), 0, 1);
    cl->addWidget(edFio1_, 1, 0);
    cl->addWidget(edTel1_, 1, 1);
    cl->addWidget(edFio2_, 2, 0);
    cl->addWidget(edTel2_, 2, 1);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Валюта"), edCurrency_);
    form->addRow(QStringLiteral("Полное наименование"), edFullName_);
    form->addRow(QStringLiteral("Адрес"), edAdr_);
    form->addRow(QStringLiteral("Город, страна"), edCity_);
    form->addRow(QStringLiteral("ОКПО"), edOkpo_);
    form->addRow(contacts);
    return page(form);
}

QWidget* TfrmConfig::buildExchange() {
    cbImport_ = check(this, "cbImport", "Импорт документов");
    cb1C_ = check(this, "cb1C", "Обмен с 1С");
    cbSaldo_ = check(this, "cbSaldoQuery", "Запрашивать вх. остаток при выгрузке в 1С");
    auto* l = new QVBoxLayout;
    l->addWidget(cbImport_);
    l->addWidget(cb1C_);
    l->addWidget(cbSaldo_);
    l->addStretch();
    return page(l);
}

// Puts every field of v on screen. Radio buttons take the two-way and three-way codes here, and
// collect reverses them. Signals fire along the way, so the constructor and btnReadReestrClick
// still finish with applyRules.
void TfrmConfig::showValues(const ConfigValues& v) {
    edPlat1_->setText(toQString(v.plat1));
    edInn_->setText(toQString(v.inn));
    edKpp_->setText(toQString(v.kpp));
    edAccount_->setText(toQString(v.account));
    edBic_->setText(toQString(v.bic));
    edCorr_->setText(toQString(v.corrAccount));
    edBank_->setText(toQString(v.bank));
    edRegion_->setText(toQString(v.region));
    edOkato_->setText(toQString(v.okato));
    edMaster1_->setText(toQString(v.master1));
    edMaster2_->setText(toQString(v.master2));
    cbTypeCl_->setCurrentIndex(v.typeCl);
    edCodeBic_->setText(toQString(v.codeBic));
    for (int i = 0; i < kFolderCount; ++i) edFolders_[i]->setText(toQString(v.folders[i]));
    // With no stored date, the field shows today's date. Saving then stores today.
    edDatwh_->setDate(v.datwh.isNull() ? QDate::currentDate() : ui::toQDate(v.datwh));
    seNpp_->setValue(static_cast<int>(v.npp));
    seNpach_->setValue(static_cast<int>(v.npach));
    seNds_->setValue(static_cast<int>(v.nds));
    (v.useBink ? rbBink_ : rbFTP_)->setChecked(true);
    cbD_->setChecked(v.showD);
    cbAutoLink_->setChecked(v.autoLink);
    cbShowP_->setChecked(v.showP);
    cbShowV_->setChecked(v.showV);
    cbShowK_->setChecked(v.showK);
    cbShowPl_->setChecked(v.showPl);
    edTelBank_->setText(toQString(v.telBank));
    // A stored baud rate missing from kBaudRates falls back to the 9600 entry.
    const int baud = cbBaud_->findText(QString::number(v.baud));
    if (baud >= 0) {
        cbBaud_->setCurrentIndex(baud);
    } else {
        cbBaud_->setCurrentIndex(cbBaud_->findText(QStringLiteral("9600")));
    }
    cbPort_->setCurrentIndex(v.port - 1);
    edFtpHost_->setText(toQString(v.ftpHost));
    seFtpPort_->setValue(static_cast<int>(v.ftpPort));
    cbPassive_->setChecked(v.passive);
    cbNat_->setChecked(v.useNat);
    cbProxy_->setChecked(v.useProxy);
    edFtpCaFile_->setText(toQString(v.ftpCaFile));
    cbFtpSystemCa_->setChecked(v.ftpSystemCa);
    edFtpServerKey_->setText(toQString(v.ftpServerKey));
    cbFtpOldTls_->setChecked(v.ftpOldTls);
    (v.typeKey == 1 ? rbKey2_ : rbKey1_)->setChecked(true);
    (v.codeType == "1" ? rbNone_ : v.codeType == "3" ? rbExternal_ : rbInternal_)->setChecked(true);
    edCode_->setText(toQString(v.codeCommand));
    edDecode_->setText(toQString(v.deCodeCommand));
    (v.preview ? rbPreview_ : rbFast_)->setChecked(true);
    cbFastPlt_->setChecked(v.fastPlt);
    cbFastBnk_->setChecked(v.fastBnk);
    cbFastTxt_->setChecked(v.fastTxt);
    cbMultiSelect_->setChecked(v.multiSelect);
    (v.bankAll ? rbBankAll_ : rbBankOne_)->setChecked(true);
    (v.kliDAll ? rbKliAll_ : rbKliOne_)->setChecked(true);
    cbPlatFromBank_->setChecked(v.platFromBank);
    cbNoSrok_->setChecked(v.noSrokPlt);
    cbSantCard_->setChecked(v.santCard);
    cbZip_->setChecked(v.zip);
    cbSelfDocs_->setChecked(v.selfDocs);
    cbNdsNalog_->setChecked(v.ndsNalog);
    cbShowKeys_->setChecked(v.showKeys);
    cbShowReestr_->setChecked(v.showReestr);
    cbShowFreeDocs_->setChecked(v.showFreeDocs);
    cbStartIndex_->setChecked(v.startIndex);
    cbClearFree_->setChecked(v.clearFreeDocs);
    // curName "X" with curLat "Y" shows as "X (Y)". With no curLat it shows just "X".
    edCurrency_->setText(toQString(v.curName + (v.curLat.empty() ? "" : " (" + v.curLat + ')')));
    edFullName_->setText(toQString(v.fullName));
    edAdr_->setText(toQString(v.adrPl));
    edCity_->setText(toQString(v.cityPl));
    edOkpo_->setText(toQString(v.okpoPl));
    edFio1_->setText(toQString(v.fio1));
    edTel1_->setText(toQString(v.tel1));
    edFio2_->setText(toQString(v.fio2));
    edTel2_->setText(toQString(v.tel2));
    cbImport_->setChecked(v.import);
    cb1C_->setChecked(v.oneC);
    cbSaldo_->setChecked(v.saldoQuery);
}

ConfigValues TfrmConfig::collect() const {
    // Starting from the loaded values carries over what has no editable widget. That covers the
    // read-only requisites, the currency name and anything LoadConfig returned that is not on
    // screen.
    ConfigValues v = loaded_;
    v.okato = toStd(edOkato_->text());
    v.master1 = toStd(edMaster1_->text());
    v.master2 = toStd(edMaster2_->text());
    v.typeCl = cbTypeCl_->currentIndex();
    v.codeBic = toStd(edCodeBic_->text());
    for (int i = 0; i < kFolderCount; ++i) v.folders[i] = toStd(edFolders_[i]->text());
    v.datwh = ui::toDate(edDatwh_->date());
    v.npp = seNpp_->value();
    v.npach = seNpach_->value();
    v.nds = seNds_->value();
    // Both transport flags come from the exclusive pair, so exactly one of them is true once
    // either button is checked.
    v.useBink = rbBink_->isChecked();
    v.useFtp = rbFTP_->isChecked();
    v.showD = cbD_->isChecked();
    v.autoLink = cbAutoLink_->isChecked();
    v.showP = cbShowP_->isChecked();
    v.showV = cbShowV_->isChecked();
    v.showK = cbShowK_->isChecked();
    v.showPl = cbShowPl_->isChecked();
    v.telBank = toStd(edTelBank_->text());
    v.baud = cbBaud_->currentText().toInt();
    v.port = cbPort_->currentIndex() + 1;
    // The host, CA file and server key are trimmed. Spaces pasted around them do not reach the
    // checks or the saved settings.
    v.ftpHost = toStd(edFtpHost_->text().trimmed());
    v.ftpPort = seFtpPort_->value();
    v.passive = cbPassive_->isChecked();
    v.useNat = cbNat_->isChecked();
    v.useProxy = cbProxy_->isChecked();
    v.ftpCaFile = toStd(edFtpCaFile_->text().trimmed());
    v.ftpSystemCa = cbFtpSystemCa_->isChecked();
    v.ftpServerKey = toStd(edFtpServerKey_->text().trimmed());
    v.ftpOldTls = cbFtpOldTls_->isChecked();
    // Key type 1 means two signature kinds (rbKey2_). Anything else is saved as 0.
    v.typeKey = rbKey2_->isChecked() ? 1 : 0;
    v.codeType = rbNone_->isChecked() ? "1" : rbExternal_->isChecked() ? "3" : "2";
    v.codeCommand = toStd(edCode_->text());
    v.deCodeCommand = toStd(edDecode_->text());
    v.preview = rbPreview_->isChecked();
    v.fastPlt = cbFastPlt_->isChecked();
    v.fastBnk = cbFastBnk_->isChecked();
    v.fastTxt = cbFastTxt_->isChecked();
    v.multiSelect = cbMultiSelect_->isChecked();
    v.bankAll = rbBankAll_->isChecked();
    v.kliDAll = rbKliAll_->isChecked();
    v.platFromBank = cbPlatFromBank_->isChecked();
    v.noSrokPlt = cbNoSrok_->isChecked();
    v.santCard = cbSantCard_->isChecked();
    v.zip = cbZip_->isChecked();
    v.selfDocs = cbSelfDocs_->isChecked();
    v.ndsNalog = cbNdsNalog_->isChecked();
    v.showKeys = cbShowKeys_->isChecked();
    v.showReestr = cbShowReestr_->isChecked();
    v.showFreeDocs = cbShowFreeDocs_->isChecked();
    v.startIndex = cbStartIndex_->isChecked();
    v.clearFreeDocs = cbClearFree_->isChecked();
    v.fullName = toStd(edFullName_->text());
    v.adrPl = toStd(edAdr_->text());
    v.cityPl = toStd(edCity_->text());
    v.okpoPl = toStd(edOkpo_->text());
    v.fio1 = toStd(edFio1_->text());
    v.tel1 = toStd(edTel1_->text());
    v.fio2 = toStd(edFio2_->text());
    v.tel2 = toStd(edTel2_->text());
    v.import = cbImport_->isChecked();
    v.oneC = cb1C_->isChecked();
    v.saldoQuery = cbSaldo_->isChecked();
    return v;
}

void TfrmConfig::applyRules() {
    // Only client kind index 3 shows the BIC label and field. The other kinds hide them.
    const bool kind3 = cbTypeCl_->currentIndex() == 3;
    lbBic_->setVisible(kind3);
    edCodeBic_->setVisible(kind3);
    cbAutoLink_->setEnabled(cbD_->isChecked());
    gbModem_->setVisible(rbBink_->isChecked());
    gbFtp_->setVisible(rbFTP_->isChecked());
    btnProxy_->setEnabled(cbProxy_->isChecked());
    // A certificate file takes precedence over the system's certificates.
    cbFtpSystemCa_->setEnabled(edFtpCaFile_->text().trimmed().isEmpty());
    // The server's key is what proves the server only where no authority does.
    edFtpServerKey_->setEnabled(edFtpCaFile_->text().trimmed().isEmpty() &&
                                !cbFtpSystemCa_->isChecked());
    // The encryption command labels and fields are visible only for external protection.
    const bool external = rbExternal_->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{lbCode_, lbDecode_, edCode_, edDecode_}) {
        w->setVisible(external);
    }
    const bool fast = rbFast_->isChecked();
    for (QCheckBox* b : {cbFastPlt_, cbFastBnk_, cbFastTxt_}) b->setEnabled(fast);
}

void TfrmConfig::showEvent(QShowEvent* event) {
    // Centering runs after the base class has shown the dialog, once its final size is known.
    QDialog::showEvent(event);
    ui::centreOnScreen(this);
}

bool TfrmConfig::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edOkato_) {
        if (event->type() == QEvent::FocusIn) {  // DBEdit5Enter
            // Deferred by one turn of the event loop, so it runs after the line edit's own focus
            // handling. Otherwise that handling would move the cursor over the selection of the
            // first character.
            QTimer::singleShot(0, edOkato_, [e = edOkato_] { e->setSelection(0, 1); });
        } else if (event->type() == QEvent::KeyPress) {  // DBEdit5KeyPress
            const QString text = static_cast<QKeyEvent*>(event)->text();
            // A printable non-digit such as 'a' beeps and is swallowed. Digits pass. Keys whose
            // text starts below 32, such as Backspace, and keys with no text, such as the arrows,
            // also reach the edit.
            if (!text.isEmpty() && text.at(0).unicode() >= 32 && !text.at(0).isDigit()) {
                prompt_.beep();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Maps the field names used in check results to the widget to focus. An unknown name gives null,
// and btSaveClick then only turns the page.
QWidget* TfrmConfig::fieldWidget(const std::string& field) const {
    if (field == "OKATO") return edOkato_;
    if (field == "NPP") return seNpp_;
    if (field == "NPACH") return seNpach_;
    if (field == "NDS") return seNds_;
    if (field == "DATWH") return edDatwh_;
    if (field == "FTPPORT") return seFtpPort_;
    if (field == "FTPCAFILE") return edFtpCaFile_;
    if (field == "FTPSERVERKEY") return edFtpServerKey_;
    return nullptr;
}

void TfrmConfig::btSaveClick() {
    const ConfigValues v = collect();
    // The checks run in order: general values, then the CA file against the layout, then the
    // server key. Each runs only if the one before it found nothing, so at most one problem is
    // reported per click.
    auto problem = CheckConfig(v);
    if (!problem) problem = CheckFtpCaFile(stores_.layout, v);
    if (!problem) problem = CheckFtpServerKey(v);
    if (problem) {
        prompt_.error("Ошибка", problem->text);
        // Turns to the page the problem names, so the focused field is actually visible.
        pages_->setCurrentIndex(problem->page);
        if (QWidget* w = fieldWidget(problem->field)) w->setFocus();
        return;
    }
    try {
        // If SaveConfig throws, the error is shown, the dialog stays open and nothing is accepted.
        saved_ = SaveConfig(stores_, v);
    } catch (const Error& e) {
        prompt_.error("Ошибка", e.what());
        return;
    }
    if (!saved_->foldersForNextStart.empty()) {
        // Each folder that takes effect at the next start goes on its own line under the fixed
        // text.
        std::string text = kFoldersNextStartText;
        for (const std::string& f : saved_->foldersForNextStart) text += "\n" + f;
        prompt_.info("Конфигурация программы", text);
    }
    accept();
}

void TfrmConfig::btnReadReestrClick() {
    if (prompt_.ask(PromptIcon::Question, "Внимание",
                    "Вы действительно хотите загрузить настройки из реестра?",
                    PromptButton::Yes | PromptButton::No) != PromptButton::Yes) {
        return;
    }
    try {
        // The import starts from the screen as it stands, so unsaved edits survive wherever the
        // registry store sets nothing. If the import throws, showValues never runs and the screen
        // stays as it was.
        ConfigValues v = collect();
        ImportFromRegistryStore(registryStorePath(), v);
        showValues(v);
        applyRules();
    } catch (const Error& e) {
        prompt_.error("Ошибка", e.what());
    }
}

std::optional<ConfigSaved> showConfigDialog(QWidget* parent, const ConfigStores& stores,
                                            const std::string& user, Prompt& prompt) {
    TfrmConfig dlg(stores, user, prompt, parent);
    // Cancel or closing the window gives nullopt. Only an accepted dialog, which means a
    // successful SaveConfig, returns saved_.
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return dlg.saved();
}

}  // namespace lv::core
