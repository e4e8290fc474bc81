#include "exchange/session/session_refusals.h"

#include "platform/base/text.h"

namespace lv::exchange {

std::optional<std::string> checkPassRefusal(OrderKind kind, const RefusalKeys& keys,
                                            const RefusalRow& row) {
    const std::string npp = std::to_string(row.npp);
    if (keys.typeKey == 1 && (trim(row.kluch2).empty() || row.idkluch2 == 0))
        return "Отсутствует ЭЦП контролера!\nПлатежные документы не отправлены.\n"
               "Подпишите документы или снимите пометку к отправке.";
    if (kind == OrderKind::Currency) return std::nullopt;
    if (trim(row.nschpl) != trim(keys.clientAccount))
        return "Счет ДТ документа № " + npp +
               " не соответствует указанному в конфигурации!\n"
               "Проверьте документы или снимите пометку к отправке.";
    if (trim(row.nschpl) == "10000000000000000000")
        return "Недопустимый счет ДТ 10000000000000000000 документа № " + npp +
               "!\nПроверьте документы или снимите пометку к отправке.";
    if (trim(row.nschpl) == "00000810000000000000")
        return "Недопустимый счет ДТ 00000810000000000000 документа № " + npp +
               "!\nСнимите пометку к отправке. Получите файл смены реквизитов из банка.";
    return std::nullopt;
}

bool rowLoopChecksKey(OrderKind kind, const RefusalKeys& keys) {
    if (kind == OrderKind::Ruble && keys.cryptoMode == core::CryptoMode::KeyTables)
        return keys.keyMinSum != -1 && keys.keyMaxSum != -1;
    return true;
}

std::optional<std::string> rowLoopRefusal(OrderKind kind, const RefusalKeys& keys,
                                          const RefusalRow& row) {
    if (!rowLoopChecksKey(kind, keys)) return std::nullopt;
    const std::int64_t k = row.sumdok.kopecks();
    if (k < std::int64_t{keys.keyMinSum} * 100 || k > std::int64_t{keys.keyMaxSum} * 100)
        return "Ключи не подходят для подписи документа № " + std::to_string(row.npp) +
               "!!!\nОшибка суммы!!!\nДальнейшее выполнение НЕ ВОЗМОЖНО!!!";
    if (keys.typeKey == 1 && keys.keyNumber == row.idkluch2)
        return std::string(
            "ЭЦП контролера и оператора совпадают!\nПлатежные документы не отправлены.");
    return std::nullopt;
}

}  // namespace lv::exchange
