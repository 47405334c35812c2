#pragma once
// Password hashing for accounts (Argon2id). The hash text never holds ":" or a line feed,
// so it fits a field of the account file.
#include <string>
#include <string_view>

namespace kel {

// The hash of a player's password; the name is part of what is hashed. A fresh random salt
// makes every call give a different text; check with password_matches.
std::string hash_password(std::string_view name, std::string_view password);
// True when the stored hash is the hash of this name and password. The empty stored text
// means "no password" and matches only the empty password.
bool password_matches(std::string_view stored, std::string_view name, std::string_view password);

}  // namespace kel
