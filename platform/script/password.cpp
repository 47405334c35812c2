#include "platform/script/password.hpp"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace kel {

namespace {

void ensure_sodium() {
  // Safe to call again and from several engines; only a failure matters.
  if (sodium_init() < 0) throw std::runtime_error("password hashing is unavailable");
}

std::string secret_of(std::string_view name, std::string_view password) {
  // The name's length goes first, so no two (name, password) pairs give the same text.
  std::string s = std::to_string(name.size());
  s += ':';
  s += name;
  s += password;
  return s;
}

}  // namespace

std::string hash_password(std::string_view name, std::string_view password) {
  ensure_sodium();
  std::string secret = secret_of(name, password);
  std::array<char, crypto_pwhash_STRBYTES> out{};
  const int rc =
      crypto_pwhash_str(out.data(), secret.data(), secret.size(),
                        crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
  sodium_memzero(secret.data(), secret.size());
  if (rc != 0) throw std::runtime_error("password hashing failed");
  std::string hash(out.data());
  // The hash is a field of the account file.
  if (hash.find_first_of(":\n") != std::string::npos)
    throw std::logic_error("password hash holds a field separator");
  return hash;
}

bool password_matches(std::string_view stored, std::string_view name, std::string_view password) {
  if (stored.empty()) return password.empty();
  ensure_sodium();
  if (stored.size() >= crypto_pwhash_STRBYTES || stored.find('\0') != std::string_view::npos)
    return false;
  // Stored hashes come with world files; one naming a huge cost would stall every login, so
  // only hashes made with this engine's own cost are checked.
  std::array<char, crypto_pwhash_STRBYTES> str{};
  stored.copy(str.data(), stored.size());
  if (crypto_pwhash_str_needs_rehash(str.data(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                     crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return false;
  std::string secret = secret_of(name, password);
  const bool ok = crypto_pwhash_str_verify(str.data(), secret.data(), secret.size()) == 0;
  sodium_memzero(secret.data(), secret.size());
  return ok;
}

}  // namespace kel
