/*
 * Asks the operator, at each start, whether to close a data root that other users of the machine
 * can reach. It lists what pathsOpenToOthers finds and calls closeToOthers on Yes. The examples
 * helper builds the path listing for both the question and the failure message.
 */
#include "core/startup/workspace_access.h"

#include <string>
#include <vector>

#include "platform/base/private_files.h"

namespace lv::core {

namespace fs = std::filesystem;

namespace {

// A few names of the list, relative to the data root, then how many more.
std::string examples(const std::vector<fs::path>& paths, const fs::path& root) {
    // Only five paths are listed; with eight paths the text ends with a line counting the 3 not
    // shown.
    constexpr std::size_t kShown = 5;
    std::string out;
    for (std::size_t i = 0; i < paths.size() && i < kShown; ++i) {
        const fs::path rel = paths[i].lexically_relative(root);
        out += "\n   ";
        // A path outside the root (empty relative path) or the root itself (".") is shown in full
        // instead of as an empty or dot name.
        out += rel.empty() || rel == "." ? paths[i].string() : rel.string();
    }
    if (paths.size() > kShown) {
        out += "\n   ... и еще " + std::to_string(paths.size() - kShown);
    }
    return out;
}

}  // namespace

bool CheckWorkspaceAccess(const fs::path& dataRoot, Prompt& prompt) {
    const std::vector<fs::path> open = pathsOpenToOthers(dataRoot);
    // Nothing open means no question and a pass.
    if (open.empty()) return true;
    const std::string text =
        "Файлы рабочего места в папке " + dataRoot.string() +
        " доступны другим пользователям этого компьютера. Любой из них может прочитать "
        "пароль подключения к банку, пароли пользователей программы, платежные документы и "
        "протоколы обмена, а где разрешена запись - подменить их. Открыты, например:" +
        examples(open, dataRoot) +
        "\n\nЗакрыть доступ к рабочему месту для других пользователей (права останутся только у "
        "владельца)?";
    // Yes is the default button; any other answer leaves the tree as it is and returns false.
    if (prompt.ask(PromptIcon::Warning, kWorkspaceAccessCaption, text,
                   PromptButton::Yes | PromptButton::No, PromptButton::Yes) != PromptButton::Yes) {
        return false;
    }
    // closeToOthers returns the paths it could not change; any left makes the check fail after the
    // error is shown.
    const std::vector<fs::path> failed = closeToOthers(dataRoot);
    if (failed.empty()) return true;
    prompt.error(kWorkspaceAccessCaption,
                 "Не удалось закрыть доступ к части файлов рабочего места (их владелец - другой "
                 "пользователь, или диск защищен от записи):" +
                     examples(failed, dataRoot) + "\n\nОбратитесь к администратору компьютера.");
    return false;
}

}  // namespace lv::core
