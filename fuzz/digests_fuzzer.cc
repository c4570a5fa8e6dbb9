// The file digests (CRC-32, MD5, SHA-1) of fuzzed file contents against
// zlib and OpenSSL.
//
// The input is the file's content. Each digest is taken of the whole file
// by its path, and of the open file from a position a third into it; the
// CRC-32 also of the bytes as a text.

#include <zlib.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "core/crc32.h"
#include "core/md5_checksum.h"
#include "core/sha1.h"
#include "fuzz_support.h"
#include "port/file.h"

namespace {

// The digest `name` of `bytes` by OpenSSL, in its upper-case hexadecimal
// digits.
std::string ReferenceDigest(const char* name, const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  std::size_t length = 0;
  char hex[2 * EVP_MAX_MD_SIZE + 1];
  if (!EVP_Q_digest(nullptr, name, nullptr, bytes.data(), bytes.size(), digest, &length) ||
      !OPENSSL_buf2hexstr_ex(hex, sizeof(hex), nullptr, digest, length, '\0')) {
    FuzzFailure(std::string("OpenSSL refused ") + name);
  }
  return hex;
}

std::string LowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string ReferenceCrc32(const std::string& bytes) {
  const uLong crc =
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
  return std::to_string(static_cast<int>(static_cast<std::uint32_t>(crc)));
}

// The three digests of `bytes` as the library writes them, CRC-32 as its
// int in decimal.
void ExpectDigests(const std::string& what, const std::string& bytes, const std::string& crc32,
                   const std::string& md5, const std::string& sha1) {
  FuzzExpectSame("CRC-32 " + what, ReferenceCrc32(bytes), crc32);
  FuzzExpectSame("MD5 " + what, LowerCase(ReferenceDigest("MD5", bytes)), md5);
  FuzzExpectSame("SHA-1 " + what, ReferenceDigest("SHA1", bytes), sha1);
}

// The digests of `file` from `offset` on, each read from there anew.
void ExpectDigestsFrom(const std::string& path, const std::string& content, std::size_t offset) {
  const auto open_at = [&](CFile& file) {
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone)) {
      FuzzFailure("cannot open " + path);
    }
    std::string skipped(offset, '\0');
    if (offset != 0 &&
        file.Read(&skipped[0], static_cast<unsigned>(offset)) != static_cast<int>(offset)) {
      FuzzFailure("cannot read into " + path);
    }
  };
  CFile for_crc, for_md5, for_sha1;
  open_at(for_crc);
  open_at(for_md5);
  open_at(for_sha1);
  Ccrc32 crc;
  ExpectDigests("of an open file from byte " + std::to_string(offset), content.substr(offset),
                std::to_string(crc.GetCRC32(for_crc)), CMD5Checksum::GetMD5(for_md5).GetStdString(),
                GetSHA1(for_sha1).GetStdString());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  const std::string path = ScratchDirectory() + "/content";
  WriteFileBytes(path, content);

  Ccrc32 crc;
  ExpectDigests("of a file", content, std::to_string(crc.GetFileCRC32(path)),
                CMD5Checksum::GetFileMD5(path).GetStdString(), GetFileSHA1(path).GetStdString());
  FuzzExpectSame("CRC-32 of a text", ReferenceCrc32(content),
                 std::to_string(Ccrc32().GetStringCRC32(content)));
  ExpectDigestsFrom(path, content, size / 3);
  return 0;
}
