#pragma once
// A report laid out into pages: what the painter draws, in millimetres from the paper's top left.

#include <string>
#include <vector>

#include "platform/report/model/report_template.h"

namespace lv::report {

struct DrawItem {
    ObjectKind kind = ObjectKind::Text;
    std::string name;                   // the template object's name
    double x = 0, y = 0, w = 0, h = 0;  // a line: from (x, y) to (x + w, y + h)
    std::string text;                   // a memo: its lines joined by '\n'
    FontChoice font;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Top;
    unsigned frame = 0;
    double lineWidth = 0.2;
    bool wrap = true;
};

struct PreparedPage {
    std::vector<DrawItem> items;
};

struct PreparedReport {
    std::string title;
    PageSetup page;
    std::vector<PreparedPage> pages;

    int pageCount() const { return static_cast<int>(pages.size()); }
};

// Room left between a text and its box, in millimetres.
inline constexpr double kTextPadX = 0.6;
inline constexpr double kTextPadY = 0.3;

}  // namespace lv::report
