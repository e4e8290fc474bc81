#pragma once
// The own-documents book (SELFDOK) apart from its windows: the copy of a document as a new row,
// the number a copy takes, the orders of the list, and the book's row seen through the fields of
// the documents to the bank, so that it prints on the same payment order form.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/date.h"
#include "platform/data/dataset.h"

namespace lv::rubdocs {

// The editor takes a number of at most five digits.
inline constexpr std::int64_t kSelfDocMaxNumber = 99999;

// The number of a copy of document `copied`: the next one, even when the book holds it already;
// past the five digits the numbers start again at 1, so that the editor shows the number the row
// holds and saves it unchanged.
std::int64_t SelfCopyNumber(std::int64_t copied);

// Appends to the book a copy of its current row and posts it: both parties (names 35 + 125, bank
// names 35 + 35, KPPs trimmed), the purpose (63 characters each in INFO1 to INFO3) and the number
// after the copied one; the working date as date and term, payment kind "3", no amount, the VAT
// line "НДС не предусмотрен.", priority "5", no budget fields. A field of the source that cannot
// be read is taken as empty (the number as 0). The book stands on the copy.
void AppendSelfCopy(data::Dataset& book, Date workDate);

inline constexpr const char* kSelfNoVatLine = "НДС не предусмотрен.";

// ---- the order box and the sort buttons

// "Номер документа", "Дата документа", "Сумма документа", "Платильщик", "Получатель".
const std::vector<std::string>& SelfOrderItems();
// The index tag of an item: NPP, DATFOR, SUMDOK, PLAT1, POL1; empty for another item.
std::string SelfOrderField(int item);
// The item of a sort field (letter case ignored), -1 for a field the box does not offer.
int SelfOrderItemOfField(std::string_view field);

// ---- printing

// The current row of the book as the payment order form reads a document to the bank: the book's
// fields as they are, and the fields only documents to the bank have (the bank's dates, the
// document kind, the state) present and empty. Read-only; it follows the book's current row.
class SelfDocPrintRow : public data::Dataset {
  public:
    explicit SelfDocPrintRow(data::Dataset& book);

    void open() override {}
    void close() override {}
    void first() override {}
    void last() override {}
    void next() override {}
    void prior() override {}
    bool eof() const override { return book_.isEmpty(); }
    bool bof() const override { return book_.isEmpty(); }
    bool isEmpty() const override { return book_.isEmpty(); }
    std::int64_t recordCount() const override { return book_.isEmpty() ? 0 : 1; }
    std::int64_t recNo() const override { return book_.recNo(); }
    data::Bookmark bookmark() const override { return book_.bookmark(); }
    bool gotoBookmark(data::Bookmark b) override { return b == book_.bookmark(); }
    void refresh() override {}
    const std::vector<data::FieldDef>& fieldDefs() const override { return defs_; }
    using Dataset::setValue;
    using Dataset::value;
    data::Value value(int field) const override;
    void setValue(int field, const data::Value& v) override;
    void edit() override;
    void append() override;
    void insert() override;
    void post() override;
    void cancel() override {}
    void deleteRecord() override;
    void setFilter(data::RecordFilter filter) override;
    bool isFiltered() const override { return false; }

  private:
    data::Dataset& book_;
    std::vector<data::FieldDef> defs_;
    int bookFields_ = 0;
};

}  // namespace lv::rubdocs
