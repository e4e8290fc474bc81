/*
 * Keeps the reception log and moves failed received files aside. keepReceivedFileAside picks a
 * free name in ErrorFiles/, moves the file there and always adds a log line saying where the file
 * ended up. appendReceptionLog reads the whole log, appends one sanitized line converted to
 * CP1251, and writes the file back atomically. Both catch any lv::Error raised by their own steps.
 */
#include "exchange/reception/reception_log.h"

#include <cstdio>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/paths.h"
#include "platform/base/utf8.h"

namespace lv::exchange {

namespace fs = std::filesystem;

namespace {

std::string hexEscape(char prefix, unsigned value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\%c%0*X", prefix, digits, value);
    return buf;
}

}  // namespace

std::string sanitizeLogText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // ASCII controls and DEL are escaped so that one message stays one line; byte 0x07 becomes
        // "\x07".
        if (b < 0x20 || b == 0x7F) {
            switch (b) {
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    out += hexEscape('x', b, 2);
                    break;
            }
            continue;
        }
        // C1 controls (U+0080..U+009F, NEL among them) and the line and paragraph separators
        // (U+2028, U+2029) break lines in some viewers as well.
        const utf8::Decoded d = utf8::decode(utf8, i);
        if (d.valid && ((d.ch >= 0x80 && d.ch <= 0x9F) || d.ch == 0x2028 || d.ch == 0x2029)) {
            out += hexEscape('u', static_cast<unsigned>(d.ch), 4);
            // Skips the character's remaining bytes: the two-byte U+0085 adds 1 here, and the
            // loop's ++i then moves past it.
            i += d.size - 1u;
            continue;
        }
        out += static_cast<char>(b);
    }
    return out;
}

void appendReceptionLog(const fs::path& logDir, const DateTime& when, std::string_view utf8) {
    try {
        if (logDir.empty()) return;
        createFolders(logDir);
        const fs::path path = resolvePath(logDir, kReceptionLog);
        std::string text;
        std::error_code ec;
        // A missing log starts empty; otherwise the old text is kept and the whole file is
        // rewritten.
        if (fs::exists(path, ec)) text = readFile(path);
        text +=
            fromUtf8(sanitizeLogText(when.format() + ' ' + std::string(utf8)), CodePage::Cp1251);
        text += "\r\n";
        writeFileAtomic(path, text);
    } catch (const Error&) {
        // The file itself is kept aside all the same; a log that cannot be written does not
        // stop that.
    }
}

bool keepReceivedFileAside(const core::DirectoryLayout& layout, const fs::path& file,
                           std::string_view reason, const DateTime& when) {
    const std::string name = file.filename().string();
    const fs::path dir = layout.errorFilesDir;
    std::string where = "оставлен в Priem";
    bool moved = false;
    try {
        if (dir.empty()) throw Error("нет папки ErrorFiles");
        createFolders(dir);
        fs::path target = dir / name;
        const auto taken = [&] {
            return CallLibrary("Не удалось проверить файл " + target.string(),
                               [&] { return fs::exists(target); });
        };
        // With X.k01 and X.k01.1 already in ErrorFiles, the loop ends at X.k01.2.
        for (int n = 1; taken(); ++n) {
            target = dir / (name + '.' + std::to_string(n));
        }
        // 'where' and 'moved' change only after the move returns, so a failed move is logged as
        // left in Priem.
        moveFile(file, target);
        where = "перенесен в ErrorFiles/" + target.filename().string();
        moved = true;
    } catch (const Error&) {
        // Left in place: handled again at the next reception.
    }
    appendReceptionLog(layout.logDir, when,
                       "Файл " + name + " не обработан (" + std::string(reason) + "), " + where);
    return moved;
}

}  // namespace lv::exchange
