#pragma once
// The stream every reader and writer uses: a plain file, a region of an archive
// or a memory buffer, read through optional deciphering (".scram") and
// inflation (".gz"); or a file being written.
//
// Game-file names ("@...") are resolved by stream_open in app/files.h; the
// functions here take ordinary paths.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace rv {

struct Stream;

enum StreamFlags : int {
  kStreamGzip = 1,   // content is a gzip file
  kStreamScram = 2,  // content is enciphered (deciphered first, then inflated)
};

// A mode containing "r" and not "+" reads; any other mode writes.
bool stream_mode_reads(const char* mode);

// Opens an ordinary path. Reading tries path, path.gz, path.scram and
// path.gz.scram in that order; writing first creates the missing folders along
// the path. Only regular files open.
Stream* stream_open_path(const char* path, const char* mode);
// Reads size bytes (-1: to the end) of the regular file path from offset on,
// with the given StreamFlags.
Stream* stream_open_file(const char* path, int64_t offset, int64_t size, int flags);
// Reads a copy of the bytes, with the given StreamFlags.
Stream* stream_open_memory(const void* data, size_t size, int flags = 0);
// Writes to a temporary file beside path; stream_close renames it into place
// when every write succeeded, so a crash or a full disk never leaves a torn file.
// Temporaries of path left by a killed run are removed first.
Stream* stream_open_replace_path(const char* path);

// Next byte, or -1 at the end.
int stream_getc(Stream* s);
// Next byte without consuming it, or -1.
int stream_peek(Stream* s);
// Bytes up to and including the next newline, at most n - 1 of them, zero
// terminated; null when nothing was read.
char* stream_gets(Stream* s, char* buffer, int n);
size_t stream_read(Stream* s, void* buffer, size_t n);
// Plain files, memory and plain archive members only: 0 <= position < size.
bool stream_seek(Stream* s, int64_t position);
// Content bytes consumed so far.
int64_t stream_tell(Stream* s);
bool stream_is_scrambled(Stream* s);

// Formatted input like sscanf: white space in the format skips any white space,
// other characters must match; %% %d %i %o %x %X %f %s %c %[set] %[^set] %n, each
// with optional *, width and h/hh/l/ll/L/q. %f reads decimal numbers only (no
// inf, nan or hex). Any other conversion ends the scan. Returns the values
// assigned, or -1 when the input ended before the first conversion.
int stream_scan(Stream* s, const char* format, ...);
int stream_vscan(Stream* s, const char* format, va_list ap);
// An int read with "%d", or -2147483648 when none can be read.
int stream_read_int(Stream* s);
// Skips white space and lines starting with "#", repeatedly.
void stream_skip_comments(Stream* s);

int stream_putc(Stream* s, int c);
int stream_puts(Stream* s, const char* text);
size_t stream_write(Stream* s, const void* buffer, size_t n);
int stream_printf(Stream* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool stream_flush(Stream* s);

// Closes and frees. False when a write failed (a replacing stream then leaves
// the old file untouched).
bool stream_close(Stream* s);
// Closes a replacing stream without putting its file in place.
void stream_abandon(Stream* s);

// Creates every missing folder along path (each "/"-terminated prefix).
void make_parent_folders(const char* path);

}  // namespace rv
