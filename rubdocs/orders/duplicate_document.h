#pragma once
// Duplicates among the documents to the bank: two rows with the same number, date, accounts,
// BICs and amount, unless the other one was refused.

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/data/dataset.h"
#include "rubdocs/orders/payment_order.h"

namespace lv::rubdocs {

// The key of a document row: the trimmed number, the date as dd.mm.yyyy, the trimmed payer
// account, payee account, payer BIC, payee BIC and the amount with two decimals, joined.
std::string DuplicateKey(const data::Dataset& doc);
// The same key of an order about to be written.
std::string DuplicateKey(const PaymentOrder& order);

// True when a row of the table `dokPath` (DOK.DBF, opened shared for the call and closed again)
// other than record number `recNo` has the key and is not in state "4".
bool FindDuplicateDocument(const std::filesystem::path& dokPath, const std::string& key,
                           std::int64_t recNo);

}  // namespace lv::rubdocs
