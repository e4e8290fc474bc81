#pragma once
// A report template: our own data-only XML file (the ".frf" names are kept). It holds the page,
// the bands and the objects on them; the texts carry expressions (expression.h). Nothing in it
// runs: a template is read, checked against the limits below, and printed.
//
//   <report format="lv-report" version="1">
//     <page width="210" height="297" left="20" top="10" right="10" bottom="10"
//           orientation="portrait"/>                        all lengths in millimetres
//     <font family="DejaVu Sans" size="9"/>                  the default font of the objects
//     <band kind="title|pageHeader|masterData|pageFooter|summary" height="8"
//           source="DOK" stretch="1" keep-next="1">         source, keep-next: masterData only
//       <text x="0" y="0" width="30" height="6" align="left|center|right"
//             valign="top|center|bottom" frame="LTRB" wrap="1" stretch="1"
//             shrink="1" min-size="6"
//             family="..." size="9" bold="1" italic="1" name="...">[DOK."NPP"]</text>
//       <line x1="0" y1="0" x2="180" y2="0" width="0.3"/>
//       <rect x="0" y="0" width="20" height="10" line-width="0.3"/>
//       <memo name="Rich1" x="0" y="0" width="180" height="5" family="DejaVu Sans Mono"
//             size="9">text lines, replaced by what the program gives the object</memo>
//     </band>
//   </report>
//
// The page is printed as: the title band once at the top of the first page, the page header on
// every page, the master band once per row of its source, the summary after the last row, and
// the page footer at the foot of every page. A template may hold several master bands, each
// with its own source: they print one after another in the file's order (a document's fields
// over its one-row source, then the rows of each of its tables); LINE and COUNT restart with
// each of them. A band with stretch="1" grows to fit the texts
// marked stretch="1" (and the memo); a memo longer than a page continues on the next ones.
// A text with shrink="1" that does not fit its box (wrapped, when it wraps) is set in a smaller
// type, in half-point steps down to min-size, so that a long value prints whole in a fixed cell.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/report/model/expression.h"

namespace lv::report {

// The template file does not exist: "Не найден отчет <file name>".
class ReportNotFound : public Error {
  public:
    using Error::Error;
};

// The message for a template that is missing.
std::string reportNotFoundMessage(std::string_view fileName);

// The format version this program reads; a template of a later version is refused.
inline constexpr int kTemplateVersion = 1;
// Limits a template must keep (larger values are damaged or hostile files).
inline constexpr std::size_t kMaxTemplateBytes = std::size_t{4} << 20;
inline constexpr double kMaxLengthMm = 2000;
inline constexpr double kMaxFontSize = 200;
inline constexpr std::size_t kMaxBands = 64;
inline constexpr std::size_t kMaxObjects = 5000;

enum class BandKind { Title, PageHeader, MasterData, PageFooter, Summary };
enum class ObjectKind { Text, Line, Rect, Memo };
enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

// Frame sides of a text object.
enum FrameSide : unsigned { kFrameLeft = 1, kFrameTop = 2, kFrameRight = 4, kFrameBottom = 8 };

struct FontChoice {
    std::string family = "DejaVu Sans";
    double size = 9;  // points
    bool bold = false;
    bool italic = false;
};

struct ReportObject {
    ObjectKind kind = ObjectKind::Text;
    std::string name;
    int line = 0;                                // in the template file, for messages
    double x = 0, y = 0, width = 0, height = 0;  // mm from the band's top left; a line: x1 y1 x2 y2
    TextTemplate text;
    FontChoice font;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Top;
    unsigned frame = 0;
    double lineWidth = 0.2;  // mm
    bool wrap = true;
    bool stretch = false;
    bool shrink = false;
    double minSize = 6;  // points: the smallest type a shrinking text is set in
};

struct Band {
    BandKind kind = BandKind::MasterData;
    int line = 0;
    double height = 0;
    std::string source;
    bool stretch = false;
    // A data band that heads the next one (a table's column captions) goes to the next page
    // unless the next band's first line fits under it.
    bool keepNext = false;
    std::vector<ReportObject> objects;
};

struct PageSetup {
    double width = 210, height = 297;  // as printed (the orientation already applied)
    double left = 20, top = 10, right = 10, bottom = 10;
    bool landscape = false;
};

struct ReportTemplate {
    std::string name;  // the file name, for messages
    PageSetup page;
    FontChoice font;
    std::vector<Band> bands;

    // Raises lv::CorruptFileError "Ошибка в отчете <name>, строка N: <reason>".
    static ReportTemplate parse(std::string_view bytes, std::string_view name);
    // A missing file raises ReportNotFound; a damaged one lv::CorruptFileError.
    static ReportTemplate load(const std::filesystem::path& path);

    // The first band of that kind.
    const Band* band(BandKind kind) const;
    // Every function the texts call must be in the table: else lv::Error naming the template,
    // the object and the function.
    void check(const FunctionTable& functions) const;
};

// "Отчет <template>, объект <name or line>: " in front of an error of one object.
std::string objectContext(const ReportTemplate& t, const ReportObject& o);

}  // namespace lv::report
