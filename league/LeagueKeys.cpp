/*
 * Wraps libsodium's signatures and hash for the league. The secret that is kept and stored is just
 * the seed; PublicKeyOf and SignLeagueBytes each expand it into a temporary SigningKey. The key
 * file functions turn the seed into a hexadecimal line and back. LeagueCryptoReady has to return
 * true before the rest is used, since libsodium must be initialised first.
 */
#include "league/LeagueKeys.h"

#include <sodium.h>

#include <algorithm>

#include "league/LeagueText.h"

namespace tarv {

namespace {

constexpr size_t FingerprintSize = 16;

// The signing half of the pair, made from the seed when it is needed and
// wiped at once.
struct SigningKey {
  uint8_t Public[crypto_sign_PUBLICKEYBYTES];
  uint8_t Secret[crypto_sign_SECRETKEYBYTES];
  // The same seed gives the same pair each time, which is why saving the seed alone is enough.
  explicit SigningKey(const LeagueSecretKey& key) {
    crypto_sign_seed_keypair(Public, Secret, key.Seed.data());
  }
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;
  ~SigningKey() { sodium_memzero(Secret, sizeof Secret); }
};

// libsodium gets bare pointers to these arrays, without lengths, so a size that differed could
// overrun one; these stop the build instead.
static_assert(crypto_sign_SEEDBYTES == LeagueSeedSize);
static_assert(crypto_sign_PUBLICKEYBYTES == LeaguePublicKeySize);
static_assert(crypto_sign_BYTES == LeagueSignatureSize);

}  // namespace

LeagueSecretKey::~LeagueSecretKey() { sodium_memzero(Seed.data(), Seed.size()); }

bool LeagueCryptoReady() {
  // sodium_init gives 0 the first time, 1 when already initialised and -1 on failure, so >= 0
  // accepts both good cases. The static keeps the first answer, even a failure, for the whole
  // process.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

LeagueSecretKey NewLeagueSecretKey() {
  LeagueSecretKey key;
  randombytes_buf(key.Seed.data(), key.Seed.size());
  return key;
}

LeaguePublicKey PublicKeyOf(const LeagueSecretKey& key) {
  const SigningKey pair(key);
  LeaguePublicKey out;
  std::copy(std::begin(pair.Public), std::end(pair.Public), out.begin());
  return out;
}

LeagueSignature SignLeagueBytes(const LeagueSecretKey& key, std::string_view bytes) {
  const SigningKey pair(key);
  LeagueSignature signature{};
  crypto_sign_detached(signature.data(), nullptr,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       pair.Secret);
  return signature;
}

bool LeagueSignatureValid(const LeaguePublicKey& key, std::string_view bytes,
                          const LeagueSignature& signature) {
  return crypto_sign_verify_detached(signature.data(),
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     bytes.size(), key.data()) == 0;
}

std::string PacketFingerprint(std::string_view bytes) {
  uint8_t hash[FingerprintSize];
  // No key goes in, so equal bytes give equal text: 16 hash bytes become 32 digits. It identifies
  // content but proves no sender.
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size(), nullptr, 0);
  return HexText(hash, sizeof hash);
}

std::string EncodeLeagueKeyFile(const LeagueSecretKey& key) {
  return "; Tarvoline league: the secret key of this board. Never send it to\r\n"
         "; anyone and never copy it into the roster; only this file's owner may\r\n"
         "; read it (mode 0600).\r\n"
         "Secret " +
         HexText(key.Seed.data(), key.Seed.size()) + "\r\n";
}

// Use key only after a true result: a refused file may already have changed it. A second Secret
// line is refused even when it repeats the first.
bool ParseLeagueKeyFile(std::string_view text, LeagueSecretKey& key, std::string& reason) {
  bool found = false;
  for (const TextLine& line : SplitLines(WithoutByteOrderMark(text))) {
    if (IsCommentLine(line.Text)) continue;
    const KeywordLine words = SplitKeyword(line.Text, true);
    // The line itself is never quoted in a reason: it is the secret.
    if (found || !SameLetters(words.Keyword, "Secret") ||
        !ParseHex(words.Rest, key.Seed.data(), key.Seed.size())) {
      reason = "line " + std::to_string(line.Number) +
               ": not \"Secret\" and 64 hexadecimal digits";
      return false;
    }
    if (std::all_of(key.Seed.begin(), key.Seed.end(), [](uint8_t b) { return b == 0; })) {
      reason = "line " + std::to_string(line.Number) + ": the secret key is all zeros, no key";
      return false;
    }
    found = true;
  }
  if (!found) reason = "no \"Secret\" line";
  return found;
}

}  // namespace tarv
