#pragma once
// Files players upload to the server: one at a time per client, written to a
// temporary file in the upload folder piece by piece, kept under a size cap,
// and renamed to a cleaned-up name when the client names it.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace rv {

// The name a file is kept under: only letters, digits, "_" and "." of the
// asked name, no run of dots (so never ".."), no leading dot, at most 64
// characters. Empty when nothing usable is left.
constexpr size_t kUploadNameMax = 64;
std::string upload_name(std::string_view asked);

struct Upload {
  std::FILE* file = nullptr;  // open while a transfer runs
  std::string temp_path;
  int64_t size = 0;
};

// Starts a transfer for slot in folder (created when missing); false when it
// cannot be written.
bool upload_begin(Upload& u, const std::string& folder, int slot);
enum class UploadPiece { kTaken, kTooBig, kFailed };
// Appends one piece; past cap bytes, or on a write failure, the transfer is
// abandoned.
UploadPiece upload_piece(Upload& u, std::span<const uint8_t> bytes, int64_t cap);
// Ends the transfer under upload_name(asked) in folder: the path written, or
// empty (the transfer abandoned) when the name is unusable or the rename fails.
std::string upload_finish(Upload& u, const std::string& folder, std::string_view asked);
// Drops a transfer and its temporary file.
void upload_abandon(Upload& u);

}  // namespace rv
