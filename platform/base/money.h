#pragma once
// Amounts of money as a whole number of kopecks: no drift when summing, fixed "." separator.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lv {

class Money {
  public:
    constexpr Money() = default;
    static constexpr Money fromKopecks(std::int64_t k) { return Money(k); }

    // "1234.56", "1234.5", "1234", "-0.50", " 12.00 " (blanks around are allowed, a "," is taken
    // as the separator too). More than two decimals, letters or overflow: nullopt.
    static std::optional<Money> parse(std::string_view text);
    // Rounds half away from zero to whole kopecks.
    static Money fromDouble(double rubles);

    constexpr std::int64_t kopecks() const { return k_; }
    double toDouble() const { return static_cast<double>(k_) / 100.0; }

    // "1234.56", "-0.50", "0.00"; always two decimals, no thousands separator.
    std::string format() const;

    constexpr Money operator+(Money o) const { return Money(k_ + o.k_); }
    constexpr Money operator-(Money o) const { return Money(k_ - o.k_); }
    constexpr Money operator-() const { return Money(-k_); }
    Money& operator+=(Money o) {
        k_ += o.k_;
        return *this;
    }
    Money& operator-=(Money o) {
        k_ -= o.k_;
        return *this;
    }
    constexpr auto operator<=>(const Money&) const = default;

  private:
    constexpr explicit Money(std::int64_t k) : k_(k) {}
    std::int64_t k_ = 0;
};

}  // namespace lv
