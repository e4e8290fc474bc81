#include "core/forms/start_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <exception>
#include <functional>
#include <map>
#include <span>

#include "core/forms/exit_dlg.h"
#include "core/forms/login_dialog.h"
#include "core/forms/main_clock.h"
#include "core/forms/main_speed_bar.h"
#include "core/forms/set_date_form.h"
#include "core/forms/titul_form.h"
#include "core/startup/not_built.h"
#include "core/storage/data_module.h"
#include "core/text/text_helpers.h"
#include "platform/base/error.h"
#include "platform/base/ini.h"
#include "platform/base/text.h"
#include "platform/ui/file_pick.h"

namespace lv::core {

namespace fs = std::filesystem;

namespace {

QString q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The frames of the icon in the notification area: a plate with an arc that turns.
QIcon trayFrame(int frame) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(30, 90, 160));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, 28, 28), 6, 6);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(8, 8, 16, 16), -frame * 30 * 16, 240 * 16);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(9);
    p.setFont(f);
    p.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("ЛВ"));
    return QIcon(pm);
}

}  // namespace

TStartForm::TStartForm(TDM& dm, Prompt& prompt, QWidget* parent)
    : QMainWindow(parent), dm_(dm), prompt_(prompt) {
    setObjectName(QStringLiteral("StartForm"));
    setWindowTitle(q(kStartFormCaption));
    QFont f = font();
    f.setPixelSize(16);
    setFont(f);

    loginDialog = &showLoginDialog;
    unlockDialog = &showUnlockDialog;

    buildMenus();

    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("SpeedStrip"));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(2, 1, 4, 1);
    row->setSpacing(4);
    speedBar_ = new TMainSpeedBar;
    clock_ = new TMainClock;
    row->addWidget(speedBar_);
    row->addStretch(1);
    row->addWidget(clock_);
    setCentralWidget(strip);
    buildSpeedBar();

    // The pop-up menu of the speed bar.
    sbarPopup_ = new QMenu(this);
    sbarPopup_->setObjectName(QStringLiteral("SBarPopupMenu"));
    QAction* customize = sbarPopup_->addAction(q("Настроить..."));
    customize->setObjectName(QStringLiteral("CustomizePItem"));
    actions_["CustomizePItem"] = customize;
    commandOfItem_["CustomizePItem"] = "CustomizeMItem";
    commandItems_.push_back("CustomizePItem");
    connect(customize, &QAction::triggered, this, [this] { runCommand("CustomizePItem"); });
    QAction* clockItem = sbarPopup_->addAction(q("Часы"));
    clockItem->setObjectName(QStringLiteral("ClockPItem"));
    clockItem->setCheckable(true);
    clockItem->setChecked(true);
    actions_["ClockPItem"] = clockItem;
    connect(clockItem, &QAction::toggled, this, [this](bool on) {
        setClockShown(on);
        savePlacement();
    });
    strip->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(strip, &QWidget::customContextMenuRequested, this,
            [this, strip](const QPoint& at) { sbarPopup_->popup(strip->mapToGlobal(at)); });
    connect(speedBar_, &TMainSpeedBar::layoutChanged, this, [this] { savePlacement(); });

    buildTray();
}

TStartForm::~TStartForm() = default;

// ---------------------------------------------------------------- menus

QMenu* TStartForm::addMenu(QMenu* parent, const char* name, const QString& caption) {
    QMenu* m = parent != nullptr ? parent->addMenu(caption) : menuBar()->addMenu(caption);
    m->setObjectName(QString::fromLatin1(name));
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    menus_[name] = m;
    actions_[name] = m->menuAction();
    return m;
}

QAction* TStartForm::addItem(QMenu* menu, const char* name, const QString& caption,
                             const char* command) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    actions_[name] = a;
    const std::string item = name;
    if (command != nullptr) commandOfItem_[item] = command;
    if (item != "ClockPItem") commandItems_.push_back(item);
    connect(a, &QAction::triggered, this, [this, item] { runCommand(item); });
    return a;
}

void TStartForm::addSeparator(QMenu* menu, const char* name) {
    QAction* s = menu->addSeparator();
    if (name != nullptr) {
        s->setObjectName(QString::fromLatin1(name));
        actions_[name] = s;
    }
}

// One entry of a menu table: a menu opens a level that its End closes; an item may run the
// command of another item (the speed bar's drop-down repeats items of the menus).
struct StartMenuEntry {
    enum Kind { Menu, Item, Separator, End };
    Kind kind;
    const char* name = nullptr;  // the component name; a separator may have none
    const char* caption = nullptr;
    const char* command = nullptr;
};

namespace {

using E = StartMenuEntry;

// The main menu. Every menu and item is reached from the keyboard: each caption marks a letter
// of its own within its menu (Alt and the letter of a menu, then the letter of an item).
constexpr StartMenuEntry kMainMenu[] = {
    {E::Menu, "DocsMenu", "&Документы"},
    {E::Item, "PlatToBankMItem", "&Платежные документы в банк"},
    {E::Item, "PlatFromBankMItem", "Платежные документы  &из банка"},
    {E::Item, "itCurrencyDoc", "Платежные ва&лютные поручения в банк"},
    {E::Menu, "itOtherCurrencyDoc", "Прочие валютные &документы"},
    {E::Item, "itTextCurDoc", "&Документы в произвольном формате"},
    {E::Item, "itCurFromBank", "&Валютные документы из банка"},
    {E::End},
    {E::Menu, "nFreeDocs", "П&роизвольные документы"},
    {E::Item, "nFreeDocsToBank", "Документы &в банк"},
    {E::Item, "nFreeDocsFromBank", "Документы &из банка"},
    {E::End},
    {E::Separator, "LineSelfItem"},
    {E::Item, "SelfDocsMItem", "&Собственные документы"},
    {E::Item, "ArxivMItem", "&Архив собственных документов"},
    {E::Item, "ArxivBankMItem", "Архив документов из &банка"},
    {E::Separator},
    {E::Item, "ArxVipiskiMItem", "&Выписки"},
    {E::Item, "AllFBank", "Архив пис&ем "},
    {E::Item, "KFBankItem", "Архив &квитанций"},
    {E::Item, "TextDocsToBankMItem", "&Текстовые  документы в банк"},
    {E::Separator},
    {E::Item, "ImportDocsMItem", "И&мпорт документов"},
    {E::Item, "Item1c", "&Обмен данными с 1С"},
    {E::Menu, "itSantCard", "СА&НТ-КАРТ"},
    {E::Item, "N6", "&Файлы со списками"},
    {E::Item, "N12", "&Квитанции о приеме"},
    {E::End},
    {E::Separator},
    {E::Item, "ExitMItem", "Вы&ход"},
    {E::End},

    {E::Menu, "SpravMenu", "&Справочники"},
    {E::Item, "SprKlientMItem", "Справочник &партнеров"},
    {E::Item, "SprBankMItem", "Справочник &банков"},
    {E::Item, "SprNazPlat", "Справочник &назначений платежа"},
    {E::Separator},
    {E::Item, "SprBudKlass", "Справочник &кодов бюджетной классификации"},
    {E::Item, "SprOsnov", "Справочник &оснований платежа"},
    {E::Item, "SprTip", "Справочник &типов платежа"},
    {E::Item, "SptStat", "Справочник показателей &статуса плательщика"},
    {E::End},

    {E::Menu, "nReports", "&Отчеты"},
    {E::Item, "nDebetReestr", "&Реестр расходных операций"},
    {E::End},

    {E::Menu, "ServiseMenu", "Се&рвис"},
    {E::Item, "ConfigMItem", "&Конфигурация программы"},
    {E::Item, "CustomizeMItem", "&Панель инструментов"},
    {E::Separator},
    {E::Item, "ReIndexMItem", "Проверка &информации (переиндексация)"},
    {E::Item, "ViewModemLogMItem", "Просмотр протокола работы &модема"},
    {E::Item, "ViewFTPLogMItem", "Просмотр протокола работы FTP к&лиента"},
    {E::Separator},
    {E::Item, "CreateArxMItem", "&Создание резервной копии"},
    {E::Item, "RestoreArxMItem", "&Восстановление с копий"},
    {E::Separator},
    {E::Menu, "AdminUtilsSMenu", "&Администрирование"},
    {E::Item, "ClrArhItem", "&Очистка архива документов"},
    {E::Item, "FRDesignerMItem", "&Редактор отчетов"},
    {E::Separator},
    {E::Item, "ConverSprKlidMItem", "&Конвертация справочника партнеров"},
    {E::Item, "ConverArxDokMItem", "Конвертация &архива плат. документов"},
    {E::End},
    {E::Item, "nShortLV", "Создание нового &ярлыка для программы"},
    {E::Separator},
    {E::Item, "NewUserMItem", "Ввод &нового пользователя"},
    {E::Item, "EditUserMItem", "&Редактирование пользователей"},
    {E::Item, "ChangePasswMItem", "Смена пар&оля"},
    {E::Separator},
    {E::Item, "LockMItem", "&Блокировка программы"},
    {E::End},

    {E::Menu, "CommMenu", "О&бмен"},
    {E::Item, "LinkBankMItem", "&Связь с банком"},
    {E::Item, "PriemMItem", "&Проверка каталога приема"},
    {E::Separator},
    {E::Menu, "QuerySubMenu", "&Запрос данных из банка"},
    {E::Item, "QueryDocMItem", "&Запрос архива документов"},
    {E::End},
    {E::Separator},
    {E::Item, "RegMenuItem", "&Регистрация..."},
    {E::End},

    {E::Menu, "HelpMenu", "Спра&вка"},
    {E::Item, "HelpContentsMItem", "&Работа с программой"},
    {E::Separator},
    {E::Item, "AboutMItem", "&О программе..."},
    {E::End},
};

// The directories drop-down of the speed bar.
constexpr StartMenuEntry kDirectoriesPopup[] = {
    {E::Item, "SprKlientPItem", "Справочник партнеров", "SprKlientMItem"},
    {E::Item, "SprBankPItem", "Справочник банков", "SprBankMItem"},
    {E::Item, "SprNaznPltPItem", "Справочник назначений платежа", "SprNazPlat"},
    {E::Separator},
    {E::Item, "N19", "Справочник кодов бюджетной классификации", "SprBudKlass"},
    {E::Item, "N20", "Справочник оснований платежа", "SprOsnov"},
    {E::Item, "N21", "Справочник типов платежа", "SprTip"},
    {E::Item, "N22", "Справочник показателей статуса плательщика", "SptStat"},
};

}  // namespace

void TStartForm::addEntries(QMenu* top, std::span<const StartMenuEntry> entries) {
    std::vector<QMenu*> open{top};
    for (const StartMenuEntry& e : entries) {
        switch (e.kind) {
            case E::Menu:
                open.push_back(addMenu(open.back(), e.name, q(e.caption)));
                break;
            case E::Item:
                addItem(open.back(), e.name, q(e.caption), e.command);
                break;
            case E::Separator:
                addSeparator(open.back(), e.name);
                break;
            case E::End:
                open.pop_back();
                break;
        }
    }
}

void TStartForm::buildMenus() {
    menuBar()->setObjectName(QStringLiteral("MainMenu1"));
    addEntries(nullptr, kMainMenu);
    QAction* contents = actions_.at("HelpContentsMItem");
    contents->setShortcut(QKeySequence(Qt::Key_F1));
    contents->setEnabled(false);

    directoriesPopup_ = new QMenu(this);
    directoriesPopup_->setObjectName(QStringLiteral("RxPopupMenu1"));
    addEntries(directoriesPopup_, kDirectoriesPopup);
}

void TStartForm::buildSpeedBar() {
    struct SpeedItem {
        const char* name;
        const char* caption;
        const char* sign;
        QColor colour;
        bool shown;
        const char* command;  // the menu item it runs, or null for its own
    };
    const QColor docs(36, 104, 178), dirs(46, 139, 87), service(120, 96, 168), comm(196, 120, 24);
    // Each item runs its menu item's command, or its own under its name.
    const auto addItems = [this](std::span<const SpeedItem> items) {
        for (const SpeedItem& s : items) {
            if (s.command != nullptr) commandOfItem_[s.name] = s.command;
            const std::string name = s.name;
            commandItems_.push_back(name);
            speedBar_->addItem(name, q(s.caption), speedIcon(q(s.sign), s.colour), s.shown,
                               [this, name] { runCommand(name); });
        }
    };
    const SpeedItem docItems[] = {
        {"PlatToBankSItem", "Платежные документы в банк", "₽→", docs, true, "PlatToBankMItem"},
        {"PlatFBankSItem", "Платежные документы из банка", "→₽", docs, false,
         "PlatFromBankMItem"},
        {"ArxPlatSItem", "Архив собственных документов", "А", docs, true, "ArxivMItem"},
        {"ArxBPlatSItem", "Архив документов из банка", "АБ", docs, false, "ArxivBankMItem"},
        {"LettersSItem", "Письма", "✉", docs, false, nullptr},
        {"VipiskaSItem", "Выписки", "В", docs, true, "ArxVipiskiMItem"},
        {"DocsFBankSItem", "Текстовые документы из банка", "Т", docs, true, "AllFBank"},
        {"TextDocsToBankSItem", "Текстовые документы в банк", "Т→", docs, false,
         "TextDocsToBankMItem"},
        {"It1C", "Обмен с 1С", "1С", docs, false, "Item1c"},
        {"ExitSItem", "Выход из программы", "✕", QColor(190, 40, 40), true, "ExitMItem"},
    };
    speedBar_->addSection(q("Документы"));
    addItems(docItems);
    // The only command of the bar that no menu holds: without a key it would be the mouse's.
    speedBar_->setItemKey("LettersSItem", QKeySequence(Qt::CTRL | Qt::Key_L));
    speedBar_->addSection(q("Справочники"));
    speedBar_->addItem("SpravSItem", q("Все справочники"), speedIcon(q("☰"), dirs), true, {},
                       directoriesPopup_);
    const SpeedItem dirItems[] = {
        {"SKliDSItem", "Справочник партнеров", "П", dirs, true, "SprKlientMItem"},
        {"SBankSItem", "Справочник банков", "Б", dirs, true, "SprBankMItem"},
        {"SNaznSItem", "Справочник назначений платежа", "Н", dirs, true, "SprNazPlat"},
    };
    addItems(dirItems);
    speedBar_->addSection(q("Сервис"));
    const SpeedItem serviceItems[] = {
        {"ConfigSItem", "Конфигурация", "⚙", service, true, "ConfigMItem"},
        {"LockSItem", "Блокировка пограммы", "⊘", service, false, "LockMItem"},
        {"CreateCopySItem", "Создание резервной копии", "К", service, false, "CreateArxMItem"},
        {"RestoreSItem", "Воостановление с копий", "ВК", service, false, "RestoreArxMItem"},
    };
    addItems(serviceItems);
    speedBar_->addSection(q("Обмен"));
    const SpeedItem commItems[] = {
        {"LinkBankSItem", "Связь с банком", "⇄", comm, true, "LinkBankMItem"},
    };
    addItems(commItems);
}

void TStartForm::buildTray() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    tray_ = new QSystemTrayIcon(trayFrame(0), this);
    tray_->setObjectName(QStringLiteral("RxTrayIcon1"));
    tray_->setToolTip(q(kApplicationTitle));
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r != QSystemTrayIcon::DoubleClick) return;
        showNormal();
        raise();
        activateWindow();
    });
    trayTimer_.setInterval(50);
    connect(&trayTimer_, &QTimer::timeout, this, [this] {
        trayFrame_ = (trayFrame_ + 1) % 12;
        tray_->setIcon(trayFrame(trayFrame_));
    });
    tray_->show();
    trayTimer_.start();
}

// ---------------------------------------------------------------- state

void TStartForm::setRunState(const RunState& state) {
    runState_ = state;
    startupState_ = nullptr;
}

CryptoMode TStartForm::cryptoMode() const {
    return startupState_ != nullptr ? startupState_->CryptoMode : runState_.CryptoMode;
}

// ---------------------------------------------------------------- StartupWindows

void TStartForm::restorePlacement(const fs::path& mainIni, const std::string& section) {
    mainIni_ = mainIni;
    section_ = section;
    IniFile ini;
    try {
        ini.load(mainIni);
    } catch (const Error&) {
        return;  // unreadable settings: the default placement
    }
    const int w = ini.readInteger(section, "Width", 0);
    const int h = ini.readInteger(section, "Height", 0);
    if (w > 0 && h > 0) {
        setGeometry(ini.readInteger(section, "Left", 0), ini.readInteger(section, "Top", 0), w, h);
        placementRestored_ = true;
    }
    const bool clockOn = ini.readBool(section, "ClockPItem.Checked", true);
    action("ClockPItem")->setChecked(clockOn);
    setClockShown(ini.readBool(section, "RxClock1.Visible", clockOn) && clockOn);
    speedBar_->applyLayoutText(QString::fromStdString(ini.readString(section, "SpeedBar1.Items")));
}

void TStartForm::savePlacement() const {
    if (mainIni_.empty()) return;
    try {
        IniFile ini;
        ini.load(mainIni_);
        const QRect g = geometry();
        ini.writeInteger(section_, "Left", g.x());
        ini.writeInteger(section_, "Top", g.y());
        ini.writeInteger(section_, "Width", g.width());
        ini.writeInteger(section_, "Height", g.height());
        ini.writeBool(section_, "ClockPItem.Checked", action("ClockPItem")->isChecked());
        ini.writeBool(section_, "RxClock1.Visible", !clock_->isHidden());
        ini.writeString(section_, "SpeedBar1.Items", speedBar_->layoutText().toStdString());
        ini.save(mainIni_);
    } catch (const Error&) {
        // The placement is a convenience: a settings file that cannot be written keeps the old.
    }
}

void TStartForm::setCaption(const std::string& caption) {
    setWindowTitle(QString::fromStdString(caption));
}

void TStartForm::setHelpFile(const std::optional<fs::path>& helpFile) {
    helpFile_ = helpFile;
    action("HelpContentsMItem")->setEnabled(helpFile.has_value());
}

void TStartForm::showTitle() {
    titul_ = std::make_unique<TfrmTitul>(this);
    titul_->show();
    titul_->repaint();
}

void TStartForm::hideTitle() {
    titul_.reset();
}

std::optional<Date> TStartForm::askWorkDate() {
    TfrmSetDate dlg(this);
    if (dlg.exec() != QDialog::Accepted || !dlg.dateSelected()) return std::nullopt;
    return dlg.date();
}

void TStartForm::setupMenus() {
    SetupMenus(readMenuContext(dm_.DSprMain, dm_.layout().mainIni, dm_.loggedUser(), cryptoMode()),
               *this);
}

std::optional<LoginCredentials> TStartForm::askLogin(const std::string& userName) {
    if (!loginDialog) return std::nullopt;
    return loginDialog(this, userName);
}

std::optional<std::string> TStartForm::askNewAdminPassword(const std::string& storedDigest) {
    if (!passwordDialog) return std::nullopt;
    return passwordDialog(this, storedDigest);
}

// ---------------------------------------------------------------- MenuItems

QAction* TStartForm::action(std::string_view item) const {
    const auto it = actions_.find(item);
    return it == actions_.end() ? nullptr : it->second;
}

QMenu* TStartForm::menu(std::string_view name) const {
    const auto it = menus_.find(name);
    return it == menus_.end() ? nullptr : it->second;
}

bool TStartForm::menuEnabled(std::string_view item) const {
    const QAction* a = action(item);
    return a != nullptr && a->isEnabled();
}

bool TStartForm::menuVisible(std::string_view item) const {
    const QAction* a = action(item);
    return a != nullptr && a->isVisible();
}

bool TStartForm::speedItemVisible(std::string_view item) const {
    return speedBar_->itemAvailable(std::string(item));
}

void TStartForm::setMenuEnabled(std::string_view item, bool on) {
    if (QAction* a = action(item)) a->setEnabled(on);
}

void TStartForm::setMenuVisible(std::string_view item, bool on) {
    if (QAction* a = action(item)) a->setVisible(on);
}

void TStartForm::setSpeedItemVisible(std::string_view item, bool on) {
    speedBar_->setItemAvailable(std::string(item), on);
}

// ---------------------------------------------------------------- commands

void TStartForm::setCommand(const std::string& item, std::function<void()> command) {
    commands_[item] = std::move(command);
}

std::string TStartForm::commandOf(const std::string& item) const {
    const auto it = commandOfItem_.find(item);
    return it == commandOfItem_.end() ? item : it->second;
}

const std::map<std::string, TStartForm::OwnCommand, std::less<>>& TStartForm::ownCommands() {
    static const std::map<std::string, OwnCommand, std::less<>> own = {
        {"ExitMItem", {[](TStartForm& f) { f.close(); }, nullptr}},
        {"CustomizeMItem", {[](TStartForm& f) { f.speedBar_->customize(&f); }, nullptr}},
        // Locked without a way to unlock, the program could only be killed.
        {"LockMItem",
         {[](TStartForm& f) { f.lock(); },
          [](const TStartForm& f) { return static_cast<bool>(f.unlockDialog); }}},
        {"ReIndexMItem",
         {[](TStartForm& f) { f.ReIndexMItemClick(); },
          [](const TStartForm& f) {
              return static_cast<bool>(f.informationCheckSeams.packTable);
          }}},
        {"PriemMItem",
         {[](TStartForm& f) { f.PriemMItemClick(); },
          [](const TStartForm& f) { return f.receptionWindow && f.processReceivedFiles; }}},
        {"ChangePasswMItem",
         {[](TStartForm& f) { f.ChangePasswMItemClick(); },
          [](const TStartForm& f) { return static_cast<bool>(f.passwordDialog); }}},
        {"ConverSprKlidMItem", {[](TStartForm& f) { f.ConverSprKlidMItemClick(); }, nullptr}},
        {"ConverArxDokMItem", {[](TStartForm& f) { f.ConverArxDokMItemClick(); }, nullptr}},
        {"nShortLV",
         {[](TStartForm& f) { f.nShortLVClick(); },
          [](const TStartForm& f) { return f.shortcutDialog && f.createWorkspace; }}},
        {"HelpContentsMItem", {[](TStartForm& f) { f.HelpContentsMItemClick(); }, nullptr}},
    };
    return own;
}

bool TStartForm::commandBuilt(const std::string& item) const {
    const std::string name = commandOf(item);
    if (const auto it = ownCommands().find(name); it != ownCommands().end()) {
        return it->second.ready == nullptr || it->second.ready(*this);
    }
    const auto it = commands_.find(name);
    return it != commands_.end() && it->second;
}

void TStartForm::runCommand(const std::string& item) {
    if (locked_) return;
    const std::string name = commandOf(item);
    try {
        if (name == "N12" || name == "FRDesignerMItem") {
            sayNotBuilt(prompt_, kNoActionText);
            return;
        }
        // The salary-card lists need a key, whether or not they are there yet.
        if (name == "N6" && cryptoMode() == CryptoMode::NoKeys) {
            N6Click();
            return;
        }
        if (!commandBuilt(name)) {
            sayNotBuilt(prompt_);
            return;
        }
        if (const auto it = ownCommands().find(name); it != ownCommands().end()) {
            it->second.run(*this);
            return;
        }
        // itCurrencyDoc checks the client's currency itself and says why it does not open.
        commands_.at(name)();
    } catch (const Error& e) {
        prompt_.error("Ошибка", e.what());
    }
}

void TStartForm::PriemMItemClick() {
    const std::unique_ptr<ReceptionSummary> window = receptionWindow(this);
    if (window) ReceptionCheck(runState_, ExchangeErrors, *window, processReceivedFiles, prompt_);
}

void TStartForm::ReIndexMItemClick() {
    InformationCheck(InformationCheckTables::of(dm_), prompt_, menuVisible("SelfDocsMItem"),
                     informationCheckSeams);
}

void TStartForm::ChangePasswMItemClick() {
    ChangePassword(dm_.DSecurity, prompt_, dm_.loggedUser(),
                   [this](const std::string& digest) { return passwordDialog(this, digest); });
}

namespace {

std::optional<fs::path> pickDbf(QWidget* parent, const fs::path& folder) {
    const auto picked =
        ui::pickOpenFile(parent, QStringLiteral("Открыть"),
                         {QStringLiteral("Таблицы dBASE (*.dbf)"), QStringLiteral("Все файлы (*)")},
                         QString::fromStdString(folder.string()));
    if (!picked) return std::nullopt;
    return picked->path;
}

}  // namespace

void TStartForm::ConverSprKlidMItemClick() {
    const auto file = openDbfFile ? openDbfFile() : pickDbf(this, dm_.layout().dataRoot);
    if (file) ConvertPartnersCommand(*file, dm_.dSprKlid, prompt_);
}

void TStartForm::ConverArxDokMItemClick() {
    const auto file = openDbfFile ? openDbfFile() : pickDbf(this, dm_.layout().dataRoot);
    if (file) ConvertArchiveCommand(*file, dm_.DArxDok, prompt_);
}

void TStartForm::nShortLVClick() {
    const fs::path program = QCoreApplication::applicationFilePath().toStdString();
    const fs::path desktop =
        QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
    CreateShortcutCommand(
        dm_.layout(), program, desktop, prompt_,
        [this](const ShortcutRequest& proposal) { return shortcutDialog(this, proposal); },
        createWorkspace);
}

void TStartForm::N6Click() {
    prompt_.warning("Внимание", "В режиме \"Без использования ключа\" данная функция недоступна!");
}

void TStartForm::HelpContentsMItemClick() {
    if (helpFile_) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(helpFile_->string())));
    }
}

// ---------------------------------------------------------------- clock, lock, window

void TStartForm::setClockShown(bool on) {
    clock_->setVisible(on);
}

void TStartForm::lock() {
    if (locked_) return;
    locked_ = true;
    pressedWhileLocked_ = false;
    blockInput(true);
    showMinimized();
}

// Minimising is up to the window manager; without one the window stays on the screen. So the
// window is also made inert, and every input to the program is held back while it is locked.
void TStartForm::blockInput(bool on) {
    menuBar()->setEnabled(!on);
    centralWidget()->setEnabled(!on);
    if (on) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
}

bool TStartForm::eventFilter(QObject* watched, QEvent* event) {
    // While the unlock dialog is up it is the only window that can take input (it is modal).
    if (!locked_ || unlocking_) return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
            pressedWhileLocked_ = true;
            return true;
        case QEvent::MouseButtonRelease:
        case QEvent::KeyRelease:
            // Touching the locked program asks for the password once the click or key is over,
            // so that the key never lands in the password field. The release of the key that
            // chose the lock itself began before the lock: it asks nothing.
            if (pressedWhileLocked_) {
                pressedWhileLocked_ = false;
                QTimer::singleShot(0, this, [this] { askUnlock(); });
            }
            return true;
        case QEvent::ShortcutOverride:
            event->accept();  // no shortcut either: the key goes on as a key press, held here
            return true;
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
            return true;
        default:
            return QMainWindow::eventFilter(watched, event);
    }
}

void TStartForm::askUnlock() {
    if (!locked_ || unlocking_) return;
    unlocking_ = true;
    const std::string user = dm_.loggedUser();
    const std::optional<LoginCredentials> answer =
        unlockDialog ? unlockDialog(this, user) : std::nullopt;
    if (answer && dm_.DBSecurityUnlockApp(user, answer->password)) {
        locked_ = false;
        blockInput(false);
        if (isMinimized()) showNormal();
        activateWindow();
    } else {
        if (answer) prompt_.error("Ошибка", kWrongLoginText);
        showMinimized();
    }
    unlocking_ = false;
}

void TStartForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && locked_ && !unlocking_ &&
        !(windowState() & Qt::WindowMinimized)) {
        QTimer::singleShot(0, this, [this] { askUnlock(); });
    }
}

void TStartForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (placementRestored_) return;
    // A strip across the top of the screen.
    placementRestored_ = true;
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        const int h = sizeHint().height();
        setGeometry(area.x(), area.y(), area.width(), h);
    }
}

void TStartForm::closeEvent(QCloseEvent* event) {
    if (locked_) {  // the window manager's close button: the password first
        event->ignore();
        QTimer::singleShot(0, this, [this] { askUnlock(); });
        return;
    }
    if (!runState_.FilesToSend) {  // the start-up did not finish: nothing to ask
        event->accept();
        return;
    }
    const auto ask = exitDialog ? exitDialog : [this] {
        TExitDlg dlg(this);
        dlg.exec();
        return dlg.choice();
    };
    if (FormCloseQuery(dm_.DDok, prompt_, ask, backup)) {
        savePlacement();
        if (tray_ != nullptr) tray_->hide();
        event->accept();
    } else {
        event->ignore();
    }
}

}  // namespace lv::core
