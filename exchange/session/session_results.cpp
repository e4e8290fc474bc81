#include "exchange/session/session_results.h"

#include <cstdio>

#include "exchange/session/session_files.h"
#include "platform/base/paths.h"

namespace lv::exchange {

namespace fs = std::filesystem;

SentFileKind sentFileKind(std::string_view fileName) {
    const std::string ext = upperExtension(fileName);
    if (ext == ".M01" || ext == ".Z01") return SentFileKind::RubleOrders;
    if (ext == ".M90" || ext == ".Z90") return SentFileKind::CurrencyOrders;
    if (ext == ".M91") return SentFileKind::CurrencyFreeDocs;
    if (ext == ".M81") return SentFileKind::FreeDocs;
    if (ext == ".M11") return SentFileKind::ArchiveRequests;
    if (ext == ".M07") return SentFileKind::Letter;
    if (ext == ".M70") return SentFileKind::CardLists;
    if (ext == ".MSN") return SentFileKind::Identification;
    return SentFileKind::Other;
}

std::string toSendRowLabel(std::string_view fileName) {
    const std::string name(fs::path(std::string(fileName)).filename().string());
    switch (sentFileKind(name)) {
        case SentFileKind::RubleOrders:
            return "Файл с платежками";
        case SentFileKind::Letter:
            return "Текстовый документ " + name;
        case SentFileKind::Identification:
            return "Идентификационный файл";
        case SentFileKind::CurrencyOrders:
            return "Валютные платежки";
        case SentFileKind::CurrencyFreeDocs:
            return "Произвольные валютные документы";
        case SentFileKind::FreeDocs:
            return "Документы произвольного типа в банк";
        case SentFileKind::CardLists:
            return "Списки зачислений \"САНТ-КАРТ\"";
        case SentFileKind::ArchiveRequests:
            return "Запрос архива документов из банка\"";
        case SentFileKind::Other:
            break;
    }
    return name;
}

std::string_view notSentMessage(SentFileKind kind) {
    switch (kind) {
        case SentFileKind::RubleOrders:
            return "Ошибка при передаче файла с платежками.";
        case SentFileKind::Letter:
            return "Ошибка при передаче файла с текстовым документом";
        case SentFileKind::ArchiveRequests:
            return "Ошибка при передаче запроса архива документов";
        case SentFileKind::Identification:
            return "Ошибка при передаче индентификационного файла";
        case SentFileKind::CurrencyOrders:
            return "Ошибка при передаче валютных платежек";
        case SentFileKind::FreeDocs:
            return "Ошибка при передаче документов произвольных типов";
        case SentFileKind::CurrencyFreeDocs:
            return "Ошибка при передаче произвольных валютных документов";
        case SentFileKind::CardLists:
            return "Ошибка при передаче списков зачислений \"САНТ-КАРТ\"";
        case SentFileKind::Other:
            break;
    }
    return {};
}

SentFileResult sentFileResult(std::string_view fileName, bool stillPresent) {
    const SentFileKind kind = sentFileKind(fileName);
    SentFileResult r;
    if (stillPresent) {
        r.exchangeError = true;
        r.deleteFile = true;
        if (kind != SentFileKind::Other) {
            r.row = SentRowState::Bad;
            r.message = notSentMessage(kind);
        }
        return r;
    }
    if (kind == SentFileKind::Other) return r;
    r.row = SentRowState::Good;
    r.counted = true;
    r.update = kind != SentFileKind::Identification;
    return r;
}

std::string confirmationText(int rubleOrders, int currencyOrders) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "%d платежных \r\nдокумента(ов)\r\nдля передачи.\r\nБудем отправлять?",
                  rubleOrders + currencyOrders);
    return text;
}

std::string sentCounterText(int sent, int total) {
    char text[64];
    std::snprintf(text, sizeof text, "Передано файлов: %d (из %d)", sent, total);
    return text;
}

SessionOutcome sessionOutcome(bool exchangeErrors, bool receptionIncomplete) {
    if (exchangeErrors) return SessionOutcome::Errors;
    if (receptionIncomplete) return SessionOutcome::IncompleteReception;
    return SessionOutcome::Success;
}

bool receptionIncomplete(const std::filesystem::path& incomingDir) {
    return !listMatching(incomingDir, "BadWaZoo.*").empty();
}

std::string_view outcomeText(SessionOutcome outcome) {
    switch (outcome) {
        case SessionOutcome::Errors:
            return "Внимание !!!\r\nВ текущем сеансе\r\nсвязи были \r\nобнаружены \r\nошибки.";
        case SessionOutcome::IncompleteReception:
            return "Внимание !!!\r\nНе все файлы \r\nбыли приняты.\r\nПовторите \r\nсвязь с "
                   "банком.";
        case SessionOutcome::Success:
            break;
    }
    return "Сеанс связи прошел удачно.";
}

}  // namespace lv::exchange
