#include "rubdocs/payment_order_check.h"

#include <algorithm>
#include <exception>
#include <functional>

#include "rubdocs/account_key.h"
#include "rubdocs/budget_fields.h"
#include "rubdocs/directory_lookup.h"
#include "rubdocs/doc_text.h"
#include "rubdocs/inn_check.h"

namespace lv::rubdocs {

namespace {

// Bank states under which the Bank of Russia stops payments to the bank.
bool bankStopped(const std::string& real) {
    static constexpr const char* kStopped[] = {"БЛОК", "ВАДМ", "ЗСЧТ", "ИЗМР", "ЛИКВ", "ОТЗВ"};
    return std::any_of(std::begin(kStopped), std::end(kStopped),
                       [&](const char* s) { return real == s; });
}

// Opens a table for the check when it is closed, and closes it again afterwards. A table that
// is missing or cannot be opened stays closed: the items that read it fail, the others run.
class OpenIfPossible {
  public:
    explicit OpenIfPossible(data::Dataset& ds) : ds_(ds), wasOpen_(ds.isOpen()) {
        if (wasOpen_) return;
        try {
            ds_.open();
        } catch (const std::exception&) {
            // ds_ stays closed; available() says so.
        }
    }
    ~OpenIfPossible() {
        if (!wasOpen_ && ds_.isOpen()) ds_.close();
    }
    OpenIfPossible(const OpenIfPossible&) = delete;
    OpenIfPossible& operator=(const OpenIfPossible&) = delete;
    bool available() const { return ds_.isOpen(); }

  private:
    data::Dataset& ds_;
    bool wasOpen_;
};

class Checker {
  public:
    Checker(const PaymentOrderTables& t, const PaymentOrderCheckSettings& s)
        : t_(t), s_(s), doc_(t.dok) {}

    PaymentOrderCheckResult run();

  private:
    // Runs one item; false or an error sets the bit (when given) and fails the document.
    void item(const std::function<bool()>& body, std::optional<CheckBit> bit) {
        bool ok = false;
        try {
            ok = body();
        } catch (const std::exception&) {
            if (doc_.isEditing()) doc_.cancel();
            ok = false;
        }
        if (!ok) {
            failed_ = true;
            if (bit) r_.bits |= bitValue(*bit);
        }
    }
    // Writes and posts one field of the row.
    void write(std::string_view field, const data::Value& v) {
        if (!doc_.isEditing()) doc_.edit();
        doc_.setValue(field, v);
        doc_.post();
    }
    void writeText(std::string_view field, const std::string& v) {
        write(field, data::Value::text(v));
    }
    std::string field(std::string_view name) const { return trimmed(doc_.text(name)); }

    void checkNumberAndAmount();
    void checkPayer();
    void checkPayee();
    void checkDatesAndKinds();
    void checkBudgetFields();
    void writeOutcome();

    const PaymentOrderTables& t_;
    const PaymentOrderCheckSettings& s_;
    data::Dataset& doc_;
    PaymentOrderCheckResult r_;
    bool failed_ = false;
    std::string state_;
    bool sprMainAvailable_ = false;  // the client's requisites could be opened
    bool bankAvailable_ = false;     // the bank directory could be opened
};

void Checker::checkNumberAndAmount() {
    item(
        [&] {
            const data::Value npp = doc_.value("NPP");
            if (npp.isNull()) {
                write("NPP", data::Value::integer(0));
                return false;
            }
            const std::int64_t n = npp.asInteger();
            return n >= 0 && n <= kMaxDocNumber && n % 1000 != 0;
        },
        CheckBit::Number);
    item(
        [&] {
            const data::Value sum = doc_.value("SUMDOK");
            if (sum.isNull()) {
                write("SUMDOK", data::Value::money(Money()));
                return false;
            }
            return sum.asMoney() > Money();
        },
        CheckBit::Amount);
}

void Checker::checkPayer() {
    // No bit: a payer that differs from the client is repaired, never reported. Without the
    // client's requisites the payer cannot be judged, and the document fails without a bit.
    item(
        [&] {
            if (!sprMainAvailable_) return false;
            bool differs = true;
            try {
                t_.sprMain.first();
                differs = PayerDiffersFromClient(doc_, t_.sprMain);
            } catch (const std::exception&) {
                differs = true;
            }
            if (differs && PayerFollowsClient(state_)) {
                if (!doc_.isEditing()) doc_.edit();
                CopyPayerFromClient(doc_, t_.sprMain);
                doc_.post();
            }
            return true;
        },
        std::nullopt);
}

void Checker::checkPayee() {
    item(
        [&] {
            std::string error;
            return CheckInn(field("INNPOL"), error);
        },
        CheckBit::PayeeInn);
    item([&] { return !field("POL1").empty(); }, CheckBit::PayeeName);

    bool bankPassed = false;
    item(
        [&] {
            const std::string bic = field("MFOPOL");
            if (!bankAvailable_ || bic.empty() || !FindCodeFromFirst(t_.bank, "MFOPL", bic))
                return false;
            if (bankStopped(trimmed(t_.bank.text("REAL")))) return false;
            bankPassed = true;
            static constexpr std::pair<const char*, const char*> kCopied[] = {
                {"GORPOL", "GORPL"},
                {"REGIONPOL", "REGIONPL"},
                {"KSRPOL", "KSRPL"},
                {"BANKPOL", "BANKPL"},
                {"BANKPOL1", "BANKPL1"}};
            for (const auto& [to, from] : kCopied) {
                const std::string v = trimmedRight(t_.bank.text(from));
                if (trimmedRight(doc_.text(to)) != v) {
                    if (!doc_.isEditing()) doc_.edit();
                    doc_.setText(to, v);
                }
            }
            if (doc_.isEditing()) doc_.post();
            return true;
        },
        CheckBit::PayeeBank);

    item(
        [&] {
            const std::string account = field("NSCHPOL");
            if (charCount(account) != 20) return false;
            if (bankPassed && account != "00000000000000000000" &&
                CalcAccountKey(field("MFOPOL"), account) != account[8]) {
                return false;
            }
            return account[0] >= '0' && account[0] <= '7';
        },
        CheckBit::PayeeAccount);
    item([&] { return !field("INFO1").empty(); }, CheckBit::Purpose);
}

void Checker::checkDatesAndKinds() {
    item(
        [&] {
            if (!doc_.date("DATFOR").isNull()) return true;
            write("DATFOR", data::Value::date(s_.workDate));
            return false;
        },
        CheckBit::Date);
    item(
        [&] {
            const std::string kind = field("KODPL");
            return kind == "001" || kind == "002" || kind == "003" || kind == "004";
        },
        CheckBit::PaymentKind);
    item(
        [&] {
            if (field("KODDOK") != "01") writeText("KODDOK", "01");
            return true;
        },
        std::nullopt);
    item(
        [&] {
            const std::string p = field("OCHPL");
            if (p.size() == 1 && p[0] >= '1' && p[0] <= '5') return true;
            writeText("OCHPL", "5");
            return false;
        },
        CheckBit::Priority);
    item(
        [&] {
            if (!doc_.date("SROKPL").isNull()) return true;
            write("SROKPL", data::Value::date(s_.workDate));
            return !s_.showSrokPlt;
        },
        s_.showSrokPlt ? std::optional<CheckBit>(CheckBit::Term) : std::nullopt);
    item(
        [&] {
            const std::size_t n = charCount(field("POLE104"));
            r_.budgetCodeFailed = !(n == 0 || n == 20);
            return !r_.budgetCodeFailed;
        },
        std::nullopt);
}

void Checker::checkBudgetFields() {
    const std::string status = field("POLE101");
    if (status.empty()) return;
    // A blank field becomes "0" before it is judged.
    auto zeroWhenBlank = [&](const char* name, bool dateLike) {
        const std::string raw = doc_.text(name);
        const bool blank = dateLike ? isBlankDateText(raw) : trimmed(raw).empty();
        if (blank && raw != "0") writeText(name, "0");
    };
    item([&] { return CheckPayerStatus(t_.sprStat, status); }, CheckBit::PayerStatus);
    item(
        [&] {
            zeroWhenBlank("POLE105", false);
            return CheckOkato(doc_.text("POLE105"));
        },
        CheckBit::Okato);
    item(
        [&] {
            zeroWhenBlank("POLE106", false);
            return CheckPaymentBasis(t_.sprOsnov, doc_.text("POLE106"));
        },
        CheckBit::PaymentBasis);
    item(
        [&] {
            zeroWhenBlank("POLE107", true);
            return CheckTaxPeriod(doc_.text("POLE107"), status);
        },
        CheckBit::TaxPeriod);
    item(
        [&] {
            zeroWhenBlank("POLE108", false);
            return true;
        },
        std::nullopt);
    item(
        [&] {
            zeroWhenBlank("POLE109", true);
            return CheckTaxDocDate(doc_.text("POLE109"));
        },
        CheckBit::TaxDocDate);
    item(
        [&] {
            zeroWhenBlank("POLE110", false);
            return CheckTaxPaymentType(t_.sprTip, doc_.text("POLE110"));
        },
        CheckBit::PaymentType);
}

void Checker::writeOutcome() {
    const bool setsState = FullCheckSetsState(state_);
    const std::string newState = statusCode(failed_ ? DocStatus::Bad : DocStatus::Formed);
    try {
        // The row is locked before a number is taken, and the number is taken with the row's
        // write, so that a row that cannot be written uses up no number of the day.
        if (!doc_.isEditing()) doc_.edit();
        doc_.setInteger("NPPWH", r_.bits);
        if (setsState) {
            doc_.setText("SOOB1", newState);
            if (failed_) {
                doc_.setNull("NPPFOR");
                doc_.setText("POMETKA", "");
            }
        }
        if (setsState && !failed_) {
            r_.daySequenceNumber = PostWithDaySequenceNumber(doc_, t_.sprMain);
        } else {
            doc_.post();
        }
    } catch (const std::exception&) {
        if (doc_.isEditing()) doc_.cancel();
        if (setsState) {
            try {
                writeText("SOOB1", newState);
            } catch (const std::exception&) {
                if (doc_.isEditing()) doc_.cancel();
            }
        }
    }
    if (setsState) r_.state = newState;
}

PaymentOrderCheckResult Checker::run() {
    const OpenIfPossible sprMainOpen(t_.sprMain);
    const OpenIfPossible bankOpen(t_.bank);
    sprMainAvailable_ = sprMainOpen.available();
    bankAvailable_ = bankOpen.available();
    doc_.checkBrowseMode();
    state_ = field("SOOB1");
    checkNumberAndAmount();
    checkPayer();
    checkPayee();
    checkDatesAndKinds();
    checkBudgetFields();
    writeOutcome();
    r_.passed = !failed_;
    return r_;
}

}  // namespace

PaymentOrderTables PaymentOrderTables::of(core::TDM& dm) {
    return {dm.DDok, dm.DSprMain, dm.DBank, dm.DSprStat, dm.DSprOsnov, dm.DSprTip};
}

std::vector<std::string> PaymentOrderCheckResult::failedFields() const {
    std::vector<std::string> r;
    for (const CheckedField& f : FailedFields(bits)) r.emplace_back(f.field);
    if (budgetCodeFailed) r.emplace_back("POLE104");
    return r;
}

PaymentOrderCheckResult CheckPaymentOrder(const PaymentOrderTables& tables,
                                          const PaymentOrderCheckSettings& settings) {
    return Checker(tables, settings).run();
}

}  // namespace lv::rubdocs
