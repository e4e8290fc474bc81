/*
 * Checks a salary list's DBF table and builds the texts shown for it. checkSalaryList first
 * refuses a path that stat reports as no regular file. It then opens the table, picks the layout
 * from the presence of f, i and o, and checks the type of each name field and of schet and summa.
 * Only when no field error was written does readSalaryRecords walk the records, stopping at the
 * first bad one and adding the others into count and total. Every number goes through fixedPoint4,
 * so amounts are in ten-thousandths. salaryListSummary and salaryListRefusal turn the result into
 * wrapped text.
 */
#include "plugins/salarylist/salary_list_check.h"

#include <sys/stat.h>
#include <array>
#include <limits>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/xbase/dbf_file.h"
#include "plugins/salarylist/wrap_text.h"

namespace lv::plugins {

namespace {

constexpr std::int64_t kFixedOne = 10000;               // 1.0000
constexpr std::int64_t kMaxAccount = 9999999;           // seven digits
// Units that are a multiple of 100 have at most two decimals: 12.345 reads as 123450, and 123450 %
// 100 = 50 is refused.
constexpr std::int64_t kKopeckUnits = kFixedOne / 100;  // an amount has at most two decimals

struct SalaryNameField {
    const char* name;
    bool required;  // must not be blank in a record that is not skipped
};

constexpr std::array<SalaryNameField, 3> kOnDemandNames = {{
    {"f", true},
    {"i", true},
    {"o", false},
}};
constexpr std::array<SalaryNameField, 5> kCardNames = {{
    {"kassa", false},
    {"litera", false},
    {"fam", true},
    {"im", true},
    {"ot", false},
}};

constexpr std::string_view kOnDemandHeading =
    "Список зачислений \r\nна счета \"ДО ВОСТРЕБОВАНИЯ\":\r\n";
constexpr std::string_view kCardHeading = "Список зачислений \r\nна счета \"САНТ-КАРТ\":\r\n";

// The break characters and width of a summary: tab, blank, comma, hyphen, period and colon.
constexpr std::string_view kSummaryBreakChars = "\t ,-.:";
// Two blanks, then CR LF, inserted after each break position where a summary line is cut.
constexpr std::string_view kSummaryBreakText = "  \r\n";
constexpr int kSummaryColumns = 22;

// Blank as the list's writers mean it: nothing but blanks and control bytes.
bool salaryFieldBlank(std::string_view bytes) {
    for (const char c : bytes) {
        // The cast matters: a byte of a non-ASCII letter such as 0xC0 counts as a filled byte, not
        // a control byte.
        if (static_cast<unsigned char>(c) > 0x20) return false;
    }
    return true;
}

std::string_view salaryFieldBytes(const xbase::DbfField& f, const char* record) {
    // The offset comes from the table structure and counts from the record's first byte, the
    // deletion flag.
    return {record + f.offset, static_cast<std::size_t>(f.length)};
}

// Appends error lines to a string the caller owns, here out.errors, which must outlive this
// object.
class SalaryErrorText {
  public:
    SalaryErrorText(std::string& text, std::size_t maxChars) : text_(text), maxChars_(maxChars) {}
    void add(std::string_view line) {
        text_.append(line);
        // The cut is redone after every line and keeps the prefix that utf8Prefix gives for
        // maxChars_. With maxChars_ above 0 a non-empty text stays non-empty.
        if (maxChars_ > 0) text_.resize(utf8Prefix(text_, maxChars_).size());
    }

  private:
    std::string& text_;
    std::size_t maxChars_;
};

void readSalaryRecords(xbase::DbfFile& file, const std::vector<int>& nameFields,
                       const std::vector<int>& requiredNames, int schetField, int summaField,
                       SalaryListCheck& out, SalaryErrorText& errors) {
    const xbase::DbfStructure& s = file.structure();
    const std::string_view blankNamesLine =
        out.layout == SalaryListLayout::OnDemand ? kBlankFi : kBlankFamIm;
    std::vector<char> record(static_cast<std::size_t>(file.recordLength()));
    const std::uint32_t count = file.recordCount();
    for (std::uint32_t n = 1; n <= count; ++n) {
        // A record that cannot be read ends the walk, and the records counted so far stay in out.
        if (!file.read(n, record.data())) break;
        const char* r = record.data();
        if (r[0] == '*') continue;  // deleted
        bool namesBlank = true;
        // Every name field takes part here, the optional ones too: a record is an empty line only
        // if kassa, litera or o are blank as well.
        for (const int f : nameFields) {
            namesBlank = namesBlank && salaryFieldBlank(salaryFieldBytes(s.fields[f], r));
        }
        const auto schet = fixedPoint4(salaryFieldBytes(s.fields[schetField], r));
        const auto summa = fixedPoint4(salaryFieldBytes(s.fields[summaField], r));
        // A blank field reads as 0, and a nullopt never compares equal to 0. So an unreadable
        // schet goes on to the account test below.
        if (namesBlank && schet == 0) {
            if (summa == 0) continue;  // an empty line of the list
            // Here summa is either nullopt, which is a bad field, or a value other than 0, which
            // is an amount with no recipient.
            errors.add(summa ? kAmountWithoutRecipient : kWrongSumma);
            return;
        }
        // Account 12.5 reads as 125000. That is at least 10000 but leaves 5000 over 10000, so it
        // is refused. A named record with account 0 fails the lower bound.
        if (!schet || *schet < kFixedOne || *schet > kMaxAccount * kFixedOne ||
            *schet % kFixedOne != 0) {
            errors.add(kWrongSchet);
            return;
        }
        // Required names are tested only after the account is valid, so a record with both faults
        // reports schet.
        for (const int f : requiredNames) {
            if (salaryFieldBlank(salaryFieldBytes(s.fields[f], r))) {
                errors.add(blankNamesLine);
                return;
            }
        }
        // The sum is tested before it is added: total is never negative, so max minus total cannot
        // overflow.
        if (!summa || *summa < 0 || *summa % kKopeckUnits != 0 ||
            *summa > std::numeric_limits<std::int64_t>::max() - out.total) {
            errors.add(kWrongSumma);
            return;
        }
        // A named record with an account and amount 0 is valid but adds nothing to the count or
        // the total.
        if (*summa > 0) {
            ++out.count;
            out.total += *summa;
        }
    }
}

}  // namespace

std::optional<std::int64_t> fixedPoint4(std::string_view text) {
    text = trim(text, Blanks::SpaceNul);
    if (text.empty()) return 0;
    bool negative = false;
    std::size_t i = 0;
    if (text[0] == '-' || text[0] == '+') {
        negative = text[0] == '-';
        ++i;
    }
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t whole = 0;
    std::int64_t fraction = 0;  // the first four decimals
    int decimals = 0;
    int firstDropped = -1;      // the fifth decimal
    bool laterDropped = false;  // anything but 0 after it
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            const int d = c - '0';
            digits = true;
            if (!point) {
                // This keeps whole at most 922337203685477 (max / 10000), so whole * 10000 below
                // still fits. For example, 92233720368547 followed by the digit 7 passes.
                if (whole > (kMax / kFixedOne - d) / 10) return std::nullopt;
                whole = whole * 10 + d;
            } else if (decimals < 4) {
                fraction = fraction * 10 + d;
                ++decimals;
            } else if (firstDropped < 0) {
                firstDropped = d;
            } else {
                laterDropped = laterDropped || d != 0;
            }
        } else if ((c == '.' || c == ',') && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digits) return std::nullopt;
    // The fraction is scaled to four decimals: 200.5 gives fraction 5 with one decimal, then 5000,
    // then 2005000 in all.
    for (; decimals < 4; ++decimals) fraction *= 10;
    // The fraction may not push the units past the 64-bit maximum: 922337203685477.5808 is
    // refused.
    if (whole > (kMax - fraction) / kFixedOne) return std::nullopt;
    std::int64_t units = whole * kFixedOne + fraction;
    // Halves round to even. 10.00005 gives 100000, which is even and stays. 10.00015 gives 100001,
    // which is odd and becomes 100002. Any later digit other than 0 rounds up.
    if (firstDropped > 5 || (firstDropped == 5 && (laterDropped || units % 2 != 0))) {
        if (units == kMax) return std::nullopt;
        ++units;
    }
    // The sign is applied after rounding, so rounding works on the magnitude: -0.00015 gives -2.
    return negative ? -units : units;
}

SalaryListCheck checkSalaryList(const std::string& path, std::size_t maxErrorChars) {
    SalaryListCheck out;
    SalaryErrorText errors(out.errors, maxErrorChars);
    try {
        // Opening a pipe or a device for reading may wait for a writer forever, and the caller
        // is a window: only a regular file (or a link to one) is opened.
        struct stat st;
        // A path that stat cannot see is left to file.open.
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            out.failure = "Таблица " + path + " не является файлом";
            return out;
        }
        xbase::DbfFile file;
        file.open(path, false);
        const xbase::DbfStructure& s = file.structure();
        const bool onDemand =
            s.fieldIndex("f") >= 0 && s.fieldIndex("i") >= 0 && s.fieldIndex("o") >= 0;
        out.layout = onDemand ? SalaryListLayout::OnDemand : SalaryListLayout::Card;

        std::vector<int> nameFields;
        std::vector<int> requiredNames;
        // Returns -1 for a missing field and its index for a mistyped one. Each case also writes
        // an error line.
        const auto checkField = [&](const char* name, char type, const char* typeName) {
            const int at = s.fieldIndex(name);
            if (at < 0) {
                errors.add(std::string("- поле \"") + name + "\" отсутствует\r\n");
            } else if (s.fields[static_cast<std::size_t>(at)].type != type) {
                errors.add(std::string("- тип поля \"") + name + "\" д.б. \"" + typeName +
                           "\"\r\n");
            }
            return at;
        };
        const auto addNames = [&](const auto& names) {
            for (const SalaryNameField& f : names) {
                const int at = checkField(f.name, 'C', "character");
                nameFields.push_back(at);
                if (f.required) requiredNames.push_back(at);
            }
        };
        if (onDemand) {
            addNames(kOnDemandNames);
        } else {
            addNames(kCardNames);
        }
        const int schet = checkField("schet", 'N', "numeric");
        const int summa = checkField("summa", 'N', "numeric");
        // A missing field always writes an error, so this test keeps -1 indexes out of s.fields
        // during the record walk.
        if (out.errors.empty()) {
            readSalaryRecords(file, nameFields, requiredNames, schet, summa, out, errors);
        }
    } catch (const Error& e) {
        // A failure replaces any partial result, so no count, total or error lines go with it. The
        // errors object still refers to out.errors.
        out = SalaryListCheck{};
        out.failure = e.what();
    }
    return out;
}

std::string salaryListSummary(const SalaryListCheck& check) {
    std::string text(check.layout == SalaryListLayout::OnDemand ? kOnDemandHeading : kCardHeading);
    // Latin C in both labels, as the bank's operators have always seen them.
    text += "Cчетов для зачисления: " + std::to_string(check.count) + "\r\n";
    // A total of 12345678900 gives 123456789 kopecks, and so 1234567 rubles and 89 kopecks.
    const std::int64_t kopecks = check.total / kKopeckUnits;
    const std::int64_t cents = kopecks % 100;
    text += "Cумма для зачисления: " + std::to_string(kopecks / 100) + '.';
    // The kopecks are padded to two digits: a total of 500 gives 5 kopecks, shown as 0.05.
    if (cents < 10) text += '0';
    text += std::to_string(cents);
    return wrapText(text, kSummaryBreakText, kSummaryBreakChars, kSummaryColumns);
}

std::string salaryListRefusal(std::string_view lines) {
    std::string text = "Неверный формат файла:\r\n";
    text += lines;
    // Here the break text starts each new line with two blanks, whereas the summary ends each cut
    // line with them.
    return wrapText(text, "\r\n  ", kSummaryBreakChars, kSummaryColumns);
}

std::string salaryListRefusal(const SalaryListCheck& check) {
    // A failure to read the table takes precedence over any error lines.
    if (!check.failure.empty())
        return salaryListRefusal("Ошибка при открытии:\r\n" + check.failure);
    return salaryListRefusal(check.errors);
}

}  // namespace lv::plugins
