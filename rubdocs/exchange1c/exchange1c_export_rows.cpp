/*
 * Holds the out-of-line parts of the export's row reading: the byte image of a document's export
 * key, and the setup of the reader that takes a DBF table's texts straight from its records.
 * forTable refuses a table whose fields the reader's raw-byte reading cannot handle. The
 * constructor maps each section slot to a field index, negative for a field the table lacks. It
 * also fixes the most room one row's texts can take and the client's account in the DOS code page;
 * the inline methods then read the current record through these.
 */
#include "rubdocs/exchange1c/exchange1c_export_rows.h"

#include <utility>

#include "core/documents/dok_fields.h"

namespace lv::rubdocs::ex1c {

namespace dokf = core::dokf;

void exportKeyImage(std::string& out, const std::optional<std::int64_t>& npp, Date datot,
                    const std::optional<std::int64_t>& kopecks,
                    std::initializer_list<std::string_view> texts) {
    const std::optional<std::int64_t> day =
        datot.isNull() ? std::nullopt : std::optional<std::int64_t>(datot.delphiDay());
    // On the stack; in a string only for texts wider than any field of DOK.
    char onStack[256];
    std::string wide;
    // documentKeyRoom bounds what putDocumentKey writes, so the string is sized only when that
    // bound exceeds the 256 stack bytes.
    if (documentKeyRoom(texts) > sizeof onStack) wide.resize(documentKeyRoom(texts));
    char* const image = wide.empty() ? onStack : wide.data();
    const char* const end = putDocumentKey(image, npp, day, kopecks, texts);
    // putDocumentKey returns the end of what it wrote, and the bytes are copied out before the
    // buffer goes out of scope.
    out.assign(image, static_cast<std::size_t>(end - image));
}

std::unique_ptr<RecordRowReader> RecordRowReader::forTable(const data::Dataset& table,
                                                           std::string_view account) {
    const auto* dbf = dynamic_cast<const xbase::DbfTable*>(&table);
    if (dbf == nullptr) return nullptr;
    std::unique_ptr<RecordRowReader> r(new RecordRowReader(*dbf, account));
    const auto& fields = dbf->structure().fields;
    std::vector<int> texts(r->texts_.begin(), r->texts_.end());
    for (const auto& more : r->secondPieces_) texts.insert(texts.end(), more.begin(), more.end());
    texts.push_back(r->paymentKind_);
    texts.push_back(r->state_);
    // Indexes -1 and -2 stand for an absent field or a one-field text and are skipped; every
    // present one must be a character field, since text() slices its raw bytes.
    for (int f : texts) {
        if (f >= 0 && fields[static_cast<std::size_t>(f)].type != 'C') return nullptr;
    }
    // A table lacking SOOB1, NPPFOR (the last checked integer) or POMETKA gets no reader.
    if (r->state_ < 0 || r->checkedInts_.back() < 0 || dbf->fieldIndex(dokf::POMETKA) < 0) {
        return nullptr;
    }
    return r;
}

RecordRowReader::RecordRowReader(const xbase::DbfTable& table, std::string_view account)
    : table_(table) {
    // A negative index marks a field the table lacks; every reader method treats it as empty or
    // missing.
    const auto field = [&table](const char* name) { return table.fieldIndex(name); };
    number_ = field(dokf::NPP);
    date_ = field(dokf::DATFOR);
    amount_ = field(dokf::SUMDOK);
    sentOn_ = field(dokf::DATOT);
    writtenOffOn_ = field(dokf::DATUS);
    term_ = field(dokf::SROKPL);
    paymentKind_ = field(dokf::KODPL);
    state_ = field(dokf::SOOB1);
    checkedInts_ = {field(dokf::NPACH),   field(dokf::NPPWH),    field(dokf::KLUCH),
                    field(dokf::IDKLUCH), field(dokf::IDKLUCH2), field(dokf::NPPFOR1),
                    field(dokf::NPPFOR)};
    checkedDate_ = field(dokf::DATFOR1);
    texts_.fill(-1);
    secondPieces_.fill({-2, -1});  // -2: a text of one field
    texts_[kDocKindText] = field(dokf::KODDOK);
    texts_[kPriorityText] = field(dokf::OCHPL);
    for (const auto& [base, f] :
         {std::pair{kPayerTexts, &dokf::PAYER}, std::pair{kPayeeTexts, &dokf::PAYEE}}) {
        texts_[base + kInnText] = field(f->inn);
        texts_[base + kNameText] = field(f->name1);
        // Names and bank names have one further piece, so the second slot stays -1.
        secondPieces_[base + kNameText] = {field(f->name2), -1};
        texts_[base + kAccountText] = field(f->account);
        texts_[base + kBankNameText] = field(f->bankName1);
        secondPieces_[base + kBankNameText] = {field(f->bankName2), -1};
        texts_[base + kBicText] = field(f->bic);
        texts_[base + kCorrAccountText] = field(f->corrAccount);
        texts_[base + kCityText] = field(f->city);
        texts_[base + kRegionText] = field(f->region);
        texts_[base + kKppText] = field(f->kpp);
    }
    texts_[kPurposeText] = field(dokf::INFO1);
    // The purpose alone has three pieces, INFO1 to INFO3.
    secondPieces_[kPurposeText] = {field(dokf::INFO2), field(dokf::INFO3)};
    texts_[kVatLineText] = field(dokf::INFO4);
    // The eight budget slots follow in the same order as the BudgetFields pointers in
    // OrderRowReader::text.
    std::size_t slot = kBudgetTexts;
    for (const char* name : {dokf::POLE101, dokf::POLE104, dokf::POLE105, dokf::POLE106,
                             dokf::POLE107, dokf::POLE108, dokf::POLE109, dokf::POLE110}) {
        texts_[slot++] = field(name);
    }
    // Each byte of a record gives one byte of text; the pieces' padding at most their widths.
    textRoom_ = static_cast<std::size_t>(table.structure().recordLength) +
                2 * (kNameFirstPiece + kBankNamePiece) + 2 * kPurposePiece;
    const std::string_view trimmedAccount = trim(account);
    // Rows are compared in the DOS code page, so the account is encoded once here rather than
    // decoding each row; left unset, no row's payer or payee counts as the client.
    std::string inTable = fromUtf8(trimmedAccount, CodePage::Cp866);
    // An account the DOS code page cannot spell matches no row.
    if (toUtf8(inTable, CodePage::Cp866) == trimmedAccount) account_ = std::move(inTable);
}

}  // namespace lv::rubdocs::ex1c
