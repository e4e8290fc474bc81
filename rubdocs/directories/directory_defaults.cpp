#include "rubdocs/directories/directory_defaults.h"

#include <exception>

#include "platform/base/error.h"
#include "platform/base/text.h"
#include "rubdocs/directories/directory_lookup.h"
#include "rubdocs/directories/doc_text.h"

namespace lv::rubdocs {

namespace {

constexpr const char* kKeepRow = "не определено (! эту запись не удалять !)";

const std::vector<DirectoryRow> kPaymentBasis{
    {" 0", kKeepRow},
    {"ТП", "платежи текущего года"},
    {"ЗД", "добровольное погашение задолженности по истекшим налоговым периодам"},
    {"ТР", "погашение задолженности по требованию об уплате налогов"},
    {"РС", "погашение рассроченной задолженности"},
    {"ОТ", "погашение отсроченной задолженности"},
    {"РТ", "погашение реструктурируемой задолженности"},
    {"ВУ", "погашение отсроченной задолженности в связи с введением внешнего управления"},
    {"ПР", "погашение задолженности, приостановленной к взысканию"},
    {"АП", "погашение задолженности по акту проверки"},
    {"АР", "погашение задолженности по исполнительному документу"},
};

const std::vector<DirectoryRow> kPaymentType{
    {" 0", kKeepRow},
    {"НС", "уплата налога или сбора"},
    {"АВ", "уплата аванса или предоплата (в том числе декадные платежи)"},
    {"ПЕ", "уплата пенни"},
    {"ПЦ", "уплата процентов"},
    {"СА", "налоговые санкции, установленные налоговым кодексом РФ"},
    {"АШ", "административные штрафы"},
    {"ИШ", "иные штрафы"},
};

const std::vector<DirectoryRow> kPayerStatus{
    {"  ", "пусто - обычная платежка (! эту запись не удалять !)"},
    {"01", "юридическое лицо"},
    {"02", "налоговый агент"},
    {"03", "сборщик налогов и сборов"},
    {"04", "налоговый орган"},
    {"05", "служба судебных приставов Мин. Юстиции РФ"},
    {"06", "участник внешнеэкономической деятельности"},
    {"07", "таможенный орган"},
    {"08", "плательщик иных обязательных платежей"},
    {"09", "индивидуальный предприниматель"},
    {"10", "частный нотариус"},
    {"11", "адвокат, учредивший адвокатский кабинет"},
    {"12", "глава крестьянского (фермерского хозяйства)"},
    {"13", "иное физическое лицо"},
    {"14", "налогоплательщик, производящий выплаты физ.лицам"},
    {"15", "кредитная организация - перечисление в бюджет"},
    {"16", "участник внешнеэкономической деятельности - физическое лицо"},
    {"17", "участник внешнеэкономической деятельности - индивидуальный предприниматель"},
    {"18",
     "плательщик таможенных платежей, не являющийся декларантом, на котором возложена "
     "обязанность по уплате таможенн. платежей"},
    {"19",
     "организации и их филиалы, оформившие расчетный документ на перечисление средств, "
     "удержанных из дохода должника физ. лица"},
};

std::string upperName(std::string_view name) {
    return upperUtf8(trimmed(name));
}

}  // namespace

const std::vector<DirectoryRow>& DefaultDirectoryRows(std::string_view tableName) {
    static const std::vector<DirectoryRow> kNone;
    const std::string name = upperName(tableName);
    if (name == "SPROSNOV.DBF") return kPaymentBasis;
    if (name == "SPRTIP.DBF") return kPaymentType;
    if (name == "SPRSTAT.DBF") return kPayerStatus;
    return kNone;
}

void AddDirectoryRow(data::Dataset& table, std::string_view tableName, std::string_view kod,
                     std::string_view text) {
    if (FindCodeFromFirst(table, "KOD", kod)) return;
    try {
        table.append();
        table.setText("KOD", std::string(kod));
        table.setText("TEXT", std::string(text));
        table.post();
    } catch (const Error& e) {
        if (table.isEditing()) table.cancel();
        throw Error("Ошибка добавления данных в " + std::string(tableName) + ": " + e.what());
    }
}

void FillDefaultDirectoryRows(data::Dataset& table, std::string_view tableName) {
    const std::vector<DirectoryRow>& rows = DefaultDirectoryRows(tableName);
    if (rows.empty()) return;
    try {
        if (!table.isOpen()) table.open();
        for (const DirectoryRow& row : rows) AddDirectoryRow(table, tableName, row.kod, row.text);
        table.close();
    } catch (const Error& e) {
        try {
            table.close();
        } catch (const Error&) {
        }
        throw Error(std::string("Ошибка при анализе данных: \n") + e.what());
    }
}

BudgetDirectories BudgetDirectories::of(core::TDM& dm) {
    return {dm.DSprOsnov, dm.DSprTip, dm.DSprStat};
}

void FillDefaultDirectoryRows(const BudgetDirectories& dirs, const std::string& tableName) {
    const std::string name = upperName(tableName);
    if (name == "SPROSNOV.DBF") {
        FillDefaultDirectoryRows(dirs.sprOsnov, tableName);
    } else if (name == "SPRTIP.DBF") {
        FillDefaultDirectoryRows(dirs.sprTip, tableName);
    } else if (name == "SPRSTAT.DBF") {
        FillDefaultDirectoryRows(dirs.sprStat, tableName);
    }
}

std::string DocKindName(std::string_view kodDok) {
    static constexpr std::pair<const char*, const char*> kKinds[] = {
        {"01", "Платежное поручение"},  {"02", "Платежное требование"},
        {"03", "Денежный чек"},         {"04", "Объявление на взнос наличными"},
        {"05", "Требование-поручение"}, {"06", "Инкассовое поручение"},
        {"07", "Расчетный чек"},        {"08", "Аккредитив"},
        {"09", "Мемориальный ордер"},   {"16", "Платежный ордер"},
        {"17", "Банковский ордер"},
    };
    const std::string code = trimmed(kodDok);
    for (const auto& [kod, name] : kKinds) {
        if (code == kod) return name;
    }
    return "Платежное поручение";
}

}  // namespace lv::rubdocs
