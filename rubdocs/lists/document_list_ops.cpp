/*
 * Carries out the list actions that touch tables: writing check results into an outside
 * import-result table, checking one or all payment orders, copying an order, choosing report
 * templates, opening the archive for a period, and reloading a table whose file changed on disk. A
 * check result goes from CheckPaymentOrder through ImportResultValues and AppendImportResult into
 * the import table. Rows whose result could not be written are gathered into UnwrittenCheck
 * entries, and UnwrittenCheckText turns them into one message. Errors on the import table are
 * caught and reported as false, while errors writing the document table itself are raised.
 * RefreshWhenChanged needs the caller to keep the FileStamp between calls.
 */
#include "rubdocs/lists/document_list_ops.h"

#include <system_error>

#include "core/documents/document_state.h"
#include "core/documents/dok_fields.h"
#include "core/documents/report_files.h"
#include "core/settings/settings.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "rubdocs/orders/payment_document.h"
#include "rubdocs/orders/payment_order.h"
#include "rubdocs/orders/payment_order_editor.h"

namespace lv::rubdocs {

namespace dokf = core::dokf;
namespace fs = std::filesystem;

namespace {

// The fields of the import result line before the state text, in the outside table's order.
constexpr const char* kImportResultFields[] = {
    "NPP",   "DATFOR", "SUMDOK",  "NSCHPL",   "NSCHPOL", "MFOPL",  "MFOPOL",    "PLAT1",
    "PLAT2", "INNPL",  "BANKPL",  "BANKPL1",  "KSRPL",   "GORPL",  "REGIONPL",  "POL1",
    "POL2",  "INNPOL", "BANKPOL", "BANKPOL1", "KSRPOL",  "GORPOL", "REGIONPOL", "INFO1",
    "INFO2", "INFO3",  "INFO4",   "KODPL",    "KODDOK",  "OCHPL",  "SROKPL",
};

// A field the table lacks gives a null Value, so the result line keeps its positions even when a
// column is missing.
data::Value fieldOrNull(const data::Dataset& ds, const char* field) {
    const int i = ds.fieldIndex(field);
    return i < 0 ? data::Value() : ds.value(i);
}

// Writes `v` into field i, as text when the field does not take the value as it is.
void setLoosely(data::Dataset& ds, int i, const data::Value& v) {
    // Tries the value as it is first. If the field rejects it with an Error, it tries again as
    // text. Only Error is caught here; any other exception goes on to the caller.
    try {
        ds.setValue(i, v);
    } catch (const Error&) {
        try {
            ds.setValue(i, data::Value::text(v.asText()));
        } catch (const Error&) {
            // A field of another kind stays empty: the other values of the line still count.
        }
    }
}

// Writes one text field of the current row; the edit is cancelled when the write fails.
void writeText(data::Dataset& ds, std::string_view field, std::string_view text) {
    ds.edit();
    try {
        ds.setText(field, std::string(text));
        ds.post();
    } catch (...) {
        // Leaves the edit state before the exception reaches the caller, so the row is not left
        // half-written.
        ds.cancel();
        throw;
    }
}

void takeMarkOff(data::Dataset& ds) {
    // Writes only when the mark is on, so rows without a mark cost no write.
    if (core::IsMarked(ds.text(dokf::POMETKA))) writeText(ds, dokf::POMETKA, core::kMarkOff);
}

// Tag names are compared with letter case ignored.
bool hasTag(const xbase::DbfTable& t, std::string_view name) {
    for (const auto& n : t.tagNames())
        if (equalNoCase(n, name)) return true;
    return false;
}

}  // namespace

// The code is trimmed first, so " 1" counts as formed. Only states 0, 1 and 6 have a result line;
// any other state gives nullopt and nothing is appended.
std::optional<std::string> ImportResultStateText(std::string_view soob1) {
    const std::string s = trimmed(soob1);
    if (s == "0") return "Импортирован";
    if (s == "1") return "Сформирован";
    if (s == "6") return "Плохой";
    return std::nullopt;
}

// The values are the 31 fields of kImportResultFields, then the state text, then the raw SOOB1
// code when asked: 32 or 33 values in all. An empty vector means the document's state has no line.
std::vector<data::Value> ImportResultValues(const data::Dataset& dok, bool withStateCode) {
    const std::string soob1 = trimmed(dok.text(dokf::SOOB1));
    const auto state = ImportResultStateText(soob1);
    if (!state) return {};
    std::vector<data::Value> values;
    for (const char* f : kImportResultFields) values.push_back(fieldOrNull(dok, f));
    values.push_back(data::Value::text(*state));
    if (withStateCode) values.push_back(data::Value::text(soob1));
    return values;
}

// Returns false both for a state without a line and for any Error raised while opening the table,
// appending or writing.
bool AppendImportResult(data::Dataset& importOut, const data::Dataset& dok, bool withStateCode) {
    const auto values = ImportResultValues(dok, withStateCode);
    if (values.empty()) return false;
    try {
        data::OpenForScope open(importOut);
        importOut.append();
        try {
            // Writes only the positions both sides have. An import table with 32 fields gets no
            // state code even when withStateCode is true, and any fields past the values keep what
            // append gave them.
            const int n = std::min(importOut.fieldCount(), static_cast<int>(values.size()));
            for (int i = 0; i < n; ++i)
                setLoosely(importOut, i, values[static_cast<std::size_t>(i)]);
            importOut.post();
        } catch (...) {
            importOut.cancel();
            throw;
        }
        return true;
    } catch (const Error&) {
        return false;
    }
}

// A single check appends the line without the state code, while CheckAllDocuments passes true. A
// line is appended only when the check result was written to the document.
PaymentOrderCheckResult CheckOneDocument(const PaymentOrderTables& tables,
                                         const PaymentOrderCheckSettings& settings,
                                         data::Dataset* importOut) {
    PaymentOrderCheckResult r = CheckPaymentOrder(tables, settings);
    if (importOut && r.written) AppendImportResult(*importOut, tables.dok, false);
    return r;
}

// Only written rows count as checked. Of these, passed counts the ones that passed and lines
// counts the result lines appended. Unwritten rows are listed by NPP with whether another program
// held them and the error. Controls stay frozen during the walk, and the starting row is restored
// before they are released.
CheckAllSummary CheckAllDocuments(const PaymentOrderTables& tables,
                                  const PaymentOrderCheckSettings& settings,
                                  data::Dataset* importOut) {
    CheckAllSummary s;
    data::Dataset& dok = tables.dok;
    if (dok.isEmpty()) return s;
    const data::Bookmark here = dok.bookmark();
    std::vector<data::Bookmark> rows;
    {
        data::ControlsFrozen frozen(dok);
        for (dok.first(); !dok.eof(); dok.next()) rows.push_back(dok.bookmark());
        // Checking changes NPPFOR and the state, which some orders follow: each row is checked
        // once, from the list of rows taken before.
        for (const data::Bookmark b : rows) {
            // A row its bookmark no longer reaches is skipped and not counted.
            if (!dok.gotoBookmark(b)) continue;
            const PaymentOrderCheckResult r = CheckPaymentOrder(tables, settings);
            if (!r.written) {
                s.unwritten.push_back({trimmed(dok.text(dokf::NPP)), r.heldByOther, r.writeError});
                continue;
            }
            ++s.checked;
            if (r.passed) ++s.passed;
            if (importOut && AppendImportResult(*importOut, dok, true)) ++s.lines;
        }
        dok.gotoBookmark(here);
    }
    return s;
}

// Rows held by another program and rows whose write failed get separate sentences, singular or
// plural by count, and only the first failure's error is quoted. Example: held {12} and failed {7,
// 9} with error "E" give the sentence about 12, a line break, then "Не удалось записать результаты
// проверки документов № 7, 9: E".
std::string UnwrittenCheckText(const std::vector<UnwrittenCheck>& rows) {
    std::vector<std::string> held;
    std::vector<std::string> failed;
    std::string error;
    for (const UnwrittenCheck& u : rows) {
        (u.heldByOther ? held : failed).push_back(u.number);
        if (!u.heldByOther && error.empty()) error = u.error;
    }
    const auto joined = [](const std::vector<std::string>& numbers) {
        std::string s;
        for (const std::string& n : numbers) s += (s.empty() ? "" : ", ") + n;
        return s;
    };
    std::string text;
    if (held.size() == 1) {
        text = "Результат проверки документа № " + held[0] +
               " не записан: документ занят другой программой. Повторите проверку, когда "
               "программа его освободит.";
    } else if (held.size() > 1) {
        text = "Результаты проверки документов № " + joined(held) +
               " не записаны: документы заняты другой программой. Повторите проверку, когда "
               "программа их освободит.";
    }
    if (!failed.empty()) {
        if (!text.empty()) text += '\n';
        text += failed.size() == 1 ? "Не удалось записать результат проверки документа № "
                                   : "Не удалось записать результаты проверки документов № ";
        text += joined(failed);
        text += error.empty() ? std::string(".") : ": " + error;
    }
    return text;
}

// Gives empty text when the result was written; otherwise the one-row form of the list version,
// numbered by the current row's NPP.
std::string UnwrittenCheckText(const data::Dataset& dok, const PaymentOrderCheckResult& r) {
    if (r.written) return {};
    return UnwrittenCheckText({{trimmed(dok.text(dokf::NPP)), r.heldByOther, r.writeError}});
}

// Writes the text into REZOBR of the first result line whose number, date, sum and payee account
// equal the current document's. Returns false for an empty table, no match, or any Error.
bool MarkImportResult(data::Dataset& importOut, const data::Dataset& dok, std::string_view text) {
    try {
        data::OpenForScope open(importOut);
        const std::string npp = trimmed(dok.text(dokf::NPP));
        const Date date = dok.date(dokf::DATFOR);
        const Money sum = dok.money(dokf::SUMDOK);
        const std::string account = trimmed(dok.text(dokf::PAYEE.account));
        if (importOut.isEmpty()) return false;
        for (importOut.first(); !importOut.eof(); importOut.next()) {
            if (trimmed(importOut.text("NPP")) != npp || importOut.date("DATFOR") != date ||
                importOut.money("SUMDOK") != sum || trimmed(importOut.text("NSCHPOL")) != account)
                continue;
            writeText(importOut, "REZOBR", text);
            return true;
        }
    } catch (const Error&) {
    }
    return false;
}

// Builds a new order from the current one. Payee, purpose and document kind are taken over, and
// priority becomes "5" when blank. Budget fields are taken only when a payer status is given. The
// payer comes from sprMain's first row, with its KPP only when the source had one. The new row
// ends in state Bad.
void AppendCopy(data::Dataset& dok, data::Dataset& sprMain, Date workDate) {
    const PaymentOrder src = readPaymentOrder(dok);
    data::OpenForScope openSpr(sprMain);
    sprMain.first();

    PaymentOrder o;
    o.payee = src.payee;
    o.purpose = src.purpose;
    o.priority = trimmed(src.priority).empty() ? "5" : src.priority;
    if (!trimmed(src.budget.payerStatus).empty()) o.budget = src.budget;
    o.docKind = src.docKind;
    o.payer = ClientRequisites(sprMain);
    if (!trimmed(src.payer.kpp).empty()) o.payer.kpp = sprMain.text("KPP");
    const std::int64_t last = sprMain.integer("NPP");
    // Follows sprMain's NPP: with last 41 the copy gets 42. Once last reaches kMaxDocNumber,
    // numbering starts again at 1.
    const bool wrapped = last > kMaxDocNumber - 1;
    o.number = wrapped ? 1 : last + 1;
    // The copy has no amount yet (and a wrapped number may repeat one): the editor's save
    // rechecks exactly these.
    o.checkBits = wrapped ? 3u : 2u;
    o.date = workDate;
    o.term = workDate;
    o.paymentKind = PaymentKindCode(3);

    dok.append();
    try {
        writePaymentOrder(o, dok);
        // Clears NPPFOR when the table has that field, so the new row starts without one.
        if (dok.hasField(dokf::NPPFOR)) dok.setNull(dokf::NPPFOR);
    } catch (...) {
        dok.cancel();
        throw;
    }
    // The state is set last, once the order's fields are in the row.
    core::SetDocumentState(dok, core::DocStatus::Bad);
}

// Reads the Plategka setting from the document ini; when that fails, the name stays empty and the
// path is resolved with the program directory.
fs::path PaymentOrderTemplate(const core::DirectoryLayout& layout) {
    std::string plategka;
    try {
        plategka = core::ConfigFile(layout.docIni).text(core::cfg::Plategka);
    } catch (const Error&) {
        // Unreadable settings: the template beside the program.
    }
    return core::paymentOrderReportPath(layout.docDir, plategka, layout.programDir);
}

// The archive prints every row with its own template and never sets an error. The other lists
// print only marked rows, and the plan keeps its template path even when kNothingMarkedText is
// set.
ListReportPlan PlanListReport(DocListMode mode, const fs::path& programDir, data::Dataset& list) {
    ListReportPlan p;
    if (mode == DocListMode::Archive) {
        p.templatePath = core::reportPath(programDir, core::kArchiveListReport);
        return p;
    }
    p.templatePath = core::reportPath(programDir, core::kDocumentListReport);
    p.onlyMarked = true;
    if (CountMarked(list).count == 0) p.error = kNothingMarkedText;
    return p;
}

bool ArchiveReportAvailable(const fs::path& programDir) {
    std::error_code ec;
    // The error_code form turns a missing or unreadable path into false instead of an exception.
    return fs::is_regular_file(core::reportPath(programDir, core::kArchiveListReport), ec);
}

// Opens the table when needed and returns how many rows fall in the period. It leaves the period
// filter set, orders by the NPP tag when the file has one, and stands on the first row.
std::int64_t OpenArchiveList(xbase::DbfTable& archive, const core::ArchivePeriodFilter& period,
                             bool takeMarksOff) {
    if (!archive.isOpen()) archive.open();
    std::int64_t rows = 0;
    {
        data::ControlsFrozen frozen(archive);
        // One pass in the file's order under the period's filter, which reads the file in large
        // blocks: the period's rows are counted and lose their marks. A walk through the DATFOR
        // tag reads them one by one wherever they lie and takes many times as long, since the
        // rows of a period are spread over the whole file.
        archive.setFilterText("");
        // The index is cleared before the period filter is set, so the walk below follows the
        // file's order.
        archive.setIndexName("");
        archive.setFilterText(period.filter);
        if (!archive.isEmpty())
            for (archive.first(); !archive.eof(); archive.next()) {
                ++rows;
                if (takeMarksOff) takeMarkOff(archive);
            }
        archive.setIndexName(hasTag(archive, dokf::NPP) ? dokf::NPP : "");
        archive.first();
    }
    return rows;
}

// When the size or time cannot be read, the stamp stays as default-constructed. modified counts
// nanoseconds since the file clock's epoch.
FileStamp StampOf(const fs::path& file) {
    FileStamp s;
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) return s;
    const auto time = fs::last_write_time(file, ec);
    if (ec) return s;
    s.size = static_cast<std::int64_t>(size);
    s.modified = static_cast<std::int64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count());
    return s;
}

// Refreshes only when the file's stamp differs from the kept one, then stores the new stamp and
// returns true.
bool RefreshWhenChanged(xbase::DbfTable& table, FileStamp& stamp) {
    if (!table.isOpen()) return false;
    const FileStamp now = StampOf(table.filePath());
    if (now == stamp) return false;
    stamp = now;
    // An empty table has no row to return to, so kNoBookmark skips the goto after the refresh.
    const data::Bookmark here = table.isEmpty() ? data::kNoBookmark : table.bookmark();
    table.refresh();
    if (here != data::kNoBookmark) table.gotoBookmark(here);
    return true;
}

}  // namespace lv::rubdocs
