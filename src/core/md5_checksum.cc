/*
 * Computes an MD5 digest as a stream: GetFileMD5 opens the path, and GetMD5 builds a fresh object
 * and feeds it each block read. Update counts the bits, fills the 64-byte buffer and sends full
 * blocks through Transform, which mixes them into the four state words. Final comes last and once,
 * because its padding alters both count and state.
 */
#include "core/md5_checksum.h"

#include <cstring>

#include "core/digest_file.h"

namespace {

constexpr std::uint32_t kInitialState[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// The additive constant of each of the 64 steps: the integer part of
// 2^32 * |sin(i + 1)|.
constexpr std::uint32_t kStepConstants[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// The left rotations of each round, one per step within a group of four.
constexpr int kRotations[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// `bits` must be 1 to 31, as a 32-bit shift by 32 is undefined; kRotations holds 4 to 23.
std::uint32_t RotateLeft(std::uint32_t value, int bits) {
  return (value << bits) | (value >> (32 - bits));
}

// Writes `value` as four little-endian bytes.
void EncodeWord(std::uint32_t value, unsigned char* output) {
  for (int i = 0; i < 4; ++i) output[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

CMD5Checksum::CMD5Checksum() : m_block{}, m_bitCount{0, 0} {
  std::memcpy(m_state, kInitialState, sizeof(m_state));
}

CMD5Checksum::~CMD5Checksum() = default;

CStringA CMD5Checksum::GetFileMD5(const CStringA& path) {
  CFile file;
  if (!OpenDigestFile(path, file)) return CStringA();
  const CStringA digest = GetMD5(file);
  file.Close();
  return digest;
}

CStringA CMD5Checksum::GetMD5(CFile& file) {
  CMD5Checksum checksum;
  // A failed read drops the partial state. An empty file is no failure and yields the 32 digits of
  // the empty message.
  const bool complete = ReadDigestBlocks(
      file, [&](const unsigned char* bytes, unsigned count) { checksum.Update(bytes, count); });
  return complete ? checksum.Final() : CStringA();
}

void CMD5Checksum::Update(const unsigned char* input, std::uint32_t length) {
  // Bytes already buffered, taken before the count grows: 560 bits are 70 bytes, so index 6.
  std::uint32_t index = (m_bitCount[0] >> 3) & 0x3F;
  const std::uint32_t added_bits = length << 3;
  m_bitCount[0] += added_bits;
  // A sum smaller than its addend has wrapped, so carry. `length >> 29` below restores the three
  // bits lost by `length << 3`.
  if (m_bitCount[0] < added_bits) ++m_bitCount[1];
  m_bitCount[1] += length >> 29;

  std::uint32_t consumed = 0;
  const std::uint32_t room = 64 - index;
  // With index 60 and length 100, four bytes complete the buffer, one block is transformed
  // straight from the input, and the last 32 bytes go to the buffer's start.
  if (length >= room) {
    std::memcpy(&m_block[index], input, room);
    Transform(m_block);
    for (consumed = room; length - consumed >= 64; consumed += 64) Transform(&input[consumed]);
    index = 0;
  }
  std::memcpy(&m_block[index], &input[consumed], length - consumed);
}

CStringA CMD5Checksum::Final() {
  unsigned char length_bytes[8];
  // Saved before padding, because the Update calls below count the padding too.
  EncodeWord(m_bitCount[0], length_bytes);
  EncodeWord(m_bitCount[1], length_bytes + 4);

  // A single 1 bit, then zeros up to 56 bytes into a block.
  static constexpr unsigned char kPadding[64] = {0x80};
  const std::uint32_t index = (m_bitCount[0] >> 3) & 0x3F;
  // Index 3 takes 53 bytes; index 56 takes 64, since the 1 bit leaves no room for the length. The
  // eight length bytes then complete a block, so Update transforms it.
  Update(kPadding, index < 56 ? 56 - index : 120 - index);
  Update(length_bytes, 8);

  CStringA digest;
  for (const std::uint32_t word : m_state) {
    unsigned char bytes[4];
    EncodeWord(word, bytes);
    for (const unsigned char byte : bytes) digest.AppendFormat("%02x", byte);
  }
  return digest;
}

void CMD5Checksum::Transform(const unsigned char block[64]) {
  std::uint32_t words[16];
  Decode(words, block, 64);

  std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
  for (int step = 0; step < 64; ++step) {
    const int round = step / 16;
    std::uint32_t mixed;
    int word;
    switch (round) {
      case 0:
        mixed = (b & c) | (~b & d);
        word = step;
        break;
      case 1:
        mixed = (b & d) | (c & ~d);
        // Later rounds reorder the words: steps 16, 17 and 18 take words 1, 6 and 11.
        word = (5 * step + 1) % 16;
        break;
      case 2:
        mixed = b ^ c ^ d;
        word = (3 * step + 5) % 16;
        break;
      default:
        mixed = c ^ (b | ~d);
        word = (7 * step) % 16;
        break;
    }
    const std::uint32_t rotated =
        RotateLeft(a + mixed + kStepConstants[step] + words[word], kRotations[round][step % 4]);
    // Each word is copied before it is overwritten, so b must change last.
    a = d;
    d = c;
    c = b;
    b += rotated;
  }
  m_state[0] += a;
  m_state[1] += b;
  m_state[2] += c;
  m_state[3] += d;
}

void CMD5Checksum::Decode(std::uint32_t* output, const unsigned char* input, std::uint32_t length) {
  for (std::uint32_t i = 0, j = 0; j < length; ++i, j += 4) {
    // Shifts make the result independent of host byte order: 01 02 03 04 becomes 0x04030201.
    output[i] = static_cast<std::uint32_t>(input[j]) |
                (static_cast<std::uint32_t>(input[j + 1]) << 8) |
                (static_cast<std::uint32_t>(input[j + 2]) << 16) |
                (static_cast<std::uint32_t>(input[j + 3]) << 24);
  }
}
