/*
 * Drives the shared hash and cipher steps and leaves the block transforms to derived classes. A
 * hash gathers input into 64-byte blocks, hands them to CompressBlocks, and Final pads, writes the
 * digest and burns the state. A cipher is keyed through Init, or through InitStr, which hashes a
 * pass phrase and feeds the digest to Init. Strings pass through the cipher and then Base64, and
 * come back in the reverse order. FInitialized gates hashing, and Burn clears it.
 */
#include "dcpcrypt/DCPcrypt2.h"

#include "dcpcrypt/DCPblockhash.h"
#include "lu/exception.h"

#include <openssl/crypto.h>

#include <cstring>

namespace DCPcrypt2 {

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 6-bit value of a Base64 character, or -1 outside the alphabet.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The byte order is picked by index, so the result does not depend on the host: 0x01020304 is
// stored as 04 03 02 01, or as 01 02 03 04 when bigEndian is set.
void StoreWord(uint8_t* out, uint32_t value, bool bigEndian) {
  for (int i = 0; i < 4; ++i) out[bigEndian ? 3 - i : i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

TDCP_hash::~TDCP_hash() = default;
void TDCP_hash::Final(void*) {}
void TDCP_hash::Update(const void*, uint32_t) {}

template <int Words, bool BigEndian>
void TDCP_blockhash<Words, BigEndian>::Init() {
  // Burn also clears FInitialized, so the flag must be set after it.
  Burn();
  CurrentHash = InitialState();
  FInitialized = true;
}

template <int Words, bool BigEndian>
void TDCP_blockhash<Words, BigEndian>::Burn() {
  LenHi = 0;
  LenLo = 0;
  Index = 0;
  // A plain memset could be dropped by the optimiser as a dead store; OPENSSL_cleanse is not.
  OPENSSL_cleanse(CurrentHash.data(), sizeof(CurrentHash));
  OPENSSL_cleanse(HashBuffer.data(), sizeof(HashBuffer));
  FInitialized = false;
}

template <int Words, bool BigEndian>
void TDCP_blockhash<Words, BigEndian>::CompressBuffer() {
  CompressBlocks(HashBuffer.data(), 1);
  // Bytes from Index onward stay zero between calls; Final relies on this for its zero padding.
  HashBuffer.fill(0);
  Index = 0;
}

template <int Words, bool BigEndian>
void TDCP_blockhash<Words, BigEndian>::Update(const void* buffer, uint32_t size) {
  if (!FInitialized) throw lu::exception("Hash not initialized");
  // The message length in bits is kept in 64 bits, split over LenHi and LenLo. The shift loses the
  // top three bits of size, and size >> 29 puts them in LenHi: 0x20000000 bytes give bits = 0 and
  // LenHi + 1.
  const uint32_t bits = size << 3;
  LenHi += size >> 29;
  LenLo += bits;
  // An unsigned sum smaller than one of its addends has wrapped, so a carry is due.
  if (LenLo < bits) ++LenHi;
  const auto* p = static_cast<const uint8_t*>(buffer);
  // A started block must be completed first to keep the bytes in order. With Index 60 and 100 new
  // bytes, 4 fill the buffer, 64 are compressed straight from the caller's memory and 32 wait in
  // the buffer.
  if (Index > 0) {
    const uint32_t take = std::min<uint32_t>(size, 64 - Index);
    std::memcpy(HashBuffer.data() + Index, p, take);
    Index += take;
    p += take;
    size -= take;
    if (Index < 64) return;
    CompressBuffer();
  }
  if (size >= 64) {
    CompressBlocks(p, size / 64);
    p += size / 64 * 64;
    size %= 64;
  }
  if (size > 0) {
    std::memcpy(HashBuffer.data(), p, size);
    Index = size;
  }
}

template <int Words, bool BigEndian>
void TDCP_blockhash<Words, BigEndian>::Final(void* digest) {
  if (!FInitialized) throw lu::exception("Hash not initialized");
  // Update never leaves a full buffer behind, so Index is at most 63 and the marker byte fits.
  HashBuffer[Index++] = 0x80;
  // The length needs the last 8 bytes of a block. A 55-byte message ends at Index 56 and still
  // fits; one of 56 bytes reaches 57 and takes a further block.
  if (Index > 56) CompressBuffer();
  // The byte order also decides which half comes first. For the 24 bits of "abc", the
  // little-endian form puts 0x18 in byte 56, the big-endian form in byte 63.
  StoreWord(&HashBuffer[56], BigEndian ? LenHi : LenLo, BigEndian);
  StoreWord(&HashBuffer[60], BigEndian ? LenLo : LenHi, BigEndian);
  CompressBuffer();
  auto* out = static_cast<uint8_t*>(digest);
  for (int i = 0; i < Words; ++i) StoreWord(out + 4 * i, CurrentHash[i], BigEndian);
  Burn();
}

// The member templates are defined in this source file, so a hash with another word count or byte
// order needs its own instantiation here, or it will not link.
template class TDCP_blockhash<4, false>;
template class TDCP_blockhash<5, true>;

// A virtual Burn called from here would reach only this class's version, as the derived part is
// already gone.
TDCP_cipher::~TDCP_cipher() { FInitialized = false; }

void TDCP_cipher::Init(const void*, uint32_t sizeBits, const void*) {
  // The old key goes before the new size is checked, so a rejected size leaves the cipher
  // uninitialised.
  if (FInitialized) Burn();
  if (sizeBits == 0 || sizeBits % 4 != 0 || sizeBits > static_cast<uint32_t>(GetMaxKeySize()))
    throw lu::exception("Invalid key size");
  FInitialized = true;
}

void TDCP_cipher::Burn() { FInitialized = false; }
void TDCP_cipher::Encrypt(const void*, void*, uint32_t) {}
void TDCP_cipher::Decrypt(const void*, void*, uint32_t) {}

std::string TDCP_cipher::EncryptString(const std::string& text) {
  std::string data(text.size(), '\0');
  Encrypt(text.data(), data.data(), static_cast<uint32_t>(text.size()));
  return Base64EncodeStr(data);
}

std::string TDCP_cipher::DecryptString(const std::string& text) {
  std::string data = Base64DecodeStr(text);
  // Deciphers in place, which relies on Decrypt accepting the same buffer for in and out.
  Decrypt(data.data(), data.data(), static_cast<uint32_t>(data.size()));
  return data;
}

void TDCP_cipher::InitStr(const std::string& passPhrase, const std::shared_ptr<TDCP_hashclass_base>& hashType) {
  if (FInitialized) Burn();
  // Declared outside the try block so that the handler can wipe it too.
  std::vector<uint8_t> digest;
  try {
    std::unique_ptr<TDCP_hash> hash = hashType->Create();
    digest.resize(hash->GetHashSize() / 8);
    hash->Init();
    hash->Update(passPhrase.data(), static_cast<uint32_t>(passPhrase.size()));
    hash->Final(digest.data());
    hash.reset();
    // Both sizes are in bits: a 160-bit digest with a 448-bit maximum gives a 160-bit key, while a
    // longer digest is cut to the maximum.
    Init(digest.data(), static_cast<uint32_t>(std::min(GetMaxKeySize(), hashType->HashSize)), nullptr);
  } catch (...) {
    OPENSSL_cleanse(digest.data(), digest.size());
    throw lu::exception("Unable to allocate sufficient memory for hash digest");
  }
  // The digest is the key: wipe it through a call the optimiser cannot drop.
  OPENSSL_cleanse(digest.data(), digest.size());
}

void TDCP_blockcipher::Encrypt(const void* in, void* out, uint32_t size) {
  switch (FCipherMode) {
    case cmCBC: EncryptCBC(in, out, size); break;
    case cmCFB8bit: EncryptCFB8bit(in, out, size); break;
    case cmCFBblock: EncryptCFBblock(in, out, size); break;
    case cmOFB: EncryptOFB(in, out, size); break;
    case cmCTR: EncryptCTR(in, out, size); break;
  }
}

void TDCP_blockcipher::Decrypt(const void* in, void* out, uint32_t size) {
  switch (FCipherMode) {
    case cmCBC: DecryptCBC(in, out, size); break;
    case cmCFB8bit: DecryptCFB8bit(in, out, size); break;
    case cmCFBblock: DecryptCFBblock(in, out, size); break;
    case cmOFB: DecryptOFB(in, out, size); break;
    case cmCTR: DecryptCTR(in, out, size); break;
  }
}

std::string TDCP_blockcipher::EncryptString(const std::string& text) {
  std::string data(text.size(), '\0');
  // Called directly, not through Encrypt, so FCipherMode has no say and the output is as long as
  // the text.
  EncryptCFB8bit(text.data(), data.data(), static_cast<uint32_t>(text.size()));
  return Base64EncodeStr(data);
}

std::string TDCP_blockcipher::DecryptString(const std::string& text) {
  std::string data = Base64DecodeStr(text);
  DecryptCFB8bit(data.data(), data.data(), static_cast<uint32_t>(data.size()));
  return data;
}

uint32_t Base64EncodeBuffer(const void* in, uint32_t size, char* out) {
  const auto* p = static_cast<const uint8_t*>(in);
  uint32_t n = 0;
  for (uint32_t i = 0; i < size; i += 3) {
    const uint32_t rest = size - i;
    // Missing bytes count as zero bits. The single byte 0x4D gives group 0x4D0000, hence the
    // values 19 and 16 and the text "TQ==".
    const uint32_t group = (uint32_t{p[i]} << 16) | (rest > 1 ? uint32_t{p[i + 1]} << 8 : 0) |
                           (rest > 2 ? uint32_t{p[i + 2]} : 0);
    out[n++] = kBase64Alphabet[(group >> 18) & 63];
    out[n++] = kBase64Alphabet[(group >> 12) & 63];
    out[n++] = rest > 1 ? kBase64Alphabet[(group >> 6) & 63] : '=';
    out[n++] = rest > 2 ? kBase64Alphabet[group & 63] : '=';
  }
  return n;
}

std::string Base64EncodeStr(const std::string& bytes) {
  std::string out((bytes.size() + 2) / 3 * 4, '\0');
  Base64EncodeBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), out.data());
  return out;
}

std::string Base64EncodeBytes(const std::vector<uint8_t>& bytes) {
  std::string out((bytes.size() + 2) / 3 * 4, '\0');
  Base64EncodeBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), out.data());
  return out;
}

std::string Base64DecodeStr(const std::string& text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  // Lives outside the loop because a character without a value leaves its slot as it was.
  int values[4] = {0, 0, 0, 0};
  for (size_t g = 0; g + 4 <= text.size(); g += 4) {
    for (int j = 0; j < 4; ++j) {
      const int v = Base64Value(text[g + j]);
      if (v >= 0) values[j] = v;
    }
    const uint32_t group = (uint32_t(values[0]) << 18) | (uint32_t(values[1]) << 12) | (uint32_t(values[2]) << 6) |
                           uint32_t(values[3]);
    // Padding only lowers the byte count. "TQ==" yields one byte, and the slots under "=" affect
    // only bytes that are not written.
    const int count = text[g + 2] == '=' ? 1 : text[g + 3] == '=' ? 2 : 3;
    out.push_back(static_cast<char>(group >> 16));
    if (count > 1) out.push_back(static_cast<char>(group >> 8));
    if (count > 2) out.push_back(static_cast<char>(group));
  }
  return out;
}

}  // namespace DCPcrypt2
