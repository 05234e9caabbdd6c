#pragma once

// SQL text that keeps run-time text out of statements, and the values bound to a statement's
// parameters.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

struct sqlite3_stmt;

namespace DudizezAzevoz {

namespace detail {
// Not constexpr on purpose: reached during constant evaluation it makes the literal's call site fail
// to compile.
void SqlLiteralHoldsNul();
}  // namespace detail

// The text of one statement or script. The implicit constructor is consteval, so only a string
// literal (or another compile-time constant) makes one; text assembled at run time needs the
// explicit FromText, which is kept for statements this layer builds from checked pieces.
class SqlQueryText {
 public:
  template <std::size_t N>
  consteval SqlQueryText(const char (&text)[N])  // NOLINT: implicit on purpose, call sites pass literals
      : FText(text, N - 1) {
    if (text[N - 1] != '\0' || std::char_traits<char>::length(text) != N - 1) detail::SqlLiteralHoldsNul();
  }
  // Refuses a text with a NUL inside with "Trying to use unsafe query?": SQLite would read only up to it.
  static SqlQueryText FromText(std::string text);

  SqlQueryText(const SqlQueryText& other);
  SqlQueryText(SqlQueryText&& other) noexcept;
  SqlQueryText& operator=(const SqlQueryText& other);
  SqlQueryText& operator=(SqlQueryText&& other) noexcept;
  constexpr ~SqlQueryText() { delete FOwned; }

  std::string_view Text() const { return FText; }

 private:
  SqlQueryText() = default;

  std::string_view FText;
  // The text of FromText; FText views it. A raw pointer keeps the literal constructor consteval.
  const std::string* FOwned = nullptr;
};

// One value for a statement parameter: no value (NULL), bool, a 64-bit integer or a text (UTF-8 bytes,
// NULs allowed); integers bind in 64 bits, since row ids and sizes outgrow 32.
class SqlParameter {
 public:
  SqlParameter() = default;
  SqlParameter(std::nullopt_t) {}              // NOLINT: implicit, "no value"
  SqlParameter(bool value) : FValue(value) {}  // NOLINT: implicit on purpose
  // Every integer type but bool; an unsigned value above the signed 64-bit range is a broken invariant.
  template <std::integral I>
  requires(!std::same_as<I, bool> && !std::same_as<I, char>) SqlParameter(I value)
      : FValue(ToInt64(value)) {}                                       // NOLINT: implicit on purpose
  SqlParameter(std::string value) : FValue(std::move(value)) {}         // NOLINT: implicit on purpose
  SqlParameter(std::string_view value) : FValue(std::string(value)) {}  // NOLINT: implicit on purpose
  // A C string up to its NUL.
  template <class P>
  requires(std::same_as<P, const char*> || std::same_as<P, char*>) SqlParameter(P value)
      : FValue(std::string(value)) {}  // NOLINT: implicit on purpose
  // Every character of the array but its terminating one, NULs inside included.
  template <std::size_t N>
  SqlParameter(const char (&value)[N]) : FValue(std::string(value, N - 1)) {}  // NOLINT: implicit on purpose

  bool IsNull() const { return std::holds_alternative<std::monostate>(FValue); }
  // Throws std::bad_variant_access for a value of another kind.
  const std::string& Text() const { return std::get<std::string>(FValue); }
  bool Bool() const { return std::get<bool>(FValue); }
  int64_t Int() const { return std::get<int64_t>(FValue); }
  bool IsBool() const { return std::holds_alternative<bool>(FValue); }
  bool IsInt() const { return std::holds_alternative<int64_t>(FValue); }

 private:
  template <std::integral I>
  static int64_t ToInt64(I value) {
    if constexpr (std::is_unsigned_v<I> && sizeof(I) >= sizeof(int64_t)) CheckUnsignedRange(value);
    return static_cast<int64_t>(value);
  }
  static void CheckUnsignedRange(uint64_t value);

  std::variant<std::monostate, bool, int64_t, std::string> FValue;
};

// The parameters of one statement: either all anonymous (bound to ?1, ?2, ... in order) or all named
// (each name with its marker ':', '@' or '$'). Mixing the two forms is a broken invariant.
class SqlParams {
 public:
  void AddAnonymous(std::string text);
  void AddAnonymous(const char* text) { AddAnonymous(std::string(text)); }
  // Bound as the text "1" or "0".
  void AddAnonymous(bool value);
  // Integers would otherwise turn into bool silently.
  template <class T>
  requires(std::is_arithmetic_v<T> && !std::same_as<T, bool>) void AddAnonymous(T) = delete;

  void AddNamed(std::string name, SqlParameter value);
  void AddNamedText(std::string name, std::string_view text);

  // Binds to a prepared statement. Throws lu::exception for a count or name that does not fit
  // ("Too few parameters for SQL query: expected 3, got 2", "Missing parameters in SQL query: :a, :b",
  // "Unexpected parameter in SQL query: :c", "Mixing named and unnamed parameters is not allowed.")
  // and the SQL error of a failed bind.
  void Bind(sqlite3_stmt* statement) const;

 private:
  std::vector<std::string> FNames;
  std::vector<SqlParameter> FValues;
};

}  // namespace DudizezAzevoz
