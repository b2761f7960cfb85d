// The fingerprint the sample files' facts give: the SHA-256 of each record (as Get returns
// it), the digests sorted bytewise, and the SHA-256 of their concatenation, in lowercase hex.
// It does not depend on the order the records are read in.
#pragma once

#include <nettle/sha2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace vorlent::btrieve {

using Digest = std::array<uint8_t, SHA256_DIGEST_SIZE>;

inline Digest Sha256(const void* data, size_t length) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, length, static_cast<const uint8_t*>(data));
  Digest d;
  sha256_digest(&ctx, d.size(), d.data());
  return d;
}

inline std::string Hex(const uint8_t* data, size_t length) {
  std::string out;
  char b[3];
  for (size_t i = 0; i < length; ++i) {
    std::snprintf(b, sizeof b, "%02x", data[i]);
    out += b;
  }
  return out;
}

inline std::string Fingerprint(const std::vector<std::string>& records) {
  std::vector<Digest> digests;
  for (const std::string& r : records) digests.push_back(Sha256(r.data(), r.size()));
  std::sort(digests.begin(), digests.end());
  std::vector<uint8_t> all;
  for (const Digest& d : digests) all.insert(all.end(), d.begin(), d.end());
  Digest d = Sha256(all.data(), all.size());
  return Hex(d.data(), d.size());
}

}  // namespace vorlent::btrieve
