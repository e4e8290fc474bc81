#include "exchange/reception/reception_log.h"

#include <cstdio>

#include "platform/base/codepage.h"
#include "platform/base/fileio.h"
#include "platform/base/paths.h"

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
        if (b == 0xC2 && i + 1 < utf8.size()) {
            const auto c = static_cast<unsigned char>(utf8[i + 1]);
            if (c >= 0x80 && c <= 0x9F) {
                out += hexEscape('u', c, 4);
                ++i;
                continue;
            }
        }
        if (b == 0xE2 && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0x80) {
            const auto c = static_cast<unsigned char>(utf8[i + 2]);
            if (c == 0xA8 || c == 0xA9) {
                out += hexEscape('u', 0x2000u + c - 0x80u, 4);
                i += 2;
                continue;
            }
        }
        out += static_cast<char>(b);
    }
    return out;
}

void appendReceptionLog(const fs::path& logDir, const DateTime& when, std::string_view utf8) {
    try {
        if (logDir.empty()) return;
        fs::create_directories(logDir);
        const fs::path path = resolvePath(logDir, kReceptionLog);
        std::string text;
        std::error_code ec;
        if (fs::exists(path, ec)) text = readFile(path);
        text +=
            fromUtf8(sanitizeLogText(when.format() + ' ' + std::string(utf8)), CodePage::Cp1251);
        text += "\r\n";
        writeFileAtomic(path, text);
    } catch (const std::exception&) {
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
        fs::create_directories(dir);
        fs::path target = dir / name;
        for (int n = 1; fs::exists(target); ++n) {
            target = dir / (name + '.' + std::to_string(n));
        }
        moveFile(file, target);
        where = "перенесен в ErrorFiles/" + target.filename().string();
        moved = true;
    } catch (const std::exception&) {
        // Left in place: handled again at the next reception.
    }
    appendReceptionLog(layout.logDir, when,
                       "Файл " + name + " не обработан (" + std::string(reason) + "), " + where);
    return moved;
}

}  // namespace lv::exchange
