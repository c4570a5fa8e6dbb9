/*
 * Computes CRC-32 by table, one byte per step. The constructor fills the table that both the text
 * and the file path read through FoldBytes; each path supplies the start value and the final
 * complement itself.
 */
#include "core/crc32.h"

#include "core/digest_file.h"

namespace {

// The generator polynomial of ISO 3309 in its normal (unreflected) form.
constexpr std::uint32_t kPolynomial = 0x04C11DB7;
constexpr std::uint32_t kStartValue = 0xFFFFFFFF;

// The low `bits` bits of `value` in reverse order.
std::uint32_t Reflect(std::uint32_t value, int bits) {
  std::uint32_t reflected = 0;
  for (int i = 0; i < bits; ++i) {
    reflected = (reflected << 1) | (value & 1);
    value >>= 1;
  }
  return reflected;
}

// The 32 bits of `crc` as the int that callers store and print.
int AsInt(std::uint32_t crc) { return static_cast<int>(crc); }

}  // namespace

Ccrc32::Ccrc32() { InitTable(); }

Ccrc32::~Ccrc32() = default;

void Ccrc32::InitTable() {
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    // Reflecting on the way in and out lets FoldBytes shift right: byte 0x80 starts as 0x01000000,
    // reaches the top bit after seven shifts, becomes 0x04C11DB7 and is stored as 0xEDB88320.
    std::uint32_t crc = Reflect(byte, 8) << 24;
    for (int step = 0; step < 8; ++step) {
      crc = (crc << 1) ^ ((crc & 0x80000000u) != 0 ? kPolynomial : 0);
    }
    m_table[byte] = Reflect(crc, 32);
  }
}

std::uint32_t Ccrc32::FoldBytes(std::uint32_t crc, const unsigned char* bytes,
                                std::size_t count) const {
  for (std::size_t i = 0; i < count; ++i) {
    crc = (crc >> 8) ^ m_table[(crc ^ bytes[i]) & 0xFF];
  }
  return crc;
}

int Ccrc32::GetFileCRC32(const CStringA& path) {
  CFile file;
  if (!OpenDigestFile(path, file)) return 0;
  const int crc = GetCRC32(file);
  file.Close();
  return crc;
}

int Ccrc32::GetStringCRC32(const std::string& text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  return AsInt(~FoldBytes(kStartValue, bytes, text.size()));
}

int Ccrc32::GetCRC32(CFile& file) {
  std::uint32_t crc = kStartValue;
  const bool complete = ReadDigestBlocks(file, [&](const unsigned char* bytes, unsigned count) {
    // The running value carries over from block to block, so block boundaries do not affect the
    // result.
    crc = FoldBytes(crc, bytes, count);
  });
  // A failed read discards the partial value; 0 is also the CRC of empty input, so callers cannot
  // tell them apart.
  return complete ? AsInt(~crc) : 0;
}
