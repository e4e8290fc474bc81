#include "rubdocs/exchange1c_load.h"

#include "platform/base/error.h"

namespace lv::rubdocs::ex1c {

LoadCounts LoadExchangeFile(const std::filesystem::path&, const std::string&, data::Dataset&,
                            const Progress&) {
    throw Error("Загрузка из 1С ещё не построена");
}

std::string LoadResultText(const LoadCounts&) {
    return {};
}

}  // namespace lv::rubdocs::ex1c
