#include "app/about_wiring.h"

#include <filesystem>
#include <system_error>

#include "core/forms/about_box.h"
#include "core/forms/modem_form.h"
#include "core/menus/about_info.h"

namespace lv::app {

namespace {

namespace fs = std::filesystem;

// The running program's own file, whose version block the box shows.
fs::path programFile(const core::DirectoryLayout& layout) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? layout.programDir / layout.programName : self;
}

}  // namespace

void wireAbout(core::TStartForm& form, core::TDM& dm, Prompt& prompt) {
    form.setCommand("AboutMItem", [&form, &dm] {
        const core::AboutTexts texts = core::ReadAboutTexts(programFile(dm.layout()), dm.DBank,
                                                            dm.layout().mainIni, Date::today());
        core::showAboutBox(&form, texts);
    });
    form.setCommand("ViewModemLogMItem", [&form, &dm, &prompt] {
        core::showLogViewer(&form, prompt, dm.layout(), core::LogKind::Modem);
    });
    form.setCommand("ViewFTPLogMItem", [&form, &dm, &prompt] {
        core::showLogViewer(&form, prompt, dm.layout(), core::LogKind::Ftp);
    });
}

}  // namespace lv::app
