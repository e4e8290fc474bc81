#include "platform/data/register.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <numeric>
#include <optional>
#include <unordered_map>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/base/utf8.h"
#include "platform/xml/base64.h"
#include "platform/xml/xml_document.h"

namespace lv::data {

namespace {

constexpr std::string_view kRowState = "RowState";
// RowState of a row inserted into the change log: a whole current row.
constexpr std::string_view kRowInserted = "4";

std::optional<std::int64_t> parseInteger(std::string_view s) {
    std::int64_t v = 0;
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A number of a float field: an optional sign, digits with an optional '.' and fraction (digits
// on at least one side of it), and an optional exponent ("1e+06", written by earlier builds).
// Nothing else: no "inf", "nan" or hexadecimal form, which no writer of the format produces.
std::optional<double> parseDouble(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < s.size() && isDigit(s[i])) ++i, ++expDigits;
        if (expDigits == 0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    if (s.front() == '+') s.remove_prefix(1);
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

}  // namespace

// The shortest digits that read back as the same double, in plain decimal notation: digits, and
// a '.' with the fraction only when the value has one, never an exponent, as the format's own
// writer gives them. The largest double (1.7976931348623157e308) is 309 digits, the smallest
// above zero (4.9e-324) "0." and 323 more digits; an amount 999 999 999 999.99 stays
// "999999999999.99". Negative zero is written "0".
std::string formatPacketFloat(double d) {
    if (!std::isfinite(d)) throw Error("Число " + std::to_string(d) + " нельзя записать в пакет");
    if (d == 0) return "0";
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    if (r.ec != std::errc()) throw Error("Число не записано в пакет");
    return std::string(buf, r.ptr);
}

std::optional<double> parsePacketFloat(std::string_view text) {
    return parseDouble(text);
}

namespace {

std::vector<std::string> splitFields(std::string_view list) {
    std::vector<std::string> out;
    for (const std::string_view piece : split(list, ';')) {
        const std::string_view f = trim(piece, Blanks::Whitespace);
        if (!f.empty()) out.emplace_back(f);
    }
    return out;
}

std::atomic<std::size_t> registerLimitBytes{xml::kMaxDocumentBytes};

std::string registerSizeText(std::size_t bytes) {
    if (bytes >= (std::size_t{1} << 20)) return std::to_string(bytes >> 20) + " МБ";
    return std::to_string(bytes) + " байт";
}

}  // namespace

std::size_t registerFileLimit() {
    return registerLimitBytes.load();
}

std::size_t setRegisterFileLimit(std::size_t bytes) {
    return registerLimitBytes.exchange(bytes);
}

// ---------------------------------------------------------------- the packet's layout

enum class ColumnKind {
    Text,
    Integer,
    Float,
    Date,
    Logical,
    Bytes,      // bin.hex of a binary subtype: BASE64
    PlainText,  // bin.hex Text/WideText: a memo, plain attribute text
    Formatted,  // bin.hex Formatted: plain text when it is XML text, BASE64 otherwise
    Nested,     // a nested table: its rows are child elements of the ROW
    Raw,
};

struct RegisterColumn {
    ColumnKind kind = ColumnKind::Raw;
    std::int64_t min = 0;  // integers
    std::int64_t max = 0;
    std::string type;     // fieldtype as the packet declares it
    std::string subtype;  // SUBTYPE, or ""
    // A nested table: an empty packet of its fields (DATAPACKET, METADATA with the FIELDS and
    // PARAMS of the FIELD element, ROWDATA), what its rows are carried in inside the register.
    std::shared_ptr<const xml::Document> detail;
};

namespace {

struct IntegerType {
    std::string_view name;
    std::int64_t min;
    std::int64_t max;
};

constexpr IntegerType kIntegerTypes[] = {
    {"i1", INT8_MIN, INT8_MAX},
    {"i2", INT16_MIN, INT16_MAX},
    {"i4", INT32_MIN, INT32_MAX},
    {"i8", INT64_MIN, INT64_MAX},
    {"ui1", 0, UINT8_MAX},
    {"ui2", 0, UINT16_MAX},
    {"ui4", 0, static_cast<std::int64_t>(UINT32_MAX)},
};

struct Layout {
    std::vector<FieldDef> defs;
    std::vector<RegisterColumn> columns;
};

[[noreturn]] void damaged(std::string_view source, const std::string& reason) {
    throw CorruptFileError("Пакет данных" +
                           (source.empty() ? std::string() : " " + std::string(source)) +
                           " повреждён: " + reason);
}

// An attribute whatever the letter case of its name ("WIDTH", "width"); "" when there is none.
std::string attributeNoCase(const xml::Element& e, std::string_view name) {
    if (auto v = e.attribute(name)) return *v;
    for (auto& [n, v] : e.attributes()) {
        if (equalNoCase(n, name)) return v;
    }
    return {};
}

const xml::SaveOptions& packetSaveOptions();

// The empty packet of a nested table declared by 'f'.
std::shared_ptr<const xml::Document> detailSkeleton(const xml::Element& f) {
    auto doc = std::make_shared<xml::Document>(xml::Document::create("DATAPACKET"));
    xml::Element root = doc->root();
    root.setAttribute("Version", "2.0");
    xml::Element meta = root.appendChild("METADATA");
    if (const xml::Element fields = f.firstChild("FIELDS")) {
        meta.appendCopy(fields);
    } else {
        meta.appendChild("FIELDS");
    }
    if (const xml::Element params = f.firstChild("PARAMS")) {
        meta.appendCopy(params);
    } else {
        meta.appendChild("PARAMS");
    }
    root.appendChild("ROWDATA").setText("");
    return doc;
}

void describeField(const xml::Element& f, std::string_view source, FieldDef& def,
                   RegisterColumn& col) {
    const std::string type = attributeNoCase(f, "fieldtype");
    const std::string subtype = attributeNoCase(f, "SUBTYPE");
    col.type = type;
    col.subtype = subtype;
    const auto width = parseInteger(trimmed(attributeNoCase(f, "WIDTH"), Blanks::Whitespace));
    def.length = width && *width > 0 && *width < 1000000 ? static_cast<int>(*width) : 0;
    if (type == "string" || type == "string.uni") {
        def.type = FieldType::Text;
        col.kind = ColumnKind::Text;
        if (type == "string.uni") def.length /= 2;  // the width counts bytes of UTF-16
        return;
    }
    def.length = 0;
    for (const auto& t : kIntegerTypes) {
        if (type == t.name) {
            def.type = FieldType::Integer;
            col.kind = ColumnKind::Integer;
            col.min = t.min;
            col.max = t.max;
            return;
        }
    }
    if (type == "r8") {
        def.type = FieldType::Float;
        col.kind = ColumnKind::Float;
    } else if (type == "date") {
        def.type = FieldType::Date;
        col.kind = ColumnKind::Date;
    } else if (type == "boolean") {
        def.type = FieldType::Logical;
        col.kind = ColumnKind::Logical;
    } else if (type == "bin.hex") {
        def.type = FieldType::Blob;
        if (equalNoCase(subtype, "Text") || equalNoCase(subtype, "WideText")) {
            col.kind = ColumnKind::PlainText;
        } else if (equalNoCase(subtype, "Formatted")) {
            col.kind = ColumnKind::Formatted;
        } else {
            col.kind = ColumnKind::Bytes;
        }
    } else if (type == "nested") {
        def.type = FieldType::Unknown;
        col.kind = ColumnKind::Nested;
        col.detail = detailSkeleton(f);
    } else if (type.empty()) {
        damaged(source, "у поля " + def.name + " нет типа");
    } else {
        def.type = FieldType::Unknown;
        col.kind = ColumnKind::Raw;
    }
}

Layout readLayout(const xml::Element& root, std::string_view source) {
    Layout l;
    const xml::Element fields = root.firstChild("METADATA").firstChild("FIELDS");
    if (!fields) damaged(source, "нет описания полей (METADATA/FIELDS)");
    for (const xml::Element& f : fields.children("FIELD")) {
        FieldDef def;
        def.name = attributeNoCase(f, "attrname");
        if (def.name.empty()) damaged(source, "у поля нет имени (attrname)");
        for (const auto& d : l.defs) {
            if (equalNoCase(d.name, def.name))
                damaged(source, "поле " + def.name + " описано дважды");
        }
        RegisterColumn col;
        describeField(f, source, def, col);
        l.defs.push_back(std::move(def));
        l.columns.push_back(col);
    }
    return l;
}

Value readCell(const FieldDef& def, const RegisterColumn& col, std::string text,
               std::string_view source, std::size_t rowNo) {
    auto bad = [&](const char* what) {
        damaged(source, "строка " + std::to_string(rowNo) + ", поле " + def.name + ": " + what +
                            " '" + text.substr(0, 40) + "'");
    };
    switch (col.kind) {
        case ColumnKind::Text:
        case ColumnKind::PlainText:
        case ColumnKind::Raw:
        case ColumnKind::Nested:
            return Value::text(std::move(text));
        case ColumnKind::Integer: {
            if (trim(text, Blanks::Whitespace).empty()) return {};
            const auto v = parseInteger(trim(text, Blanks::Whitespace));
            if (!v || *v < col.min || *v > col.max) bad("неверное целое число");
            return Value::integer(*v);
        }
        case ColumnKind::Float: {
            if (trim(text, Blanks::Whitespace).empty()) return {};
            const auto v = parseDouble(trim(text, Blanks::Whitespace));
            if (!v) bad("неверное число");
            return Value::floating(*v);
        }
        case ColumnKind::Date: {
            if (trim(text, Blanks::Whitespace).empty()) return {};
            const auto d = Date::parseCompact(trim(text, Blanks::Whitespace));
            if (!d) bad("неверная дата");
            return Value::date(*d);
        }
        case ColumnKind::Logical: {
            if (equalNoCase(text, "TRUE")) return Value::boolean(true);
            if (equalNoCase(text, "FALSE")) return Value::boolean(false);
            if (text.empty()) return {};
            bad("неверное логическое значение");
            return {};
        }
        case ColumnKind::Bytes: {
            auto bytes = xml::decodeBase64(text);
            if (!bytes) bad("неверные данные BASE64");
            return Value::text(std::move(*bytes));
        }
        case ColumnKind::Formatted: {
            if (!text.starts_with('<')) {
                if (auto bytes = xml::decodeBase64(text)) return Value::text(std::move(*bytes));
            }
            // XML text as it stands (a data packet), or plain text another writer left.
            return Value::text(fromUtf8(text, CodePage::Cp1251));
        }
    }
    return {};
}

// Whether the bytes of a Formatted blob go as plain attribute text: XML text (it begins with
// '<', which no BASE64 text does, so the reader tells the two forms apart) whose every byte is
// a windows-1251 character XML can carry: no control character but tab and line breaks, and
// not 0x98, which windows-1251 leaves unassigned (a UTF-8 text holds it in every "И" and "и"
// and other readers refuse the whole file over it).
bool formattedAsText(std::string_view bytes) {
    if (!bytes.starts_with('<')) return false;
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x98) return false;
    }
    return true;
}

// Refuses text that XML cannot carry (control characters other than tab and line breaks,
// invalid UTF-8) rather than writing something else in its place.
void requireWritableText(std::string_view text, const std::string& field) {
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') {
            throw Error("Поле " + field + ": управляющий символ с кодом " + std::to_string(b) +
                        " нельзя записать в пакет данных");
        }
    }
    if (xml::xmlSafeText(text) != text) {
        throw Error("Поле " + field + ": текст содержит символы, которые нельзя записать в пакет " +
                    "данных");
    }
}

std::string writeCell(const RegisterColumn& col, const Value& v) {
    switch (col.kind) {
        case ColumnKind::Integer:
            return std::to_string(v.asInteger());
        case ColumnKind::Float:
            return formatPacketFloat(v.asDouble());
        case ColumnKind::Date:
            return v.asDate().toCompact();
        case ColumnKind::Logical:
            return v.asBool() ? "TRUE" : "FALSE";
        case ColumnKind::Bytes:
            return xml::encodeBase64(v.asText());
        case ColumnKind::Formatted: {
            const std::string bytes = v.asText();
            return formattedAsText(bytes) ? toUtf8(bytes, CodePage::Cp1251)
                                          : xml::encodeBase64(bytes);
        }
        default:
            return v.asText();
    }
}

int compareCells(const RegisterColumn& col, const Value& a, const Value& b) {
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    auto cmp = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (col.kind) {
        case ColumnKind::Integer:
            return cmp(a.asInteger(), b.asInteger());
        case ColumnKind::Float:
            return cmp(a.asDouble(), b.asDouble());
        case ColumnKind::Date:
            return cmp(a.asDate(), b.asDate());
        case ColumnKind::Logical:
            return cmp(a.asBool(), b.asBool());
        default:
            return cmp(a.asText(), b.asText());
    }
}

// The rows of a nested table as the ROW carries them (<Oper><ROWOper .../></Oper>), turned into
// the nested table's own packet; null when there are none.
Value nestedCell(const RegisterColumn& col, const xml::Element& carried) {
    xml::Document packet = col.detail->clone();
    xml::Element rowData = packet.root().firstChild("ROWDATA");
    bool any = false;
    for (xml::Element r = carried.firstChild(); r; r = r.nextSibling()) {
        xml::Element row = rowData.appendChild("ROW");
        for (auto& [n, v] : r.attributes()) row.setAttribute(n, v);
        for (xml::Element ch = r.firstChild(); ch; ch = ch.nextSibling()) row.appendCopy(ch);
        any = true;
    }
    return any ? Value::text(packet.toBytes(packetSaveOptions())) : Value();
}

// The reverse: the rows of the nested table's packet as children of 'row'.
void writeNestedRows(xml::Element& row, const std::string& field, std::string_view packet) {
    const xml::Document doc = xml::Document::parse(packet, field);
    xml::Element carried = row.appendChild(field);
    const std::string rowName = "ROW" + field;
    for (xml::Element r = doc.root().firstChild("ROWDATA").firstChild("ROW"); r;
         r = r.nextSibling("ROW")) {
        xml::Element out = carried.appendChild(rowName);
        for (auto& [n, v] : r.attributes()) out.setAttribute(n, v);
        for (xml::Element ch = r.firstChild(); ch; ch = ch.nextSibling()) out.appendCopy(ch);
    }
}

// ---- writing rows straight into the file's bytes
//
// The rows are most of a register (31 MB for 10,000 documents), so they are written here as
// windows-1251 bytes in one pass, exactly as the XML library would serialize them and the code
// page table convert them: attribute values escaped as libxml2 escapes them (&lt; &gt; &amp;
// &quot; and &#10; &#13; &#9; for the line breaks and tab), a character XML cannot carry as '?',
// one the code page lacks (and U+0098, which stands for its unassigned byte 0x98) as a
// character reference. A document held as windows-1251 text goes byte for byte, escaped only.
// What a row carries as elements (nested rows, children kept as read) is rare and goes through
// the library.

// What an ASCII byte becomes in an attribute value; null when it stays as it is.
const char* asciiEscape(unsigned char b) {
    switch (b) {
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '&':
            return "&amp;";
        case '"':
            return "&quot;";
        case '\n':
            return "&#10;";
        case '\r':
            return "&#13;";
        case '\t':
            return "&#9;";
        default:
            return b < 0x20 || b == 0x7f ? (b == 0x7f ? nullptr : "?") : nullptr;
    }
}

// Bytes whose every byte is a windows-1251 character XML can carry (formattedAsText), escaped.
void appendEscaped1251(std::string& out, std::string_view bytes) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x80) continue;
        if (const char* e = asciiEscape(b)) {
            out.append(bytes.data() + run, i - run);
            out += e;
            run = i + 1;
        }
    }
    out.append(bytes.data() + run, bytes.size() - run);
}

bool allowedInXml(char32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
           (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// UTF-8 text as a windows-1251 attribute value.
void appendUtf8As1251(std::string& out, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (const char* e = asciiEscape(b)) {
                out += e;
            } else {
                out += static_cast<char>(b);
            }
            ++i;
            continue;
        }
        const utf8::Decoded d = utf8::decode(text, i);
        i += d.size;
        if (!d.valid || !allowedInXml(d.ch)) {
            out += '?';
            continue;
        }
        const unsigned char byte = byteOf(d.ch, CodePage::Cp1251);
        if (byte >= 0x80 && byte != 0x98 && charOf(byte, CodePage::Cp1251) == d.ch) {
            out += static_cast<char>(byte);
        } else {
            out += "&#" + std::to_string(static_cast<std::uint32_t>(d.ch)) + ';';
        }
    }
}

// A field's name as it stands in the file; a name the code page cannot hold is refused, as the
// library refuses it.
std::string nameIn1251(const std::string& name) {
    if (allAscii(name)) return name;
    const std::string bytes = fromUtf8(name, CodePage::Cp1251);
    if (toUtf8(bytes, CodePage::Cp1251) != name || bytes.find('\x98') != std::string::npos) {
        throw Error("XML: имя " + name + " нельзя записать в кодировке windows-1251");
    }
    return bytes;
}

const xml::SaveOptions& packetSaveOptions() {
    static const xml::SaveOptions o = [] {
        xml::SaveOptions s;
        s.encoding = xml::kWindows1251;
        s.standalone = true;
        s.afterDeclaration = "  ";
        return s;
    }();
    return o;
}

}  // namespace

// ---------------------------------------------------------------- Register

Register::Register(std::filesystem::path path, std::string name)
    : Dataset(std::move(name)), path_(std::move(path)) {}

Register::~Register() {
    try {
        close();
    } catch (...) {
        // A destructor cannot report; close() explicitly to see write failures.
    }
}

void Register::addIndex(RegisterIndex index) {
    for (auto& i : indexes_) {
        if (equalNoCase(i.name, index.name)) {
            i = std::move(index);
            return;
        }
    }
    indexes_.push_back(std::move(index));
}

std::vector<std::string> Register::indexNames() const {
    std::vector<std::string> out;
    for (const auto& i : indexes_) out.push_back(i.name);
    return out;
}

const RegisterIndex* Register::findIndex(std::string_view name) const {
    for (const auto& i : indexes_) {
        if (equalNoCase(i.name, name)) return &i;
    }
    return nullptr;
}

void Register::requireOpen() const {
    if (!isOpen()) throw Error(name() + ": набор данных закрыт");
}

// ---- packets

void Register::loadFromBytes(std::string_view bytes, std::string_view source) {
    xml::ParseOptions options;
    options.maxBytes = registerFileLimit();
    auto doc = std::make_unique<xml::Document>(xml::Document::parse(bytes, source, options));
    xml::Element root = doc->root();
    if (root.name() != "DATAPACKET") {
        damaged(source, "корневой элемент " + root.name() + " вместо DATAPACKET");
    }
    Layout layout = readLayout(root, source);
    std::vector<Row> rows;
    std::uint64_t id = nextId_;
    xml::Element rowData = root.firstChild("ROWDATA");
    std::size_t rowNo = 0;
    for (xml::Element r = rowData.firstChild("ROW"); r; r = r.nextSibling("ROW")) {
        ++rowNo;
        Row row;
        row.id = id++;
        row.cells.resize(layout.defs.size());
        for (auto& [attr, text] : r.attributes()) {
            if (attr == kRowState) {
                if (trim(text, Blanks::Whitespace) != kRowInserted &&
                    trim(text, Blanks::Whitespace) != "0") {
                    throw Error("Пакет данных " + std::string(source) +
                                " содержит журнал изменений (RowState=" + text +
                                "): такие файлы не поддерживаются");
                }
                continue;
            }
            std::size_t f = 0;
            while (f < layout.defs.size() && layout.defs[f].name != attr) ++f;
            if (f == layout.defs.size()) {
                f = 0;
                while (f < layout.defs.size() && !equalNoCase(layout.defs[f].name, attr)) ++f;
            }
            if (f == layout.defs.size()) continue;  // no such field: the client dataset ignores it
            row.cells[f] =
                readCell(layout.defs[f], layout.columns[f], std::move(text), source, rowNo);
        }
        std::shared_ptr<xml::Document> extra;
        for (xml::Element ch = r.firstChild(); ch; ch = ch.nextSibling()) {
            std::size_t f = 0;
            while (f < layout.defs.size() && !(layout.columns[f].kind == ColumnKind::Nested &&
                                               equalNoCase(layout.defs[f].name, ch.name()))) {
                ++f;
            }
            if (f < layout.defs.size()) {
                row.cells[f] = nestedCell(layout.columns[f], ch);
                continue;
            }
            if (!extra) extra = std::make_shared<xml::Document>(xml::Document::create("ROW"));
            extra->root().appendCopy(ch);
        }
        row.nested = std::move(extra);
        rows.push_back(std::move(row));
    }
    // Only the layout stays in the document; rows live in 'rows_' and are written anew.
    if (rowData) {
        rowData.removeChildren();
    } else {
        rowData = root.appendChild("ROWDATA");
    }
    rowData.setText("");
    root.firstChild("METADATA").firstChild("PARAMS").removeAttribute("CHANGE_LOG");

    // Nothing above changed the dataset; from here on nothing throws.
    if (isEditing()) cancel();
    packet_ = std::move(doc);
    defs_ = std::move(layout.defs);
    columns_ = std::move(layout.columns);
    rows_ = std::move(rows);
    nextId_ = id;
    boundFile_.clear();
    modified_ = false;
    if (!activeIndex_.empty()) {
        const RegisterIndex* ix = findIndex(activeIndex_);
        bool ok = ix != nullptr;
        if (ok) {
            for (const auto& f : splitFields(ix->fields)) ok = ok && fieldIndex(f) >= 0;
        }
        if (!ok) activeIndex_.clear();
    }
    rebuildOrder();
    const bool wasOpen = isOpen();
    if (!wasOpen) setState(DatasetState::Browse);
    positionFirst();
    notify(wasOpen ? DatasetEvent::DataChanged : DatasetEvent::Opened);
}

void Register::loadFromFile(const std::filesystem::path& file) {
    const std::string bytes = readFile(file);
    loadFromBytes(bytes, file.string());
}

// Stands where the rows go while the rest of the packet is serialized around it.
constexpr std::string_view kRowsPlace = "lv-rows-place-7f3a9c";

std::string Register::toBytes() const {
    std::string out;
    writePacket([&](std::string_view piece) { out += piece; });
    return out;
}

void Register::writePacket(const PieceWriter& write) const {
    if (!packet_) throw Error(name() + ": набор данных закрыт");
    // The packet without its rows, through the library, split where the rows go.
    std::string head;
    std::string tail;
    {
        xml::Document skeleton = packet_->clone();
        skeleton.root().firstChild("ROWDATA").setText(kRowsPlace);
        const std::string bytes = skeleton.toBytes(packetSaveOptions());
        const std::size_t at = bytes.find(kRowsPlace);
        if (at == std::string::npos) throw Error(name() + ": пакет не записан");
        head.assign(bytes, 0, at);
        tail.assign(bytes, at + kRowsPlace.size());
    }
    std::vector<std::string> names;
    names.reserve(defs_.size());
    for (const FieldDef& d : defs_) names.push_back(nameIn1251(d.name));

    // The rows go out in pieces of about this size, one buffer reused.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::string out;
    out.reserve(2 * kPiece);
    out += head;
    for (const Row& row : rows_) {
        out += "<ROW";
        bool children = row.nested != nullptr;
        for (std::size_t f = 0; f < defs_.size(); ++f) {
            const Value& v = row.cells[f];
            if (v.isNull()) continue;
            const RegisterColumn& col = columns_[f];
            if (col.kind == ColumnKind::Nested) {
                children = true;
                continue;
            }
            out += ' ';
            out += names[f];
            out += "=\"";
            const std::string* text = v.textIf();
            if (col.kind == ColumnKind::Formatted && text && formattedAsText(*text)) {
                appendEscaped1251(out, *text);
            } else if (col.kind == ColumnKind::Formatted && text) {
                out += xml::encodeBase64(*text);
            } else {
                appendUtf8As1251(out, writeCell(col, v));
            }
            out += '"';
        }
        if (!children) {
            out += "/>";
        } else {
            out += '>';
            out += rowChildren(row);
            out += "</ROW>";
        }
        if (out.size() >= kPiece) {
            write(out);
            out.clear();
        }
    }
    out += tail;
    write(out);
}

std::string Register::rowChildren(const Row& row) const {
    xml::Document doc = xml::Document::create("ROW");
    xml::Element r = doc.root();
    for (std::size_t f = 0; f < defs_.size(); ++f) {
        if (columns_[f].kind == ColumnKind::Nested && !row.cells[f].isNull()) {
            writeNestedRows(r, defs_[f].name, row.cells[f].asText());
        }
    }
    if (row.nested) {
        for (xml::Element ch = row.nested->root().firstChild(); ch; ch = ch.nextSibling()) {
            r.appendCopy(ch);
        }
    }
    xml::SaveOptions options = packetSaveOptions();
    options.standalone.reset();
    options.afterDeclaration.clear();
    const std::string bytes = doc.toBytes(options);
    const std::size_t open = bytes.find("<ROW>");
    if (open == std::string::npos || !bytes.ends_with("</ROW>")) return {};
    return bytes.substr(open + 5, bytes.size() - open - 5 - 6);
}

std::string Register::fieldTypeName(int field) const {
    return columns_.at(static_cast<std::size_t>(field)).type;
}

std::string Register::fieldSubtype(int field) const {
    return columns_.at(static_cast<std::size_t>(field)).subtype;
}

std::string Register::nestedPacket(int field) const {
    requireOpen();
    const RegisterColumn& col = columns_.at(static_cast<std::size_t>(field));
    if (col.kind != ColumnKind::Nested) {
        throw Error(name() + ": поле " + defs_[static_cast<std::size_t>(field)].name +
                    " не вложенная таблица");
    }
    const Value* cell = nullptr;
    if (isEditing()) {
        cell = &buffer_[static_cast<std::size_t>(field)];
    } else if (pos_ >= 0) {
        cell =
            &rows_[order_[static_cast<std::size_t>(pos_)]].cells[static_cast<std::size_t>(field)];
    }
    if (cell && !cell->isNull()) return cell->asText();
    return col.detail->toBytes(packetSaveOptions());
}

void Register::setNestedPacket(int field, std::string_view packet) {
    requireOpen();
    if (!isEditing()) throw Error(name() + ": набор данных не в режиме редактирования");
    const auto f = static_cast<std::size_t>(field);
    if (columns_.at(f).kind != ColumnKind::Nested) {
        throw Error(name() + ": поле " + defs_[f].name + " не вложенная таблица");
    }
    const xml::Document doc = xml::Document::parse(packet, defs_[f].name);
    const bool rows = static_cast<bool>(doc.root().firstChild("ROWDATA").firstChild("ROW"));
    buffer_[f] = rows ? Value::text(std::string(packet)) : Value();
    notify(DatasetEvent::RecordChanged);
}

void Register::saveToFile(const std::filesystem::path& file) {
    const std::size_t limit = registerFileLimit();
    writeFileAtomic(file, [&](const PieceWriter& write) {
        std::size_t written = 0;
        writePacket([&](std::string_view piece) {
            written += piece.size();
            if (written > limit) {
                throw RegisterTooLargeError(
                    "Изменение не сохранено: файл реестра " + file.filename().string() +
                    " стал бы больше " + registerSizeText(limit) +
                    " и не открылся бы снова. Удалите из реестра ненужные документы или "
                    "уменьшите прикладываемый файл.");
            }
            write(piece);
        });
    });
    if (!boundFile_.empty() && file == boundFile_) modified_ = false;
}

void Register::rowsChanged() {
    modified_ = true;
    if (batch_ == 0) storeRows();
}

void Register::storeRows() {
    if (!boundFile_.empty()) saveToFile(boundFile_);
}

void Register::endBatch() {
    if (batch_ > 0 && --batch_ == 0 && modified_ && isOpen()) {
        try {
            storeRows();
        } catch (...) {
            // Memory follows the file again: the batch's changes are dropped with it.
            if (!boundFile_.empty()) {
                const std::filesystem::path file = boundFile_;
                try {
                    loadFromFile(file);
                    boundFile_ = file;
                } catch (...) {
                    // The write's failure is the one to report.
                }
            }
            throw;
        }
    }
}

// ---- lifecycle

void Register::open() {
    if (isOpen()) return;
    if (path_.empty()) throw Error(name() + ": не задан файл набора данных");
    const auto found = findExisting(path_.parent_path().empty() ? "." : path_.parent_path(),
                                    path_.filename().string());
    const std::filesystem::path file = found ? *found : path_;
    loadFromFile(file);
    boundFile_ = file;
}

void Register::close() {
    if (!isOpen()) return;
    if (isEditing()) cancel();
    if (modified_ && !boundFile_.empty()) saveToFile(boundFile_);
    packet_.reset();
    rows_.clear();
    order_.clear();
    pos_ = -1;
    eof_ = bof_ = true;
    boundFile_.clear();
    modified_ = false;
    setState(DatasetState::Inactive);
}

// ---- cursor

void Register::rebuildOrder() {
    order_.resize(rows_.size());
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    const RegisterIndex* ix = activeIndex_.empty() ? nullptr : findIndex(activeIndex_);
    if (!ix) return;
    std::vector<int> keys;
    for (const auto& f : splitFields(ix->fields)) keys.push_back(requireField(f));
    const bool desc = ix->descending;
    std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
        for (int k : keys) {
            const auto kk = static_cast<std::size_t>(k);
            const int c = compareCells(columns_[kk], rows_[a].cells[kk], rows_[b].cells[kk]);
            if (c != 0) return desc ? c > 0 : c < 0;
        }
        return false;
    });
}

std::ptrdiff_t Register::positionOf(std::uint64_t id) const {
    for (std::size_t p = 0; p < order_.size(); ++p) {
        if (rows_[order_[p]].id == id) return static_cast<std::ptrdiff_t>(p);
    }
    return -1;
}

bool Register::visible(std::ptrdiff_t p) {
    if (!filter_) return true;
    // The filter reads the candidate through this dataset.
    const std::ptrdiff_t saved = pos_;
    pos_ = p;
    bool ok = false;
    try {
        ok = filter_(*this);
    } catch (...) {
        pos_ = saved;
        throw;
    }
    pos_ = saved;
    return ok;
}

std::ptrdiff_t Register::settle(std::ptrdiff_t from, int dir) {
    for (std::ptrdiff_t p = from; p >= 0 && p < static_cast<std::ptrdiff_t>(order_.size());
         p += dir) {
        if (visible(p)) return p;
    }
    return -1;
}

void Register::positionFirst() {
    pos_ = settle(0, +1);
    bof_ = true;
    eof_ = pos_ < 0;
}

void Register::first() {
    requireOpen();
    checkBrowseMode();
    positionFirst();
    notify(DatasetEvent::Scrolled);
}

void Register::last() {
    requireOpen();
    checkBrowseMode();
    pos_ = settle(static_cast<std::ptrdiff_t>(order_.size()) - 1, -1);
    eof_ = true;
    bof_ = pos_ < 0;
    notify(DatasetEvent::Scrolled);
}

void Register::next() {
    requireOpen();
    checkBrowseMode();
    const std::ptrdiff_t p = pos_ < 0 ? -1 : settle(pos_ + 1, +1);
    if (p < 0) {
        eof_ = true;
        return;
    }
    pos_ = p;
    eof_ = bof_ = false;
    notify(DatasetEvent::Scrolled);
}

void Register::prior() {
    requireOpen();
    checkBrowseMode();
    const std::ptrdiff_t p = pos_ < 0 ? -1 : settle(pos_ - 1, -1);
    if (p < 0) {
        bof_ = true;
        return;
    }
    pos_ = p;
    eof_ = bof_ = false;
    notify(DatasetEvent::Scrolled);
}

std::int64_t Register::recNo() const {
    return pos_ < 0 ? 0 : static_cast<std::int64_t>(order_[static_cast<std::size_t>(pos_)]) + 1;
}

Bookmark Register::bookmark() const {
    return pos_ < 0 ? kNoBookmark
                    : static_cast<Bookmark>(rows_[order_[static_cast<std::size_t>(pos_)]].id);
}

bool Register::gotoBookmark(Bookmark b) {
    requireOpen();
    checkBrowseMode();
    if (b <= 0) return false;
    const std::ptrdiff_t p = positionOf(static_cast<std::uint64_t>(b));
    if (p < 0 || !visible(p)) return false;
    pos_ = p;
    eof_ = bof_ = false;
    notify(DatasetEvent::Scrolled);
    return true;
}

void Register::refresh() {
    requireOpen();
    checkBrowseMode();
    const Bookmark b = bookmark();
    rebuildOrder();
    const std::ptrdiff_t p = b == kNoBookmark ? -1 : positionOf(static_cast<std::uint64_t>(b));
    if (p >= 0 && visible(p)) {
        pos_ = p;
    } else {
        positionFirst();
    }
    notify(DatasetEvent::DataChanged);
}

// ---- fields

Value Register::value(int field) const {
    requireOpen();
    if (field < 0 || field >= fieldCount()) {
        throw Error(name() + ": нет поля с номером " + std::to_string(field));
    }
    const auto f = static_cast<std::size_t>(field);
    if (columns_[f].kind == ColumnKind::Raw || columns_[f].kind == ColumnKind::Nested) return {};
    if (isEditing()) return buffer_[f];
    if (pos_ < 0) return {};
    return rows_[order_[static_cast<std::size_t>(pos_)]].cells[f];
}

Value Register::convert(int field, const Value& v) const {
    const auto f = static_cast<std::size_t>(field);
    const FieldDef& def = defs_[f];
    const RegisterColumn& col = columns_[f];
    if (v.isNull()) return {};
    const bool isText = v.kind() == Value::Kind::Text;
    const std::string text = isText ? trimmed(v.asText(), Blanks::Whitespace) : std::string();
    auto notFit = [&]() -> Error {
        return Error("Значение " + v.asText() + " не подходит для поля " + def.name);
    };
    switch (col.kind) {
        case ColumnKind::Text: {
            std::string s = v.asText();
            requireWritableText(s, def.name);
            if (def.length > 0)
                s.resize(utf8Prefix(s, static_cast<std::size_t>(def.length)).size());
            return Value::text(std::move(s));
        }
        case ColumnKind::PlainText:
            requireWritableText(v.asText(), def.name);
            return Value::text(v.asText());
        case ColumnKind::Bytes:
        case ColumnKind::Formatted:
            return Value::text(v.asText());
        case ColumnKind::Integer: {
            std::int64_t i = 0;
            if (isText) {
                if (text.empty()) return {};
                const auto parsed = parseInteger(text);
                if (!parsed) throw notFit();
                i = *parsed;
            } else if (v.kind() == Value::Kind::Float) {
                const double d = v.asDouble();
                if (!(d >= static_cast<double>(col.min) && d <= static_cast<double>(col.max))) {
                    throw notFit();
                }
                i = v.asInteger();
            } else {
                i = v.asInteger();
            }
            if (i < col.min || i > col.max) throw notFit();
            return Value::integer(i);
        }
        case ColumnKind::Float: {
            if (isText) {
                if (text.empty()) return {};
                const auto parsed = parseDouble(text);
                if (!parsed) throw notFit();
                return Value::floating(*parsed);
            }
            const double d = v.asDouble();
            if (!std::isfinite(d)) throw notFit();
            return Value::floating(d);
        }
        case ColumnKind::Date: {
            if (isText) {
                if (text.empty()) return {};
                auto d = Date::parseDots(text);
                if (!d) d = Date::parseCompact(text);
                if (!d) throw notFit();
                return Value::date(*d);
            }
            return Value::date(v.asDate());
        }
        case ColumnKind::Logical:
            return Value::boolean(v.asBool());
        case ColumnKind::Nested:
        case ColumnKind::Raw:
            break;
    }
    throw Error(name() + ": поле " + def.name + " этого типа не поддерживает запись");
}

void Register::setValue(int field, const Value& v) {
    requireOpen();
    if (!isEditing()) throw Error(name() + ": набор данных не в режиме редактирования");
    if (field < 0 || field >= fieldCount()) {
        throw Error(name() + ": нет поля с номером " + std::to_string(field));
    }
    buffer_[static_cast<std::size_t>(field)] = convert(field, v);
    notify(DatasetEvent::RecordChanged);
}

// ---- editing

void Register::edit() {
    requireOpen();
    if (isEditing()) return;
    if (pos_ < 0) {
        append();
        return;
    }
    buffer_ = rows_[order_[static_cast<std::size_t>(pos_)]].cells;
    setState(DatasetState::Edit);
}

void Register::append() {
    requireOpen();
    checkBrowseMode();
    buffer_.assign(defs_.size(), Value());
    setState(DatasetState::Insert);
}

void Register::insert() {
    append();
}

void Register::post() {
    requireOpen();
    const DatasetState was = state();
    if (was != DatasetState::Edit && was != DatasetState::Insert) return;
    const std::ptrdiff_t oldPos = pos_;
    const bool oldEof = eof_;
    const bool oldBof = bof_;
    const bool oldModified = modified_;
    std::uint64_t id = 0;
    std::vector<Value> previous;
    if (was == DatasetState::Edit) {
        Row& row = rows_[order_[static_cast<std::size_t>(pos_)]];
        previous = std::move(row.cells);
        row.cells = std::move(buffer_);
        id = row.id;
    } else {
        id = nextId_++;
        rows_.push_back(Row{id, std::move(buffer_), nullptr});
    }
    buffer_.clear();
    rebuildOrder();
    pos_ = positionOf(id);
    eof_ = bof_ = false;
    setState(DatasetState::Browse);
    notify(DatasetEvent::DataChanged);
    try {
        rowsChanged();
    } catch (...) {
        // Not stored: the record goes back into the buffer and the row to what the file holds.
        if (was == DatasetState::Edit) {
            Row& row = rows_[order_[static_cast<std::size_t>(pos_)]];
            buffer_ = std::move(row.cells);
            row.cells = std::move(previous);
        } else {
            buffer_ = std::move(rows_.back().cells);
            rows_.pop_back();
        }
        rebuildOrder();
        pos_ = oldPos;
        eof_ = oldEof;
        bof_ = oldBof;
        modified_ = oldModified;
        setState(was);
        notify(DatasetEvent::DataChanged);
        throw;
    }
}

void Register::cancel() {
    if (state() == DatasetState::Edit) {
        buffer_.clear();
        setState(DatasetState::Browse);
        notify(DatasetEvent::RecordChanged);
    } else if (state() == DatasetState::Insert) {
        buffer_.clear();
        setState(DatasetState::Browse);
        notify(DatasetEvent::DataChanged);
    }
}

void Register::deleteRecord() {
    requireOpen();
    checkBrowseMode();
    if (pos_ < 0) throw Error(name() + ": нет записи для удаления");
    const std::ptrdiff_t p = pos_;
    const bool oldEof = eof_;
    const bool oldBof = bof_;
    const bool oldModified = modified_;
    const auto at = static_cast<std::ptrdiff_t>(order_[static_cast<std::size_t>(p)]);
    Row removed = std::move(rows_[static_cast<std::size_t>(at)]);
    rows_.erase(rows_.begin() + at);
    // Removing one row keeps the others in the same relative order.
    rebuildOrder();
    pos_ = settle(p, +1);
    if (pos_ >= 0) {
        eof_ = bof_ = false;
    } else {
        pos_ = settle(p - 1, -1);
        eof_ = true;
        bof_ = pos_ < 0;
    }
    notify(DatasetEvent::DataChanged);
    try {
        rowsChanged();
    } catch (...) {
        rows_.insert(rows_.begin() + at, std::move(removed));
        rebuildOrder();
        pos_ = p;
        eof_ = oldEof;
        bof_ = oldBof;
        modified_ = oldModified;
        notify(DatasetEvent::DataChanged);
        throw;
    }
}

// ---- filter and order

void Register::setFilter(RecordFilter filter) {
    if (isOpen()) checkBrowseMode();
    filter_ = std::move(filter);
    if (isOpen()) {
        positionFirst();
        notify(DatasetEvent::DataChanged);
    }
}

void Register::setIndexName(std::string_view indexName) {
    std::string chosen;
    if (!indexName.empty()) {
        const RegisterIndex* ix = findIndex(indexName);
        if (!ix) throw Error(name() + ": Индекс '" + std::string(indexName) + "' не найден");
        if (isOpen()) {
            for (const auto& f : splitFields(ix->fields)) requireField(f);
        }
        chosen = ix->name;
    }
    if (!isOpen()) {
        activeIndex_ = chosen;
        return;
    }
    checkBrowseMode();
    const Bookmark b = bookmark();
    activeIndex_ = chosen;
    rebuildOrder();
    const std::ptrdiff_t p = b == kNoBookmark ? -1 : positionOf(static_cast<std::uint64_t>(b));
    if (p >= 0) {
        pos_ = p;
    } else {
        positionFirst();
    }
    notify(DatasetEvent::DataChanged);
}

// ---------------------------------------------------------------- helpers

RegisterBatch::RegisterBatch(Register& r) : r_(r), exceptions_(std::uncaught_exceptions()) {
    r_.beginBatch();
}

RegisterBatch::~RegisterBatch() noexcept(false) {
    if (std::uncaught_exceptions() > exceptions_) {
        try {
            r_.endBatch();
        } catch (...) {
            // The exception already leaving the scope is the one to report.
        }
        return;
    }
    r_.endBatch();
}

NestedDataset::NestedDataset(Register& master, std::string field, std::string name)
    : Register({}, std::move(name)), master_(master), field_(std::move(field)) {}

void NestedDataset::open() {
    if (isOpen()) return;
    loadFromBytes(master_.nestedPacket(master_.requireField(field_)), name());
}

void NestedDataset::reload() {
    if (isEditing()) cancel();
    loadFromBytes(master_.nestedPacket(master_.requireField(field_)), name());
}

void NestedDataset::storeRows() {
    if (!master_.isEditing()) master_.edit();
    master_.setNestedPacket(master_.requireField(field_), toBytes());
    markStored();
}

void transferDetailPacket(Register& detail, Dataset& owner, std::string_view blobField,
                          bool toDataset) {
    const int blob = owner.requireField(blobField);
    if (toDataset) {
        detail.close();
        detail.setPath({});
        detail.loadFromBytes(owner.value(blob).asText(), std::string(blobField));
        return;
    }
    if (detail.isEditing()) detail.post();
    owner.setValue(blob, Value::text(detail.toBytes()));
    detail.close();
}

void addRegisterOrders(Register& r) {
    r.addIndex({"NPPFOR", "NPPFOR", true});
    r.addIndex({"DATFOR", "DATFOR", true});
}

}  // namespace lv::data
