/*
 * Copies the current row of the own-documents book into a new posted row, maps the list's order
 * box items to index tags, and shows the book's current row as a read-only dataset that also
 * carries the bank documents' extra fields, empty. AppendSelfCopy reads every source value into
 * locals before it appends, then writes them back through the split helpers; a failure midway
 * cancels the new row and rethrows. SelfDocPrintRow reads the book's fields by position, and every
 * call that would change it throws.
 */
#include "rubdocs/selfdocs/self_doc_book.h"

#include "core/storage/table_schemas.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/xbase/dbf_structure.h"
#include "rubdocs/orders/payment_order.h"

namespace lv::rubdocs {

std::int64_t SelfCopyNumber(std::int64_t copied) {
    // Numbers outside 0..99998 restart at 1: 99998 gives 99999, 99999 gives 1, -3 gives 1.
    if (copied < 0 || copied >= kSelfDocMaxNumber) return 1;
    return copied + 1;
}

namespace {

// A field of the copied row, empty when the row cannot give it.
std::string selfCopySourceText(const data::Dataset& book, std::string_view field) {
    // A field the row lacks, or one whose read throws, comes back empty, so the copy still goes
    // on.
    try {
        return book.hasField(field) ? book.text(field) : std::string();
    } catch (const Error&) {
        return {};
    }
}

std::int64_t selfCopySourceNumber(const data::Dataset& book) {
    try {
        const data::Value v = book.value("NPP");
        // A null NPP counts as 0, so its copy is numbered 1.
        return v.isNull() ? 0 : v.asInteger();
    } catch (const Error&) {
        return 0;
    }
}

struct SelfCopyParty {
    std::string inn, account, kpp, name, bank, city, region, corr, bic;
};

SelfCopyParty readSelfCopyParty(const data::Dataset& book, const std::string& side) {
    // The payer's fields end in PL, the payee's in POL; the names are PLAT1/PLAT2, POL1/POL2.
    const std::string first = side == "PL" ? "PLAT" : "POL";
    auto t = [&](const std::string& f) { return selfCopySourceText(book, f); };
    SelfCopyParty p;
    p.inn = t("INN" + side);
    p.account = t("NSCH" + side);
    p.kpp = trimmed(t("KPP" + side));
    // The two halves are joined here and split again by SplitName when written.
    p.name = t(first + '1') + t(first + '2');
    p.bank = t("BANK" + side) + t("BANK" + side + '1');
    p.city = t("GOR" + side);
    p.region = t("REGION" + side);
    p.corr = t("KSR" + side);
    p.bic = t("MFO" + side);
    return p;
}

void writeSelfCopyParty(data::Dataset& book, const std::string& side, const SelfCopyParty& p) {
    const std::string first = side == "PL" ? "PLAT" : "POL";
    const auto name = SplitName(p.name);
    const auto bank = SplitBankName(p.bank);
    book.setText("INN" + side, p.inn);
    book.setText("NSCH" + side, p.account);
    book.setText("KPP" + side, p.kpp);
    book.setText(first + '1', name[0]);
    book.setText(first + '2', name[1]);
    book.setText("BANK" + side, bank[0]);
    book.setText("BANK" + side + '1', bank[1]);
    book.setText("GOR" + side, p.city);
    book.setText("REGION" + side, p.region);
    book.setText("KSR" + side, p.corr);
    book.setText("MFO" + side, p.bic);
}

}  // namespace

void AppendSelfCopy(data::Dataset& book, Date workDate) {
    // All source values are read before append makes the new row current.
    const SelfCopyParty payer = readSelfCopyParty(book, "PL");
    const SelfCopyParty payee = readSelfCopyParty(book, "POL");
    const std::string purpose = selfCopySourceText(book, "INFO1") +
                                selfCopySourceText(book, "INFO2") +
                                selfCopySourceText(book, "INFO3");
    // An empty book has no row to read: the number is 0 and the copy becomes 1.
    const std::int64_t number = book.isEmpty() ? 0 : selfCopySourceNumber(book);

    book.append();
    try {
        book.setInteger("NPP", SelfCopyNumber(number));
        book.setDate("DATFOR", workDate);
        book.setDate("SROKPL", workDate);
        book.setText("KODPL", "3");
        book.setNull("SUMDOK");
        writeSelfCopyParty(book, "PL", payer);
        writeSelfCopyParty(book, "POL", payee);
        const auto info = SplitPurpose(purpose);
        // Only as many INFO fields are set as SplitPurpose returns; INFO4 always gets the VAT
        // line.
        for (std::size_t i = 0; i < info.size(); ++i)
            book.setText("INFO" + std::to_string(i + 1), info[i]);
        book.setText("INFO4", kSelfNoVatLine);
        book.setText("OCHPL", "5");
        book.post();
    } catch (...) {
        book.cancel();
        throw;
    }
}

// ---- the order box

const std::vector<std::string>& SelfOrderItems() {
    static const std::vector<std::string> items = {"Номер документа", "Дата документа",
                                                   "Сумма документа", "Платильщик", "Получатель"};
    return items;
}

namespace {
// Kept in the order of SelfOrderItems, so item i of the box sorts by tag i.
constexpr const char* kSelfOrderFields[] = {"NPP", "DATFOR", "SUMDOK", "PLAT1", "POL1"};
}

std::string SelfOrderField(int item) {
    if (item < 0 || item >= static_cast<int>(std::size(kSelfOrderFields))) return {};
    return kSelfOrderFields[item];
}

int SelfOrderItemOfField(std::string_view field) {
    for (int i = 0; i < static_cast<int>(std::size(kSelfOrderFields)); ++i)
        if (equalNoCase(field, kSelfOrderFields[i])) return i;
    return -1;
}

// ---- printing

SelfDocPrintRow::SelfDocPrintRow(data::Dataset& book)
    : Dataset(book.name()), book_(book), defs_(book.fieldDefs()) {
    // The book's own fields come first and keep their indices; only the Dok definitions the book
    // lacks are added after bookFields_.
    bookFields_ = static_cast<int>(defs_.size());
    for (const std::string& entry : core::fieldDefinitions(core::TableId::Dok)) {
        data::FieldDef d = xbase::parseFieldDefinition(entry).def();
        if (!book_.hasField(d.name)) defs_.push_back(std::move(d));
    }
    setState(data::DatasetState::Browse);
}

data::Value SelfDocPrintRow::value(int field) const {
    // Fields past the book's own return a default-constructed Value.
    if (field < bookFields_) return book_.value(field);
    return {};
}

namespace {
// The one error shared by every changing call on the print row.
[[noreturn]] void selfPrintRowReadOnly() {
    throw Error("Документ для печати не изменяется");
}
}  // namespace

void SelfDocPrintRow::setValue(int, const data::Value&) {
    selfPrintRowReadOnly();
}
void SelfDocPrintRow::edit() {
    selfPrintRowReadOnly();
}
void SelfDocPrintRow::append() {
    selfPrintRowReadOnly();
}
void SelfDocPrintRow::insert() {
    selfPrintRowReadOnly();
}
void SelfDocPrintRow::post() {
    selfPrintRowReadOnly();
}
void SelfDocPrintRow::deleteRecord() {
    selfPrintRowReadOnly();
}
void SelfDocPrintRow::setFilter(data::RecordFilter) {
    selfPrintRowReadOnly();
}

}  // namespace lv::rubdocs
