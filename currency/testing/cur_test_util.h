/*
 * Builds a temporary workspace for the currency register's tests. A TempDir holds the main
 * settings path and a CURFILES.XML written from the stored template, and two requisite registers
 * are filled as one-row in-memory packets. curPacketTemplate turns "name:type" specs into an empty
 * packet, and curOneRow loads that packet into a register and posts a single row. The constructor
 * runs these steps in order, and tests then use addRow and locate on the opened curFiles.
 */
#pragma once
// A small workspace for the register's tests: CURFILES made from the program's template, the
// main settings file, and the client's requisites as one-row in-memory packets.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/storage/templates.h"
#include "platform/base/date.h"
#include "platform/base/prompt.h"
#include "platform/base/tempfile.h"
#include "platform/data/register.h"

namespace lv::currency::testing {

inline Date curYmd(int y, int m, int d) {
    return *Date::fromYmd(y, m, d);
}

// An empty data packet with these fields: "Name" is a string of 254 characters, "EDNo:i4",
// "EDDate:date", "SumSell:r8", "Kontra:bin.hex" give other types.
inline std::string curPacketTemplate(const std::vector<std::string>& fields) {
    // A spec without a colon is the whole name with type "string": "EDNo:i4" gives name "EDNo" and
    // type "i4", while "Name" gives name "Name" and type "string" because substr(0, npos) takes
    // the whole text.
    std::string s =
        "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\" standalone=\"yes\"?>  <DATAPACKET "
        "Version=\"2.0\"><METADATA><FIELDS>";
    for (const std::string& f : fields) {
        const auto colon = f.find(':');
        const std::string name = f.substr(0, colon);
        const std::string type = colon == std::string::npos ? "string" : f.substr(colon + 1);
        s += "<FIELD attrname=\"" + name + "\" fieldtype=\"" + type + "\"";
        // Only string fields get a WIDTH and only bin.hex fields a binary SUBTYPE; every other
        // type carries just its name and fieldtype.
        if (type == "string") s += " WIDTH=\"254\"";
        if (type == "bin.hex") s += " SUBTYPE=\"Binary\"";
        s += "/>";
    }
    // ROWDATA is left empty, so a loaded packet has no rows until the caller appends one.
    return s + "</FIELDS><PARAMS/></METADATA><ROWDATA></ROWDATA></DATAPACKET>";
}

// A one-row in-memory dataset of these text fields.
inline void curOneRow(data::Register& r,
                      const std::vector<std::pair<std::string, std::string>>& values) {
    std::vector<std::string> names;
    // Only NPP is declared as i4; every other name has no colon and so becomes a 254-character
    // string field.
    for (const auto& [name, value] : values) names.push_back(name == "NPP" ? "NPP:i4" : name);
    // Loading the new packet before append gives the register exactly the requested fields, and
    // append opens its single row.
    r.loadFromBytes(curPacketTemplate(names));
    r.append();
    for (const auto& [name, value] : values) {
        // NPP's text goes through std::stoi, so "41" is stored as the integer 41, and text that is
        // not a number makes stoi throw.
        if (name == "NPP")
            r.setInteger(name, std::stoi(value));
        else
            r.setText(name, value);
    }
    r.post();
}

struct CurWorkspace {
    // dir is declared before the members that build paths from it, so it is constructed first and
    // mainIni and curFiles can point inside it.
    TempDir dir;
    std::filesystem::path mainIni = dir / "LVMain.ini";
    data::Register curFiles{dir / "CURFILES.XML", "dCurFiles"};
    // These two registers get an empty path and hold only the packet that curOneRow loads into
    // them.
    data::Register sprMain{{}, "DSprMain"};
    data::Register curMain{{}, "dCurMain"};
    ScriptedPrompt prompt;

    CurWorkspace() {
        // The template file is written and the orders are added before open, so the register opens
        // a file that already exists.
        core::saveTemplateToFile("CURFILES", dir / "CURFILES.XML");
        data::addRegisterOrders(curFiles);
        curFiles.open();
        curOneRow(sprMain, {{"MASTER1", "Иванов И.И."},
                            {"MASTER2", "Петрова П.П."},
                            {"INNPL", "7701234567"},
                            {"NSCHPL", "40702840100000000001"},
                            {"BANKPL", "КБ \"Тест\""},
                            {"MFOPL", "044525225"},
                            {"KSRPL", "30101810400000000225"},
                            {"PLAT1", "ООО \"Лютик\""},
                            {"KPP", "770101001"},
                            {"GORPL", "Москва"},
                            {"REGIONPL", "Москва"},
                            {"NPP", "41"}});
        curOneRow(curMain, {{"FULLNAME", "Общество \"Лютик\""},
                            {"ADRPL", "Москва, ул. Тверская, 1"},
                            {"OKPOPL", "12345678"},
                            {"CURLAT", "USD"}});
    }

    // Adds a row as the session and the answers leave it.
    void addRow(int number, std::string_view state, std::string_view mark,
                std::string_view maket = "EDKV04", std::string fileContext = {}) {
        curFiles.append();
        // NPPFOR and NPACH both get `number`, so locate(number) finds the row by either meaning.
        curFiles.setInteger("NPPFOR", number);
        curFiles.setInteger("NPACH", number);
        curFiles.setText("SOOB1", std::string(state));
        curFiles.setText("POMETKA", std::string(mark));
        curFiles.setText("MAKET", std::string(maket));
        curFiles.setText("FILECONTEXT", std::move(fileContext));
        curFiles.post();
    }
    // Stands on the row of that number (and state, when given).
    bool locate(int number, std::string_view state = {}) {
        // On success the cursor stays on the matching row for the caller to read or edit; on
        // failure it is at eof. An empty state matches any SOOB1.
        for (curFiles.first(); !curFiles.eof(); curFiles.next())
            if (curFiles.integer("NPPFOR") == number &&
                (state.empty() || curFiles.text("SOOB1") == state))
                return true;
        return false;
    }
};

}  // namespace lv::currency::testing
