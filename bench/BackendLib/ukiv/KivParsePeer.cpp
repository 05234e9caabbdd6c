// Our side of the filter-compilation comparison with DuckDB (peer/kiv-parse-vs-duckdb.mjs): compiles
// "x = 1 or ... or x = n" once per line read from stdin and answers each line with the milliseconds of
// that compilation (tokenizing and parsing, with stand-in nodes for the node classes).

#include "fixtures/kiv/KivStandInNodes.h"
#include "fixtures/kiv/KivTesting.h"
#include "ukiv/UKiv.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  using namespace DudizezAzevoz;
  if (argc != 2) {
    std::fprintf(stderr, "usage: kiv_parse_peer TERMS\n");
    return 2;
  }
  const long terms = std::stol(argv[1]);
  std::string text = "x = 1";
  for (long i = 2; i <= terms; ++i) text += " or x = " + std::to_string(i);
  const lu_test::TStandInNodes standIns;
  std::string line;
  while (std::getline(std::cin, line)) {
    const auto start = std::chrono::steady_clock::now();
    auto kiv = lu_test::CompileKiv(text);
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    if (!kiv->Errors.empty() || !kiv->FRoot) {
      std::fprintf(stderr, "kiv_parse_peer: the filter did not compile\n");
      return 1;
    }
    std::cout << spent.count() << std::endl;
  }
  return 0;
}
