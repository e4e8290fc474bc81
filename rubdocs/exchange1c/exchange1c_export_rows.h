#pragma once
// The rows of the ruble document tables as the export reads them: what decides whether a row is
// written, its key, and the texts of its section in Windows-1251.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/date.h"
#include "platform/base/text.h"
#include "platform/data/dataset.h"
#include "platform/xbase/dbf_table.h"
#include "rubdocs/exchange1c/exchange1c_keys.h"
#include "rubdocs/exchange1c/exchange1c_write.h"
#include "rubdocs/exchange1c/key_image.h"
#include "rubdocs/orders/payment_order.h"

namespace lv::rubdocs::ex1c {

// The client's account and a document's account name the same account when they are equal
// without the blanks around them (the account filter and the date lines agree on this).
inline bool sameExchangeAccount(std::string_view a, std::string_view b) {
    return trim(a) == trim(b);
}

// ВидПлатежа by KODPL: 1 by mail, 2 by telegraph, 3 electronic, 0 for anything else (the line is
// then left out).
inline int exchangePaymentKind(std::string_view kodpl) {
    return paymentKindOfCode(trim(kodpl));
}

// What decides whether a row is written, and the values of its section that are not texts. The
// decisions are taken on the texts as the table holds them, before any conversion for the file.
struct ExportRowHead {
    std::optional<std::int64_t> number;
    Date date;
    std::optional<std::int64_t> amount;  // kopecks
    Date sentOn;
    Date writtenOffOn;
    Date term;
    bool payerIsClient = false;
    bool payeeIsClient = false;
    bool refused = false;  // state "4" (refused by the bank) or "6" (found bad)
    std::string key;       // the image of the export key (exportKeyImage)
};

// The export key of a row as bytes: a mark of which of NPP, DATOT and SUMDOK are there, those
// that are, then the payer's and payee's accounts and BICs in UTF-8 (key_image.h). Two rows are
// one document exactly when their images are equal: no two different keys share an image ("1" +
// "23" and "12" + "3" are two documents).
void exportKeyImage(std::string& out, const std::optional<std::int64_t>& npp, Date datot,
                    const std::optional<std::int64_t>& kopecks,
                    std::initializer_list<std::string_view> texts);

// The texts of a section, by where they lie among a reader's texts: a party's texts from the
// party's first one.
inline constexpr std::size_t kInnText = 0;
inline constexpr std::size_t kNameText = 1;
inline constexpr std::size_t kAccountText = 2;
inline constexpr std::size_t kBankNameText = 3;
inline constexpr std::size_t kBicText = 4;
inline constexpr std::size_t kCorrAccountText = 5;
inline constexpr std::size_t kCityText = 6;
inline constexpr std::size_t kRegionText = 7;
inline constexpr std::size_t kKppText = 8;
inline constexpr std::size_t kPartyTexts = 9;
inline constexpr std::size_t kDocKindText = 0;
inline constexpr std::size_t kPriorityText = 1;
inline constexpr std::size_t kPayerTexts = 2;
inline constexpr std::size_t kPayeeTexts = kPayerTexts + kPartyTexts;
inline constexpr std::size_t kPurposeText = kPayeeTexts + kPartyTexts;
inline constexpr std::size_t kVatLineText = kPurposeText + 1;
inline constexpr std::size_t kBudgetTexts = kVatLineText + 1;  // POLE101, POLE104 .. POLE110
inline constexpr std::size_t kSectionTexts = kBudgetTexts + 8;

// A reader of the rows of one table for the export (OrderRowReader, RecordRowReader):
//   Date date(int field): a date of the current row, as its value() gives it;
//   void readHead(ExportRowHead&): the current row's head; throws lv::Error when a value of the
//       row cannot be read;
//   std::size_t textRoom(): the room the texts of the row whose head was read last take at most
//       in Windows-1251;
//   void writeText(std::size_t slot, char*& to): one of those texts in Windows-1251;
//   bool hasRegion(std::size_t party): the party's region is not blank;
//   int paymentKind(): exchangePaymentKind of KODPL;
//   std::string_view kindCode(): KODDOK without the blanks around it.

// Any dataset: each row read whole into a PaymentOrder, its texts converted from UTF-8.
class OrderRowReader {
  public:
    OrderRowReader(const data::Dataset& table, std::string_view account)
        : table_(table), reader_(table), account_(account) {}

    Date date(int field) const { return table_.value(field).asDate(); }

    void readHead(ExportRowHead& h) {
        doc_ = reader_.read();
        h.number = doc_.number;
        h.date = doc_.date;
        h.amount = doc_.amount ? std::optional(doc_.amount->kopecks()) : std::nullopt;
        h.sentOn = doc_.sentOn;
        h.writtenOffOn = doc_.writtenOffOn;
        h.term = doc_.term;
        h.payerIsClient = sameExchangeAccount(doc_.payer.account, account_);
        h.payeeIsClient = sameExchangeAccount(doc_.payee.account, account_);
        h.refused = doc_.state == "4" || doc_.state == "6";
        exportKeyImage(h.key, doc_.number, doc_.sentOn, h.amount,
                       {doc_.payer.account, doc_.payee.account, doc_.payer.bic, doc_.payee.bic});
    }

    std::size_t textRoom() const {
        std::size_t room = 0;
        for (std::size_t slot = 0; slot < kSectionTexts; ++slot) room += text(slot).size();
        return room;
    }
    void writeText(std::size_t slot, char*& to) const { writeInCp1251(to, text(slot)); }
    bool hasRegion(std::size_t party) const {
        return !trim((party == kPayerTexts ? doc_.payer : doc_.payee).region).empty();
    }
    int paymentKind() const { return exchangePaymentKind(doc_.paymentKind); }
    std::string_view kindCode() const { return trim(doc_.docKind); }

  private:
    const std::string& text(std::size_t slot) const {
        if (slot == kDocKindText) return doc_.docKind;
        if (slot == kPriorityText) return doc_.priority;
        if (slot < kPurposeText) {
            const Party& p = slot < kPayeeTexts ? doc_.payer : doc_.payee;
            const std::string* const party[] = {&p.inn,      &p.name,   &p.account,
                                                &p.bankName, &p.bic,    &p.corrAccount,
                                                &p.city,     &p.region, &p.kpp};
            return *party[(slot - kPayerTexts) % kPartyTexts];
        }
        if (slot == kPurposeText) return doc_.purpose;
        if (slot == kVatLineText) return doc_.vatLine;
        const BudgetFields& b = doc_.budget;
        const std::string* const budget[] = {&b.payerStatus, &b.classification, &b.okato,
                                             &b.basis,       &b.period,         &b.docNumber,
                                             &b.docDate,     &b.paymentType};
        return *budget[slot - kBudgetTexts];
    }

    const data::Dataset& table_;
    PaymentOrderReader reader_;
    std::string_view account_;
    PaymentOrder doc_;
};

// A table of DBF files: the texts taken straight from the record's bytes in the DOS code page
// and recoded byte by byte, with no UTF-8 between; the same values, decisions and bytes as
// OrderRowReader gives. The other values are read as PaymentOrderReader reads them, those the
// section does not show too, so that a row that cannot be read fails here as well.
class RecordRowReader {
  public:
    // Null when the table is not a DBF table, or a text the export reads is not a character
    // field there, or PaymentOrderReader would read the table another way.
    static std::unique_ptr<RecordRowReader> forTable(const data::Dataset& table,
                                                     std::string_view account);

    void readHead(ExportRowHead& h) {
        h.number = optionalInteger(number_);
        h.date = date(date_);
        h.amount = optionalKopecks(amount_);
        h.sentOn = date(sentOn_);
        h.writtenOffOn = date(writtenOffOn_);
        h.term = date(term_);
        for (int f : checkedInts_) {
            if (f >= 0) static_cast<void>(optionalInteger(f));
        }
        static_cast<void>(date(checkedDate_));

        record_ = table_.recordData();
        const std::string_view payerAccount = text(texts_[kPayerTexts + kAccountText]);
        const std::string_view payeeAccount = text(texts_[kPayeeTexts + kAccountText]);
        h.payerIsClient = account_ && trim(payerAccount) == *account_;
        h.payeeIsClient = account_ && trim(payeeAccount) == *account_;
        const std::string_view state = trim(text(state_));
        h.refused = state == "4" || state == "6";
        exportKeyImage(h.key, h.number, h.sentOn, h.amount,
                       {asUtf8(payerAccount, 0), asUtf8(payeeAccount, 1),
                        asUtf8(text(texts_[kPayerTexts + kBicText]), 2),
                        asUtf8(text(texts_[kPayeeTexts + kBicText]), 3)});
    }

    // A date of the current row, as its value() gives it.
    Date date(int field) const {
        const auto day = field < 0 ? std::nullopt : RecordKeyField(table_, field, -1);
        return day ? Date::fromDelphiDay(*day) : Date();
    }

    std::size_t textRoom() const { return textRoom_; }

    void writeText(std::size_t slot, char*& to) const {
        const int more = secondPieces_[slot][0];
        if (more == -2) {
            to = writeCp866AsCp1251(text(texts_[slot]), to);
            return;
        }
        // The pieces joined as core::JoinPieces joins them: every piece before the last one
        // that is not empty padded with blanks to its width (the same width for each).
        const std::array<std::string_view, 3> pieces{text(texts_[slot]), text(more),
                                                     text(secondPieces_[slot][1])};
        std::size_t last = slot == kPurposeText ? 3 : 2;
        while (last > 0 && pieces[last - 1].empty()) --last;
        const std::size_t width = slot == kPurposeText ? kPurposePiece
                                  : (slot - kPayerTexts) % kPartyTexts == kNameText
                                      ? kNameFirstPiece
                                      : kBankNamePiece;
        for (std::size_t i = 0; i < last; ++i) {
            to = writeCp866AsCp1251(pieces[i], to);
            if (i + 1 < last && pieces[i].size() < width) {
                std::memset(to, ' ', width - pieces[i].size());
                to += width - pieces[i].size();
            }
        }
    }

    bool hasRegion(std::size_t party) const {
        return !trim(text(texts_[party + kRegionText])).empty();
    }
    int paymentKind() const { return exchangePaymentKind(text(paymentKind_)); }
    std::string_view kindCode() const { return trim(text(texts_[kDocKindText])); }

  private:
    RecordRowReader(const xbase::DbfTable& table, std::string_view account);

    // A character field's bytes without the blanks and NULs after them; empty for a field the
    // table lacks.
    std::string_view text(int field) const {
        if (field < 0) return {};
        const xbase::DbfField& f = table_.structure().fields[static_cast<std::size_t>(field)];
        return trimRight(std::string_view(record_ + f.offset, static_cast<std::size_t>(f.length)),
                         Blanks::SpaceNul);
    }

    // A key text as the row's value gives it, in UTF-8.
    std::string_view asUtf8(std::string_view cp866, std::size_t scratch) {
        if (allAscii(cp866)) return cp866;
        keyTexts_[scratch] = toUtf8(cp866, CodePage::Cp866);
        return keyTexts_[scratch];
    }

    std::optional<std::int64_t> optionalInteger(int field) const {
        return field < 0 ? std::nullopt : RecordKeyField(table_, field, 0);
    }
    std::optional<std::int64_t> optionalKopecks(int field) const {
        return field < 0 ? std::nullopt : RecordKeyField(table_, field, 2);
    }

    const xbase::DbfTable& table_;
    std::optional<std::string> account_;  // the client's account in the DOS code page
    const char* record_ = nullptr;
    int number_ = -1, date_ = -1, amount_ = -1, sentOn_ = -1, writtenOffOn_ = -1, term_ = -1;
    int paymentKind_ = -1, state_ = -1, checkedDate_ = -1;
    std::vector<int> checkedInts_;
    std::array<int, kSectionTexts> texts_{};
    // The further pieces of a text of several fields (-1: a piece the table lacks).
    std::array<std::array<int, 2>, kSectionTexts> secondPieces_{};
    std::size_t textRoom_ = 0;
    std::array<std::string, 4> keyTexts_;
};

}  // namespace lv::rubdocs::ex1c
