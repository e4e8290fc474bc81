#pragma once
// TStartForm, the main window: a thin strip across the top of the screen with the main menu, the
// customisable speed bar, an optional clock and an icon in the notification area. It carries out
// the windows of the start-up sequence (StartupWindows), fits its menus to the user and the
// settings (MenuItems, SetupMenus) and runs its menu commands. Commands whose windows belong to
// other units of the program are attached with setCommand(), and the windows and steps its own
// commands use are set in the public functions below; a command that has neither says that it
// is not available in this version and changes nothing.
//
// Use: create it after the data module, run Startup(dm, prompt, form, seams).FormCreate() with
// form.followStartupState(&startup.state()) set beforehand, hand the result over with
// setRunState(), then show it.

#include <QMainWindow>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/forms/text_document_print.h"
#include "core/menus/main_menus.h"
#include "core/menus/main_menus_commands.h"
#include "core/startup/startup.h"

class QAction;
class QMenu;

namespace lv::core {

class TDM;
class TfrmTitul;
class TMainClock;
class TMainSpeedBar;
struct StartMenuEntry;

class TStartForm : public QMainWindow, public StartupWindows, public MenuItems {
    Q_OBJECT
  public:
    TStartForm(TDM& dm, Prompt& prompt, QWidget* parent = nullptr);
    ~TStartForm() override;

    // ---- state of the run
    // While the start-up runs, the menus take the crypto mode from its state.
    void followStartupState(const RunState* state) { startupState_ = state; }
    // The state the start-up fixed; the window may be used once FilesToSend exists.
    void setRunState(const RunState& state);
    RunState& runState() { return runState_; }
    // The print of text documents (letters, texts from the bank), its printer kept for the run.
    TextDocumentPrint& textDocumentPrint() { return textDocumentPrint_; }
    const RunState& runState() const { return runState_; }
    // The last exchange or reception check found errors.
    bool ExchangeErrors = false;

    // ---- StartupWindows
    void restorePlacement(const std::filesystem::path& mainIni,
                          const std::string& section) override;
    void setCaption(const std::string& caption) override;
    void setHelpFile(const std::optional<std::filesystem::path>& helpFile) override;
    void showTitle() override;
    void hideTitle() override;
    std::optional<Date> askWorkDate() override;
    std::optional<std::string> askNewAdminPassword(const std::string& storedDigest) override;
    void setupMenus() override;
    std::optional<LoginCredentials> askLogin(const std::string& userName) override;

    // ---- MenuItems (by component name: "ChangePasswMItem", "It1C")
    bool menuEnabled(std::string_view item) const override;
    bool menuVisible(std::string_view item) const override;
    bool speedItemVisible(std::string_view item) const override;
    void setMenuEnabled(std::string_view item, bool on) override;
    void setMenuVisible(std::string_view item, bool on) override;
    void setSpeedItemVisible(std::string_view item, bool on) override;

    // ---- commands
    // Attaches the command of a menu item ("PlatToBankMItem"); its speed and pop-up items run
    // it too. Errors it raises are shown in an error box.
    void setCommand(const std::string& item, std::function<void()> command);
    // Runs the command of the item (menu, speed or pop-up name) as a click would.
    void runCommand(const std::string& item);
    // Whether the item's command does its work: an own command whose windows and steps are set,
    // or an attached one. Any other says that it is not available yet.
    bool commandBuilt(const std::string& item) const;
    // Every menu, pop-up and speed item that runs a command.
    const std::vector<std::string>& commandItems() const { return commandItems_; }

    // Windows and steps of other units that the built-in commands use; a command whose ones are
    // unset says that it is not available yet.
    std::function<std::optional<LoginCredentials>(QWidget*, const std::string&)> loginDialog;
    std::function<std::optional<LoginCredentials>(QWidget*, const std::string&)> unlockDialog;
    // The new password of the logged-in user, checked against the row's digest; nullopt when
    // cancelled.
    std::function<std::optional<std::string>(QWidget*, const std::string& storedDigest)>
        passwordDialog;
    std::function<std::unique_ptr<ReceptionSummary>(QWidget*)> receptionWindow;
    std::function<void()> processReceivedFiles;
    std::function<std::optional<ShortcutRequest>(QWidget*, const ShortcutRequest&)> shortcutDialog;
    std::function<bool(const std::filesystem::path&, const std::filesystem::path&)> createWorkspace;
    InformationCheckSeams informationCheckSeams;
    // The backup run when the exit dialog answers "Сделать копию"; unset, the answer says that
    // copies cannot be made yet and the program stays open.
    std::function<void()> backup;
    // The exit dialog; default TExitDlg.
    std::function<PromptButton()> exitDialog;
    // Picks the file of a conversion; default a file dialog titled "Открыть".
    std::function<std::optional<std::filesystem::path>()> openDbfFile;

    // ---- lock
    // Locks the program: the window is minimised and takes no input, nor does any other window
    // of the program, until the logged-in user's password is given in the unlock dialog. The
    // dialog comes up when the window is restored, or when it is clicked or typed into where no
    // window manager minimises it.
    void lock();
    bool locked() const { return locked_; }

    // ---- portions
    QAction* action(std::string_view item) const;
    QMenu* menu(std::string_view name) const;
    TMainSpeedBar* speedBar() const { return speedBar_; }
    TMainClock* clock() const { return clock_; }
    QMenu* speedBarPopup() const { return sbarPopup_; }
    const std::optional<std::filesystem::path>& helpFile() const { return helpFile_; }

    // Saves the placement and the speed bar's layout where restorePlacement read them.
    void savePlacement() const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QMenu* addMenu(QMenu* parent, const char* name, const QString& caption);
    QAction* addItem(QMenu* menu, const char* name, const QString& caption,
                     const char* command = nullptr);
    void addSeparator(QMenu* menu, const char* name = nullptr);
    // The entries of a table (start_form.cpp) into `top`: a menu opens a level its end closes.
    void addEntries(QMenu* top, std::span<const StartMenuEntry> entries);
    void buildMenus();
    void buildSpeedBar();
    void buildTray();
    void setClockShown(bool on);
    void askUnlock();
    void blockInput(bool on);
    CryptoMode cryptoMode() const;
    std::string commandOf(const std::string& item) const;
    // The commands the window carries out itself, with what each needs (null: nothing).
    struct OwnCommand {
        void (*run)(TStartForm&);
        bool (*ready)(const TStartForm&);
    };
    static const std::map<std::string, OwnCommand, std::less<>>& ownCommands();

    void PriemMItemClick();
    void ReIndexMItemClick();
    void ChangePasswMItemClick();
    void ConverSprKlidMItemClick();
    void ConverArxDokMItemClick();
    void nShortLVClick();
    void N6Click();
    void HelpContentsMItemClick();

    TDM& dm_;
    Prompt& prompt_;
    RunState runState_;
    TextDocumentPrint textDocumentPrint_;
    const RunState* startupState_ = nullptr;

    std::map<std::string, QAction*, std::less<>> actions_;
    std::map<std::string, QMenu*, std::less<>> menus_;
    std::map<std::string, std::string> commandOfItem_;  // speed/pop-up item -> menu item
    std::map<std::string, std::function<void()>> commands_;
    std::vector<std::string> commandItems_;

    TMainSpeedBar* speedBar_ = nullptr;
    TMainClock* clock_ = nullptr;
    QMenu* sbarPopup_ = nullptr;
    QMenu* directoriesPopup_ = nullptr;  // RxPopupMenu1
    QSystemTrayIcon* tray_ = nullptr;
    QTimer trayTimer_;
    int trayFrame_ = 0;
    std::unique_ptr<TfrmTitul> titul_;

    std::filesystem::path mainIni_;
    std::string section_;
    bool placementRestored_ = false;
    std::optional<std::filesystem::path> helpFile_;
    bool locked_ = false;
    bool unlocking_ = false;
    bool pressedWhileLocked_ = false;  // a click or key begun on the locked program
};

inline constexpr const char* kStartFormCaption = "Ларвит • Сантрекс • Велигорск";

}  // namespace lv::core
