#pragma once
// Files the game rewrites whole go through a synced temporary file renamed over the old one,
// so a reader sees the old content or the new, never a short file.
#include <filesystem>
#include <string_view>
#include <system_error>

namespace kel {

// Writes `text` to `path` atomically (the temporary file is `path` + ".tmp"). `mode` is the
// new file's permission bits. Gives the error of the step that failed; the old file then
// stays whole and no temporary file is left behind.
std::error_code write_file_atomically(const std::filesystem::path& path, std::string_view text,
                                      unsigned mode = 0644);

}  // namespace kel
