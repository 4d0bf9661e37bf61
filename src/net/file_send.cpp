#include "net/file_send.h"

#include <cstring>
#include <string>

#include "files/files.h"
#include "files/stream.h"
#include "net/client.h"
#include "sys/messages.h"

namespace rv {
namespace {

constexpr const char* kPieceHeader = "sendpart -";
constexpr size_t kPieceHeaderBytes = 10;

struct FileSend {
  Stream* file = nullptr;
  std::string name_message;  // "namefile " + the name; empty: none pending
  bool allowed = false;
  double next_part_time = 0;
};
FileSend g;

void close_file() {
  if (g.file) stream_close(g.file);
  g.file = nullptr;
}

}  // namespace

void file_send_start(const char* name) {
  if (g.file) {
    show_message("Stopping previous transfer");
    close_file();
  }
  const std::string path = std::string("@outgoing/") + (name ? name : "");
  g.file = stream_open(path.c_str(), "rb");
  if (!g.file) {
    g.name_message.clear();
    show_message("Can't open file");
    return;
  }
  g.name_message = std::string("namefile ") + (name ? name : "");
  net_send_command("sendfile");
  show_message("Sending file");
}

void file_send_step(double now) {
  if (!g.allowed || now < g.next_part_time || !g.file) return;
  g.next_part_time = now + kFilePieceInterval;
  char piece[kPieceHeaderBytes + kFilePieceBytes + 1];
  std::memcpy(piece, kPieceHeader, kPieceHeaderBytes);
  const size_t n = stream_read(g.file, piece + kPieceHeaderBytes, kFilePieceBytes);
  if (n > 0) {
    net_send_bytes_command(piece, kPieceHeaderBytes + n);
    return;
  }
  close_file();
  net_send_command(g.name_message.c_str());
}

void file_send_ready() {
  g.allowed = true;
}

void file_send_denied() {
  show_message("Send file denied");
  g.allowed = false;
  if (g.file) {
    close_file();
    g.name_message.clear();
  }
}

bool file_send_open() {
  return g.file != nullptr;
}

void file_send_reset() {
  close_file();
  g = FileSend();
}

}  // namespace rv
