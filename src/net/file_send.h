#pragma once
// Sending one file at a time from the "outgoing" folder to the race server:
// the request "sendfile", then, once the server said "sendready", pieces of
// 256 bytes a quarter of a second apart over the reliable channel, and the
// file's name last. "senddenied" drops the transfer. The state lasts the
// whole run; connection resets leave it alone.
#include <cstddef>

namespace rv {

constexpr size_t kFilePieceBytes = 256;
constexpr double kFilePieceInterval = 0.25;

// The console's "sendfile" (which has checked the name): opens
// "@outgoing/" + name and asks the server. A transfer in progress stops.
void file_send_start(const char* name);
// From every network poll while the socket is open: the next piece, or the
// name at the end of the file.
void file_send_step(double now);
// The server's "sendready" and "senddenied".
void file_send_ready();
void file_send_denied();
// Whether a file is open for sending (tests).
bool file_send_open();
// Closes the file and forgets everything (start-up, tests).
void file_send_reset();

}  // namespace rv
