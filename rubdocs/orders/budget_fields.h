#pragma once
// Checks of the budget fields 101 to 110 of a tax payment. Each answers true or false and shows
// nothing; the caller knows the field it asked about (the full check names it in its result).
// The directory checks open their dataset when it is closed and close it again afterwards; any
// error of the directory counts as a failed check.

#include <filesystem>
#include <string_view>

#include "platform/data/dataset.h"

namespace lv::rubdocs {

// Field 101: the code is a KOD of the payer-status directory SPRSTAT (case ignored).
bool CheckPayerStatus(data::Dataset& sprStat, std::string_view code);
// Field 105: the code (blanks around it ignored) is 11 digits or "0".
bool CheckOkato(std::string_view code);
// Field 106: empty, "0", or a KOD of the payment-basis directory SPROSNOV.
bool CheckPaymentBasis(data::Dataset& sprOsnov, std::string_view code);
// Field 110: empty, "0", or a KOD of the payment-type directory SPRTIP.
bool CheckTaxPaymentType(data::Dataset& sprTip, std::string_view code);
// Field 109: "0", empty, "  .  .    " and "00.00.0000" pass; otherwise a real date dd.mm.yyyy
// of the years 1900 to 9999.
bool CheckTaxDocDate(std::string_view date);
// Field 107 judged by the payer status of field 101. For the customs statuses "06", "16" and
// "17" the period without its blanks must be the customs body's code (digits). Otherwise "0",
// empty, "  .  .    " and "00.00.0000" pass; "ГД.00.yyyy" (a year), "ПЛ.01|02.yyyy" (a half),
// "КВ.01-04.yyyy" (a quarter) and "МС.01-12.yyyy" (a month) with a year from 1900 to 9999 pass;
// any other text must be a date as field 109 takes it.
bool CheckTaxPeriod(std::string_view period, std::string_view payerStatus);

// Whether the VAT line is kept for tax payments: LVMain.ini [Config] NDSNalog = 1 (default 0).
bool IsNdsForTaxPayments(const std::filesystem::path& mainIni);

}  // namespace lv::rubdocs
