#include "server/uploads.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <system_error>

namespace rv {

std::string upload_name(std::string_view asked) {
  std::string name;
  for (char c : asked) {
    const bool word = std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    if (word || (c == '.' && !name.empty() && name.back() != '.')) name += c;
    if (name.size() >= kUploadNameMax) break;
  }
  return name;
}

bool upload_begin(Upload& u, const std::string& folder, int slot) {
  upload_abandon(u);
  if (folder.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Hidden, so a half-sent file never looks like a finished upload.
  u.temp_path = folder + "/.upload-" + std::to_string(slot) + "-" + std::to_string(getpid());
  u.file = std::fopen(u.temp_path.c_str(), "wb");
  u.size = 0;
  if (!u.file) u.temp_path.clear();
  return u.file != nullptr;
}

UploadPiece upload_piece(Upload& u, std::span<const uint8_t> bytes, int64_t cap) {
  if (!u.file) return UploadPiece::kFailed;
  if (u.size + int64_t(bytes.size()) > cap) {
    upload_abandon(u);
    return UploadPiece::kTooBig;
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), u.file) != bytes.size()) {
    upload_abandon(u);
    return UploadPiece::kFailed;
  }
  u.size += int64_t(bytes.size());
  return UploadPiece::kTaken;
}

std::string upload_finish(Upload& u, const std::string& folder, std::string_view asked) {
  const std::string name = upload_name(asked);
  if (!u.file || name.empty()) {
    upload_abandon(u);
    return {};
  }
  const bool written = std::fclose(u.file) == 0;
  u.file = nullptr;
  const std::string path = folder + "/" + name;
  if (!written || std::rename(u.temp_path.c_str(), path.c_str()) != 0) {
    std::remove(u.temp_path.c_str());
    u.temp_path.clear();
    return {};
  }
  u.temp_path.clear();
  return path;
}

void upload_abandon(Upload& u) {
  if (u.file) std::fclose(u.file);
  u.file = nullptr;
  if (!u.temp_path.empty()) std::remove(u.temp_path.c_str());
  u.temp_path.clear();
  u.size = 0;
}

}  // namespace rv
