/*
 * Creates, derives, prints and parses 128-bit identifiers. Random ones come from one process-wide
 * Mersenne Twister behind a mutex, which must be seeded by SetUUIDSeed or InitializeUUIDSeed
 * before CreateUnique is called. Derived ones are MD5 digests from Combine and need no seeding.
 * Each random identifier is also noted in the draw records that are live on the calling thread.
 * Byte orders are spelled out throughout, because seeds and names must give the same identifiers
 * on every machine.
 */
#include "uid/UUID.h"

#include "StringConvert.h"
#include "UAssert.h"
#include "UBase64.h"
#include "dcpcrypt/DCPmd5.h"
#include "lu/exception.h"
#include "lu/lock_guarded.h"
#include "osapi/OSApi.h"
#include "log/ULogging.h"
#include "text/UStringRoutines.h"
#include "uid/UUIDDrawRecord.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <random>
#include <sstream>

namespace DudizezAzevoz {
namespace {

constexpr size_t SeedBytes = 2560;
// 640 words, of which SeedEngine uses the first 624; the other 16 do not influence the generator.
constexpr size_t SeedWords = SeedBytes / 4;

// The process-wide generator. Identifiers are only created after a seeding, so that a run
// can be replayed from its logged seed.
struct TUIDGenerator {
  std::mutex Mutex;
  std::mt19937 Engine;
  std::uniform_int_distribution<uint32_t> Draw{0, 0xFFFFFFFFu};
  // Zero means not seeded yet, which makes CreateUnique throw. Guarded by Mutex, like the engine.
  int32_t SeedCount = 0;
};

TUIDGenerator& Generator() {
  // Built on first use, so it also exists for callers that run during static initialization.
  static TUIDGenerator generator;
  return generator;
}

// Marks 16 bytes as an RFC 4122 variant, version 4 identifier.
void MarkVersion4(uint8_t* bytes) {
  // Byte 8 gets the top bits 10 and byte 6 the high digit 4: 0xFF becomes 0xBF and 0x4F. The other
  // 122 bits stay as they were.
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
}

uint64_t BigEndian64(const uint8_t* bytes) {
  uint64_t v = 0;
  for (int k = 0; k < 8; ++k) v = (v << 8) | bytes[k];
  return v;
}

uint64_t LittleEndian64(const uint8_t* bytes) {
  uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 8) | bytes[k];
  return v;
}

void PutLittleEndian64(uint8_t* bytes, uint64_t v) {
  for (int k = 0; k < 8; ++k) bytes[k] = static_cast<uint8_t>(v >> (8 * k));
}

// Sets the engine state directly from the first 624 words, not through its integer seeding,
// so that the whole 19937-bit state comes from the seed.
void SeedEngine(const std::array<uint32_t, SeedWords>& words) {
  std::array<uint32_t, 624> state;
  std::copy_n(words.begin(), state.size(), state.begin());
  // Of word 0 only the top bit counts for later draws; its low 31 bits follow from the other
  // words. They are computed here by undoing one step of the recurrence, which gives the state a
  // consistent form. The top bit of y tells whether the constant was mixed in, because the step
  // shifts right and the constant has its own top bit set.
  uint32_t y = state[396] ^ state[623];
  y = (y & 0x80000000u) ? (((y ^ 0x9908B0DFu) << 1) | 1u) : (y << 1);
  state[0] = (state[0] & 0x80000000u) | (y & 0x7FFFFFFFu);
  // An all-zero state would produce zeros for ever, so one bit is set.
  if (std::all_of(state.begin(), state.end(), [](uint32_t w) { return w == 0; })) state[0] = 0x80000000u;
  // The engine's text form is its state words in order; the position that follows (624)
  // makes the next draw regenerate the whole state.
  std::ostringstream text;
  for (uint32_t w : state) text << w << ' ';
  text << state.size();
  std::istringstream in(text.str());

  TUIDGenerator& g = Generator();
  // The lock covers both the new state and the count, so CreateUnique never sees one without the
  // other. Seeding again restarts the sequence.
  lu::lock_guard lock(g.Mutex);
  in >> g.Engine;
  ++g.SeedCount;
}

// Adjacent literals join into one Base64 text, the form that SetUUIDSeed takes. Editing it can
// change the identifiers of every run that is seeded with it.
const std::string FixedSeed =
    "fCBPbd6JRNuG1L7tvEYIWsyXmKlf/U+vkQgGvxg3u9VhSKIP1HJPrK2JpeSOQkBrbeWuM/p0ScqHP8DI0JtVKuix82P5NU3Tluf/"
    "qoijLhlyLnjYqZZOwpfmvjD5BbsrPKTA1VkMTxG44HTDxqwcxo9gzuosy0Etnmiq/rQB/O9E2LJ2d91E3brasjcRfR5RPFK2E1Gn"
    "SWGsPpVN8jzftW0/Fn6hrUIanSdKCNiL1wSyIYdqlOhNhY06fQPHKLEsJEj9bFJDQeG7QD7blpktfKpSlfliO0s2qIZkdo7QvH1I"
    "3WvejOJOF6nO3BnOX92aW4NoKQkwQH2c+pTBqzpl70qnM3Kqt0T0oJWvUQc42tmbsW2EFaJJ9I+j1YZpCb7kNXXYFLUhQQySJ/nz"
    "+mjc6gpbiczUoE9Qq12d07pCBfGyVPVyoGBG8oHu2LxMzkMjF7G5D+DyT8iVyrSbte2zZ3lKqPCeQUqPgmwtSOKq8d+H+a7VN/JJ"
    "eICHA9wU6vnT4LAgUDIzSBuLhbE6F4t1J0WjZEBJ7k2qnpkW9J2/0LLbv1DtefBKZJXyKyrPcMecE5piKsfkTeexGvRXiv8aejQa"
    "LRdAMkW0kwwcsuTIwBVdfu7pk4JALbq/NZvV+/Gld0Elgl25QiGYhOvlN5jcw2UF7YmtO0JKok+xGaOyD2vJ2zxtJ0JGmbeV36nl"
    "mwD4tkcESkF0SgG+YiG3C9qVJK2VbrlwsE0TslQFKnZ7HQaaPnsRqNpGEpKoTBwpJeF8pBvGzf+dSZ6xJcSFVcv5zD6nAddQmE/Z"
    "mgVX+nUNQySoSpwcsEJELIHacfmVedrBSSGUhLu9R0ivHuwz7Z7wEqrQDhR/KU7bsz1mahnRZ1I8/NlalPdP24FK85Pbi09kOekm"
    "aqaJRWeYTJ1NMF0t0h0JRlG8oEVOhHO4CnM6TtYie59qihVDVr9RBoduxGXXaUOaynb3SZCFXkkICpkjUWmBOS4wGUhBup6x8aFR"
    "bllwrnoZRXFEyK19oJrFYTO5KeWxSyc9QkSLVLRGMm0lSFBk9fl+NEwGp3NOFTQWM7oSzNnIVJdGcb+OdLeOF9YpiT1ALdt1Toip"
    "acvEdVIxdtbE6EjY+0LQqc4kkAczBwMt2MmzasJGUZ9zbXqp4ZThRnPQkFVYQpuVxj9WFmXk3s+XtDSEOUfwsQCJ4DGQBfyuOYMA"
    "pohHYZFtYysKPhJALaNht06HRzCKJJPj+IuW+/8QfMH2qkRJixXlQEo4kBXzeT4Yx8pEzLROVeL8onUSmAvjWc0RS8+Pmp0M+mnv"
    "gFZ+oqJQUklwnLuPVSYCsQQVmdrEXqNIFocc0CtseTxlPi0b336uTYOZoxY9y1+ahl3JmZkXUULxiJHFH2cxzAKO61+PXX9DvZcH"
    "1Yx+dMK8iQkH/1ZVRH66hPNBhtIF/LAOJ4cB7U+Lqr0b//YAoYMQBmDB7BJIoqdpvqe5NKd8P89zMKEJTlGohxqS5e8PScUEg4T5"
    "nEDPmLl4ju0zNH3JXMagclJJY5bDvJoFqsR46XN5oOsWTvqThG1a4tjo4OhxayHC4UGligAat8J5J8HXoXvpzvVExpoAxZgOHCsv"
    "Mnf90/l7Sm2TAcNA5IMi62jqGyNNFkTpuOlBHaG8pkOwLQhWp7JCw5lCSCKk0vtq7/O2nSbjQDWpAEA3VrLy5nHaTfA29UdxmmMQ"
    "NDyFlhOz8Y/P0NRMkZ1gkcESXT1EN7YqE1jfQumKeZtdiZYiMwr6feOxAk/zs1WAnYXhih9sQXGS6DROj4i8n1S7e/oN/yRnW4Kl"
    "Rk2WQPcQa/gHxqlNc0u3BkDBjTCiu8NWwwtfR2nZ2TBKs59qX1AL1Yv5RDZvL2RERW+jZqao6EO8a9l2PRn5wURKjsgpmv+zQoXT"
    "IPO5UlBAHpJ1H1+4j1Ld7q4iFjzzTimm+YGRXCNt7ZMQ3RF1m07Nt34KSpgxBzs8ogtogFxGXKvxO004CwS+aJHXEkeRSG60r6YK"
    "5v5RhsMK1Dd8601vrR3QCfdNrQbC2w+/otVHT6HkC6N5tdfgrCh/6j4kSgm2f5MapBgrTlW9jm5TZ0NLrQPIjbJyvzc3v+KUTGJN"
    "qquOPXyPS3ENBcSPD6MXQtOFRWBAF+q2KgTTtVyukkxHusOpeF9kvOai5wm+SGZFDZwX2LUVZF4Xibi2wndmRPqKz5zWRLaj/ylh"
    "AEq91UpUiArbU7xdpkMBHCJrthJCpZfmDuhhHoVziVU3VNLmTtOVlbU6zdo72tamctnATEAqnFZXZoIqoMKgoCt1fbxOn45bptrb"
    "c4Q9TfG6Ldu4RKmWbXeqCvIGOzbJRak2rElckgpDljJ5cMwcgjD+Dz9BXJTiilEo0qcRRWvyNcdiSdiAhpMAkQ2SNBLb4yN5bkZZ"
    "ncpReZZV8x33oiQVAQJOvpvBBcqWRadXJbW0tFxpSJStaSYTh9Bj+mq2YP3CEE2TsqJZpdH9TFU9AUincKZFgrxE7R4PX86MJIJI"
    "xDLWTBGOWJc93WcvcRAGKuOvE0MzgOb+Ba6tt8p0j/QErsZIFoxg0K57LtZh/eH7aEGTR9mSlAobwCdgIJYMQwkL9UTQsYN1jGIw"
    "2jXKr2dMR0dK44KjRU3RwA9EUWV/DG06R023VY9XcEIackayLD1Zk0rcmOZXC/th50bv67qZLIlGspyGmPfiEV87V1dQoYq9TjqV"
    "iSlCC5CeZ+OdCk0QsU3plQT4XBOuoZru42WmWqxFlKWhWc+t2HLXlriYXE+qTmSrVUc8QL3PCyw1ekmqKk+uqGmbIb+X9raf6hOO"
    "lfNAVIVW/E7/LRH3j0LhdmO/Q3iM15Doa99es8Q+qDcMqEBotwZnl7tWV8l2hQMH/nBHx5sDvBOkqiZGN+PfAyxOSHqxyDanHGQD"
    "FlKjSVcUPEb8k/XkEwWvjF/bgB8MX4pAaa59LknEDNGtScasre1JSWmG/SkzkbzdtLO6nGoUg0/svP3YHvtZXwE/yX5vfU9A26cS"
    "nP6P82u0kH7Pej38QlWsF+ibNBFWYB20O5ebYk+Zk6ON3YY1zNz+Lxy2wHlHe7OAZuWlLXhQ5RoB16IoQ7KHdaYaInt72B3vMucm"
    "EUTprLuJwYWvc66s2i/ZLWZGy41npQDevsV/CwuBb7A0T8ON5oX78j7pjFJPdYVpJ0IPrezW+Kk9Lzb0sBqz+aVFX67k3qE3TU/S"
    "zBjhEokASBKlcJbqVKFPSOKcRMOup0FKotnK1jiH8VUUuY9ALs5I1bDCQjKLGQnrADecJ1JsQ/aKJY4QCGuZwHIhFOA/xkjehQ2o"
    "ZGVjGgAbVLdJ2N1OqZu8DYzJmczzKNaqoW+XSfOvzvOwjpcAvPH3dEoitU69qX42tBSqXdPWDowoOtVOG5GQkypIHgcTIlUXz1Lx"
    "QHqBBBwT6j4X6g==";

// Up to 16 hexadecimal digits of either case; false at the first other character.
bool TryHexDigits(std::string_view text, uint64_t& out) {
  // Collected in a local, so out is untouched on failure: "1f" gives 1, then 1 * 16 + 15 = 31. The
  // length is left to the callers: an empty text gives 0, and beyond 16 digits the leading ones
  // are shifted out.
  uint64_t v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = (v << 4) | static_cast<uint64_t>(d);
  }
  out = v;
  return true;
}

// The innermost live draw record of this thread.
thread_local TUIDDrawRecord* CurrentDrawRecord = nullptr;

}  // namespace

// Records form a stack per thread, linked through FOuter, so they must be destroyed in reverse
// order of creation and on the thread that made them.
TUIDDrawRecord::TUIDDrawRecord() : FOuter(CurrentDrawRecord) { CurrentDrawRecord = this; }

TUIDDrawRecord::~TUIDDrawRecord() { CurrentDrawRecord = FOuter; }

// With no current record, Note does nothing until the pause ends. A record opened during the pause
// has no outer one, so draws are noted in it alone.
TUIDDrawRecord::TPause::TPause() : FPaused(CurrentDrawRecord) { CurrentDrawRecord = nullptr; }

TUIDDrawRecord::TPause::~TPause() { CurrentDrawRecord = FPaused; }

void TUIDDrawRecord::Note(const TUID& uid) {
  // An identifier drawn within nested records is added to the inner one and to each one around it.
  for (TUIDDrawRecord* record = CurrentDrawRecord; record; record = record->FOuter) record->FDrawn.push_back(uid);
}

TUID TUID::CreateFixed(uint64_t first, uint64_t second) {
  if (second >= 10) throw lu::exception("Invalid UID.");
  return {first, second};
}

std::string TUID::ToString() const {
  // (0, 3) becomes "-3". The empty identifier has no short form and gives 32 zeros.
  if (p1 == 0 && p2 >= 1 && p2 <= 9) return {'-', static_cast<char>('0' + p2)};
  return IntToHex(p1, 16) + IntToHex(p2, 16);
}

TUID TUID::FromString(std::string_view text) {
  if (text.size() == 2 && text[0] == '-') {
    const int32_t v = StrToInt32(text.substr(1));
    // "-5" gives (0, 5), and "-0" the empty identifier, though ToString never writes that form.
    return {0, static_cast<uint64_t>(v)};
  }
  if (text.size() == 32) return {HexToUInt64(text.substr(0, 16)), HexToUInt64(text.substr(16))};
  throw lu::parse_error("Invalid UID.");
}

bool TUID::TryFromString(std::string_view text, TUID& out) {
  if (text.size() == 2 && text[0] == '-') {
    int32_t v = 0;
    if (!TryStrToInt32(text.substr(1), v)) return false;
    out = {0, static_cast<uint64_t>(v)};
    return true;
  }
  uint64_t first = 0;
  uint64_t second = 0;
  // The length is tested first, because substr(16) throws on a shorter text. Both halves are
  // parsed into locals, so a bad digit in the second one leaves out unchanged.
  if (text.size() != 32 || !TryHexDigits(text.substr(0, 16), first) || !TryHexDigits(text.substr(16), second)) {
    return false;
  }
  out = {first, second};
  return true;
}

uint64_t HexToUInt64(std::string_view text) {
  // TryHexDigits does not check the length, so without this test an empty text would read as 0 and
  // a long one would lose its leading digits.
  if (text.empty() || text.size() > 16) throw lu::parse_error("invalid hex for uint64_t");
  uint64_t v = 0;
  if (!TryHexDigits(text, v)) throw lu::parse_error("invalid hex");
  return v;
}

// The version marks set the top bit of p2, so a random identifier never equals one from
// CreateFixed, whose second half is below 10.
TUID TUID::CreateUnique() {
  std::array<uint8_t, 16> bytes;
  {
    TUIDGenerator& g = Generator();
    lu::lock_guard lock(g.Mutex);
    if (g.SeedCount == 0) throw lu::exception("TUID::CreateUnique() called before rng seeding.");
    // All four draws happen under one lock, so threads cannot interleave within an identifier.
    // Each draw is stored low byte first and the halves are read high byte first: a first draw of
    // 0x11223344 makes the text begin with "44332211". Changing this order would break the replay
    // of logged seeds.
    for (int k = 0; k < 4; ++k) {
      const uint32_t d = g.Draw(g.Engine);
      for (int b = 0; b < 4; ++b) bytes[4 * k + b] = static_cast<uint8_t>(d >> (8 * b));
    }
  }
  MarkVersion4(bytes.data());
  const TUID uid{BigEndian64(bytes.data()), BigEndian64(bytes.data() + 8)};
  // Needs no lock, as the records belong to this thread.
  TUIDDrawRecord::Note(uid);
  return uid;
}

// The order of the arguments matters, since a is hashed before b. The digest is used as it is,
// without version marks, and the result is not noted in draw records.
TUID TUID::Combine(const TUID& a, const TUID& b) {
  uint8_t bytes[32];
  PutLittleEndian64(bytes, a.p1);
  PutLittleEndian64(bytes + 8, a.p2);
  PutLittleEndian64(bytes + 16, b.p1);
  PutLittleEndian64(bytes + 24, b.p2);
  DCPmd5::TDCP_md5 md5;
  md5.Init();
  md5.Update(bytes, sizeof bytes);
  uint8_t digest[16];
  md5.Final(digest);
  return {LittleEndian64(digest), LittleEndian64(digest + 8)};
}

TUID TUID::CreateFromName(const TUID& base, std::string_view name) {
  // Signed on purpose: a sum above 2^31 - 1 wraps negative and is widened with its sign.
  const auto v = static_cast<int32_t>(DjbHash(name) + 1000u);
  // A sum of 0x80000000, for example, gives the first half 0xFFFFFFFF80000000. Widening without
  // the sign would change the identifiers of such names.
  return Combine(base, TUID(static_cast<uint64_t>(static_cast<int64_t>(v)), 0));
}

TUID TUID::CreateFromNameAndHash(std::string_view name, uint64_t first, uint64_t second) {
  // Unlike in CreateFromName, the hash is cut to 31 bits and added in 64 bits, so the sum lies
  // between 1000 and 2147484647 and never wraps.
  const uint64_t v = uint64_t{DjbHash(name) & 0x7FFFFFFFu} + 1000u;
  return Combine(TUID(first, second), TUID(v, 0));
}

void SetUUIDSeed(std::string seed) {
  const std::string bytes = Base64Decode(seed, 0);
  // Checked before the generator is touched, so a refused seed changes nothing.
  if (bytes.size() != SeedBytes) throw lu::exception("invalid seed size.");
  std::array<uint32_t, SeedWords> words;
  for (size_t i = 0; i < SeedWords; ++i) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * i;
    // The first byte is the most significant: 01 02 03 04 gives 0x01020304.
    words[i] = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
  }
  SeedEngine(words);
}

void InitializeUUIDSeed() {
  std::string seed(SeedBytes, '\0');
  auto* bytes = reinterpret_cast<uint8_t*>(seed.data());
  // The seed is made of 160 blocks of 16 bytes, each marked like a version 4 identifier, so six
  // bits of each block are fixed.
  for (size_t block = 0; block < SeedBytes; block += 16) {
    OSApi::CryptoRandomBytes(bytes + block, 16);
    MarkVersion4(bytes + block);
  }
  const std::string text = Base64Encode(seed, 0);
  // Base64 may contain "+", "/" and "=", so the text is URL-encoded for the query line.
  Log("Query: &type=.InitializeUUIDSeed&seed=" + URLEncode(text) + "&");
  // Seeding goes through the very text that was logged, so a replay takes the same path and gets
  // the same state.
  SetUUIDSeed(text);
}

const std::string& FixedUUIDSeed() { return FixedSeed; }

std::string UIntToStrOptSep(uint64_t value, std::string_view separator) {
  if (value == 0) return "0";
  std::string out;
  // Below 1000 there is no group to separate, so 999 takes the plain path even with a separator.
  if (!separator.empty() && value >= 1000)
    UIntToStrSep(value, &out, separator);
  else
    UIntToStr(value, &out);
  return out;
}

TUID TMixinUID::UID() const {
  // Code that reads FUID directly bypasses this check and must deal with the empty identifier
  // itself.
  LU_ASSERT_AT(!FUID.empty(), 291, "");
  return FUID;
}

}  // namespace DudizezAzevoz
