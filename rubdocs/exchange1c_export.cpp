#include "rubdocs/exchange1c_export.h"

#include "platform/base/error.h"

namespace lv::rubdocs::ex1c {

ExportResult ExportExchangeFile(const ExportRequest&, ExportTables&, const Progress&) {
    throw Error("Выгрузка в 1С ещё не построена");
}

std::string ExportResultText(int) {
    return {};
}

}  // namespace lv::rubdocs::ex1c
