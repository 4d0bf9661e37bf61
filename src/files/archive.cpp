#include "files/archive.h"

#include <sys/stat.h>

#include <cstring>

#include "files/stream.h"

namespace rv {
namespace {

std::string collapse_slashes(const char* name, size_t len) {
  std::string out;
  out.reserve(len);
  for (size_t i = 0; i < len; ++i) {
    if (name[i] == '/' && !out.empty() && out.back() == '/') continue;
    out += name[i];
  }
  return out;
}

bool is_space(int c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

bool archive_read_header(Stream* s, int64_t archive_size, std::vector<ArchiveMember>* out, const char** why) {
  const char* unused;
  if (!why) why = &unused;
  out->clear();
  char line[kArchiveLineMax + 1];
  int64_t header_size = 0;
  std::vector<ArchiveMember> members;
  for (;;) {
    int len = 0;
    int c = -1;
    while (len < kArchiveLineMax && (c = stream_getc(s)) >= 0) {
      line[len++] = char(c);
      if (c == '\n') break;
    }
    if (len == 0 || line[len - 1] != '\n') {
      *why = len == kArchiveLineMax ? "header line too long" : "header ends before its \"-\" line";
      return false;
    }
    header_size += len;
    line[len - 1] = 0;
    if (len == 2 && line[0] == '-') break;
    // "<optional space><optional sign><digits><one separator><name>"
    const char* p = line;
    while (is_space(*p)) ++p;
    bool neg = false;
    if (*p == '+' || *p == '-') neg = *p++ == '-';
    if (*p < '0' || *p > '9') {
      *why = "header line without a size";
      return false;
    }
    int64_t size = 0;
    while (*p >= '0' && *p <= '9') {
      const int digit = *p++ - '0';
      size = size > (INT64_MAX - 9) / 10 ? INT64_MAX : size * 10 + digit;
      if (size > archive_size) {  // cannot fit; also stops overflow
        *why = "member larger than the archive";
        return false;
      }
    }
    if (neg && size != 0) {
      *why = "negative member size";
      return false;
    }
    size_t name_len = *p == 0 ? 0 : size_t(line + len - 1 - (p + 1));
    if (name_len == 0) {
      *why = "member without a name";
      return false;
    }
    ++p;
    members.push_back({collapse_slashes(p, name_len), 0, size});
  }
  int64_t at = header_size;
  for (ArchiveMember& m : members) {
    // Both terms are at most archive_size, so the sum cannot overflow.
    if (m.size > archive_size - at) {
      *why = "members run past the end of the archive";
      return false;
    }
    m.offset = at;
    at += m.size;
  }
  *out = std::move(members);
  return true;
}

bool archive_read(const char* path, std::vector<ArchiveMember>* out, const char** why) {
  const char* unused;
  if (!why) why = &unused;
  *why = "cannot be read";
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  Stream* s = stream_open_file(path, 0, -1, 0);
  if (!s) return false;
  bool ok = archive_read_header(s, int64_t(st.st_size), out, why);
  stream_close(s);
  return ok;
}

bool archive_header(const std::vector<ArchiveMember>& members, std::string* out) {
  out->clear();
  for (const ArchiveMember& m : members) {
    std::string line = std::to_string(m.size) + " " + m.name + "\n";
    if (m.size < 0 || m.name.empty() || m.name.find('\n') != std::string::npos ||
        line.size() > size_t(kArchiveLineMax))
      return false;
    *out += line;
  }
  *out += "-\n";
  return true;
}

bool archive_write(const char* path, const std::vector<std::pair<std::string, std::string>>& members) {
  std::vector<ArchiveMember> list;
  for (const auto& [name, bytes] : members) list.push_back({name, 0, int64_t(bytes.size())});
  std::string header;
  if (!archive_header(list, &header)) return false;
  Stream* s = stream_open_replace_path(path);
  if (!s) return false;
  stream_write(s, header.data(), header.size());
  for (const auto& m : members) stream_write(s, m.second.data(), m.second.size());
  return stream_close(s);
}

}  // namespace rv
