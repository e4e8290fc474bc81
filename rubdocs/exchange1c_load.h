#pragma once
// Loading the accounting program's client-bank exchange file into the documents to the bank.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/data/dataset.h"

namespace lv::rubdocs::ex1c {

// Called now and then during long work with what is done of the total; may be empty.
using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

struct LoadCounts {
    int stored = 0;
    int accountMismatch = 0;
    int duplicates = 0;
    int errors = 0;
};

// Loads every document section of `file` into `dok` (the DOK table). `account` is the filter
// (empty accepts every payer account). Throws lv::Error with "Нет доступа к файлу " + name when
// the file is missing, and with "Нет доступа к файлу базы данных " + the table's file name when
// the table fails outside a document's own handling.
LoadCounts LoadExchangeFile(const std::filesystem::path& file, const std::string& account,
                            data::Dataset& dok, const Progress& progress = {});

// The message shown after a load, with the four counters.
std::string LoadResultText(const LoadCounts& counts);

}  // namespace lv::rubdocs::ex1c
