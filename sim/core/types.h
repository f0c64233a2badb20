// Basic quantities of the simulated board.
#pragma once
#include <compare>
#include <cstdint>
#include <iosfwd>
#include <type_traits>

namespace sim {

// A number of one unit, with the arithmetic that keeps it in its unit: amounts of the
// same unit added, subtracted and compared, scaled and divided by a plain number, and
// divided by one another into a plain ratio. Nothing converts implicitly into or out of
// it, nor into an amount of another unit.
template <class Unit>
class Amount {
 public:
  constexpr Amount() = default;
  constexpr explicit Amount(std::uint64_t count) : count_(count) {}
  static constexpr Unit max() { return Unit(~std::uint64_t{0}); }

  constexpr std::uint64_t count() const { return count_; }

  constexpr auto operator<=>(const Amount&) const = default;
  constexpr Unit& operator+=(Unit d) {
    count_ += d.count_;
    return static_cast<Unit&>(*this);
  }
  constexpr Unit& operator-=(Unit d) {
    count_ -= d.count_;
    return static_cast<Unit&>(*this);
  }
  friend constexpr Unit operator+(Unit a, Unit b) { return a += b; }
  friend constexpr Unit operator-(Unit a, Unit b) { return a -= b; }
  friend constexpr Unit operator*(Unit a, std::uint64_t n) { return Unit(a.count_ * n); }
  friend constexpr Unit operator*(std::uint64_t n, Unit a) { return a * n; }
  friend constexpr Unit operator/(Unit a, std::uint64_t n) { return Unit(a.count_ / n); }
  friend constexpr std::uint64_t operator/(Unit a, Unit b) { return a.count_ / b.count_; }
  // The count, in messages and test reports.
  template <class Char, class Traits>
  friend std::basic_ostream<Char, Traits>& operator<<(std::basic_ostream<Char, Traits>& out, Unit a) {
    return out << a.count_;
  }

 private:
  std::uint64_t count_ = 0;
};

// A count of processor clock cycles (MCLK): an instant on the board's counter (from
// power-on) or a span of them. A type of its own, so that it is never silently a plain
// number or an instant in picoseconds: the clock converts between cycles and seconds.
class Cycles : public Amount<Cycles> {
 public:
  using Amount::Amount;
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
class Picos : public Amount<Picos> {
 public:
  using Amount::Amount;
  constexpr double seconds() const { return to_seconds(count()); }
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
