#pragma once

// Reads the case files of the expression tests (data/*.cases). A file is a list of cases:
//
//   # A comment line; blank lines are ignored too.
//   case <Name>            starts a case; the name is letters, digits and "_" (a test row name)
//   <key> <value>          any number of keyed lines, kept in order; the value is the rest of the line
//   end                    ends the case
//
// What the keys mean is up to each test (the tokenizer test documents its own). Values that hold
// expression text use escapes, undone by UnescapeKivText: \n line feed, \r carriage return, \t tab,
// \e ESC (27), \s blank (for blanks at the ends of a value), \\ backslash, \xHH any byte.

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace lu_test {

struct KivCase {
  std::string Name;
  int Line = 0;  // of the "case" line, for failure messages
  std::vector<std::pair<std::string, std::string>> Entries;

  // The values of one key, in order.
  std::vector<std::string> All(const std::string& key) const {
    std::vector<std::string> values;
    for (const auto& [k, v] : Entries) {
      if (k == key) values.push_back(v);
    }
    return values;
  }
  bool Has(const std::string& key, const std::string& value) const {
    for (const auto& [k, v] : Entries) {
      if (k == key && v == value) return true;
    }
    return false;
  }
};

inline std::string UnescapeKivText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    switch (c) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'e':
        out += '\x1b';
        break;
      case 's':
        out += ' ';
        break;
      case '\\':
        out += '\\';
        break;
      case 'x':
        if (i + 2 >= text.size()) throw std::runtime_error("bad \\x escape in " + text);
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
        break;
      default:
        throw std::runtime_error("unknown escape \\" + std::string(1, c) + " in " + text);
    }
  }
  return out;
}

// Throws std::runtime_error with the line number for a file that breaks the layout above.
inline std::vector<KivCase> ReadKivCases(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::vector<KivCase> cases;
  bool open = false;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t blank = line.find(' ');
    const std::string key = line.substr(0, blank);
    const std::string value = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    const std::string where = path.filename().string() + ":" + std::to_string(number);
    if (key == "case") {
      if (open) throw std::runtime_error(where + ": case without end before it");
      cases.push_back({value, number, {}});
      open = true;
    } else if (key == "end") {
      if (!open) throw std::runtime_error(where + ": end without case");
      open = false;
    } else {
      if (!open) throw std::runtime_error(where + ": line outside a case");
      cases.back().Entries.emplace_back(key, value);
    }
  }
  if (open) throw std::runtime_error(path.filename().string() + ": last case without end");
  return cases;
}

}  // namespace lu_test
