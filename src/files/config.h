#pragma once
// The "config" file in the home folder: the general settings, the setup block
// and the key bindings as "key=value" lines.
//
// The core is text in, text out (config_parse, config_format) over the one
// settings instance; config_read and config_write are the thin file shells.
#include <optional>
#include <string>
#include <string_view>

namespace rv {

constexpr const char* kConfigFile = "@config";
// Longest piece the reader takes at a time; a longer line is read as several.
constexpr size_t kConfigLineMax = 1023;

// Calls pair(key, value) for every piece of text that holds "=", splitting it
// as the file is read: pieces end after a newline or at kConfigLineMax bytes;
// a piece stops at a NUL byte. The key is the text before the first "="; the
// value is the rest without trailing carriage returns and newlines. Used for
// setup files too.
template <typename F>
void config_for_each_pair(std::string_view text, F&& pair);

// Offers the pair to setup_apply, then to the general keys (exact,
// case-sensitive). False when the key is unknown.
bool config_apply(const char* key, const char* value);
// Applies every recognised line of text.
void config_parse(std::string_view text);
// The whole file for the current settings.
std::string config_format();

// Reads kConfigFile if it exists and applies it; a missing file leaves the
// defaults and says nothing.
void config_read();
// Replaces kConfigFile with config_format's text. A failure leaves the old
// file in place (false) and shows no message.
bool config_write();

// The file access of the shells: the whole file (none when it cannot be read),
// and a replacement written under a temporary name and renamed over the old
// one, so a crash while writing never loses the settings.
std::optional<std::string> config_file_load(const char* name);
bool config_file_store(const char* name, const std::string& text);

// ---------------------------------------------------------------- template

namespace config_detail {
void split_pair(std::string& piece, const char** key, const char** value);
}

template <typename F>
void config_for_each_pair(std::string_view text, F&& pair) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string_view::npos ? text.size() : end + 1;
    if (end - at > kConfigLineMax) end = at + kConfigLineMax;
    std::string piece(text.substr(at, end - at));
    at = end;
    piece.resize(std::char_traits<char>::length(piece.c_str()));
    const char *key, *value;
    config_detail::split_pair(piece, &key, &value);
    if (key) pair(key, value);
  }
}

}  // namespace rv
