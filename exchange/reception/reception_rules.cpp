/*
 * Pure rules with no state and no file or table access. They decide which names in the incoming
 * folder are the client's and what kind each is. For a text document they give its date, counter
 * and stored name. They also decide which register an answer may touch, and how a mode-1
 * confirmation's Info1 and a reader's error text are read.
 */
#include "exchange/reception/reception_rules.h"

#include <cstdio>

#include "platform/base/text.h"

namespace lv::exchange {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// The name must be the trimmed code plus exactly eight characters, so with "0042" only
// 12-character names pass. That keeps ext four characters long and ext[0] and ext[1] in range. The
// code is compared ignoring case, and the four free characters and the kind are not checked here.
// A blank code accepts nothing.
bool isOwnReceivedFile(std::string_view name, std::string_view kodb) {
    const std::string code = trimmed(kodb);
    if (code.empty() || name.size() != code.size() + 8) return false;
    if (!equalNoCase(name.substr(0, code.size()), code)) return false;
    const std::string_view ext = name.substr(code.size() + 4);
    return ext[0] == '.' && (ext[1] == 'k' || ext[1] == 'K');
}

// Only the last two characters count, upper-cased, so "k0p" and "K0P" both give PrintForm. 16 and
// 17 share ReceiptText. Any pair not listed, or a name under two characters, is Unknown.
ReceivedKind receivedKind(std::string_view name) {
    if (name.size() < 2) return ReceivedKind::Unknown;
    const std::string kind = upperAscii(name.substr(name.size() - 2));
    if (kind == "01") return ReceivedKind::BankDocuments;
    if (kind == "03") return ReceivedKind::Confirmation;
    if (kind == "04") return ReceivedKind::Refusal;
    if (kind == "83") return ReceivedKind::FreeDocs;
    if (kind == "93") return ReceivedKind::CurrencyDocs;
    if (kind == "0P") return ReceivedKind::PrintForm;
    if (kind == "05") return ReceivedKind::StatementZip;
    if (kind == "06") return ReceivedKind::StatementText;
    if (kind == "07") return ReceivedKind::LetterText;
    if (kind == "08") return ReceivedKind::LetterZip;
    if (kind == "16" || kind == "17") return ReceivedKind::ReceiptText;
    if (kind == "18") return ReceivedKind::ReceiptZip;
    return ReceivedKind::Unknown;
}

// A statement's caption ends with a blank, and the row puts the date after it, as in "Выписка за
// 05.12.2026".
std::string kindCaption(ReceivedKind kind, std::string_view fileName) {
    switch (kind) {
        case ReceivedKind::BankDocuments:
            return "Платежные документы из банка";
        case ReceivedKind::Confirmation:
            return "Подтверждение";
        case ReceivedKind::Refusal:
            return "Отказ";
        case ReceivedKind::FreeDocs:
            return "Док-ты произв. типа из банка";
        case ReceivedKind::CurrencyDocs:
            return "Вал. док-ты из банка";
        case ReceivedKind::PrintForm:
            return "Обновление формы платежки";
        case ReceivedKind::StatementZip:
        case ReceivedKind::StatementText:
            return "Выписка за ";
        case ReceivedKind::LetterText:
        case ReceivedKind::LetterZip:
            return "Письмо";
        case ReceivedKind::ReceiptText:
        case ReceivedKind::ReceiptZip:
            return "Квитанция";
        case ReceivedKind::Unknown:
            break;
    }
    return "Неизвестный формат файла " + std::string(fileName);
}

std::string kindStatus(ReceivedKind kind) {
    switch (kind) {
        case ReceivedKind::BankDocuments:
            return "Обработка платежных документов";
        case ReceivedKind::Confirmation:
            return "Обработка подтверждения";
        case ReceivedKind::Refusal:
            return "Обработка отказа";
        case ReceivedKind::FreeDocs:
            return "Обработка документов произв. типа";
        case ReceivedKind::CurrencyDocs:
            return "Обработка валютных документов";
        case ReceivedKind::PrintForm:
            return "Обработка новой формы платежки";
        default:
            return {};
    }
}

bool isTextDocumentKind(ReceivedKind kind) {
    switch (kind) {
        case ReceivedKind::StatementZip:
        case ReceivedKind::StatementText:
        case ReceivedKind::LetterText:
        case ReceivedKind::LetterZip:
        case ReceivedKind::ReceiptText:
        case ReceivedKind::ReceiptZip:
            return true;
        default:
            return false;
    }
}

bool isZippedTextKind(ReceivedKind kind) {
    return kind == ReceivedKind::StatementZip || kind == ReceivedKind::LetterZip ||
           kind == ReceivedKind::ReceiptZip;
}

TextDocFamily textDocFamily(ReceivedKind kind) {
    switch (kind) {
        case ReceivedKind::LetterText:
        case ReceivedKind::LetterZip:
            return TextDocFamily::Letter;
        case ReceivedKind::ReceiptText:
        case ReceivedKind::ReceiptZip:
            return TextDocFamily::Receipt;
        default:
            return TextDocFamily::Statement;
    }
}

char familyLetter(TextDocFamily family) {
    switch (family) {
        case TextDocFamily::Letter:
            return 'P';
        case TextDocFamily::Receipt:
            return 'K';
        case TextDocFamily::Statement:
            break;
    }
    return 'V';
}

std::string counterKey(TextDocFamily family) {
    return std::string("Count") + familyLetter(family);
}
std::string showKey(TextDocFamily family) {
    return std::string("Show") + familyLetter(family);
}

// Index 4 and 5 hold the day. Example: "0042120a.k06" with file date 10.03.2026 gives 12.03.2026,
// which is later than the file, so the month before is used: 12.02.2026. January steps back to
// December of the year before. A short name, a null file date or a non-digit day gives 'today'.
Date textDocumentDate(std::string_view name, Date fileDate, Date today) {
    if (name.size() < 6 || fileDate.isNull() || !isDigit(name[4]) || !isDigit(name[5])) {
        return today;
    }
    const int day = (name[4] - '0') * 10 + (name[5] - '0');
    const std::optional<Date> same = Date::fromYmd(fileDate.year(), fileDate.month(), day);
    if (same && *same <= fileDate) return *same;
    int year = fileDate.year();
    int month = fileDate.month() - 1;
    if (month == 0) {
        month = 12;
        --year;
    }
    const std::optional<Date> earlier = Date::fromYmd(year, month, day);
    // When the earlier month lacks the day too, the result is 'today'. Example: day 31 with file
    // date 02.03 gives 31.03, which is later, and 31.02 does not exist.
    return earlier ? *earlier : today;
}

// -1, the starting value, gives 0. 999, and anything outside -1..998, restarts at 0, so the
// counter always fits three digits.
int nextTextDocCounter(int last) {
    if (last < -1 || last >= 999) return 0;
    return last + 1;
}

// counter % 1000 keeps three digits and %.3d pads them with zeros. Example: Receipt, 7,
// 31.12.2026, rich gives "K0073112.rtf".
std::string textDocName(TextDocFamily family, int counter, Date date, bool rich) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%c%.3d%.2d%.2d.%s", familyLetter(family), counter % 1000,
                  date.day(), date.month(), rich ? "rtf" : "txt");
    return buf;
}

namespace {

// Each tag is trimmed and upper-cased to meet the already normalised type. Blank tags are skipped,
// so an empty type matches no blank row.
bool listedTag(const std::vector<std::string>& tags, std::string_view type) {
    for (const std::string& t : tags) {
        if (!trim(t).empty() && upperAscii(trim(t)) == type) return true;
    }
    return false;
}

// The codes of the currency-control register's documents: "EDKV" and two digits.
bool currencyControlCode(std::string_view type) {
    if (type.size() != 6 || type.substr(0, 4) != "EDKV" || !isDigit(type[4]) || !isDigit(type[5]))
        return false;
    const int n = (type[4] - '0') * 10 + (type[5] - '0');
    // 13 is left out because answerTarget maps EDKV13 to CurDoc before it gets here.
    return (n >= 1 && n <= 15 && n != 13) || (n >= 31 && n <= 34);
}

}  // namespace

std::optional<AnswerTarget> answerTarget(std::string_view answerToMaket,
                                         const AnswerRouting& routing) {
    const std::string type = upperAscii(trim(answerToMaket));
    if (type == "EDK01") return AnswerTarget::Dok;
    if (type == "EDKV13") return AnswerTarget::CurDoc;
    // Because of this order, a tag listed in both lists goes to FreeDocsToBank, and EDK01 and
    // EDKV13 win over any tag.
    if (type == "INKASSTOBANK" || listedTag(routing.freeDocTags, type)) {
        return AnswerTarget::FreeDocsToBank;
    }
    if (currencyControlCode(type) || listedTag(routing.curFileTags, type)) {
        return AnswerTarget::CurFiles;
    }
    return std::nullopt;
}

std::optional<ConfirmedPacket> confirmedPacketOfInfo(std::string_view info1) {
    if (info1.size() < 3) return std::nullopt;
    const std::string number = trimmed(info1.substr(0, 2));
    if (number.empty()) return std::nullopt;
    long n = 0;
    // At most two digits are read, so n stays within 0..99.
    for (char c : number) {
        if (!isDigit(c)) return std::nullopt;
        n = n * 10 + (c - '0');
    }
    // substr(2, 10) takes fewer characters when Info1 is short, and a date that does not exist
    // gives nullopt. Example: "0713.12.2026 принят" gives packet 7 dated 13.12.2026; the text
    // after the date is ignored.
    const std::optional<Date> date = Date::parseDots(trim(info1.substr(2, 10)));
    if (!date) return std::nullopt;
    return ConfirmedPacket{n, *date};
}

// Only leading CR and LF are dropped; blanks and trailing line breaks stay.
std::string decryptError(std::string_view readerText) {
    while (!readerText.empty() && (readerText.front() == '\n' || readerText.front() == '\r')) {
        readerText.remove_prefix(1);
    }
    return "Ошибка расшифровки файла - " + std::string(readerText);
}

}  // namespace lv::exchange
