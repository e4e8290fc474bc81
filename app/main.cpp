// LV: the program block.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/application_setup.h"
#include "app/permanent_forms.h"
#include "app/program_block.h"
#include "app/start_form_wiring.h"
#include "app/startup_seams.h"
#include "core/forms/start_form.h"
#include "core/forms/status_form.h"
#include "platform/base/hash.h"
#include "platform/base/paths.h"
#include "platform/ui/qt_prompt.h"

namespace {

using namespace lv;

// The main window as the program block drives it.
class StartFormHost : public app::MainWindowHost {
  public:
    StartFormHost(core::TDM& dm, Prompt& prompt)
        : form_(std::make_unique<core::TStartForm>(dm, prompt)) {
        app::wireStartForm(*form_, dm, prompt);
    }

    std::optional<core::LoginCredentials> askLogin(const std::string& user) override {
        return form_->askLogin(user);
    }
    void restorePlacement(const std::filesystem::path& ini, const std::string& section) override {
        form_->restorePlacement(ini, section);
    }
    void setCaption(const std::string& caption) override { form_->setCaption(caption); }
    void setHelpFile(const std::optional<std::filesystem::path>& f) override {
        form_->setHelpFile(f);
    }
    void showTitle() override { form_->showTitle(); }
    void hideTitle() override { form_->hideTitle(); }
    std::optional<Date> askWorkDate() override { return form_->askWorkDate(); }
    std::optional<std::string> askNewAdminPassword(const std::string& digest) override {
        return form_->askNewAdminPassword(digest);
    }
    void setupMenus() override { form_->setupMenus(); }

    void startupBegins(core::Startup& startup) override {
        form_->followStartupState(&startup.state());
    }
    void startupFinished(core::Startup& startup) override { form_->setRunState(startup.state()); }
    void showMain() override {
        form_->show();
        form_->activateWindow();  // the keyboard goes to the menus, window manager or not
    }
    void bringToFront() override {
        if (form_->isMinimized()) form_->showNormal();
        form_->show();
        form_->raise();
        form_->activateWindow();
    }

    core::TStartForm& form() { return *form_; }

  private:
    std::unique_ptr<core::TStartForm> form_;
};

}  // namespace

int main(int argc, char** argv) {
    const std::string noDisplay = app::missingDisplayMessage(
        [](const char* name) -> const char* { return std::getenv(name); },
        app::platformArgument(argc, argv));
    if (!noDisplay.empty()) {
        std::fprintf(stderr, "%s\n", noDisplay.c_str());
        return 1;
    }
    app::reportWindowSystemFailure();
    QApplication application(argc, argv);
    app::stopReportingWindowSystemFailure();
    app::setUpApplication(application);
    initCryptoLibrary();

    ui::QtPrompt prompt(core::statusFormFactory());
    app::ProgramEnvironment env;
    env.programDir = programDir();
    env.defaultDataRoot = userDataHome() / "LV";
    for (int i = 1; i < argc; ++i) env.arguments.emplace_back(argv[i]);
    env.prompt = &prompt;
    env.makeMainWindow = [&](core::TDM& dm, Prompt& p) {
        auto made = std::make_unique<StartFormHost>(dm, p);
        prompt.setParentWidget(&made->form());
        return std::unique_ptr<app::MainWindowHost>(std::move(made));
    };
    env.makeSeams = [](core::TDM& dm, Prompt& p, app::MainWindowHost&) {
        return app::makeStartupSeams(dm, p);
    };
    // The search dialog lives for the whole run; the lists that search get it from here.
    app::PermanentForms permanent(prompt);
    env.permanentForms.push_back([&](core::TDM&, app::MainWindowHost&) { permanent.create(); });
    env.runLoop = [] { return QApplication::exec(); };
    return app::ProgramBlock(env);
}
