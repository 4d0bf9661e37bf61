/*
 * Implements the Stream behind stream.h: reading a regular file, a region of one, or a private
 * memory copy, with optional deciphering and raw-deflate inflation stacked on top, plus writing to
 * a file or to a temporary that replaces a file on close. Reads flow through raw_read (bounded by
 * base and limit), cipher_read (deciphers, bounded by the scram header's length) and fill
 * (inflates or copies into out), then to the public getc, peek and read calls, which consume out
 * and count pos. setup_layers prepares the layers once at open, scram header first, then gzip
 * header. A stream either reads or writes, fixed at open; read calls return -1 or 0 on a writing
 * stream and write calls do likewise on a reading one.
 */
#include "files/stream.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/scram.h"

namespace rv {

struct Stream {
  // Source: an open file or a memory copy.
  FILE* file = nullptr;
  // Holds a copy of the caller's bytes when file is null; raw_read indexes it from base.
  std::vector<uint8_t> memory;
  bool writing = false;
  bool failed = false;                // a write or flush failed
  std::string temp_path, final_path;  // replacing streams

  int64_t base = 0;        // content start in the container
  int64_t limit = -1;      // container bytes available (-1: to the end)
  int64_t raw_pos = 0;     // container bytes taken, relative to base
  int64_t plain_size = 0;  // seekable size of plain content
  int64_t pos = 0;         // content bytes consumed

  bool scram = false;
  ScramCipher cipher;
  // Ciphered bytes still to read, started at the header's length so cipher_read stops there even
  // when the container holds more.
  uint64_t scram_left = 0;

  bool gz = false;
  bool gz_live = false;  // inflate state initialised
  // Set once inflate ended, failed or ran out of input; fill then returns 0 from then on.
  bool gz_done = false;
  z_stream z;
  // Deciphered compressed input waiting for inflate; z.next_in and z.avail_in point into it.
  uint8_t in[16384];

  uint8_t out[4096];  // decoded bytes waiting to be consumed
  // out[out_pos, out_len) are decoded bytes not yet consumed; when the two are equal the next read
  // calls fill.
  size_t out_pos = 0, out_len = 0;
};

namespace {

// For files the FILE position already sits at base + raw_pos (placed by the open's fseeko or by
// stream_seek), so base is only added for memory. Example: limit 100, raw_pos 90 and n 4096 read
// at most 10 bytes.
size_t raw_read(Stream* s, uint8_t* buf, size_t n) {
  if (s->limit >= 0) {
    int64_t left = s->limit - s->raw_pos;
    if (left <= 0) return 0;
    if (int64_t(n) > left) n = size_t(left);
  }
  size_t got = 0;
  if (s->file) {
    got = std::fread(buf, 1, n, s->file);
  } else {
    int64_t at = s->base + s->raw_pos;
    int64_t avail = int64_t(s->memory.size()) - at;
    if (avail > 0) {
      got = int64_t(n) < avail ? n : size_t(avail);
      std::memcpy(buf, s->memory.data() + at, got);
    }
  }
  s->raw_pos += int64_t(got);
  return got;
}

size_t cipher_read(Stream* s, uint8_t* buf, size_t n) {
  if (!s->scram) return raw_read(s, buf, n);
  // Clipping to the header's length keeps any trailing bytes after the ciphered content from being
  // deciphered or returned.
  if (uint64_t(n) > s->scram_left) n = size_t(s->scram_left);
  size_t got = raw_read(s, buf, n);
  // The cipher state advances with each byte in read order, which is why scrambled streams refuse
  // to seek.
  scram_cipher_apply(&s->cipher, buf, got);
  s->scram_left -= got;
  return got;
}

// Refills the decoded buffer; 0 at the end of the content.
size_t fill(Stream* s) {
  // Drops any unconsumed bytes; callers only call fill once out is empty.
  s->out_pos = s->out_len = 0;
  if (!s->gz) {
    s->out_len = cipher_read(s, s->out, sizeof s->out);
    return s->out_len;
  }
  if (s->gz_done) return 0;
  s->z.next_out = s->out;
  s->z.avail_out = sizeof s->out;
  // Loops until inflate produced at least one byte, so a return of 0 only ever means the end of
  // content, never an input refill that happened to give no output.
  while (s->z.avail_out == sizeof s->out) {
    if (s->z.avail_in == 0) {
      size_t n = cipher_read(s, s->in, sizeof s->in);
      if (n == 0) {
        s->gz_done = true;  // truncated deflate data: keep what came out
        break;
      }
      s->z.next_in = s->in;
      s->z.avail_in = unsigned(n);
    }
    int ret = inflate(&s->z, Z_NO_FLUSH);
    // Z_BUF_ERROR only means no progress this round and the loop feeds more input; any other error
    // ends the content, keeping what was already inflated.
    if (ret == Z_STREAM_END || (ret != Z_OK && ret != Z_BUF_ERROR)) {
      s->gz_done = true;
      break;
    }
  }
  // Bytes inflate wrote this call: with 1000 of 4096 output bytes left unused, 3096.
  s->out_len = sizeof s->out - s->z.avail_out;
  return s->out_len;
}

int cipher_getc(Stream* s) {
  uint8_t c;
  return cipher_read(s, &c, 1) == 1 ? c : -1;
}

// Gzip header (RFC 1952) up to the deflate data.
bool gzip_header(Stream* s) {
  // The magic bytes 31 and 139 followed by compression method 8 (deflate).
  if (cipher_getc(s) != 31 || cipher_getc(s) != 139 || cipher_getc(s) != 8) return false;
  int flags = cipher_getc(s);
  if (flags < 0) return false;
  for (int i = 0; i < 6; ++i)  // time, extra flags, system
    if (cipher_getc(s) < 0) return false;
  if (flags & 4) {  // FEXTRA
    int lo = cipher_getc(s), hi = cipher_getc(s);
    if (lo < 0 || hi < 0) return false;
    // The extra field's length is little-endian: lo 5 and hi 1 skip 261 bytes.
    for (int n = lo | (hi << 8); n > 0; --n)
      if (cipher_getc(s) < 0) return false;
  }
  for (int bit : {8, 16}) {  // FNAME, FCOMMENT: zero-terminated
    if (!(flags & bit)) continue;
    int c;
    // Stops on the terminating zero or at end of input; only the -1 of end of input is a failure.
    while ((c = cipher_getc(s)) > 0) {
    }
    if (c < 0) return false;
  }
  if (flags & 2) {  // FHCRC
    if (cipher_getc(s) < 0 || cipher_getc(s) < 0) return false;
  }
  return true;
}

// The scram header is read raw from the container and the gzip header is then read through the
// cipher: deciphering comes before inflation.
bool setup_layers(Stream* s, int flags) {
  if (flags & kStreamScram) {
    uint8_t header[kScramHeaderSize];
    // errno is cleared so a short read at end of file, which sets none, gets its own message.
    errno = 0;
    if (raw_read(s, header, sizeof header) != sizeof header) {
      std::fprintf(stderr, "fread error: %s\n",
                   errno ? std::strerror(errno) : "file shorter than its header");
      return false;
    }
    ScramHeader h;
    if (!scram_parse_header(header, &h) || !scram_cipher_init(&s->cipher, h)) return false;
    s->scram = true;
    s->scram_left = h.length;
  }
  if (flags & kStreamGzip) {
    if (!gzip_header(s)) return false;
    std::memset(&s->z, 0, sizeof s->z);
    // Negative window bits select raw deflate, because gzip_header already consumed the gzip
    // wrapper; the trailer after the deflate data is left unread.
    if (inflateInit2(&s->z, -15) != Z_OK) return false;
    s->gz = true;
    // gz_live lets destroy call inflateEnd only when inflateInit2 succeeded.
    s->gz_live = true;
  }
  return true;
}

// Frees without flushing or renaming; stream_close and stream_abandon do that first.
void destroy(Stream* s) {
  if (s->gz_live) inflateEnd(&s->z);
  if (s->file) std::fclose(s->file);
  delete s;
}

// Opens a regular file for reading without blocking on FIFOs or devices.
FILE* open_regular(const char* path, int64_t* size) {
  // O_NONBLOCK keeps the open from waiting on a FIFO with no writer; it is cleared again once the
  // file is known to be regular.
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  // Back to blocking reads, so fread never returns short just because data is slow.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* f = fdopen(fd, "rb");
  if (!f) {
    ::close(fd);
    return nullptr;
  }
  *size = st.st_size;
  return f;
}

// Temporaries "<name>.tmp<pid>" of a run that was killed while it wrote path:
// nothing else would ever remove them. Those of a process that still runs
// (another instance writing the same file) stay; one of our own pid is
// overwritten by the open that follows.
void remove_stale_temporaries(const std::string& path) {
  // "a/b.cfg" gives dir "a/" and prefix "b.cfg.tmp"; a bare "b.cfg" uses "./".
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  const std::string prefix = path.substr(slash == std::string::npos ? 0 : slash + 1) + ".tmp";
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    // Only names with 1 to 9 characters after the prefix are considered, short enough for stol to
    // parse without overflow.
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 9 ||
        name.compare(0, prefix.size(), prefix) != 0)
      continue;
    if (name.find_first_not_of("0123456789", prefix.size()) != std::string::npos) continue;
    const pid_t pid = pid_t(std::stol(name.substr(prefix.size())));
    // kill with signal 0 only probes: success, or any error other than ESRCH (such as EPERM for
    // another user's process), means the pid may be alive, so its file stays.
    if (pid == getpid() || pid <= 0 || kill(pid, 0) == 0 || errno != ESRCH) continue;
    const std::string full = dir + name;
    struct stat st;
    // lstat rather than stat, so a symlink named like a temporary is not followed and not removed.
    if (lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(full.c_str());
  }
  closedir(d);
}

bool is_regular_or_missing(const char* path) {
  struct stat st;
  // A stat failure, such as a missing path, is accepted here; the open then decides.
  if (stat(path, &st) != 0) return true;
  return S_ISREG(st.st_mode);
}

}  // namespace

bool stream_mode_reads(const char* mode) {
  // E.g. "rb" reads, while "r+" and "wb" write.
  return std::strchr(mode, 'r') && !std::strchr(mode, '+');
}

void make_parent_folders(const char* path) {
  std::string p = path;
  // Starts at 1 so a leading "/" never asks to create the root; "a/b/c.txt" makes "a/" and "a/b/".
  for (size_t i = 1; i < p.size(); ++i) {
    if (p[i] != '/') continue;
    std::string prefix = p.substr(0, i + 1);
    mkdir(prefix.c_str(), 0777);  // exists already, or the open reports it
  }
}

Stream* stream_open_file(const char* path, int64_t offset, int64_t size, int flags) {
  int64_t file_size = 0;
  if (offset < 0) return nullptr;
  FILE* f = open_regular(path, &file_size);
  if (!f) return nullptr;
  Stream* s = new Stream;
  s->file = f;
  s->base = offset;
  s->limit = size;
  // Seekable size is the given size, or whatever follows offset in the file.
  s->plain_size = size >= 0 ? size : file_size - offset;
  // An offset of 0 needs no seek; a failed seek or a bad layer header frees the stream.
  if ((offset > 0 && fseeko(f, off_t(offset), SEEK_SET) != 0) || !setup_layers(s, flags)) {
    destroy(s);
    return nullptr;
  }
  return s;
}

Stream* stream_open_memory(const void* data, size_t size, int flags) {
  Stream* s = new Stream;
  // The bytes are copied, so the caller's buffer may go away once this returns.
  s->memory.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  s->plain_size = int64_t(size);
  if (!setup_layers(s, flags)) {
    destroy(s);
    return nullptr;
  }
  return s;
}

Stream* stream_open_path(const char* path, const char* mode) {
  if (!stream_mode_reads(mode)) {
    make_parent_folders(path);
    if (!is_regular_or_missing(path)) return nullptr;
    FILE* f = std::fopen(path, mode);
    if (!f) return nullptr;
    Stream* s = new Stream;
    s->file = f;
    s->writing = true;
    return s;
  }
  static const struct {
    const char* suffix;
    int flags;
  } kVariants[] = {
      {"", 0}, {".gz", kStreamGzip}, {".scram", kStreamScram}, {".gz.scram", kStreamGzip | kStreamScram}};
  for (const auto& v : kVariants) {
    std::string candidate = std::string(path) + v.suffix;
    // Candidate names of 1024 bytes or more are skipped rather than tried.
    if (candidate.size() >= 1024) continue;
    int64_t size = 0;
    FILE* f = open_regular(candidate.c_str(), &size);
    if (!f) continue;
    // The probe only checks existence and type; stream_open_file reopens the file with the layer
    // flags.
    std::fclose(f);
    // Found: a set-up failure (bad header) fails the open, as a broken file should.
    return stream_open_file(candidate.c_str(), 0, -1, v.flags);
  }
  return nullptr;
}

Stream* stream_open_replace_path(const char* path) {
  make_parent_folders(path);
  if (!is_regular_or_missing(path)) return nullptr;
  remove_stale_temporaries(path);
  // The pid in the name keeps two running instances from sharing a temporary, and is the number
  // remove_stale_temporaries reads back.
  std::string temp = std::string(path) + ".tmp" + std::to_string(getpid());
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return nullptr;
  Stream* s = new Stream;
  s->file = f;
  s->writing = true;
  s->temp_path = temp;
  s->final_path = path;
  return s;
}

int stream_getc(Stream* s) {
  if (s->writing) return -1;
  // Consuming a byte advances pos; stream_peek leaves pos alone.
  if (s->out_pos == s->out_len && fill(s) == 0) return -1;
  ++s->pos;
  return s->out[s->out_pos++];
}

int stream_peek(Stream* s) {
  if (s->writing) return -1;
  if (s->out_pos == s->out_len && fill(s) == 0) return -1;
  return s->out[s->out_pos];
}

char* stream_gets(Stream* s, char* buffer, int n) {
  if (n <= 0) return nullptr;
  int i = 0;
  while (i < n - 1) {
    int c = stream_getc(s);
    if (c < 0) break;
    buffer[i++] = char(c);
    if (c == '\n') break;
  }
  buffer[i] = 0;
  // With n equal to 1 nothing fits, so null is returned even when bytes remain.
  return i > 0 ? buffer : nullptr;
}

size_t stream_read(Stream* s, void* buffer, size_t n) {
  if (s->writing) return 0;
  uint8_t* p = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < n) {
    if (s->out_pos == s->out_len) {
      // Large plain reads skip the decoded buffer.
      if (!s->gz && n - done >= sizeof s->out) {
        size_t got = cipher_read(s, p + done, n - done);
        done += got;
        s->pos += int64_t(got);
        // A zero-byte read ends the loop; a short nonzero read loops to ask for the rest.
        if (got == 0) break;
        continue;
      }
      if (fill(s) == 0) break;
    }
    size_t take = s->out_len - s->out_pos;
    if (take > n - done) take = n - done;
    std::memcpy(p + done, s->out + s->out_pos, take);
    s->out_pos += take;
    done += take;
    s->pos += int64_t(take);
  }
  return done;
}

bool stream_seek(Stream* s, int64_t position) {
  // Ciphered and inflated content carries state tied to its position, so only plain sources seek.
  if (s->writing || s->gz || s->scram) return false;
  // position equal to plain_size is refused, so seeking to the very end fails and an empty source
  // cannot seek at all.
  if (position < 0 || position >= s->plain_size) return false;
  if (s->file && fseeko(s->file, off_t(s->base + position), SEEK_SET) != 0) return false;
  // raw_pos counts from base, so for plain content it equals the content position.
  s->raw_pos = position;
  s->pos = position;
  s->out_pos = s->out_len = 0;
  return true;
}

int64_t stream_tell(Stream* s) {
  return s->pos;
}

bool stream_is_scrambled(Stream* s) {
  return s->scram;
}

int stream_read_int(Stream* s) {
  int v = 0;
  // The minimum int is written as an expression because the literal 2147483648 does not fit in an
  // int before negation.
  return stream_scan(s, "%d", &v) == 1 ? v : int(-2147483647 - 1);
}

void stream_skip_comments(Stream* s) {
  for (;;) {
    int c;
    while ((c = stream_peek(s)) == ' ' || (c >= '\t' && c <= '\r')) stream_getc(s);
    if (c != '#') return;
    // Consumes through the newline; a comment that runs to end of input stops at -1.
    while ((c = stream_getc(s)) >= 0 && c != '\n') {
    }
  }
}

int stream_putc(Stream* s, int c) {
  if (!s->writing) return -1;
  int r = std::fputc(c, s->file);
  // failed stays set, so stream_flush and stream_close report any earlier failed write.
  if (r == EOF) s->failed = true;
  return r;
}

int stream_puts(Stream* s, const char* text) {
  if (!s->writing) return -1;
  int r = std::fputs(text, s->file);
  if (r == EOF) s->failed = true;
  return r;
}

size_t stream_write(Stream* s, const void* buffer, size_t n) {
  if (!s->writing) return 0;
  size_t r = std::fwrite(buffer, 1, n, s->file);
  if (r != n) s->failed = true;
  return r;
}

int stream_printf(Stream* s, const char* format, ...) {
  if (!s->writing) return -1;
  va_list ap;
  va_start(ap, format);
  int r = std::vfprintf(s->file, format, ap);
  va_end(ap);
  if (r < 0) s->failed = true;
  return r;
}

bool stream_flush(Stream* s) {
  if (!s->writing) return true;
  if (std::fflush(s->file) != 0) s->failed = true;
  return !s->failed;
}

bool stream_close(Stream* s) {
  if (!s) return false;
  bool ok = true;
  if (s->writing) {
    // ferror also catches write errors the buffered calls reported only inside the FILE.
    ok = std::fflush(s->file) == 0 && !s->failed && !std::ferror(s->file);
    // Only replacing streams fsync, so the temporary's data is on disk before the rename makes it
    // the file.
    if (!s->temp_path.empty() && ok) ok = fsync(fileno(s->file)) == 0;
    // fclose runs even when ok is already false, so the FILE is always released.
    ok = std::fclose(s->file) == 0 && ok;
    // Cleared so destroy does not close the file a second time.
    s->file = nullptr;
    if (!s->temp_path.empty()) {
      if (ok) ok = std::rename(s->temp_path.c_str(), s->final_path.c_str()) == 0;
      // A failed replacing stream removes its temporary, leaving the old file as it was.
      if (!ok) std::remove(s->temp_path.c_str());
    }
  }
  destroy(s);
  return ok;
}

void stream_abandon(Stream* s) {
  if (!s) return;
  if (s->file) std::fclose(s->file);
  s->file = nullptr;
  if (!s->temp_path.empty()) std::remove(s->temp_path.c_str());
  destroy(s);
}

}  // namespace rv
