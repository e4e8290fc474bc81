#pragma once
// The control key of a bank account (the Bank of Russia's rule for the 9th digit of a 20-digit
// account, computed together with the bank's BIC).

#include <string>
#include <string_view>

namespace lv::rubdocs {

// The control character of the 20-digit account at the bank with the 9-digit BIC: the digits
// of the bank's number (BIC digits 7-9, or "0" and digits 5-6 for a BIC whose digits 7-8 are
// "00") followed by the account with its 9th digit taken as 0, weighted 7, 1, 3, 7, 1, 3, ...;
// the last digit of the sum of the products' last digits, times 3, gives the key's last digit.
// Callers compare it with the 9th character of the account. Throws lv::Error for a BIC that is
// not 9 digits or an account that is not 20 digits.
char CalcAccountKey(std::string_view bic, std::string_view account);

// The account with its 14th character replaced by "2" and its 9th recomputed for the BIC.
std::string MakeTransitAccount(std::string_view bic, std::string_view account);

// The account's 9th character equals its control key for the BIC (false also for text that is
// no BIC or account).
bool AccountKeyMatches(std::string_view bic, std::string_view account);

}  // namespace lv::rubdocs
