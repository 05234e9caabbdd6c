#pragma once

// The case files of the expression engine's table-driven tests: one case per line, fields separated by
// " | ", the first field the case's name; "#" starts a comment line and blank lines are skipped. Texts in
// fields are written in double quotes with \" \\ \0 \t \n and \xNN escapes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kiv_cases {

struct TCase {
  std::string Name;
  int Line = 0;
  std::vector<std::string> Fields;
};

inline std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  size_t b = 0;
  while (true) {
    const size_t e = text.find(separator, b);
    parts.push_back(text.substr(b, e == std::string::npos ? std::string::npos : e - b));
    if (e == std::string::npos) return parts;
    b = e + separator.size();
  }
}

// Reads every case; a line with another number of fields fails the test that reads it.
inline std::vector<TCase> ReadCaseFile(const std::filesystem::path& path, size_t fieldCount) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read case file " + path.string());
  std::vector<TCase> cases;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    TCase c;
    c.Line = number;
    c.Fields = Split(line, " | ");
    if (c.Fields.size() != fieldCount) {
      ADD_FAILURE() << path.filename().string() << " line " << number << ": " << c.Fields.size() << " fields";
      continue;
    }
    c.Name = c.Fields[0];
    cases.push_back(std::move(c));
  }
  return cases;
}

// The items of an expectation field, separated by " ; "; an empty field has none.
inline std::vector<std::string> SplitItems(const std::string& field) {
  if (field.empty() || field == "-") return {};
  return Split(field, " ; ");
}

inline std::string Unquote(const std::string& text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"')
    throw std::invalid_argument("not a quoted text: " + text);
  std::string out;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    if (c == '0')
      out += '\0';
    else if (c == 't')
      out += '\t';
    else if (c == 'n')
      out += '\n';
    else if (c == 'x') {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else
      out += c;
  }
  return out;
}

inline std::string Quote(const std::string& text) {
  static const char* hex = "0123456789abcdef";
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c == 0) {
      out += "\\0";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 32 || c >= 127) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

}  // namespace kiv_cases
