/*
 * Holds the text of a query and the values for its placeholders, and binds those values to a
 * prepared SQLite statement. A query text is either borrowed or an owned heap copy, and copying or
 * moving it keeps that difference. Values are collected either all named or all anonymous; binding
 * first compares them with the placeholders of the statement and throws on a mismatch before it
 * sets a value.
 */
#include "database/SqlParams.h"

#include "UAssert.h"
#include "database/USQLiteDatabaseHandle.h"
#include "lu/exception.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace DudizezAzevoz {

namespace detail {
void SqlLiteralHoldsNul() { throw lu::exception("Trying to use unsafe query?"); }
}  // namespace detail

SqlQueryText SqlQueryText::FromText(std::string text) {
  // SQLite reads a query up to the first NUL, so anything after one would be dropped silently.
  if (text.find('\0') != std::string::npos) throw lu::exception("Trying to use unsafe query?");
  SqlQueryText result;
  result.FOwned = new std::string(std::move(text));
  result.FText = *result.FOwned;
  return result;
}

SqlQueryText::SqlQueryText(const SqlQueryText& other) : FText(other.FText) {
  if (other.FOwned) {
    FOwned = new std::string(*other.FOwned);
    // Without this the view would still point into the other object's string and dangle once that
    // one is destroyed.
    FText = *FOwned;
  }
}

SqlQueryText::SqlQueryText(SqlQueryText&& other) noexcept
    : FText(std::exchange(other.FText, {})), FOwned(std::exchange(other.FOwned, nullptr)) {}

SqlQueryText& SqlQueryText::operator=(const SqlQueryText& other) {
  // The copy is made before anything here changes, so a failed allocation leaves this object as it
  // was.
  if (this != &other) *this = SqlQueryText(other);
  return *this;
}

SqlQueryText& SqlQueryText::operator=(SqlQueryText&& other) noexcept {
  if (this != &other) {
    delete FOwned;
    FText = std::exchange(other.FText, {});
    FOwned = std::exchange(other.FOwned, nullptr);
  }
  return *this;
}

void SqlParameter::CheckUnsignedRange(uint64_t value) {
  // SQLite integers are signed, so 9223372036854775808 and above would not keep their value.
  LU_ASSERT_MSG(value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()),
                "Integer parameter beyond the signed 64-bit range");
}

void SqlParams::AddAnonymous(std::string text) {
  LU_ASSERT_MSG(FNames.empty(), "Named and anonymous parameters cannot be mixed");
  FValues.emplace_back(std::move(text));
}

void SqlParams::AddAnonymous(bool value) {
  LU_ASSERT_MSG(FNames.empty(), "Named and anonymous parameters cannot be mixed");
  FValues.emplace_back(std::string(value ? "1" : "0"));
}

void SqlParams::AddNamed(std::string name, SqlParameter value) {
  // A marker with one letter is still too short: :id passes, :a does not.
  LU_ASSERT_MSG(name.size() > 2, "SqlParameter name too short (are you missing the marker?).");
  LU_ASSERT_MSG(name[0] == ':' || name[0] == '@' || name[0] == '$',
                "SqlParameter names should start with a 'marker' char (one of ':', '@', or '$').");
  LU_ASSERT_MSG(FNames.size() == FValues.size(), "Named and unnamed parameters cannot be mixed.");
  FNames.push_back(std::move(name));
  FValues.push_back(std::move(value));
}

void SqlParams::AddNamedText(std::string name, std::string_view text) { AddNamed(std::move(name), SqlParameter(text)); }

namespace {

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

[[noreturn]] void ThrowNameList(const char* what, const std::vector<std::string>& names) {
  throw lu::exception(std::string(what) + (names.size() >= 2 ? "s" : "") + " in SQL query: " + Joined(names));
}

void BindValue(sqlite3_stmt* statement, int index, const SqlParameter& value) {
  sqlite3* db = sqlite3_db_handle(statement);
  // SQLite treats a placeholder that was never bound as NULL, so nothing is set.
  if (value.IsNull()) return;
  if (value.IsBool()) {
    SqliteCheck(db, sqlite3_bind_text(statement, index, value.Bool() ? "1" : "0", 1, SQLITE_TRANSIENT));
  } else if (value.IsInt()) {
    SqliteCheck(db, sqlite3_bind_int64(statement, index, value.Int()));
  } else {
    const std::string& text = value.Text();
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so the parameter may go away before the
    // statement runs.
    SqliteCheck(db, sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  }
}

}  // namespace

void SqlParams::Bind(sqlite3_stmt* statement) const {
  const int count = sqlite3_bind_parameter_count(statement);
  const auto expected = static_cast<size_t>(count);
  if (FNames.empty()) {
    if (FValues.size() != expected)
      throw lu::exception(std::string("Too ") + (FValues.size() < expected ? "few" : "many") +
                          " parameters for SQL query: expected " + std::to_string(count) + ", got " +
                          std::to_string(FValues.size()));
    for (int i = 0; i < count; ++i) BindValue(statement, i + 1, FValues[static_cast<size_t>(i)]);
    return;
  }
  std::vector<std::string> left = FNames;
  std::vector<std::string> missing;
  for (int index = 1; index <= count; ++index) {
    const char* name = sqlite3_bind_parameter_name(statement, index);
    // A bare ? has no name, and ?1 reports a name that begins with the question mark.
    if (name == nullptr || name[0] == '?') throw lu::exception("Mixing named and unnamed parameters is not allowed.");
    // Names the query uses are struck from the list, so what remains is unexpected. With :ab and
    // :cd in the query and :ab and :xy given, :cd is reported as missing and the check for :xy is
    // not reached.
    if (std::erase(left, std::string(name)) == 0) missing.emplace_back(name);
  }
  if (!missing.empty()) ThrowNameList("Missing parameter", missing);
  if (!left.empty()) ThrowNameList("Unexpected parameter", left);
  for (size_t i = 0; i < FNames.size(); ++i)
    BindValue(statement, sqlite3_bind_parameter_index(statement, FNames[i].c_str()), FValues[i]);
}

}  // namespace DudizezAzevoz
