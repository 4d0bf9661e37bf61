#pragma once
// Sending one file at a time to the race server: once the server said
// "sendready", pieces of 256 bytes a quarter of a second apart over the
// reliable channel, and the file's name last; "senddenied" drops the
// transfer. The console's "sendfile" opens the file and asks the server; the
// network poll paces the pieces from here. The permission lasts the whole
// run; connection resets leave it alone.
#include <cstddef>

namespace rv {

struct Stream;

constexpr size_t kFilePieceBytes = 256;
constexpr double kFilePieceInterval = 0.25;

// Where the file being sent lives (the console keeps it): the open stream or
// null, its closing message "namefile <name>", and closing it (which also
// forgets the name).
struct FileSendSource {
  Stream* (*file)() = nullptr;
  const char* (*name_message)() = nullptr;
  void (*close)() = nullptr;
};
void file_send_set_source(const FileSendSource& source);

// From every network poll while the socket is open: the next piece, or the
// name at the end of the file.
void file_send_step(double now);
// The server's "sendready" and "senddenied".
void file_send_ready();
void file_send_denied();
// Permission and pacing back to the start of a run (tests).
void file_send_reset();

}  // namespace rv
