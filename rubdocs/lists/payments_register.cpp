#include "rubdocs/lists/payments_register.h"

#include <exception>
#include <optional>
#include <string>

#include "core/documents/dok_fields.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/data/order_scope.h"

namespace lv::rubdocs {

namespace dokf = core::dokf;

namespace {

// The layout of Reestr.dbf ("NAME;T;LEN;DEC", in file order): DTCR N 1, NPP N 6 (the documents'
// own width, so that six-digit numbers fit), DATOT D, SUMCR N 15.2, SUMDT N 15.2, POL C 160 (a
// name of 35 + 125 characters), INFO C 252 (the four purpose lines of 63 characters).
constexpr std::string_view kFields[] = {
    "DTCR;N;1;0",   "NPP;N;6;0",   "DATOT;D;8;0",  "SUMCR;N;15;2",
    "SUMDT;N;15;2", "POL;C;160;0", "INFO;C;252;0",
};

constexpr const char* kProgressCaption = "Реестр платежей";
constexpr const char* kProgressLabel = "Формирование реестра";

// The DATFOR tag of the table, or its present order when it has none.
std::string datforOrder(const data::Dataset& ds) {
    for (const std::string& tag : ds.indexNames())
        if (equalNoCase(tag, dokf::DATFOR)) return tag;
    return ds.indexName();
}

// The fields of a source table one pass reads, looked up once.
struct SourceFields {
    int datot, npp, sum, account, name1, name2;
    int info[4];

    SourceFields(const data::Dataset& ds, bool credit)
        : datot(ds.requireField(dokf::DATOT)),
          npp(ds.requireField(dokf::NPP)),
          sum(ds.requireField(dokf::SUMDOK)),
          // Money received: the client is the payee and the other party the payer.
          account(ds.requireField(credit ? dokf::PAYEE.account : dokf::PAYER.account)),
          name1(ds.requireField(credit ? dokf::PAYER.name1 : dokf::PAYEE.name1)),
          name2(ds.requireField(credit ? dokf::PAYER.name2 : dokf::PAYEE.name2)),
          info{ds.requireField(dokf::INFO1), ds.requireField(dokf::INFO2),
               ds.requireField(dokf::INFO3), ds.requireField(dokf::INFO4)} {}
};

// The register's fields, looked up once.
struct RegisterFields {
    int dtcr, npp, datot, sumcr, sumdt, pol, info;

    explicit RegisterFields(const data::Dataset& r)
        : dtcr(r.requireField("DTCR")),
          npp(r.requireField("NPP")),
          datot(r.requireField("DATOT")),
          sumcr(r.requireField("SUMCR")),
          sumdt(r.requireField("SUMDT")),
          pol(r.requireField("POL")),
          info(r.requireField("INFO")) {}
};

std::string trimmedField(const data::Dataset& ds, int field) {
    return trimmed(ds.value(field).asText());
}

// The progress of the four passes over the rows of both tables, read twice each.
class PassProgress {
  public:
    PassProgress(Prompt& prompt, std::int64_t totalRows) : prompt_(prompt), total_(totalRows) {}
    void step() {
        ++done_;
        const int p = total_ > 0 ? static_cast<int>(done_ * 100 / total_) : 100;
        if (p != shown_) {
            shown_ = p;
            prompt_.progressPercent(p);
        }
    }

  private:
    Prompt& prompt_;
    std::int64_t total_;
    std::int64_t done_ = 0;
    int shown_ = -1;
};

void addRows(data::Dataset& source, bool credit, const std::string& clientAccount,
             RegisterPeriod period, data::Dataset& reg, const RegisterFields& out,
             PassProgress& progress) {
    // A table the caller had open comes back to its order and row; a closed one is closed again.
    const data::OpenForScope open(source);
    const data::OrderForScope order(source, datforOrder(source));
    const SourceFields in(source, credit);
    for (source.first(); !source.eof(); source.next()) {
        progress.step();
        const Date day = source.value(in.datot).asDate();
        if (day.isNull() || day < period.start || day > period.end) continue;
        if (trimmedField(source, in.account) != clientAccount) continue;
        std::string info;
        for (const int f : in.info) info += trimmedField(source, f);
        reg.append();
        reg.setValue(out.dtcr, data::Value::integer(credit ? kCreditRow : kDebitRow));
        reg.setValue(out.npp, source.value(in.npp));
        reg.setValue(out.datot, data::Value::date(day));
        reg.setValue(credit ? out.sumcr : out.sumdt, source.value(in.sum));
        reg.setValue(out.pol, data::Value::text(trimmedField(source, in.name1) +
                                                trimmedField(source, in.name2)));
        reg.setValue(out.info, data::Value::text(std::move(info)));
        reg.post();
    }
}

std::string clientAccountOf(data::Dataset& sprMain) {
    const data::OpenForScope open(sprMain);
    sprMain.first();
    if (sprMain.isEmpty()) return {};
    return trimmed(sprMain.text("NSCHPL"));
}

std::int64_t rowsOf(data::Dataset& ds) {
    const data::OpenForScope open(ds);
    return ds.recordCount();
}

}  // namespace

PaymentsRegisterTables PaymentsRegisterTables::of(core::TDM& dm) {
    return {dm.DArxBDok, dm.DBankDok, dm.DSprMain};
}

PaymentsRegisterTable::PaymentsRegisterTable() {
    const std::string file = path().string();
    xbase::DbfTable::create(file, std::vector<std::string>(std::begin(kFields), std::end(kFields)));
    table_.setPath(file);
    table_.setName("Reestr");
    table_.setExclusive(true);
    table_.open();
}

PaymentsRegisterTable::~PaymentsRegisterTable() {
    try {
        table_.close();
    } catch (const std::exception&) {
        // The folder goes all the same.
    }
}

void FillPaymentsRegister(xbase::DbfTable& reg, const PaymentsRegisterTables& tables,
                          RegisterPeriod period, Prompt& prompt) {
    const std::string account = clientAccountOf(tables.sprMain);
    PassProgress progress(prompt, 2 * (rowsOf(tables.archive) + rowsOf(tables.fromBank)));
    const RegisterFields out(reg);
    if (!account.empty()) {
        reg.beginAppendBatch();
        for (const bool credit : {true, false}) {
            addRows(tables.archive, credit, account, period, reg, out, progress);
            addRows(tables.fromBank, credit, account, period, reg, out, progress);
        }
        reg.endAppendBatch();
    }
    prompt.progressPercent(100);
    reg.createTag(kPaymentsRegisterTag.name, kPaymentsRegisterTag.expression);
    reg.setIndexName(kPaymentsRegisterTag.name);
    reg.first();
}

void RunPaymentsRegister(const PaymentsRegisterTables& tables, RegisterPeriod period,
                         Prompt& prompt, const std::function<void(xbase::DbfTable&)>& show) {
    std::optional<std::string> failure;
    try {
        PaymentsRegisterTable reg;
        {
            const ProgressScope progress(prompt, kProgressCaption, kProgressLabel);
            FillPaymentsRegister(reg.table(), tables, period, prompt);
        }
        show(reg.table());
    } catch (const Error& e) {
        failure = e.what();
    }
    // Shown after the table is gone, so that the message box never waits with it on disk.
    if (failure) prompt.message({PromptIcon::None, "Сообщение", *failure, PromptButton::Ok});
}

}  // namespace lv::rubdocs
