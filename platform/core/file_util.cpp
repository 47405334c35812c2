/*
 * Loads and replaces whole files through POSIX calls and hands failures back as std::error_code
 * values. A replacement is written, synced and closed under a temporary name beside the target
 * before the rename makes it visible. On the reading side, read_stored_file turns each failure
 * except a missing file into a WorldError, and text_lines cuts loaded text into views without
 * copying it.
 */
#include "platform/core/file_util.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/stored_data.hpp"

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
    // A write may take only part of the text, so done moves on by n and the loop offers the rest.
    // A return of 0 becomes EIO, since retrying it could loop forever.
    if (n <= 0)
      err = n < 0 ? errno : EIO;
    else
      done += size_t(n);
  }
  if (!err && ::fsync(fd) != 0) err = errno;
  // The descriptor is closed on every path, but an earlier write or sync error is the one
  // reported.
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
  // The reason is already in ec, so unlink may change errno freely.
  if (ec) ::unlink(tmp.c_str());
  return ec;
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path,
                                           std::error_code& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = last_error(errno);
    return std::nullopt;
  }
  struct stat st {};
  int err = 0;
  std::string text;
  if (::fstat(fd, &st) != 0) {
    err = errno;
  } else if (!S_ISREG(st.st_mode)) {
    // A directory can be opened read-only, so the kind has to be checked here, before the first
    // read.
    err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  } else {
    char buf[65536];
    while (true) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) err = errno;
      if (n <= 0) break;
      text.append(buf, size_t(n));
    }
  }
  ::close(fd);
  if (err) {
    error = last_error(err);
    return std::nullopt;
  }
  error.clear();
  return text;
}

// The views point into the caller's text, which must outlive them. "a\r\n\nb" gives "a", "" and
// "b"; "a\n" gives one line and an empty text none.
std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
  }
  return out;
}

std::optional<std::string> read_stored_file(const std::filesystem::path& path) {
  std::error_code ec;
  auto text = read_whole_file(path, ec);
  if (text) return text;
  if (ec == std::errc::no_such_file_or_directory) return std::nullopt;
  throw WorldError(path.string() + " cannot be read: " + ec.message());
}

}  // namespace kel
