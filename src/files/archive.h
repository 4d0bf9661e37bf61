#pragma once
// The ".saf" archive format, read by the file index and written by the data
// tool's packer.
//
// An archive is a text header of lines "<size> <name>\n", ended by the line
// "-\n", followed by the members' bytes in header order. Every header line is at
// most 1023 bytes including its newline.
#include <cstdint>
#include <string>
#include <vector>

namespace rv {

struct Stream;

struct ArchiveMember {
  std::string name;
  int64_t offset = 0;  // from the archive's start
  int64_t size = 0;
};

constexpr int kArchiveLineMax = 1023;

// Reads the header from s (at the archive's start) for an archive of
// archive_size bytes. False for a malformed archive: a line without its newline,
// a line not starting with a size, a negative or overflowing size, an empty
// name, or a member ending past archive_size; *why (when given) then says
// which. Runs of "/" in names collapse.
bool archive_read_header(Stream* s, int64_t archive_size, std::vector<ArchiveMember>* out,
                         const char** why = nullptr);
// The same for the archive file at path.
bool archive_read(const char* path, std::vector<ArchiveMember>* out, const char** why = nullptr);

// Header text for members of the given names and sizes; false when a name
// cannot be stored (empty, or its line would be too long or contain a newline).
bool archive_header(const std::vector<ArchiveMember>& members, std::string* out);
// Writes a whole archive of (name, bytes) members to path, replacing any old
// file only once everything is written.
bool archive_write(const char* path, const std::vector<std::pair<std::string, std::string>>& members);

}  // namespace rv
