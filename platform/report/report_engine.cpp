/*
 * Lays a template out into pages in one pass. A Layout walks the master bands in template order
 * and emits each row of their sources at a running position y_. It opens a new page when a band
 * would pass the strip kept for the page footer. Layout is also the Environment the texts evaluate
 * against: it answers fields from the current dataset row, variables, and totals kept per page and
 * per report. Footers are emitted as a page closes, and the title and header as one opens. The
 * page count is known only at the end, so texts print a mark that run() then replaces.
 */
#include "platform/report/report_engine.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QString>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "platform/base/text.h"
#include "platform/report/text_measure.h"

namespace lv::report {

namespace {

// Stands for the page count until the last page is known.
const std::string kTotalPagesMark = "\x01TOTALPAGES\x01";

class Layout final : public Environment {
  public:
    // functions_ may refer to builtins_, which is declared before it and so is constructed first.
    // Only the four bands scanned below are searched for aggregate calls, and row() accumulates
    // sums only for the nodes collected here.
    Layout(const ReportTemplate& t, const ReportData& d)
        : t_(t), d_(d), functions_(d.functions ? *d.functions : builtins_) {
        out_.title = d.title;
        out_.page = t.page;
        for (const auto kind :
             {BandKind::PageFooter, BandKind::Summary, BandKind::Title, BandKind::PageHeader})
            if (const Band* b = t.band(kind))
                for (const auto& o : b->objects) o.text.collectAggregates(aggregates_);
    }

    PreparedReport run() {
        const Band* footer = t_.band(BandKind::PageFooter);
        // bottom_ is the lowest y a body band may reach. In the test's list template it is 297 −
        // 10 − 6 = 281 mm.
        bottom_ = t_.page.height - t_.page.bottom - (footer ? footer->height : 0);
        // The first page is opened before any band, so a report with no rows still gets one page
        // with its title, header and footer.
        newPage();
        for (std::size_t i = 0; i < t_.bands.size(); ++i) {
            const Band& b = t_.bands[i];
            if (b.kind != BandKind::MasterData) continue;
            keepRoom_ = 0;
            // With keep-next, this band must leave room under itself for the first row of the next
            // master band, so captions do not end a page alone. The room counts only when the band
            // is placed; it does not move y_.
            if (b.keepNext)
                for (std::size_t j = i + 1; j < t_.bands.size(); ++j)
                    if (t_.bands[j].kind == BandKind::MasterData) {
                        keepRoom_ = firstLineHeight(t_.bands[j]);
                        break;
                    }
            // LINE restarts at 1 in each master band. COUNT outside the page footer reads line_
            // too, so a summary counts only the last master band's rows.
            line_ = 0;
            rows(b);
            // The reset keeps the room from applying to the summary or to later bands.
            keepRoom_ = 0;
        }
        if (const Band* summary = t_.band(BandKind::Summary)) emitBand(*summary);
        // This closes the last page with its footer; newPage() closes every earlier one.
        finishPage();
        // The total is taken after the last page is finished, so it counts every page.
        const std::string total = std::to_string(out_.pages.size());
        // usesTotal_ is set only when some text asked for TOTALPAGES, which spares the scan
        // otherwise.
        if (usesTotal_)
            for (auto& p : out_.pages)
                for (auto& item : p.items)
                    if (item.text.find('\x01') != std::string::npos)
                        item.text = replaceMark(item.text, total);
        return std::move(out_);
    }

    // ---- Environment
    Value field(std::string_view source, std::string_view name) const override {
        // These errors carry only the source and field; render() and evaluateGuarded() add the
        // template and the object to the message.
        const ReportSource* s = find(source);
        if (!s) throw ExpressionError("Неизвестный источник данных " + std::string(source));
        if (!s->dataset)
            throw ExpressionError("Источник " + std::string(source) + " не содержит полей");
        const int i = s->dataset->fieldIndex(name);
        if (i < 0)
            throw ExpressionError("Неизвестное поле " + std::string(source) + "." +
                                  std::string(name));
        // Unknown sources and fields are refused even when the dataset is closed or empty, but a
        // known field then yields a null value.
        if (!s->dataset->isOpen() || s->dataset->isEmpty()) return Value();
        return s->dataset->value(i);
    }

    // Variables the report set are looked up first, so one named TITLE or PAGE overrides the
    // built-in value.
    std::optional<Value> variable(std::string_view name) const override {
        const std::string key = upperUtf8(name);
        if (auto it = d_.variables.find(key); it != d_.variables.end()) return it->second;
        if (key == kVarTitle) return Value::text(d_.title);
        // The number of pages opened so far is the 1-based number of the page being filled.
        if (key == kVarPage) return Value::integer(static_cast<std::int64_t>(out_.pages.size()));
        if (key == kVarLine) return Value::integer(line_);
        if (key == kVarTotalPages) {
            // usesTotal_ is mutable because variable() is const in the Environment interface.
            usesTotal_ = true;
            return Value::text(kTotalPagesMark);
        }
        return std::nullopt;
    }

    // Inside the page footer, totals are those of the current page; elsewhere they cover the whole
    // report. COUNT needs no sum: it is pageRows_ on the page and line_ elsewhere.
    Value aggregate(const Node& call) const override {
        const auto& totals = inPageFooter_ ? pageTotals_ : reportTotals_;
        if (call.name == "COUNT") return Value::integer(inPageFooter_ ? pageRows_ : line_);
        const auto it = totals.find(&call);
        // A call that no row has added to yet yields integer 0.
        return it == totals.end() ? Value::integer(0) : it->second;
    }

  private:
    // Copies s with every mark replaced by total. For example, "из <mark>" with total "5" becomes
    // "из 5".
    static std::string replaceMark(const std::string& s, const std::string& total) {
        std::string out;
        std::size_t i = 0;
        for (;;) {
            const auto j = s.find(kTotalPagesMark, i);
            if (j == std::string::npos) break;
            out.append(s, i, j - i);
            out += total;
            i = j + kTotalPagesMark.size();
        }
        return out.append(s, i, std::string::npos);
    }

    const ReportSource* find(std::string_view name) const {
        for (const auto& s : d_.sources)
            if (equalNoCase(s.name, name) || upperUtf8(s.name) == upperUtf8(name)) return &s;
        return nullptr;
    }

    void rows(const Band& master) {
        const ReportSource* s = find(master.source);
        if (!s) throw Error("Отчет " + t_.name + ": не задан источник данных " + master.source);
        // A source without a dataset prints its band once, whatever its range.
        if (s->range == Range::OneRecord || !s->dataset) {
            row(master);
            return;
        }
        data::Dataset& ds = *s->dataset;
        // CurrentRow prints only when there is a row to stand on, and it does not move the
        // dataset.
        if (s->range == Range::CurrentRow) {
            if (ds.isOpen() && !ds.isEmpty()) row(master);
            return;
        }
        if (!ds.isOpen() || ds.isEmpty()) return;
        // Range::AllRows promises the current row back afterwards. `aside` is held across the
        // whole loop, which walks the dataset from its first row to eof.
        data::ReadAside aside(ds);
        for (ds.first(); !ds.eof(); ds.next()) row(master);
    }

    // The height the band takes for the first row of its source (a stretching row may be
    // taller than the band).
    double firstLineHeight(const Band& band) {
        const ReportSource* s = find(band.source);
        // A missing source or one without a dataset is taken at the band's own height. An empty
        // dataset needs no room, since the band will print nothing.
        if (!s || !s->dataset || s->range == Range::OneRecord) return band.height;
        data::Dataset& ds = *s->dataset;
        if (!ds.isOpen() || ds.isEmpty()) return 0;
        if (s->range == Range::CurrentRow) return measuredHeight(band, nullptr);
        data::ReadAside aside(ds);
        // The measurement is made on the row that would print first; `aside` returns the dataset
        // to where it stood.
        ds.first();
        return measuredHeight(band, nullptr);
    }

    // The band's height with its stretching texts; their texts into `texts` when given.
    double measuredHeight(const Band& b, std::vector<std::string>* texts) {
        // Measuring starts from the band's own height, so a band never ends up shorter than its
        // template.
        double height = b.height;
        for (std::size_t i = 0; i < b.objects.size(); ++i) {
            const auto& o = b.objects[i];
            if (o.kind != ObjectKind::Text) continue;
            std::string text = render(o);
            // Only a text that stretches and wraps, in a stretching band, can grow the band. The
            // band then reaches the text's top plus its measured height, for example y 0 plus
            // three lines of the 70 mm note cell.
            if (b.stretch && o.stretch && o.wrap)
                height = std::max(height, o.y + measure_.height(text, o.font, o.width));
            // Every text is rendered here, even one that does not stretch, so emitBand() reuses
            // the strings without evaluating a second time.
            if (texts) (*texts)[i] = std::move(text);
        }
        return height;
    }

    void row(const Band& master) {
        // line_ is raised before the band prints, so [LINE] in the row reads its 1-based number.
        ++line_;
        emitBand(master);
        // pageRows_ is counted after emitting. If the row opened a new page, newPage() has already
        // reset it to 0, so the row counts for the page it landed on.
        ++pageRows_;
        for (const Node* n : aggregates_) {
            if (n->name != "SUM") continue;
            // The SUM argument is evaluated on the same dataset row the band just printed.
            const Value v = evaluateGuarded(*n->args[0]);
            for (auto* totals : {&pageTotals_, &reportTotals_}) {
                // Each total starts at integer 0, and a null value adds 0.
                auto [it, fresh] = totals->try_emplace(n, Value::integer(0));
                it->second = applyOperator("+", it->second, v.isNull() ? Value::integer(0) : v);
            }
        }
    }

    // SUM arguments belong to no object, so only the template's name is added to their errors.
    Value evaluateGuarded(const Node& n) {
        try {
            return evaluateNode(n, *this, functions_);
        } catch (const ExpressionError& e) {
            throw Error("Отчет " + t_.name + ": " + e.what());
        }
    }

    // The error gets the object's context as its prefix, giving messages such as "Отчет t.frf,
    // объект cell: Неизвестное поле L.NOPE" as the test expects.
    std::string render(const ReportObject& o) const {
        try {
            return o.text.render(*this, functions_);
        } catch (const Error& e) {
            throw Error(objectContext(t_, o) + e.what());
        }
    }

    // Lines given by setMemoLines for the memo's name replace its text; an unnamed memo always
    // renders its own. A rendered text is split at '\n', with trailing whitespace trimmed from
    // each line.
    std::vector<std::string> memoLines(const ReportObject& o) const {
        if (!o.name.empty())
            if (auto it = d_.memoLines.find(o.name); it != d_.memoLines.end()) return it->second;
        std::vector<std::string> lines;
        const std::string text = render(o);
        for (auto fragment : split(text, '\n'))
            lines.emplace_back(trimRight(fragment, Blanks::Whitespace));
        return lines;
    }

    // Positions are page-absolute: x is measured from the left margin and y from the band's top on
    // the page.
    DrawItem item(const ReportObject& o, double top) const {
        DrawItem it;
        it.kind = o.kind;
        it.name = o.name;
        it.x = t_.page.left + o.x;
        it.y = top + o.y;
        it.w = o.width;
        it.h = o.height;
        // A line object keeps its end point in width and height, while DrawItem wants the offset.
        // For example, a line from (10, 2) to (50, 2) gives w 40 and h 0.
        if (o.kind == ObjectKind::Line) {
            it.w = o.width - o.x;
            it.h = o.height - o.y;
        }
        it.font = o.font;
        it.align = o.align;
        it.valign = o.valign;
        it.frame = o.frame;
        it.lineWidth = o.lineWidth;
        it.wrap = o.wrap;
        return it;
    }

    void emitBand(const Band& b) {
        // If the band holds a memo, the band prints as a memo that may run over pages; with
        // several memos, the last one wins.
        const ReportObject* memo = nullptr;
        for (const auto& o : b.objects)
            if (o.kind == ObjectKind::Memo) memo = &o;
        if (memo) {
            emitMemo(b, *memo);
            return;
        }
        // Texts first: a stretching band needs their height before it is placed.
        std::vector<std::string> texts(b.objects.size());
        const double height = measuredHeight(b, &texts);
        // keepRoom_ only decides whether to break the page here; y_ then advances by the band's
        // height alone.
        place(height + (b.kind == BandKind::MasterData ? keepRoom_ : 0));
        for (std::size_t i = 0; i < b.objects.size(); ++i) {
            const auto& o = b.objects[i];
            DrawItem it = item(o, y_);
            // An object that reaches the band's foot follows it when the band grows.
            if (o.kind != ObjectKind::Line && std::abs(o.y + o.height - b.height) < 0.01)
                it.h = height - o.y;
            // Only a non-empty text is shrunk: a smaller font is picked for the box w × h, going
            // no lower than minSize.
            if (o.kind == ObjectKind::Text && o.shrink && !texts[i].empty())
                it.font = measure_.shrunk(texts[i], o.font, o.minSize, it.w, it.h, o.wrap);
            it.text = std::move(texts[i]);
            page().items.push_back(std::move(it));
        }
        y_ += height;
    }

    void emitMemo(const Band& b, const ReportObject& memo) {
        // A line wider than the memo goes on over the next lines, which the pages then count.
        std::vector<std::string> lines;
        for (const std::string& line : memoLines(memo)) {
            if (!memo.wrap) {
                lines.push_back(line);
                continue;
            }
            // Wrapping is done before paging, so each entry is one printed line and the split
            // between pages is exact.
            for (std::string& part : measure_.wrapped(line, memo.font, memo.width))
                lines.push_back(std::move(part));
        }
        const double lh = measure_.lineHeight(memo.font);
        std::size_t next = 0;
        bool first = true;
        do {
            // The room runs from y_ to bottom_, less the memo's offset in the band on the first
            // part and the top and bottom padding. Example: bottom_ 277, y_ 10 and memo.y 0 leave
            // 266.4 mm; at a 4.5 mm line height, floor(59.2) gives 59 lines.
            double room = bottom_ - y_ - (first ? memo.y : 0) - 2 * kTextPadY;
            // The 1e-6 keeps a room of exactly a whole number of lines from losing one to
            // rounding.
            auto fit = static_cast<std::size_t>(std::max(0.0, std::floor(room / lh + 1e-6)));
            // A new page is needed when no line fits, or when the band's own height does not fit
            // before its first part. On an empty page, at least one line is forced so the loop
            // always advances.
            if (fit == 0 || (first && b.height > bottom_ - y_)) {
                if (!pageEmpty()) {
                    newPage();
                    // `continue` in a do-while re-tests the condition, so with lines left the loop
                    // retries on the new page with `first` still true.
                    continue;
                }
                fit = std::max<std::size_t>(fit, 1);
            }
            const std::size_t n = std::min(fit, lines.size() - next);
            const double top = y_;
            double used = 0;
            // The band's other objects print only with the first part, at their own places in the
            // band.
            if (first)
                for (const auto& o : b.objects) {
                    if (&o == &memo) continue;
                    DrawItem it = item(o, top);
                    // These texts are neither measured nor shrunk here; they keep their template
                    // boxes.
                    if (o.kind == ObjectKind::Text) it.text = render(o);
                    page().items.push_back(std::move(it));
                    used = std::max(used, o.y + o.height);
                }
            DrawItem it = item(memo, top);
            // Continuation parts start at the page's body top, without the memo's offset inside
            // the band.
            if (!first) it.y = top;
            std::string text;
            for (std::size_t i = next; i < next + n; ++i) {
                if (i > next) text += '\n';
                text += lines[i];
            }
            it.text = std::move(text);
            // The first part keeps at least the memo's own height. Later parts are as tall as
            // their lines plus the padding.
            it.h = std::max(first ? memo.height : 0.0, static_cast<double>(n) * lh + 2 * kTextPadY);
            used = std::max(used, (first ? memo.y : 0) + it.h);
            page().items.push_back(std::move(it));
            y_ = top + std::max(first ? b.height : 0.0, used);
            next += n;
            first = false;
            // A page is opened only while lines remain, so the next band continues right under the
            // memo's last part.
            if (next < lines.size()) newPage();
        } while (next < lines.size());
    }

    // Starts a new page when the band does not fit on this one (a band taller than a page is
    // printed alone on a page, cut at its foot).
    void place(double height) {
        // On an empty page the band is placed even if too tall, so an over-tall band cannot open
        // pages without end.
        if (y_ + height > bottom_ + 1e-6 && !pageEmpty()) newPage();
    }

    // Only the title and the page header have been placed while y_ is still at bodyTop_.
    bool pageEmpty() const { return y_ <= bodyTop_ + 1e-6; }

    PreparedPage& page() { return out_.pages.back(); }

    void finishPage() {
        if (out_.pages.empty()) return;
        if (const Band* footer = t_.band(BandKind::PageFooter)) {
            inPageFooter_ = true;
            // The footer is placed in its reserved strip. bottom_ is widened to the bottom margin
            // meanwhile; otherwise place() would see the footer overflow and open a page from
            // inside finishPage().
            y_ = bottom_;
            const double saveBottom = bottom_;
            bottom_ = t_.page.height - t_.page.bottom;
            emitBand(*footer);
            bottom_ = saveBottom;
            inPageFooter_ = false;
        }
    }

    void newPage() {
        // The previous page is closed first, while pageTotals_ and pageRows_ still hold its rows;
        // they are cleared only afterwards.
        finishPage();
        out_.pages.emplace_back();
        pageTotals_.clear();
        pageRows_ = 0;
        y_ = t_.page.top;
        bodyTop_ = y_;
        // The title opens the first page, above its page header.
        if (out_.pages.size() == 1)
            if (const Band* title = t_.band(BandKind::Title)) {
                emitBand(*title);
                // bodyTop_ moves below the title and header, so pageEmpty() disregards them.
                bodyTop_ = y_;
            }
        if (const Band* header = t_.band(BandKind::PageHeader)) {
            emitBand(*header);
            bodyTop_ = y_;
        }
    }

    const ReportTemplate& t_;
    const ReportData& d_;
    FunctionTable builtins_;
    const FunctionTable& functions_;
    TextMeasure measure_;
    PreparedReport out_;
    // These are the aggregate calls of the totals bands. The totals maps are keyed by node
    // address, so the template's nodes must outlive the Layout.
    std::vector<const Node*> aggregates_;
    std::unordered_map<const Node*, Value> pageTotals_, reportTotals_;
    std::int64_t line_ = 0;
    std::int64_t pageRows_ = 0;
    bool inPageFooter_ = false;
    mutable bool usesTotal_ = false;
    // y_ is the top of the next band, in mm from the paper's top, and bottom_ is the lowest y a
    // band may reach on this page.
    double y_ = 0;
    double bodyTop_ = 0;
    double bottom_ = 0;
    double keepRoom_ = 0;  // room the next band's first line needs below this one
};

}  // namespace

// A fresh Layout is made for each call, so no totals, page or position state carries over between
// preparations.
PreparedReport prepareReport(const ReportTemplate& t, const ReportData& data) {
    return Layout(t, data).run();
}

}  // namespace lv::report
