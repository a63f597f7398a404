// The league's signatures: each board's Ed25519 key pair, a packet signed by
// its board and checked against the roster's public key, and the short
// fingerprint an import keeps of each packet it took. Everything here is
// libsodium's; nothing of the cryptography is our own.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarv {

inline constexpr size_t LeaguePublicKeySize = 32;
inline constexpr size_t LeagueSeedSize = 32;
inline constexpr size_t LeagueSignatureSize = 64;

using LeaguePublicKey = std::array<uint8_t, LeaguePublicKeySize>;
using LeagueSignature = std::array<uint8_t, LeagueSignatureSize>;

// A board's secret key: the 32-byte seed both halves of the pair are made
// from. Wiped from memory when it goes.
struct LeagueSecretKey {
  std::array<uint8_t, LeagueSeedSize> Seed{};
  LeagueSecretKey() = default;
  LeagueSecretKey(const LeagueSecretKey&) = default;
  LeagueSecretKey& operator=(const LeagueSecretKey&) = default;
  ~LeagueSecretKey();
};

// libsodium is ready (its start-up is done once, on first use). False only
// on a machine without a usable source of random numbers.
bool LeagueCryptoReady();

// A new secret key from the system's random numbers.
LeagueSecretKey NewLeagueSecretKey();
LeaguePublicKey PublicKeyOf(const LeagueSecretKey& key);

// The Ed25519 signature of exactly `bytes`. The same key and bytes always
// give the same signature.
LeagueSignature SignLeagueBytes(const LeagueSecretKey& key, std::string_view bytes);
bool LeagueSignatureValid(const LeaguePublicKey& key, std::string_view bytes,
                          const LeagueSignature& signature);

// A fingerprint of a packet's bytes (BLAKE2b, 128 bits) in hexadecimal.
std::string PacketFingerprint(std::string_view bytes);

// The secret key file (TARVLEAG.KEY): comment lines, then "Secret " and the
// seed in 64 hexadecimal digits.
std::string EncodeLeagueKeyFile(const LeagueSecretKey& key);
bool ParseLeagueKeyFile(std::string_view text, LeagueSecretKey& key, std::string& reason);

}  // namespace tarv
