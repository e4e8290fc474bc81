#pragma once
// The columns of a list of payment documents, for the tests and the benchmark of the grid: the
// sending mark, numbers, dates, amount, payee and payer, the state's text in its colour, the
// controller's signature.

#include <QColor>
#include <QString>
#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/ui/dataset_table_model.h"

namespace lv::ui::testing {

inline QString documentField(const data::Dataset& ds, const char* field) {
    return QString::fromStdString(ds.text(field));
}

inline QString documentStateText(const data::Dataset& ds) {
    static const char* const texts[] = {"Сформирован", "Отправлен", "Проведён",        "Отказ",
                                        "Из архива",   "Плохой",    "Плановая очистка"};
    if (ds.isNull("SOOB1")) return {};
    const std::string s = ds.text("SOOB1");
    if (s.size() == 1 && s[0] >= '1' && s[0] <= '7') return QString::fromUtf8(texts[s[0] - '1']);
    return QStringLiteral("Импортирован");
}

// Column 7, the state, in the state's colour.
inline void documentStateColours(const data::Dataset& ds, RowStyle& style) {
    const std::string s = ds.text("SOOB1");
    QColor c = Qt::blue;
    if (s == "1" || s == "7") c = QColor();
    if (s == "2") c = Qt::gray;
    if (s == "3") c = Qt::darkGreen;
    if (s == "4" || s == "6") c = Qt::red;
    style.setCellForeground(7, c);
}

inline std::vector<DatasetColumn> documentListColumns() {
    std::vector<DatasetColumn> c = {
        {"POMETKA", " ",
         [](const data::Dataset& ds) {
             return ds.text("POMETKA") == "1" ? QStringLiteral(" »» ") : QString();
         }},
        {"NPACH", "N пачки"},
        {"NPP", "N док."},
        {"DATFOR", "Дата"},
        {"SUMDOK", "Сумма"},
        {"POL1", "Получатель",
         [](const data::Dataset& ds) {
             return documentField(ds, "POL1") + documentField(ds, "POL2");
         }},
        {"PLAT1", "Плательщик",
         [](const data::Dataset& ds) {
             return documentField(ds, "PLAT1") + documentField(ds, "PLAT2");
         }},
        {"SOOB1", "Состояние", documentStateText},
        {"KLUCH2", "ЭЦП контролера",
         [](const data::Dataset& ds) {
             return ds.text("KLUCH2").empty()
                        ? QStringLiteral("Не подписан")
                        : QStringLiteral("Подписан № ") + documentField(ds, "IDKLUCH2");
         }},
        {"DATOT", "Дата операции"},
    };
    c[0].bold = true;
    c[0].width = 40;
    c[7].width = 130;
    return c;
}

}  // namespace lv::ui::testing
