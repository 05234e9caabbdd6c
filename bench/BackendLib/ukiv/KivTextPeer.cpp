// re_match and the most used text functions evaluated per record over a text attribute of a fixture table
// through TKiv::EvaluateAtNode, beside SQLite computing SELECT sum(<the same expression>) over an in-memory
// table of the same texts: re_match against the regexp function the database layer registers (a match
// counts 1, none 0), the text functions against SQLite's own (len/length, upper, lower, left and mid/substr,
// replace, pos/instr, trim; a text result sums its length). The texts are ASCII, blanks only spaces and
// never empty, so that both sides agree on every record; each record's result is checked against SQLite's
// before the timed rounds, and the sums in every round. Rounds alternate ours and SQLite's; the ratio (our
// time over SQLite's) is the median over the paired rounds, with min and max.
//
//   kiv_text_peer [--records 1000000] [--rounds 5] [--expressions 0,1,...,10]

#include "BackendLib/ukiv/KivPeer.h"

#include "database/USQLiteDatabaseHandle.h"
#include "uid/UUID.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using namespace DudizezAzevoz::KivPeer;

const char* const Words[] = {"order",  "Order",   "shipped", "shipping", "Berlin", "Paris", "Rome",   "invoice",
                             "banana", "Anna",    "x",       "delivery", "CANCEL", "paid",  "Mixed",  "returned",
                             "plan",   "Managed", "an",      "Hannover", "stock",  "ABC",   "refund", "Lisbon"};

// The same texts on every run: one to eight words (a number now and then) joined by single blanks, 1 to
// 75 characters, and one text in eight with blanks before or after it. Always a word first, so that
// no text is empty, blank or a number.
std::vector<std::string> MakeTexts(int32_t records) {
  uint64_t state = 0x2545F4914F6CDD1Du;
  auto next = [&state](uint64_t n) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<size_t>((state >> 33) % n);
  };
  std::vector<std::string> texts;
  texts.reserve(static_cast<size_t>(records));
  for (int32_t r = 0; r < records; ++r) {
    std::string text = next(8) == 0 ? std::string(1 + next(2), ' ') : std::string();
    const size_t words = 1 + next(8);
    for (size_t w = 0; w < words; ++w) {
      if (w > 0) text += ' ';
      text += w > 0 && next(4) == 0 ? std::to_string(next(100000)) : Words[next(std::size(Words))];
    }
    if (next(8) == 0) text.append(1 + next(2), ' ');
    texts.push_back(std::move(text));
  }
  return texts;
}

const TExpression Expressions[] = {
    {"re_match({T}, 'ship')", "regexp('ship', t)", TResultKind::Matched, nullptr},
    {"re_match({T}, '^[A-Z][a-z]+ [0-9]+')", "regexp('^[A-Z][a-z]+ [0-9]+', t)", TResultKind::Matched, nullptr},
    {"re_match({T}, '(Berlin|Paris|Rome)$')", "regexp('(Berlin|Paris|Rome)$', t)", TResultKind::Matched, nullptr},
    {"len({T})", "length(t)", TResultKind::Number, nullptr},
    {"upper({T})", "length(upper(t))", TResultKind::TextLength, "upper(t)"},
    {"lower({T})", "length(lower(t))", TResultKind::TextLength, "lower(t)"},
    {"left({T}, 5)", "length(substr(t, 1, 5))", TResultKind::TextLength, "substr(t, 1, 5)"},
    {"mid({T}, 3, 4)", "length(substr(t, 3, 4))", TResultKind::TextLength, "substr(t, 3, 4)"},
    {"replace({T}, 'an', 'AN')", "length(replace(t, 'an', 'AN'))", TResultKind::TextLength, "replace(t, 'an', 'AN')"},
    {"pos('an', {T})", "instr(t, 'an')", TResultKind::Number, nullptr},
    {"trim({T})", "length(trim(t))", TResultKind::TextLength, "trim(t)"},
};

TSqlite SqliteTable(const std::vector<std::string>& texts) {
  TSqlite db = KivPeer::SqliteTable("CREATE TABLE t(t TEXT)", "INSERT INTO t VALUES (?)",
                                    static_cast<int32_t>(texts.size()), [&texts](sqlite3_stmt* insert, int32_t r) {
                                      const std::string& text = texts[static_cast<size_t>(r)];
                                      sqlite3_bind_text(insert, 1, text.data(), static_cast<int>(text.size()),
                                                        SQLITE_STATIC);
                                    });
  RegisterRegexpFunction(db.get());
  return db;
}

}  // namespace

int main(int argc, char** argv) {
  SetUUIDSeed(FixedUUIDSeed());
  std::vector<size_t> all(std::size(Expressions));
  for (size_t e = 0; e < all.size(); ++e) all[e] = e;
  const TOptions options =
      ParseOptions(argc, argv, {{1000000}, all, 5, {}}, std::size(Expressions), false,
                   "usage: kiv_text_peer [--records 1000000] [--rounds 5] [--expressions 0,1,...,10]");
  PrintHeader();
  for (const int32_t records : options.Sizes) {
    std::vector<std::string> texts = MakeTexts(records);
    const TSqlite db = SqliteTable(texts);
    TFixture fixture(records);
    fixture.AddAttribute("T", adtString, std::move(texts));
    for (const size_t e : options.Expressions) Measure(Expressions[e], fixture, db.get(), options.Rounds, nullptr);
  }
  return 0;
}
