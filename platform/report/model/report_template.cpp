/*
 * Reads a report template from XML text into a ReportTemplate. Anything it does not recognize is
 * refused with a CorruptFileError naming the template and, where known, the line. A private reader
 * walks the root's children in file order: page and font elements update settings that later bands
 * and objects inherit or are bounded by, and each band is validated and filled with objects built
 * from its children. Every numeric attribute goes through one range-checked parser, every element
 * through a list of allowed attribute names, and every object text through TextTemplate::parse.
 * load adds file checks before parsing, and check validates expression function names afterwards.
 */
#include "platform/report/model/report_template.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "platform/base/fileio.h"
#include "platform/base/text.h"
#include "platform/xml/xml_document.h"

namespace lv::report {

std::string reportNotFoundMessage(std::string_view fileName) {
    return "Не найден отчет " + std::string(fileName);
}

namespace {

// Holds only the template name, used in every message.
class TemplateReader {
  public:
    explicit TemplateReader(std::string_view name) : name_(name) {}

    // A line of zero or less is left out of the message, which then reads "Ошибка в отчете <name>:
    // <reason>".
    [[noreturn]] void fail(int line, const std::string& why) const {
        std::string where = "Ошибка в отчете " + name_;
        if (line > 0) where += ", строка " + std::to_string(line);
        throw CorruptFileError(where + ": " + why);
    }

    // A missing attribute returns the fallback without a range check. A present one must be one
    // whole finite number after trimming and lie within lo..hi. from_chars must consume the whole
    // text, so "12mm" fails, and "nan" is refused as not finite. For example, width="1e9" on a
    // page gives "вне пределов 10..2000".
    double number(const xml::Element& e, std::string_view attr, double fallback, double lo,
                  double hi) const {
        const auto v = e.attribute(attr);
        if (!v) return fallback;
        const std::string s = trimmed(*v);
        double d = 0;
        const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
        if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(d))
            fail(e.line(), "неверное число в атрибуте " + std::string(attr) + "=\"" + *v + "\"");
        if (d < lo || d > hi)
            fail(e.line(), "значение " + std::string(attr) + "=\"" + *v + "\" вне пределов " +
                               trimNumber(lo) + ".." + trimNumber(hi));
        return d;
    }

    // Only these four exact spellings are accepted, so "yes" or "True" fail. fail does not return,
    // so no value is needed after it.
    bool flag(const xml::Element& e, std::string_view attr, bool fallback) const {
        const auto v = e.attribute(attr);
        if (!v) return fallback;
        if (*v == "1" || *v == "true") return true;
        if (*v == "0" || *v == "false") return false;
        fail(e.line(), "атрибут " + std::string(attr) + " принимает 0 или 1");
    }

    // Absent attributes keep the values already in f, so an object starts from the template font
    // and overrides only what it names. A family name must be 1 to 64 bytes.
    void font(const xml::Element& e, FontChoice& f) const {
        if (auto fam = e.attribute("family")) {
            if (fam->empty() || fam->size() > 64) fail(e.line(), "неверное имя шрифта");
            f.family = *fam;
        }
        f.size = number(e, "size", f.size, 1, kMaxFontSize);
        f.bold = flag(e, "bold", f.bold);
        f.italic = flag(e, "italic", f.italic);
    }

    // Any attribute outside the list fails, so misspellings and foreign attributes such as onload
    // are reported rather than ignored.
    void checkAttributes(const xml::Element& e,
                         std::initializer_list<std::string_view> known) const {
        for (const auto& [k, v] : e.attributes()) {
            bool ok = false;
            for (auto n : known) ok = ok || k == n;
            if (!ok) fail(e.line(), "неизвестный атрибут " + k + " у элемента " + e.name());
        }
    }

    // Band height and page width bound the coordinates, so both must be known before the band's
    // objects are read.
    ReportObject object(const xml::Element& e, const FontChoice& defaultFont, double bandHeight,
                        double pageWidth) const {
        ReportObject o;
        o.line = e.line();
        o.font = defaultFont;
        const std::string tag = e.name();
        o.name = e.attributeOr("name");
        if (o.name.size() > 64) fail(e.line(), "слишком длинное имя объекта");
        // No object kind has child elements, and the error points at the child's own line.
        if (e.firstChild())
            fail(e.firstChild().line(),
                 "неизвестный элемент " + e.firstChild().name() + " внутри " + tag);
        if (tag == "line") {
            checkAttributes(e, {"name", "x1", "y1", "x2", "y2", "width"});
            o.kind = ObjectKind::Line;
            // A line stores its end point in width and height. Each is bounded only by the band
            // and page, not by the start point.
            o.x = number(e, "x1", 0, 0, pageWidth);
            o.y = number(e, "y1", 0, 0, bandHeight);
            o.width = number(e, "x2", 0, 0, pageWidth);
            o.height = number(e, "y2", 0, 0, bandHeight);
            o.lineWidth = number(e, "width", 0.2, 0.05, 5);
            return o;
        }
        if (tag != "text" && tag != "rect" && tag != "memo")
            fail(e.line(), "неизвестный объект " + tag);
        o.kind = tag == "text" ? ObjectKind::Text
                               : (tag == "rect" ? ObjectKind::Rect : ObjectKind::Memo);
        if (o.kind == ObjectKind::Rect)
            checkAttributes(e, {"name", "x", "y", "width", "height", "line-width"});
        else
            checkAttributes(e, {"name", "x", "y", "width", "height", "align", "valign", "frame",
                                "wrap", "stretch", "shrink", "min-size", "family", "size", "bold",
                                "italic", "line-width"});
        o.x = number(e, "x", 0, 0, pageWidth);
        o.y = number(e, "y", 0, 0, bandHeight);
        // Width is bounded by the room left to the right of x: with x=10 on a 210 mm page, the
        // widest box is 200.
        o.width = number(e, "width", 0, 0, pageWidth - o.x);
        // The small allowance absorbs rounding. With a band 0.3 high and y=0.1, the bound 0.3-0.1
        // computes just under 0.2, so height="0.2" would otherwise be refused.
        o.height = number(e, "height", 0, 0, bandHeight - o.y + 1e-9);
        o.lineWidth = number(e, "line-width", 0.2, 0.05, 5);
        // A rectangle keeps only its geometry and line width; its font, alignment and text are
        // never read.
        if (o.kind == ObjectKind::Rect) return o;
        // Memo defaults are set before the attributes are read, so family, wrap and stretch on the
        // element can still override them.
        if (o.kind == ObjectKind::Memo) {
            o.font.family = "DejaVu Sans Mono";
            o.wrap = false;
            o.stretch = true;
        }
        font(e, o.font);
        const std::string align = e.attributeOr("align", "left");
        if (align == "left")
            o.align = HAlign::Left;
        else if (align == "center")
            o.align = HAlign::Center;
        else if (align == "right")
            o.align = HAlign::Right;
        else
            fail(e.line(), "неверное выравнивание \"" + align + "\"");
        const std::string valign = e.attributeOr("valign", "top");
        if (valign == "top")
            o.valign = VAlign::Top;
        else if (valign == "center")
            o.valign = VAlign::Center;
        else if (valign == "bottom")
            o.valign = VAlign::Bottom;
        else
            fail(e.line(), "неверное выравнивание \"" + valign + "\"");
        // Each letter ORs in one side, so "LRB" gives 1|4|8 = 13. A repeated letter changes
        // nothing, and an empty or absent frame leaves 0.
        for (char c : e.attributeOr("frame")) {
            switch (c) {
                case 'L':
                    o.frame |= kFrameLeft;
                    break;
                case 'T':
                    o.frame |= kFrameTop;
                    break;
                case 'R':
                    o.frame |= kFrameRight;
                    break;
                case 'B':
                    o.frame |= kFrameBottom;
                    break;
                default:
                    fail(e.line(), "рамка задается буквами L, T, R, B");
            }
        }
        o.wrap = flag(e, "wrap", o.wrap);
        o.stretch = flag(e, "stretch", o.stretch);
        o.shrink = flag(e, "shrink", false);
        // The upper bound is the object's own font size. With size="8", the default is 6 and
        // min-size="9" fails as "вне пределов 1..8"; with size 4, the default becomes 4.
        o.minSize = number(e, "min-size", std::min(6.0, o.font.size), 1, o.font.size);
        // Expression syntax errors are rethrown as CorruptFileError carrying the object's line.
        try {
            o.text = TextTemplate::parse(e.text());
        } catch (const ExpressionError& err) {
            fail(e.line(), err.what());
        }
        return o;
    }

    // Elements are handled in file order, so a page or font element only affects the bands that
    // follow it.
    ReportTemplate read(std::string_view bytes) const {
        xml::ParseOptions options;
        options.maxBytes = kMaxTemplateBytes;
        xml::Document doc;
        // The XML reader's own errors are rewrapped so that they name the template as well.
        try {
            doc = xml::Document::parse(bytes, name_, options);
        } catch (const CorruptFileError& e) {
            throw CorruptFileError("Ошибка в отчете " + name_ + ": " + e.what());
        }
        const xml::Element root = doc.root();
        if (root.name() != "report" || root.attributeOr("format") != "lv-report")
            fail(root.line(), "это не шаблон отчета");
        // A missing version reads as 0 and is refused like any version other than 1; the message
        // repeats the attribute as written.
        const double version = number(root, "version", 0, 0, 1e6);
        if (version != kTemplateVersion)
            fail(root.line(),
                 "версия шаблона " + root.attributeOr("version") + " не поддерживается");

        ReportTemplate t;
        t.name = name_;
        // Counts objects over all bands, so kMaxObjects limits the whole template, not one band.
        std::size_t objects = 0;
        for (const xml::Element& e : root.children()) {
            const std::string tag = e.name();
            if (tag == "page") {
                checkAttributes(
                    e, {"width", "height", "left", "top", "right", "bottom", "orientation"});
                auto& p = t.page;
                p.width = number(e, "width", p.width, 10, kMaxLengthMm);
                p.height = number(e, "height", p.height, 10, kMaxLengthMm);
                // Margins are checked against the width just read from this same element, each up
                // to half of it.
                p.left = number(e, "left", p.left, 0, p.width / 2);
                p.right = number(e, "right", p.right, 0, p.width / 2);
                p.top = number(e, "top", p.top, 0, p.height / 2);
                p.bottom = number(e, "bottom", p.bottom, 0, p.height / 2);
                const std::string o = e.attributeOr("orientation", "portrait");
                if (o != "portrait" && o != "landscape") fail(e.line(), "неверная ориентация");
                // Orientation only sets the flag; width and height are taken as given and not
                // swapped.
                p.landscape = o == "landscape";
                if (e.firstChild()) fail(e.firstChild().line(), "лишний элемент в page");
            } else if (tag == "font") {
                checkAttributes(e, {"family", "size", "bold", "italic"});
                font(e, t.font);
            } else if (tag == "band") {
                checkAttributes(e, {"kind", "height", "source", "stretch", "keep-next"});
                // The check comes before the band is added, so at most kMaxBands bands are kept.
                if (t.bands.size() >= kMaxBands) fail(e.line(), "слишком много полос");
                Band b;
                b.line = e.line();
                const std::string kind = e.attributeOr("kind");
                if (kind == "title")
                    b.kind = BandKind::Title;
                else if (kind == "pageHeader")
                    b.kind = BandKind::PageHeader;
                else if (kind == "masterData")
                    b.kind = BandKind::MasterData;
                else if (kind == "pageFooter")
                    b.kind = BandKind::PageFooter;
                else if (kind == "summary")
                    b.kind = BandKind::Summary;
                else
                    fail(e.line(), "неизвестный вид полосы \"" + kind + "\"");
                // Data bands may follow one another (a form's own fields, then its tables);
                // every other kind prints once.
                if (b.kind != BandKind::MasterData && t.band(b.kind))
                    fail(e.line(), "полоса " + kind + " задана дважды");
                // The band height is limited by the printable height of the page as set so far;
                // with the default 297 mm page and 10 mm margins, that is 277.
                const double usable = t.page.height - t.page.top - t.page.bottom;
                b.height = number(e, "height", 0, 0, usable);
                b.source = e.attributeOr("source");
                if (b.kind == BandKind::MasterData && b.source.empty())
                    fail(e.line(), "у полосы данных не задан источник (source)");
                b.stretch = flag(e, "stretch", false);
                b.keepNext = flag(e, "keep-next", false);
                for (const xml::Element& oe : e.children()) {
                    // The count rises before the check, so the object one past the limit is the
                    // one refused, with its own line.
                    if (++objects > kMaxObjects) fail(oe.line(), "слишком много объектов");
                    // The current template font is passed, so a font element after this band does
                    // not change its objects.
                    b.objects.push_back(object(oe, t.font, b.height, t.page.width));
                }
                t.bands.push_back(std::move(b));
            } else {
                fail(e.line(), "неизвестный элемент " + tag);
            }
        }
        return t;
    }

  private:
    // Default stream formatting prints whole bounds without a fraction, as in "1..8".
    static std::string trimNumber(double d) {
        std::ostringstream s;
        s << d;
        return s.str();
    }
    std::string name_;
};

}  // namespace

ReportTemplate ReportTemplate::parse(std::string_view bytes, std::string_view name) {
    return TemplateReader(name).read(bytes);
}

// Only the file name goes into messages. A missing path or a directory gives ReportNotFound
// through the error_code overloads, not a filesystem exception.
ReportTemplate ReportTemplate::load(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw ReportNotFound(reportNotFoundMessage(name));
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) throw ReportNotFound(reportNotFoundMessage(name));
    // The size is checked before reading, so an oversized file is never loaded into memory.
    if (size > kMaxTemplateBytes)
        throw CorruptFileError("Ошибка в отчете " + name + ": файл слишком велик");
    return parse(readFile(path), name);
}

// Master bands may repeat; this returns the first in file order, or null if there is none.
const Band* ReportTemplate::band(BandKind kind) const {
    for (const auto& b : bands)
        if (b.kind == kind) return &b;
    return nullptr;
}

// An unnamed object is identified by its line in the file instead.
std::string objectContext(const ReportTemplate& t, const ReportObject& o) {
    return "Отчет " + t.name + ", объект " +
           (o.name.empty() ? "в строке " + std::to_string(o.line) : o.name) + ": ";
}

// Stops at the first object whose text fails, turning the expression error into lv::Error with the
// template and object named in front.
void ReportTemplate::check(const FunctionTable& functions) const {
    for (const auto& b : bands)
        for (const auto& o : b.objects) {
            try {
                o.text.check(functions);
            } catch (const ExpressionError& e) {
                throw Error(objectContext(*this, o) + e.what());
            }
        }
}

}  // namespace lv::report
