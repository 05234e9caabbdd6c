// The rounds of a program whose script alternates them with its peer's (startPaired in
// peer-common.mjs): each "round" read from standard input runs one round, whose seconds are printed
// on a line of their own (or the figures that the round answers, separated by spaces, its own seconds
// first); "next" or the end of the input ends the rounds of the current case.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace bench {

// Runs round() (which answers its timed seconds, or a vector of figures) once per "round" request.
template <typename TRound>
void ServeRounds(TRound&& round) {
  std::string request;
  while (std::getline(std::cin, request) && request != "next") {
    if (request != "round") {
      std::cerr << "unknown request " << request << "\n";
      std::exit(2);
    }
    if constexpr (std::is_same_v<decltype(round()), std::vector<double>>) {
      const std::vector<double> figures = round();
      for (size_t i = 0; i < figures.size(); ++i) std::printf(i ? " %.9g" : "%.9g", figures[i]);
      std::printf("\n");
    } else {
      std::printf("%.9g\n", static_cast<double>(round()));
    }
    std::fflush(stdout);
  }
}

// A list of numbers as the JSON array a request takes.
inline std::string JsonList(const std::vector<int64_t>& list) {
  std::string text = "[";
  for (size_t i = 0; i < list.size(); ++i) text += (i ? "," : "") + std::to_string(list[i]);
  return text + "]";
}

// The page offsets of a command line ("0,1000,...").
inline std::vector<int64_t> ParseOffsets(const std::string& text) {
  std::vector<int64_t> offsets;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');) offsets.push_back(std::stoll(part));
  return offsets;
}

}  // namespace bench
