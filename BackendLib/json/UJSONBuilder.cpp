/*
 * Builds JSON text by appending to one string, with a comma after each value. That comma is the
 * shared convention: the next member can follow without knowing its position, and closing the text
 * drops the last one. The object and array writers assert that they are still open, then pass the
 * value to the append functions, which do the formatting. Nested writers go in as text, closed in
 * the copy if they are still open. GetJSON closes a writer for good, so it comes after the last
 * addition.
 */
#include "json/UJSONBuilder.h"

#include "StringConvert.h"
#include "UAssert.h"
#include "text/UStringRoutines.h"

#include <charconv>
#include <cmath>

namespace DudizezAzevoz {
namespace {

// Closes the copy of a nested writer that is still open, as finishing it would.
void AppendNested(std::string& buffer, const std::string& nested, bool nestedFinished, char closing) {
  buffer += nested;
  if (!nestedFinished) {
    // An empty nested writer ends in its opening bracket, so there may be no comma to drop.
    if (buffer.back() == ',') buffer.pop_back();
    buffer += closing;
  }
  buffer += ',';
}

// The closing bracket replaces the last comma: {"a":1, becomes {"a":1}, while a writer without
// members becomes {} or []. The flag makes further calls leave the text alone.
void Finish(std::string& buffer, bool& finished, char closing) {
  if (finished) return;
  if (buffer.back() == ',') buffer.pop_back();
  buffer += closing;
  finished = true;
}

}  // namespace

void JSONAppendString(std::string& buffer, std::string_view text) {
  AppendJSONQuoted(buffer, text);
  buffer += ',';
}

// A null pointer is written as an empty JSON string, not as null.
void JSONAppendCString(std::string& buffer, const char* text) {
  JSONAppendString(buffer, text ? std::string_view(text) : std::string_view());
}

void JSONAppendInt(std::string& buffer, int64_t value) {
  // Room for "-9223372036854775808" and the comma.
  char text[24];
  char* end = std::to_chars(text, text + sizeof(text) - 1, value).ptr;
  *end++ = ',';
  buffer.append(text, end);
}

// NaN and the infinities have no JSON form: "null" keeps the reply parseable.
void JSONAppendFloat(std::string& buffer, double value) {
  if (!std::isfinite(value))
    buffer += "null";
  else
    buffer += FloatToStrSep(value, 0, 15, ".", "");
  buffer += ',';
}

void JSONAppendUID(std::string& buffer, const TUID& uid) {
  buffer += '"';
  buffer += uid.ToString();
  buffer += "\",";
}

void JSONAppendColor(std::string& buffer, uint32_t argb) {
  buffer += '[';
  // JSONAppendInt supplies the commas between the parts, so alpha needs none before it. 0x80FF0000
  // gives 255, 0, 0 and 128/255, about 0.502.
  for (int shift : {16, 8, 0}) JSONAppendInt(buffer, (argb >> shift) & 0xFF);
  buffer += FloatToStrSep(static_cast<double>(argb >> 24) / 255.0, 0, 15, ".", "");
  buffer += "],";
}

// ---- TJSONObject ----

void TJSONObject::BeginMember(int line, std::string_view key) {
  // The caller's number goes to the assertion, which must come before the key is written. Keys are
  // not compared with earlier ones: one added twice appears twice.
  LU_ASSERT_AT(!Finished, line, "");
  AppendJSONQuoted(Buffer, key);
  Buffer += ':';
}

TJSONObject& TJSONObject::Add(std::string_view key, std::string_view value) {
  BeginMember(146, key);
  JSONAppendString(Buffer, value);
  return *this;
}

// Without this overload a string literal would choose the bool one, as pointer to bool is a
// built-in conversion and string_view is not.
TJSONObject& TJSONObject::Add(std::string_view key, const char* value) {
  BeginMember(146, key);
  JSONAppendCString(Buffer, value);
  return *this;
}

TJSONObject& TJSONObject::Add(std::string_view key, bool value) {
  BeginMember(146, key);
  Buffer += value ? "true," : "false,";
  return *this;
}

TJSONObject& TJSONObject::AddInteger(std::string_view key, int64_t value) {
  BeginMember(146, key);
  JSONAppendInt(Buffer, value);
  return *this;
}

TJSONObject& TJSONObject::Add(std::string_view key, double value) {
  BeginMember(146, key);
  JSONAppendFloat(Buffer, value);
  return *this;
}

TJSONObject& TJSONObject::Add(std::string_view key, const TUID& value) {
  BeginMember(146, key);
  JSONAppendUID(Buffer, value);
  return *this;
}

// The temporary array stays open; AddArray closes its copy. An empty list gives [].
TJSONObject& TJSONObject::Add(std::string_view key, const std::vector<std::string>& values) {
  TJSONArray array;
  array.Add(values);
  return AddArray(key, array);
}

TJSONObject& TJSONObject::Add(std::string_view key, const std::vector<TUID>& values) {
  TJSONArray array;
  array.Add(values);
  return AddArray(key, array);
}

TJSONObject& TJSONObject::AddColor(std::string_view key, uint32_t argb) {
  BeginMember(146, key);
  JSONAppendColor(Buffer, argb);
  return *this;
}

TJSONObject& TJSONObject::AddObject(std::string_view key, const TJSONObject& nested) {
  // The copy has another address, so the second call takes the normal path and nests the text as
  // it was before the key.
  if (&nested == this) {
    const TJSONObject copy = nested;  // the key is about to change this text
    return AddObject(key, copy);
  }
  BeginMember(49, key);
  AppendNested(Buffer, nested.Buffer, nested.Finished, '}');
  return *this;
}

TJSONObject& TJSONObject::AddArray(std::string_view key, const TJSONArray& nested) {
  BeginMember(60, key);
  AppendNested(Buffer, nested.Buffer, nested.Finished, ']');
  return *this;
}

// json must be one complete value; an empty text would leave the key without one.
TJSONObject& TJSONObject::AddRaw(std::string_view key, std::string_view json) {
  BeginMember(71, key);
  Buffer += json;
  Buffer += ',';
  return *this;
}

// Returns a copy of the text and may be called again, but an addition after it fails the assertion
// in BeginMember.
std::string TJSONObject::GetJSON() {
  Finish(Buffer, Finished, '}');
  return Buffer;
}

// ---- TJSONArray ----

TJSONArray& TJSONArray::Add(std::string_view value) {
  LU_ASSERT_AT(!Finished, 108, "");
  JSONAppendString(Buffer, value);
  return *this;
}

TJSONArray& TJSONArray::Add(const char* value) {
  LU_ASSERT_AT(!Finished, 108, "");
  JSONAppendCString(Buffer, value);
  return *this;
}

TJSONArray& TJSONArray::Add(bool value) {
  LU_ASSERT_AT(!Finished, 108, "");
  Buffer += value ? "true," : "false,";
  return *this;
}

TJSONArray& TJSONArray::AddInteger(int64_t value) {
  LU_ASSERT_AT(!Finished, 108, "");
  JSONAppendInt(Buffer, value);
  return *this;
}

TJSONArray& TJSONArray::Add(double value) {
  LU_ASSERT_AT(!Finished, 108, "");
  JSONAppendFloat(Buffer, value);
  return *this;
}

TJSONArray& TJSONArray::Add(const TUID& value) {
  LU_ASSERT_AT(!Finished, 108, "");
  JSONAppendUID(Buffer, value);
  return *this;
}

// The open check is made for each element, so an empty list does not reach it.
TJSONArray& TJSONArray::Add(const std::vector<std::string>& values) {
  for (const std::string& v : values) Add(std::string_view(v));
  return *this;
}

TJSONArray& TJSONArray::Add(const std::vector<TUID>& values) {
  for (const TUID& v : values) Add(v);
  return *this;
}

TJSONArray& TJSONArray::AddColor(uint32_t argb) {
  LU_ASSERT_AT(!Finished, 108, "");
  JSONAppendColor(Buffer, argb);
  return *this;
}

TJSONArray& TJSONArray::AddObject(const TJSONObject& nested) {
  LU_ASSERT_AT(!Finished, 112, "");
  AppendNested(Buffer, nested.Buffer, nested.Finished, '}');
  return *this;
}

TJSONArray& TJSONArray::AddArray(const TJSONArray& nested) {
  LU_ASSERT_AT(!Finished, 122, "");
  // Nests the text as it stands at the call, through a copy, so that the buffer is not read while
  // it grows.
  if (&nested == this) {
    const TJSONArray copy = nested;
    return AddArray(copy);
  }
  AppendNested(Buffer, nested.Buffer, nested.Finished, ']');
  return *this;
}

TJSONArray& TJSONArray::AddRaw(std::string_view json) {
  LU_ASSERT_AT(!Finished, 132, "");
  Buffer += json;
  Buffer += ',';
  return *this;
}

std::string TJSONArray::GetJSON() {
  Finish(Buffer, Finished, ']');
  return Buffer;
}

// The object is returned open, so the caller can still add members or nest it.
TJSONObject ApplicationStringToJSON(const std::string& text) {
  TJSONObject object;
  object.Add("$type", "ApplicationString");
  object.Add("key", text);
  return object;
}

}  // namespace DudizezAzevoz
