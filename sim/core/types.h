// Basic quantities of the simulated board.
#pragma once
#include <compare>
#include <cstdint>
#include <iosfwd>
#include <type_traits>

namespace sim {

// A count of processor clock cycles (MCLK): an instant on the board's counter (from
// power-on) or a span of them. A type of its own, so that it is never silently a plain
// number or an instant in picoseconds: the clock converts between cycles and seconds.
class Cycles {
 public:
  constexpr Cycles() = default;
  constexpr explicit Cycles(std::uint64_t count) : count_(count) {}
  static constexpr Cycles max() { return Cycles(~std::uint64_t{0}); }

  constexpr std::uint64_t count() const { return count_; }

  constexpr auto operator<=>(const Cycles&) const = default;
  constexpr Cycles& operator+=(Cycles d) {
    count_ += d.count_;
    return *this;
  }
  constexpr Cycles& operator-=(Cycles d) {
    count_ -= d.count_;
    return *this;
  }
  friend constexpr Cycles operator+(Cycles a, Cycles b) { return a += b; }
  friend constexpr Cycles operator-(Cycles a, Cycles b) { return a -= b; }
  friend constexpr Cycles operator*(Cycles a, std::uint64_t n) { return Cycles(a.count_ * n); }
  friend constexpr Cycles operator*(std::uint64_t n, Cycles a) { return a * n; }
  friend constexpr Cycles operator/(Cycles a, std::uint64_t n) { return Cycles(a.count_ / n); }
  friend constexpr std::uint64_t operator/(Cycles a, Cycles b) { return a.count_ / b.count_; }
  // The count, in messages and test reports.
  template <class Char, class Traits>
  friend std::basic_ostream<Char, Traits>& operator<<(std::basic_ostream<Char, Traits>& out, Cycles c) {
    return out << c.count_;
  }

 private:
  std::uint64_t count_ = 0;
};

// No event: later than every cycle.
inline constexpr Cycles kNever = Cycles::max();

// Emulated instants are kept exact in picoseconds, whatever the frequency.
inline constexpr std::uint64_t kPicosPerSecond = 1'000'000'000'000ULL;
inline constexpr double kPicosPerSecondAsDouble = static_cast<double>(kPicosPerSecond);
constexpr double to_seconds(std::uint64_t picos) { return static_cast<double>(picos) / kPicosPerSecondAsDouble; }

// An emulated instant (from power-on) or span in picoseconds. A type of its own, so that
// a count of cycles is never given where an instant is asked for, or the reverse: the
// clock converts between the two at the frequency of the moment.
class Picos {
 public:
  constexpr Picos() = default;
  constexpr explicit Picos(std::uint64_t count) : count_(count) {}
  static constexpr Picos max() { return Picos(~std::uint64_t{0}); }

  constexpr std::uint64_t count() const { return count_; }
  constexpr double seconds() const { return to_seconds(count_); }

  constexpr auto operator<=>(const Picos&) const = default;
  constexpr Picos& operator+=(Picos d) {
    count_ += d.count_;
    return *this;
  }
  constexpr Picos& operator-=(Picos d) {
    count_ -= d.count_;
    return *this;
  }
  friend constexpr Picos operator+(Picos a, Picos b) { return a += b; }
  friend constexpr Picos operator-(Picos a, Picos b) { return a -= b; }
  friend constexpr Picos operator*(Picos a, std::uint64_t n) { return Picos(a.count_ * n); }
  friend constexpr Picos operator*(std::uint64_t n, Picos a) { return a * n; }
  friend constexpr Picos operator/(Picos a, std::uint64_t n) { return Picos(a.count_ / n); }
  friend constexpr std::uint64_t operator/(Picos a, Picos b) { return a.count_ / b.count_; }

 private:
  std::uint64_t count_ = 0;
};

inline constexpr Picos kSecond{kPicosPerSecond};

static_assert(!std::is_convertible_v<Picos, Cycles> && !std::is_convertible_v<Cycles, Picos>);
static_assert(!std::is_convertible_v<std::uint64_t, Cycles> && !std::is_convertible_v<Cycles, std::uint64_t>,
              "cycles are never silently a plain number");
static_assert(!std::is_convertible_v<std::uint64_t, Picos> && !std::is_convertible_v<Picos, std::uint64_t>,
              "an instant is never silently a plain number");
static_assert(sizeof(Picos) == sizeof(std::uint64_t) && std::is_trivially_copyable_v<Picos>,
              "a plain number in the states snapshots copy whole");
static_assert(sizeof(Cycles) == sizeof(std::uint64_t) && std::is_trivially_copyable_v<Cycles>,
              "a plain number in the states snapshots copy whole");

}  // namespace sim
