// A track's "desc" and the track list it names, from untrusted bytes: the long
// name is one line no longer than its limit, and the list sorts by it.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "track/track.h"

namespace {

int compare_nocase(const std::string& a, const std::string& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const int x = std::tolower(static_cast<unsigned char>(a[i])),
              y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x - y;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string name = rv::desc_long_name(bytes);
  if (name.size() > rv::kLongNameMax ||
      name.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    abort();

  // Each line as an index path, each key's long name the desc of what follows it.
  std::vector<std::string> paths;
  for (size_t at = 0; at < bytes.size();) {
    size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    paths.emplace_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  rv::TrackList list;
  for (const std::string& key : rv::track_keys_from_paths(paths)) {
    list.track_keys.push_back(key);
    list.long_names.push_back(rv::desc_long_name(bytes.substr(key.size() % (bytes.size() + 1))));
  }
  rv::sort_track_list(list);
  for (size_t i = 1; i < list.long_names.size(); ++i)
    if (compare_nocase(list.long_names[i - 1], list.long_names[i]) > 0) abort();
  return 0;
}
