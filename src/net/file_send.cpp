#include "net/file_send.h"

#include <cstring>
#include <string>

#include "files/stream.h"
#include "net/client.h"
#include "sys/messages.h"

namespace rv {
namespace {

constexpr const char* kPieceHeader = "sendpart -";
constexpr size_t kPieceHeaderBytes = 10;

struct FileSend {
  FileSendSource source;
  bool allowed = false;
  double next_part_time = 0;
};
FileSend g;

Stream* open_file() {
  return g.source.file ? g.source.file() : nullptr;
}

}  // namespace

void file_send_set_source(const FileSendSource& source) {
  g.source = source;
}

void file_send_step(double now) {
  Stream* file = open_file();
  if (!g.allowed || now < g.next_part_time || !file) return;
  g.next_part_time = now + kFilePieceInterval;
  char piece[kPieceHeaderBytes + kFilePieceBytes];
  std::memcpy(piece, kPieceHeader, kPieceHeaderBytes);
  const size_t n = stream_read(file, piece + kPieceHeaderBytes, kFilePieceBytes);
  if (n > 0) {
    net_send_bytes_command(piece, kPieceHeaderBytes + n);
    return;
  }
  // The end: the name goes last, the file is closed.
  const std::string name = g.source.name_message ? g.source.name_message() : "";
  if (g.source.close) g.source.close();
  net_send_command(name.c_str());
}

void file_send_ready() {
  g.allowed = true;
}

void file_send_denied() {
  show_message("Send file denied");
  g.allowed = false;
  if (open_file() && g.source.close) g.source.close();
}

void file_send_reset() {
  g.allowed = false;
  g.next_part_time = 0;
}

}  // namespace rv
