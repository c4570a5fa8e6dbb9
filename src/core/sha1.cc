/*
 * Computes a SHA-1 digest over a context that the caller owns: SHA1Reset, then SHA1Input as often
 * as needed, then SHA1Result. Input gathers bytes in the context's block, and each full block is
 * folded into the five hash words. SHA1Result pads once and marks the context computed; errors
 * stay in the context until the next reset. GetSHA1 drives these steps from an open file, and
 * GetFileSHA1 adds opening and closing.
 */
#include "core/sha1.h"

#include <cstring>

#include "core/digest_file.h"

namespace {

constexpr std::uint32_t kInitialHash[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
                                           0xC3D2E1F0};
// The constant of each group of twenty rounds.
constexpr std::uint32_t kRoundConstants[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};

std::uint32_t CircularShift(int bits, std::uint32_t word) {
  return (word << bits) | (word >> (32 - bits));
}

// Runs the 64 bytes of the context's block through its hash and empties the
// block.
void SHA1ProcessMessageBlock(SHA1Context* context) {
  std::uint32_t schedule[80];
  for (int t = 0; t < 16; ++t) {
    const std::uint8_t* bytes = &context->Message_Block[4 * t];
    // Big-endian, unlike MD5: 01 02 03 04 becomes 0x01020304.
    schedule[t] = (static_cast<std::uint32_t>(bytes[0]) << 24) |
                  (static_cast<std::uint32_t>(bytes[1]) << 16) |
                  (static_cast<std::uint32_t>(bytes[2]) << 8) |
                  static_cast<std::uint32_t>(bytes[3]);
  }
  for (int t = 16; t < 80; ++t) {
    // Word 16 mixes words 13, 8, 2 and 0, so the schedule must be filled in ascending order.
    schedule[t] =
        CircularShift(1, schedule[t - 3] ^ schedule[t - 8] ^ schedule[t - 14] ^ schedule[t - 16]);
  }

  std::uint32_t a = context->Intermediate_Hash[0];
  std::uint32_t b = context->Intermediate_Hash[1];
  std::uint32_t c = context->Intermediate_Hash[2];
  std::uint32_t d = context->Intermediate_Hash[3];
  std::uint32_t e = context->Intermediate_Hash[4];
  for (int t = 0; t < 80; ++t) {
    std::uint32_t mixed;
    if (t < 20) {
      mixed = (b & c) | (~b & d);
    } else if (t >= 40 && t < 60) {
      mixed = (b & c) | (b & d) | (c & d);
    } else {
      mixed = b ^ c ^ d;
    }
    // Computed before the shift below, which overwrites all five inputs. Round 45 uses the
    // majority function above and constant 2.
    const std::uint32_t temp =
        CircularShift(5, a) + mixed + e + schedule[t] + kRoundConstants[t / 20];
    e = d;
    d = c;
    c = CircularShift(30, b);
    b = a;
    a = temp;
  }
  context->Intermediate_Hash[0] += a;
  context->Intermediate_Hash[1] += b;
  context->Intermediate_Hash[2] += c;
  context->Intermediate_Hash[3] += d;
  context->Intermediate_Hash[4] += e;
  // SHA1Input stores its next byte here, and SHA1PadMessage relies on 0 to clear a second block
  // from its start.
  context->Message_Block_Index = 0;
}

// Appends the 1 bit, the zeros and the 64-bit message length, and processes
// the last one or two blocks.
void SHA1PadMessage(SHA1Context* context) {
  std::uint8_t* block = context->Message_Block;
  // There is room for this byte: SHA1Input processes a block as soon as it is full, so the index
  // is at most 63.
  block[context->Message_Block_Index++] = 0x80;
  // The length needs bytes 56 to 63. A 55-byte message gives index 56 and fits one block; a
  // 56-byte one gives 57 and needs a second.
  if (context->Message_Block_Index > 56) {
    std::memset(&block[context->Message_Block_Index], 0, 64 - context->Message_Block_Index);
    SHA1ProcessMessageBlock(context);
  }
  std::memset(&block[context->Message_Block_Index], 0, 56 - context->Message_Block_Index);
  for (int i = 0; i < 4; ++i) {
    block[56 + i] = static_cast<std::uint8_t>(context->Length_High >> (24 - 8 * i));
    block[60 + i] = static_cast<std::uint8_t>(context->Length_Low >> (24 - 8 * i));
  }
  SHA1ProcessMessageBlock(context);
}

}  // namespace

int SHA1Reset(SHA1Context* context) {
  if (context == nullptr) return shaNull;
  std::memcpy(context->Intermediate_Hash, kInitialHash, sizeof(kInitialHash));
  context->Length_Low = 0;
  context->Length_High = 0;
  context->Message_Block_Index = 0;
  std::memset(context->Message_Block, 0, sizeof(context->Message_Block));
  context->Computed = 0;
  context->Corrupted = shaSuccess;
  return shaSuccess;
}

int SHA1Input(SHA1Context* context, const std::uint8_t* message, unsigned length) {
  // Tested first, so an empty input succeeds even with a null context or one already in error.
  if (length == 0) return shaSuccess;
  if (context == nullptr || message == nullptr) return shaNull;
  if (context->Computed) {
    // The error sticks: a later SHA1Result fails too, although the digest had been computed.
    context->Corrupted = shaStateError;
    return shaStateError;
  }
  if (context->Corrupted != shaSuccess) return context->Corrupted;

  for (unsigned i = 0; i < length; ++i) {
    context->Message_Block[context->Message_Block_Index++] = message[i];
    context->Length_Low += 8;
    // The low word grows in steps of 8 from 0, so it wraps to exactly 0, after 536870912 bytes.
    // Only then is the high word raised; its own wrap means the message is too long.
    if (context->Length_Low == 0 && ++context->Length_High == 0) {
      context->Corrupted = shaInputTooLong;
      return shaInputTooLong;
    }
    if (context->Message_Block_Index == 64) SHA1ProcessMessageBlock(context);
  }
  return shaSuccess;
}

int SHA1Result(SHA1Context* context, std::uint8_t digest[20]) {
  if (context == nullptr || digest == nullptr) return shaNull;
  if (context->Corrupted != shaSuccess) return context->Corrupted;
  // Padding changes the hash, so it runs once; a repeated call just copies the finished words
  // again.
  if (!context->Computed) {
    SHA1PadMessage(context);
    // The message is not kept once its digest is known.
    std::memset(context->Message_Block, 0, sizeof(context->Message_Block));
    context->Length_Low = 0;
    context->Length_High = 0;
    context->Computed = 1;
  }
  for (int i = 0; i < 20; ++i) {
    // High byte first: digest byte 5 is hash word 1 shifted right by 16.
    digest[i] = static_cast<std::uint8_t>(context->Intermediate_Hash[i / 4] >> (24 - 8 * (i % 4)));
  }
  return shaSuccess;
}

CStringA GetFileSHA1(const CStringA& path) {
  CFile file;
  if (!OpenDigestFile(path, file)) return CStringA();
  const CStringA digest = GetSHA1(file);
  file.Close();
  return digest;
}

CStringA GetSHA1(CFile& file) {
  SHA1Context context;
  SHA1Reset(&context);
  // An input error stays in the context, so SHA1Result reports it.
  const bool complete = ReadDigestBlocks(
      file, [&](const unsigned char* bytes, unsigned count) { SHA1Input(&context, bytes, count); });
  std::uint8_t digest[20];
  // After a failed read SHA1Result is not called, and `digest` stays unset and unused.
  if (!complete || SHA1Result(&context, digest) != shaSuccess) return CStringA();
  CStringA text;
  for (const std::uint8_t byte : digest) text.AppendFormat("%02X", byte);
  return text;
}
