#include "platform/core/file_util.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kel {

namespace {

std::error_code last_error(int err) { return {err, std::generic_category()}; }

// Writes the whole text and flushes it to disk.
std::error_code write_synced(const std::filesystem::path& path, std::string_view text,
                             unsigned mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return last_error(errno);
  int err = 0;
  size_t done = 0;
  while (!err && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      err = n < 0 ? errno : EIO;
    else
      done += size_t(n);
  }
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  return err ? last_error(err) : std::error_code{};
}

}  // namespace

std::error_code write_file_atomically(const std::filesystem::path& path, std::string_view text,
                                      unsigned mode) {
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  std::error_code ec = write_synced(tmp, text, mode);
  if (!ec && ::rename(tmp.c_str(), path.c_str()) != 0) ec = last_error(errno);
  if (ec) ::unlink(tmp.c_str());
  return ec;
}

}  // namespace kel
