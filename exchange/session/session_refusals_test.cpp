#include "exchange/session/session_refusals.h"

#include <gtest/gtest.h>

namespace lv::exchange {
namespace {

using enum core::CryptoMode;

constexpr const char* kAccount = "40702810000000000001";
const std::string kNoController =
    "Отсутствует ЭЦП контролера!\nПлатежные документы не отправлены.\n"
    "Подпишите документы или снимите пометку к отправке.";
const std::string kOtherAccount =
    "Счет ДТ документа № 17 не соответствует указанному в конфигурации!\n"
    "Проверьте документы или снимите пометку к отправке.";
const std::string kPlaceholder1 =
    "Недопустимый счет ДТ 10000000000000000000 документа № 17!\n"
    "Проверьте документы или снимите пометку к отправке.";
const std::string kPlaceholder810 =
    "Недопустимый счет ДТ 00000810000000000000 документа № 17!\n"
    "Снимите пометку к отправке. Получите файл смены реквизитов из банка.";
const std::string kAmount =
    "Ключи не подходят для подписи документа № 17!!!\nОшибка суммы!!!\n"
    "Дальнейшее выполнение НЕ ВОЗМОЖНО!!!";
const std::string kSameSigner =
    "ЭЦП контролера и оператора совпадают!\nПлатежные документы не отправлены.";

RefusalKeys keys(core::CryptoMode mode, int typeKey, int minSum = 0, int maxSum = 1000000) {
    RefusalKeys k;
    k.cryptoMode = mode;
    k.typeKey = typeKey;
    k.keyMinSum = minSum;
    k.keyMaxSum = maxSum;
    k.keyNumber = 5;
    k.clientAccount = kAccount;
    return k;
}

RefusalRow row(std::string account = kAccount, Money sum = Money::fromKopecks(10000)) {
    RefusalRow r;
    r.npp = 17;
    r.nschpl = std::move(account);
    r.kluch2 = "ABCDEF";
    r.idkluch2 = 7;
    r.sumdok = sum;
    return r;
}

TEST(SessionRefusalsTest, CheckPassMessagesInTheirOrder) {
    RefusalRow unsigned1 = row("10000000000000000000");
    unsigned1.kluch2 = ' ';
    RefusalRow noControllerKey = row("99");
    noControllerKey.idkluch2 = 0;
    struct Case {
        const char* what;
        OrderKind kind;
        int typeKey;
        RefusalRow row;
        std::optional<std::string> refusal;
    } cases[] = {
        {"clean", OrderKind::Ruble, 1, row(), std::nullopt},
        {"controller first", OrderKind::Ruble, 1, unsigned1, kNoController},
        {"controller key 0", OrderKind::Currency, 1, noControllerKey, kNoController},
        {"one signature needed", OrderKind::Ruble, 0, noControllerKey, kOtherAccount},
        // A placeholder differs from the configured account, so that message comes first.
        {"placeholder is another account", OrderKind::Ruble, 0, row("10000000000000000000"),
         kOtherAccount},
        {"currency has no account checks", OrderKind::Currency, 0, row("1"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkPassRefusal(c.kind, keys(Gost, c.typeKey), c.row), c.refusal) << c.what;

    RefusalKeys unregistered = keys(Gost, 0);
    unregistered.clientAccount = "10000000000000000000";
    EXPECT_EQ(checkPassRefusal(OrderKind::Ruble, unregistered, row("10000000000000000000")),
              kPlaceholder1);
    unregistered.clientAccount = "00000810000000000000";
    EXPECT_EQ(checkPassRefusal(OrderKind::Ruble, unregistered, row("00000810000000000000 ")),
              kPlaceholder810);
}

TEST(SessionRefusalsTest, RowLoopAmountAndSigner) {
    const Money hundred = Money::fromKopecks(10000);
    RefusalRow sameKey = row(kAccount, hundred);
    sameKey.idkluch2 = 5;  // the operator's key number
    struct Case {
        const char* what;
        OrderKind kind;
        RefusalKeys keys;
        RefusalRow row;
        bool checks;
        std::optional<std::string> refusal;
    } cases[] = {
        {"within bounds", OrderKind::Ruble, keys(Gost, 1, 100, 100), row(kAccount, hundred), true,
         std::nullopt},
        {"one kopeck over", OrderKind::Ruble, keys(Gost, 0, 0, 100),
         row(kAccount, Money::fromKopecks(10001)), true, kAmount},
        {"below the minimum", OrderKind::Currency, keys(KeyTables, 0, 101, 500),
         row(kAccount, hundred), true, kAmount},
        {"GOST bound -1 refuses", OrderKind::Ruble, keys(Gost, 0, -1, -1), row(kAccount, hundred),
         true, kAmount},
        {"key tables bound -1 skips ruble", OrderKind::Ruble, keys(KeyTables, 1, -1, -1),
         row(kAccount, hundred), false, std::nullopt},
        {"key tables one bound -1 skips", OrderKind::Ruble, keys(KeyTables, 1, 0, -1),
         row(kAccount, hundred), false, std::nullopt},
        {"key tables bound -1 still refuses currency", OrderKind::Currency,
         keys(KeyTables, 0, -1, -1), row(kAccount, hundred), true, kAmount},
        {"amount before signer", OrderKind::Ruble, keys(Gost, 1, 0, 1), sameKey, true, kAmount},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rowLoopChecksKey(c.kind, c.keys), c.checks) << c.what;
        EXPECT_EQ(rowLoopRefusal(c.kind, c.keys, c.row), c.refusal) << c.what;
    }

    EXPECT_EQ(rowLoopRefusal(OrderKind::Ruble, keys(Gost, 1), sameKey), kSameSigner);
    EXPECT_EQ(rowLoopRefusal(OrderKind::Currency, keys(KeyTables, 1), sameKey), kSameSigner);
    EXPECT_EQ(rowLoopRefusal(OrderKind::Ruble, keys(Gost, 0), sameKey), std::nullopt);
}

}  // namespace
}  // namespace lv::exchange
