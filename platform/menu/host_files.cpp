// Servers, files and texts of the home folder.
#include <algorithm>
#include <fstream>

#include "platform/core/file_util.hpp"
#include "platform/menu/menu_host.hpp"

namespace kel::menu {

// A missing or unreadable file gives an empty list, as does a kind other than "local".
std::vector<ServerEntry> MenuHost::get_favorites(std::string_view kind) const {
  if (kind != "local") return {};
  return read_server_list(home_ / "favourites.json", true).entries;
}

// The row counts from 1 over the entries get_favorites shows, not over the raw JSON array. True
// means the shortened file was written.
bool MenuHost::delete_favorite(int row, std::string_view kind) {
  if (kind != "local") return false;
  const auto file = home_ / "favourites.json";
  ServerList list = read_server_list(file, true);
  if (!list.readable || row < 1 || size_t(row) > list.entries.size()) return false;
  // Skipped entries stay in the JSON, so the row goes through positions: with positions {0, 2},
  // row 2 erases array element 2.
  list.json.erase(list.positions[size_t(row) - 1]);
  return !write_file_atomically(file, list.json.dump(2) + "\n");
}

std::vector<std::string> MenuHost::get_dirlist(const std::filesystem::path& dir,
                                               bool dirs_only) const {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    // This test follows links, so a link to a folder counts as a folder here, unlike in
    // real_folders.
    if (dirs_only && !it->is_directory(sec)) continue;
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool MenuHost::file_exists(const std::filesystem::path& file) {
  std::error_code ec;
  return std::filesystem::exists(file, ec);
}

std::optional<std::string> MenuHost::read_file(const std::filesystem::path& file) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // A longer file is cut at the cap without an error, possibly in the middle of a line.
  std::string text(read_file_cap, '\0');
  in.read(text.data(), std::streamsize(text.size()));
  // A file shorter than the buffer sets eof and fail, so only bad() tells a real read error;
  // gcount() then gives the true length.
  if (in.bad()) return std::nullopt;
  text.resize(size_t(in.gcount()));
  return text;
}

std::string MenuHost::wrap_text(std::string_view text, size_t width) {
  width = std::max<size_t>(width, 1);
  std::string out;
  size_t column = 0;                      // code points on the current line
  size_t line_start = 0;                  // byte offset in out
  size_t last_blank = std::string::npos;  // byte offset in out of the last blank on the line
  for (size_t i = 0; i < text.size();) {
    size_t len = 1;
    const auto lead = static_cast<unsigned char>(text[i]);
    // The UTF-8 lead byte gives the character's length, so a break never splits a character and
    // each counts as one column.
    if (lead >= 0xf0)
      len = 4;
    else if (lead >= 0xe0)
      len = 3;
    else if (lead >= 0xc0)
      len = 2;
    len = std::min(len, text.size() - i);
    const std::string_view ch = text.substr(i, len);
    i += len;
    if (ch == "\n") {
      out += '\n';
      line_start = out.size();
      column = 0;
      last_blank = std::string::npos;
      continue;
    }
    if (column == width && ch == " ") {  // the blank becomes the break
      out += '\n';
      line_start = out.size();
      column = 0;
      last_blank = std::string::npos;
      continue;
    }
    if (column == width) {
      // With width 5, "ab cdef" reaches "ab cd" before the "e"; the blank at byte 2 becomes the
      // break and "cd" opens the next line at column 2. A word with no earlier blank is split at
      // the width instead: "abcdefg" gives "abcde" and "fg".
      if (last_blank != std::string::npos && last_blank > line_start) {
        out[last_blank] = '\n';
        line_start = last_blank + 1;
        column = 0;
        // Counts the characters carried over to the new line, skipping UTF-8 continuation bytes.
        for (size_t k = line_start; k < out.size(); ++k)
          if ((static_cast<unsigned char>(out[k]) & 0xc0) != 0x80) ++column;
      } else {
        out += '\n';
        line_start = out.size();
        column = 0;
      }
      last_blank = std::string::npos;
    }
    if (ch == " ") last_blank = out.size();
    out += ch;
    ++column;
  }
  return out;
}

}  // namespace kel::menu
