#pragma once
// The column layout of a grid (order, widths, shown or hidden) kept in a section of an INI
// file, one key per column under the column's key (DatasetTableModel::kColumnKeyRole):
//
//   [plategka.grdPlateg]
//   NPP=2,64,1        position from the left, width in pixels, 1 shown / 0 hidden
//
// A hidden column is saved with width 0 (Qt gives no width for it), and restoring keeps the
// width it has.
// Give each grid a section of its own. Restoring leaves alone the columns the section does
// not name (a column added since) and values that do not read; columns named come first, in
// the saved order, the others after them in their present order.

#include <string_view>

class QTableView;

namespace lv {
class IniFile;
}

namespace lv::ui {

void saveColumnLayout(const QTableView& view, IniFile& ini, std::string_view section);
void restoreColumnLayout(QTableView& view, const IniFile& ini, std::string_view section);

}  // namespace lv::ui
