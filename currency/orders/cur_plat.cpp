/*
 * Creates, copies, checks and force-archives currency payment orders in curDoc, taking the
 * client's requisites from the SPRMAIN and CURMAIN rows. Each operation that needs those rows
 * keeps them open for the call's scope and moves to their first row. It then appends to or edits
 * curDoc inside curInEdit, which cancels the edit and rethrows on any failure. Reads go through
 * the curField helpers, which turn a missing, null or unreadable field into empty text or nullopt,
 * so a damaged row yields defaults rather than an exception. The bad-input bits in NPPWH are
 * written by CheckImportDoc and AppendCopy and read back by RowSetup.
 */
#include "currency/orders/cur_plat.h"

#include <array>

#include "core/documents/document_state.h"
#include "core/documents/report_files.h"
#include "core/settings/settings.h"
#include "core/storage/data_module.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "rubdocs/lists/archive_transfer.h"

namespace lv::currency {

namespace fs = std::filesystem;

namespace {

// A credit institution sends orders for its customers: its payer block is typed.
constexpr int kCreditInstitution = 3;

// The fields a copy takes from its source besides the ones the client's requisites give.
constexpr std::array kCopiedTextFields = {
    "INNPL",    "PLAT1",    "ADRPL",   "CITYPL",   "OKPOPL",  "OKATO",     "CLACC",
    "CODEBIC",  "NAMEORD",  "ADRORD",  "CITYORD",  "NAMEINT", "ADRINT",    "CITYINT",
    "SWINT",    "FEDINT",   "BLZINT",  "CHIPSINT", "UIDINT",  "SORTINT",   "NAMETHRU",
    "ADRTHRU",  "CITYTHRU", "SWTHRU",  "FEDTHRU",  "BLZTHRU", "CHIPSTHRU", "UIDTHRU",
    "SORTTHRU", "NSCHTHRU", "NAMEPOL", "ADRPOL",   "CITYPOL", "NSCHPOL",   "INFO1",
};

// The text of a field, empty when it cannot be read.
std::string curFieldText(const data::Dataset& ds, std::string_view field) {
    // A missing field gives empty text without a read; an Error from the read also gives empty
    // text.
    try {
        return ds.hasField(field) ? ds.text(field) : std::string();
    } catch (const Error&) {
        return {};
    }
}

// An integer field, nullopt when it is empty or cannot be read.
std::optional<std::int64_t> curFieldInteger(const data::Dataset& ds, std::string_view field) {
    try {
        const data::Value v = ds.value(field);
        // Null is kept apart from 0 here; each caller picks its own default with value_or.
        if (v.isNull()) return std::nullopt;
        return v.asInteger();
    } catch (const Error&) {
        return std::nullopt;
    }
}

// Same rules as curFieldInteger, for money fields: null or unreadable gives nullopt.
std::optional<Money> curFieldMoney(const data::Dataset& ds, std::string_view field) {
    try {
        const data::Value v = ds.value(field);
        if (v.isNull()) return std::nullopt;
        return v.asMoney();
    } catch (const Error&) {
        return std::nullopt;
    }
}

// SPRMAIN and CURMAIN positioned on their one row.
void firstRows(const CurPlatTables& t) {
    // Both datasets are read from their current row, so they are moved to the first one before
    // each use.
    t.sprMain.first();
    t.curMain.first();
}

bool isCreditInstitution(const data::Dataset& sprMain) {
    // A missing or unreadable TYPECL counts as 0, which never matches kCreditInstitution.
    return curFieldInteger(sprMain, "TYPECL").value_or(0) == kCreditInstitution;
}

// The client's bank and currency, as a new document and a copy take them.
void putClientBank(const CurPlatTables& t) {
    // Bank fields come from SPRMAIN, and currency and contact fields from CURMAIN, each under the
    // same field name.
    for (const char* f : {"KSRPL", "MFOPL", "BANKPL", "NSCHPL"})
        t.curDoc.setText(f, curFieldText(t.sprMain, f));
    for (const char* f : {"CURNAME", "CURLAT", "FIO1", "TEL1", "FIO2", "TEL2"})
        t.curDoc.setText(f, curFieldText(t.curMain, f));
}

// The payer block of a new document.
void putPayer(const CurPlatTables& t) {
    // A credit institution's own name, address and BIC go to NAMEORD, ADRORD, CITYORD and CODEBIC;
    // PLAT1 and the other payer fields stay unwritten.
    if (isCreditInstitution(t.sprMain)) {
        t.curDoc.setText("NAMEORD", curFieldText(t.sprMain, "PLAT1"));
        t.curDoc.setText("ADRORD", curFieldText(t.curMain, "ADRPL"));
        t.curDoc.setText("CITYORD", curFieldText(t.curMain, "CITYPL"));
        t.curDoc.setText("CODEBIC", curFieldText(t.sprMain, "CODEBIC"));
        return;
    }
    t.curDoc.setText("PLAT1", curFieldText(t.sprMain, "PLAT1"));
    t.curDoc.setText("ADRPL", curFieldText(t.curMain, "ADRPL"));
    t.curDoc.setText("CITYPL", curFieldText(t.curMain, "CITYPL"));
    // CLACC is filled from SPRMAIN's NSCHPL, the only field in this block whose target name
    // differs from its source.
    t.curDoc.setText("CLACC", curFieldText(t.sprMain, "NSCHPL"));
    t.curDoc.setText("INNPL", curFieldText(t.sprMain, "INNPL"));
    t.curDoc.setText("OKPOPL", curFieldText(t.curMain, "OKPOPL"));
    t.curDoc.setText("OKATO", curFieldText(t.sprMain, "OKATO"));
}

std::string nextNumber(const data::Dataset& sprMain) {
    // SPRMAIN.NPP plus one, for example 41 gives "42" and a missing NPP gives "1". NPP itself is
    // not written back.
    return std::to_string(curFieldInteger(sprMain, "NPP").value_or(0) + 1);
}

// Runs `write` on the row in edit or insert; a failure cancels it and is raised again.
template <class Write>
void curInEdit(data::Dataset& ds, Write write) {
    // Enters edit only when the row is not already in edit or insert, so an append() keeps its
    // insert state.
    if (!ds.isEditing()) ds.edit();
    try {
        write();
    } catch (...) {
        // Cancels only while still editing, so a failure after a successful post cancels nothing.
        // catch(...) also covers exceptions other than Error, which are rethrown unchanged.
        if (ds.isEditing()) ds.cancel();
        throw;
    }
}

}  // namespace

CurPlatTables CurPlatTables::of(core::TDM& dm) {
    return {dm.dCurDoc, dm.DSprMain, dm.dCurMain};
}

std::string CurPlatRefusal(std::string_view cur) {
    const std::string c = trimmed(cur);
    // The value is trimmed first. The values 810 and 1, and an empty value, are refused with a
    // message quoting the value or saying none is given; any other value returns empty text.
    if (c == "810" || c == "1" || c.empty())
        return "Платежные валютные поручения составляет клиент, чей счет открыт в иностранной "
               "валюте: в валютных реквизитах (CURMAIN.CUR) указана валюта " +
               (c.empty() ? std::string("не указана") : c) + '.';
    return {};
}

CurPlatEditSetup AppendNewDocument(const CurPlatTables& t, Date workDate) {
    // The scopes keep SPRMAIN and CURMAIN open until return, so nextNumber below still reads an
    // open sprMain.
    data::OpenForScope spr(t.sprMain);
    data::OpenForScope cur(t.curMain);
    firstRows(t);
    t.curDoc.append();
    curInEdit(t.curDoc, [&] {
        putClientBank(t);
        putPayer(t);
        // The row is left in insert without post(), with CHARGES 0 matching the setup's charges.
        t.curDoc.setInteger("CHARGES", 0);
    });
    CurPlatEditSetup s;
    s.caption = kCurPlatNewCaption;
    s.number = nextNumber(t.sprMain);
    s.date = workDate;
    // The new row has no SUMDOK written, so the amount is marked to be cleared.
    s.clearAmount = true;
    s.charges = 0;
    return s;
}

CurPlatEditSetup RowSetup(const data::Dataset& curDoc, bool edit) {
    CurPlatEditSetup s;
    s.caption = edit ? kCurPlatEditCaption : kCurPlatViewCaption;
    s.inputsEnabled = edit;
    s.number = trimmed(curFieldText(curDoc, "NPP"));
    // CHARGES outside 0..2 or unreadable becomes 0; for example, 5 gives 0.
    s.charges = static_cast<int>(curFieldInteger(curDoc, "CHARGES").value_or(0));
    if (s.charges < 0 || s.charges > 2) s.charges = 0;
    // A null or unreadable amount counts as zero and so also clears the amount.
    s.clearAmount = curFieldMoney(curDoc, "SUMDOK").value_or(Money()) == Money();
    try {
        // A null or unreadable DATFOR leaves the setup's default date.
        if (!curDoc.isNull("DATFOR")) s.date = curDoc.date("DATFOR");
    } catch (const Error&) {
    }
    const std::optional<core::DocStatus> state = core::statusOf(curFieldText(curDoc, "SOOB1"));
    using core::DocStatus;
    auto status = [&](const char* text, CurPlatStatusColour colour) {
        s.statusText = text;
        s.statusColour = colour;
    };
    // States without a branch here, such as Formed or no state at all, keep the default status
    // text and colour.
    if (state == DocStatus::Refused) status("Отказ", CurPlatStatusColour::Red);
    if (state == DocStatus::Processed) status("Проведено", CurPlatStatusColour::Highlight);
    if (state == DocStatus::Sent) status("Отправлено", CurPlatStatusColour::Highlight);
    if (state == DocStatus::FromArchive) status("Из архива", CurPlatStatusColour::Highlight);
    if (state == DocStatus::Imported)
        status("Импортированный документ", CurPlatStatusColour::Highlight);
    if (state == DocStatus::Bad) {
        status("Некорректный документ", CurPlatStatusColour::Red);
        const auto bits = curFieldInteger(curDoc, "NPPWH").value_or(0);
        // Only the four known bits of NPPWH are kept; for example, the amount bit together with
        // unrelated higher bits yields just kCurPlatBadAmount.
        s.badInputs = static_cast<unsigned>(bits) &
                      (kCurPlatBadNumber | kCurPlatBadAmount | kCurPlatBadPayee | kCurPlatBadDate);
    }
    return s;
}

void AppendCopy(const CurPlatTables& t, Date workDate) {
    t.curDoc.checkBrowseMode();
    // Source fields and charges are captured before append(), which moves the dataset off the
    // source row.
    std::vector<std::pair<const char*, std::string>> kept;
    for (const char* f : kCopiedTextFields) kept.emplace_back(f, curFieldText(t.curDoc, f));
    std::int64_t charges = curFieldInteger(t.curDoc, "CHARGES").value_or(0);
    if (charges < 0 || charges > 2) charges = 0;

    data::OpenForScope spr(t.sprMain);
    data::OpenForScope cur(t.curMain);
    firstRows(t);
    t.curDoc.append();
    curInEdit(t.curDoc, [&] {
        // The copy gets no NPPFOR, the number SPRMAIN.NPP + 1 as a new document would, the work
        // date and no amount.
        t.curDoc.setNull("NPPFOR");
        t.curDoc.setInteger("NPP", curFieldInteger(t.sprMain, "NPP").value_or(0) + 1);
        t.curDoc.setDate("DATFOR", workDate);
        t.curDoc.setNull("SUMDOK");
        // Bank and currency come from the current client rows; the other requisites come from the
        // captured source fields.
        putClientBank(t);
        for (const auto& [f, v] : kept) t.curDoc.setText(f, v);
        t.curDoc.setInteger("CHARGES", charges);
        // The copy is posted as Bad with only the amount bit set, matching its null SUMDOK, which
        // CheckImportDoc would also flag.
        t.curDoc.setText("SOOB1", core::statusCode(core::DocStatus::Bad));
        t.curDoc.setInteger("NPPWH", kCurPlatBadAmount);
        t.curDoc.post();
    });
}

CurCheckResult CheckImportDoc(const CurPlatTables& t) {
    data::Dataset& d = t.curDoc;
    d.checkBrowseMode();
    data::OpenForScope spr(t.sprMain);
    data::OpenForScope cur(t.curMain);
    firstRows(t);
    CurCheckResult r;
    using core::DocStatus;
    // The state is read before the edit, so the later steps judge the row by the state it had on
    // entry.
    const std::optional<DocStatus> state = core::statusOf(curFieldText(d, "SOOB1"));
    const bool sentOrDone = state == DocStatus::Sent || state == DocStatus::Processed;

    curInEdit(d, [&] {
        // 1 and 2: the number and the amount; an unreadable one is written as 0.
        const std::optional<std::int64_t> npp = curFieldInteger(d, "NPP");
        if (!npp) d.setInteger("NPP", 0);
        // NPP is bad when missing, negative or a multiple of 1000: 0 and 2000 fail, while 1 and
        // 1999 pass.
        if (!npp || *npp < 0 || *npp % 1000 == 0) r.badInputs |= kCurPlatBadNumber;
        const std::optional<Money> sum = curFieldMoney(d, "SUMDOK");
        if (!sum) d.setMoney("SUMDOK", Money());
        // The amount must be above zero; a null amount is stored as zero and flagged.
        if (!sum || *sum <= Money()) r.badInputs |= kCurPlatBadAmount;

        // 3: the client's requisites as they stand now. A credit institution types its
        // customer's payer fields: only the client's own account and currency are renewed.
        if (!sentOrDone) {
            const bool credit = isCreditInstitution(t.sprMain);
            std::vector<std::pair<const char*, std::string>> wanted = {
                {"NSCHPL", curFieldText(t.sprMain, "NSCHPL")},
                {"CURNAME", curFieldText(t.curMain, "CURNAME")},
                {"CURLAT", curFieldText(t.curMain, "CURLAT")},
            };
            if (!credit) {
                wanted.insert(wanted.end(), {{"INNPL", curFieldText(t.sprMain, "INNPL")},
                                             {"PLAT1", curFieldText(t.sprMain, "PLAT1")},
                                             {"OKPOPL", curFieldText(t.curMain, "OKPOPL")},
                                             {"ADRPL", curFieldText(t.curMain, "ADRPL")},
                                             {"CITYPL", curFieldText(t.curMain, "CITYPL")}});
            }
            // A field is written only when it differs after trimming trailing spaces, so a padded
            // but equal value leaves the row untouched.
            for (const auto& [f, v] : wanted)
                if (trimmedRight(curFieldText(d, f)) != trimmedRight(v)) d.setText(f, v);
        }

        // 4: the beneficiary.
        if (trimmed(curFieldText(d, "NAMEPOL")).empty()) r.badInputs |= kCurPlatBadPayee;
        // 5
        d.setInteger("NPPWH", r.badInputs);
        // NPPWH is replaced by the bits this check found, and the row is posted even when bad, so
        // RowSetup can read the bits back.
        d.post();
    });
    r.good = r.badInputs == 0;

    // 6: the state, unless the row is taken back, sent, processed or refused.
    const bool settled =
        state == DocStatus::FromArchive || sentOrDone || state == DocStatus::Refused;
    // A clean row becomes Formed, taking a day sequence from sprMain when it has none; a flawed
    // row becomes Bad. FromArchive, Sent, Processed and Refused rows keep their state, though
    // their NPPWH bits are still rewritten.
    if (!settled) {
        if (r.good)
            core::SetDocumentState(d, DocStatus::Formed, core::DaySequence::TakeWhenMissing,
                                   t.sprMain);
        else
            core::SetDocumentState(d, DocStatus::Bad);
    }
    // Read after SetDocumentState so it includes any sequence just taken; a missing NPPFOR gives
    // 0.
    r.daySequence = static_cast<int>(curFieldInteger(d, "NPPFOR").value_or(0));
    return r;
}

ForceMoveRefusal ForceMoveAllowed(std::string_view userName) {
    return core::isAdminName(userName) ? ForceMoveRefusal::None : ForceMoveRefusal::NotAdmin;
}

std::string ForceMoveRefusalText(ForceMoveRefusal r) {
    switch (r) {
        case ForceMoveRefusal::None:
            return {};
        case ForceMoveRefusal::NotAdmin:
            return "Перенести платежку принудительно в архив может только администратор.";
    }
    // Reached only with a value outside the enum's named cases.
    return {};
}

std::string ForceMoveToArchive(data::Dataset& curDoc, data::Dataset& archive,
                               std::string_view userName) {
    curDoc.checkBrowseMode();
    // An empty dataset moves nothing and returns empty text.
    if (curDoc.isEmpty()) return {};
    // The log line is built before the move, while curDoc still stands on the row being moved.
    std::string line = "Валютное платежное поручение № " + trimmed(curFieldText(curDoc, "NPP"));
    try {
        if (!curDoc.isNull("DATFOR")) line += " от " + curDoc.date("DATFOR").toDots();
    } catch (const Error&) {
    }
    line += " на сумму " + trimmed(curFieldText(curDoc, "SUMDOK")) + " в состоянии \"" +
            trimmed(curFieldText(curDoc, "SOOB1")) + "\" принудительно перенесено в архив (" +
            std::string(userName) + ')';
    rubdocs::ForceMoveToArchive(curDoc, archive);
    return line;
}

void AppendCurDocLog(const fs::path& logDir, std::string_view line) {
    try {
        // An empty logDir turns logging off.
        if (logDir.empty()) return;
        createFolders(logDir);
        const fs::path path = resolvePath(logDir, kCurDocLogName);
        std::string text;
        std::error_code ec;
        // The whole log is read and rewritten with the new line at the end, and the error_code
        // form makes a failed existence check count as no file.
        if (fs::exists(path, ec)) text = readFile(path);
        // The UTF-8 line is converted to code page 1251 before it is appended, so the file stays
        // in that encoding.
        text += fromUtf8(DateTime::now().format() + ' ' + std::string(line), CodePage::Cp1251);
        text += "\r\n";
        writeFileAtomic(path, text);
    } catch (const Error&) {
        // The move is what matters; its line is a help.
    }
}

fs::path CurPaymentOrderTemplate(const core::DirectoryLayout& layout) {
    std::string plategka;
    try {
        plategka = core::ConfigFile(layout.docIni).text(core::cfg::Plategka);
    } catch (const Error&) {
        // Unreadable settings: the template beside the program.
    }
    // A bank print form found by the Plategka setting wins; when bankPrintForm finds none,
    // including after unreadable settings, the report beside the program is used.
    if (auto form = core::bankPrintForm(layout.docDir, plategka)) return *form;
    return core::reportPath(layout.programDir, kCurPaymentOrderReport);
}

}  // namespace lv::currency
