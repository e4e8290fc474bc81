#include "platform/ui/column_layout.h"

#include <QHeaderView>
#include <QTableView>
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/ini.h"
#include "platform/ui/dataset_table_model.h"

namespace lv::ui {

namespace {

std::string keyOf(const QTableView& view, int column) {
    return view.model()
        ->headerData(column, Qt::Horizontal, DatasetTableModel::kColumnKeyRole)
        .toString()
        .toStdString();
}

struct Saved {
    int position = 0;
    int width = 0;
    bool shown = true;
};

// "position,width,shown"; nullopt when any portion does not read.
std::optional<Saved> parse(std::string_view text) {
    std::vector<std::int32_t> fragments;
    while (true) {
        const std::size_t comma = text.find(',');
        const auto n = parseDelphiInteger(text.substr(0, comma));
        if (!n) return std::nullopt;
        fragments.push_back(*n);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    if (fragments.size() != 3 || fragments[0] < 0 || fragments[1] < 0 || fragments[1] > 10000 ||
        fragments[2] < 0 || fragments[2] > 1) {
        return std::nullopt;
    }
    return Saved{fragments[0], fragments[1], fragments[2] == 1};
}

}  // namespace

void saveColumnLayout(const QTableView& view, IniFile& ini, std::string_view section) {
    if (view.model() == nullptr) return;
    const QHeaderView* header = view.horizontalHeader();
    for (int c = 0; c < view.model()->columnCount(); ++c) {
        const std::string key = keyOf(view, c);
        if (key.empty()) continue;
        ini.writeString(section, key,
                        std::to_string(header->visualIndex(c)) + "," +
                            std::to_string(header->sectionSize(c)) + "," +
                            (header->isSectionHidden(c) ? "0" : "1"));
    }
}

void restoreColumnLayout(QTableView& view, const IniFile& ini, std::string_view section) {
    if (view.model() == nullptr) return;
    QHeaderView* header = view.horizontalHeader();
    std::vector<std::pair<int, int>> order;  // saved position, column
    for (int c = 0; c < view.model()->columnCount(); ++c) {
        const std::string key = keyOf(view, c);
        if (key.empty() || !ini.valueExists(section, key)) continue;
        const auto saved = parse(ini.readString(section, key));
        if (!saved) continue;
        if (saved->width > 0) header->resizeSection(c, saved->width);
        header->setSectionHidden(c, !saved->shown);
        order.emplace_back(saved->position, c);
    }
    std::stable_sort(order.begin(), order.end());
    for (std::size_t i = 0; i < order.size(); ++i) {
        header->moveSection(header->visualIndex(order[i].second), static_cast<int>(i));
    }
}

}  // namespace lv::ui
