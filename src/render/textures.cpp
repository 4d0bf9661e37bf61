#include "render/textures.h"

#include <strings.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "files/files.h"
#include "files/named_file.h"
#include "files/settings.h"
#include "render/core/anim.h"
#include "render/core/image_codec.h"
#include "render/gl_caps.h"
#include "render/gl_funcs.h"
#include "render/text.h"
#include "sys/log.h"
#include "sys/messages.h"

namespace rv {
namespace {

// What a link file resolves to while its target loads, so that a link that
// leads back to itself ends at a plain picture.
const char* const kLinkPlaceholder = "@colors/white.png";
// Links to links to links: a chain this long is a mistake in the data.
constexpr int kMaxLinkDepth = 16;

struct TextureEntry {
  unsigned id = 0;
  int stamp = 0;
  uint64_t size = 0;
  bool has_info = false;
  std::string info;
  std::string name;
};

struct ImageEntry {
  std::unique_ptr<ImageChain> image;
  int stamp = 0;
  uint64_t size = 0;
  std::string name;
};

struct Alias {
  std::string link, target;
};

struct Anim {
  unsigned id = 0;
  int current = 0;  // frame image now in the texture
  int tics_per_step = 1;
  int loop = 0;
  int64_t start_tic = 0;
  bool stopped = false;
  std::vector<ImageChain> frames;
  std::vector<int> sequence;
  ImageChain custom;  // the painted frame, allocated on first use
  bool custom_begun = false;
};

struct State {
  std::vector<TextureEntry> textures;
  std::vector<ImageEntry> images;
  std::vector<Alias> aliases;
  std::vector<Anim> anims;
  std::vector<std::string> following;  // the links being followed, outermost first
  int generation = 0;
  uint64_t memory = 0;
  State() { textures.reserve(16); }
};

State g;

bool gl_ready() {
  return render_gl_ready();
}

// Drops a leading "!"; true when there was one.
bool strip_bang(std::string& name) {
  if (name.empty() || name[0] != '!') return false;
  name.erase(0, 1);
  return true;
}

const Alias* alias_find(const std::string& link) {
  for (const Alias& a : g.aliases)
    if (a.link == link) return &a;
  return nullptr;
}

void alias_set(const std::string& link, const std::string& target) {
  for (Alias& a : g.aliases)
    if (a.link == link) {
      a.target = target;
      return;
    }
  g.aliases.push_back({link, target});
}

void alias_erase(const std::string& link) {
  g.aliases.erase(
      std::remove_if(g.aliases.begin(), g.aliases.end(), [&](const Alias& a) { return a.link == link; }),
      g.aliases.end());
}

// A cache hit: the exact name, or the name in other letter case (warned).
template <typename Entry>
Entry* cache_find(std::vector<Entry>& list, const std::string& name) {
  for (Entry& e : list) {
    if (e.name == name) return &e;
    if (strcasecmp(e.name.c_str(), name.c_str()) == 0) {
      show_messagef("Warning: case mismatch on '%.900s'", name.c_str());
      return &e;
    }
  }
  return nullptr;
}

template <typename Entry>
void restamp(Entry& e) {
  if (e.stamp != 0 && e.stamp != g.generation) {
    e.stamp = g.generation;
    g.memory += e.size;
  }
}

int level_skip() {
  return detail_values().model_texture_skip;
}

// Sets up the filters of the bound texture: clamped axes take clamp-to-edge
// where the driver has it.
void set_wrap_and_filters(int flags) {
  const RenderGl& gl = rgl();
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (flags & kTextureRepeatS) ? GL_REPEAT : GL_CLAMP);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (flags & kTextureRepeatT) ? GL_REPEAT : GL_CLAMP);
  for (int i = 0; i < 64 && gl.GetError() != GL_NO_ERROR; ++i) {
  }
  if (!(flags & kTextureRepeatS)) gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  if (!(flags & kTextureRepeatT)) gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  const bool old_driver = gl.GetError() != GL_NO_ERROR;
  const bool mip = !(flags & kTextureNoMipmaps);
  GLint min_filter;
  if (old_driver)
    min_filter = mip ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
  else
    min_filter = mip ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

GLenum pixel_format(int channels) {
  return channels == 4 ? GL_RGBA : channels == 3 ? GL_RGB : GL_LUMINANCE;
}

// Uploads every level of chain (level 0 only when asked) into the bound
// texture with TexSubImage2D.
void upload_levels(const ImageChain& chain) {
  const RenderGl& gl = rgl();
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const int levels = chain.full_chain ? chain_level_count(chain.width, chain.height) : 1;
  for (int k = 0; k < levels; ++k) {
    int w, h;
    chain_level_size(chain.width, chain.height, k, &w, &h);
    gl.TexSubImage2D(GL_TEXTURE_2D, k, 0, 0, w, h, pixel_format(chain.channels), GL_UNSIGNED_BYTE,
                     chain.level(k));
  }
}

Anim* anim_of(unsigned id) {
  for (Anim& a : g.anims)
    if (a.id == id) return &a;
  return nullptr;
}

// ---- reading files

struct Decoded {
  ImageChain chain;
  bool has_info = false;
  std::string info;
  bool compress = false;
};

std::optional<std::string> read_file(const std::string& name) {
  return file_to_string(name.c_str());
}

// A PNG with its info text (and the ".info" side file) and its mip tags.
bool read_png(const std::string& name, const std::string& bytes, Decoded* out, std::string* error) {
  ImageChain picture;
  std::string info;
  if (!png_decode(bytes, &picture, &info, error)) return false;
  if (std::optional<std::string> side = read_file(name + ".info")) info += *side;
  const PngTags tags = png_info_tags(info);
  const int mip_flags = tags.mip_max_alpha ? kMipMaxAlpha : 0;
  if (tags.mip_custom) {
    if (!chain_from_custom_layout(picture, mip_flags, &out->chain)) {
      show_messagef("Warning: Invalid height for custom MIP map in '%.950s'", name.c_str());
      chain_build(picture, mip_flags);
      out->chain = std::move(picture);
    }
  } else {
    chain_build(picture, mip_flags);
    out->chain = std::move(picture);
  }
  out->has_info = !info.empty();
  out->info = std::move(info);
  out->compress = tags.compress;
  const int setting = detail_values().texture_compression;  // 0 No, 1 Yes, 2 Always
  if (setting == 0) out->compress = false;
  if (setting == 2) out->compress = true;
  return true;
}

// J7, J6, PPM or PNG into a chain with its levels built; a reader that fails
// falls through to the PNG reader. out_channels 4 widens RGB.
bool read_picture(const std::string& name, const std::string& bytes, ImageFormat format, int out_channels,
                  Decoded* out, std::string* error) {
  bool ok = false;
  switch (format) {
    case ImageFormat::kJ7:
    case ImageFormat::kJ6:
      ok = j_decode(bytes, out_channels, &out->chain, error);
      break;
    case ImageFormat::kPpm:
      ok = ppm_decode(bytes, &out->chain, error);
      break;
    default:
      return read_png(name, bytes, out, error);
  }
  if (ok) {
    chain_build(out->chain, 0);
    return true;
  }
  std::string png_error;
  return read_png(name, bytes, out, &png_error);
}

unsigned texture_load(const char* requested, int depth);

unsigned load_link(const std::string& name, const std::string& bytes, int depth) {
  std::string target;
  if (!link_decode(bytes, &target) ||
      !resolve_named_file(target, name, &target, NamedFileCheck::kWarnIfMissing))
    return 0;
  if (depth >= kMaxLinkDepth) {
    file_warningf(name, "Warning: link '%.200s' leads through too many links", name.c_str());
    return 0;
  }

  alias_set(name, kLinkPlaceholder);
  g.following.push_back(name);
  const unsigned id = texture_load(target.c_str(), depth + 1);
  g.following.pop_back();
  if (const char* loaded = texture_name(id))
    alias_set(name, loaded);
  else
    alias_erase(name);
  return id;
}

unsigned load_anim(const std::string& name, const std::string& bytes, int flags) {
  AnimFile file;
  std::string error;
  // The frames an animation names are resolved on its behalf.
  auto read_frame = [&](const std::string& frame) -> std::optional<std::string> {
    std::string resolved;
    if (!resolve_named_file(frame, name, &resolved)) return std::nullopt;
    return read_file(resolved);
  };
  if (!anim_decode(bytes, read_frame, &file, &error)) {
    show_message(error.c_str());
    return 0;
  }
  const int first = file.sequence.front();
  const unsigned id = texture_create(file.frames[size_t(first)], flags);
  if (!id) return 0;
  Anim a;
  a.id = id;
  a.current = first;
  a.tics_per_step = file.tics_per_step;
  a.loop = file.loop;
  a.frames = std::move(file.frames);
  a.sequence = std::move(file.sequence);
  g.anims.push_back(std::move(a));
  return id;
}

unsigned texture_load(const char* requested, int depth) {
  if (!requested) return 0;
  std::string name = requested;
  const bool no_skip = strip_bang(name);
  if (std::find(g.following.begin(), g.following.end(), name) != g.following.end())
    file_warningf(name, "Warning: link '%.200s' leads back to itself", name.c_str());
  if (const Alias* a = alias_find(name)) name = a->target;

  if (TextureEntry* e = cache_find(g.textures, name)) {
    restamp(*e);
    return e->id;
  }
  if (!gl_ready()) return 0;
  std::optional<std::string> bytes = read_file(name);
  if (!bytes) {
    if (log_verbosity() >= 1) show_messagef("Can't open texture \"%.900s\"", name.c_str());
    return 0;
  }
  const uint64_t memory_before = g.memory;
  const int flags = texture_name_flags(name);
  const ImageFormat format = image_format_of(*bytes);
  if (format == ImageFormat::kLink) return load_link(name, *bytes, depth);

  unsigned id = 0;
  Decoded d;
  if (format == ImageFormat::kAnim) {
    id = load_anim(name, *bytes, flags);
  } else {
    std::string error;
    if (!read_picture(name, *bytes, format, 0, &d, &error)) {
      file_warningf(name, "Can't read texture '%.200s': %.200s", name.c_str(), error.c_str());
      return 0;
    }
    const int read_w = d.chain.width, read_h = d.chain.height;
    id = texture_from_levels(std::move(d.chain), no_skip ? 0 : level_skip(),
                             flags | (d.compress ? kTextureCompress : 0), name.c_str());
    if (!is_power_of_two(read_w) || !is_power_of_two(read_h))
      show_messagef("Warning: Non power of 2 texture '%.950s'", name.c_str());
  }
  if (!id) return 0;
  TextureEntry e;
  e.id = id;
  e.stamp = g.generation;
  e.size = g.memory - memory_before;
  e.has_info = d.has_info;
  e.info = std::move(d.info);
  e.name = name;
  g.textures.push_back(std::move(e));
  return id;
}

}  // namespace

int texture_name_flags(const std::string& name) {
  int flags = 0;
  if (name.find("-hrepeat.") != std::string::npos) flags |= kTextureRepeatS;
  if (name.find("-vrepeat.") != std::string::npos) flags |= kTextureRepeatT;
  if (name.find("-repeat.") != std::string::npos) flags |= kTextureRepeatS | kTextureRepeatT;
  return flags;
}

unsigned texture_get(const char* name) {
  return texture_load(name, 0);
}

const ImageChain* image_get(const char* requested) {
  if (!requested) return nullptr;
  std::string name = requested;
  const bool no_skip = strip_bang(name);
  if (ImageEntry* e = cache_find(g.images, name)) {
    restamp(*e);
    return e->image.get();
  }
  std::optional<std::string> bytes = read_file(name);
  if (!bytes) {
    if (log_verbosity() >= 1) show_messagef("Can't open texture \"%.900s\"", name.c_str());
    return nullptr;
  }
  const ImageFormat format = image_format_of(*bytes);
  if (format == ImageFormat::kLink || format == ImageFormat::kAnim || format == ImageFormat::kPgm) {
    log("Can't read image '%.900s': not a picture\n", name.c_str());
    return nullptr;
  }
  Decoded d;
  std::string error;
  if (!read_picture(name, *bytes, format, 4, &d, &error)) {
    log("Can't read image '%.900s': %s\n", name.c_str(), error.c_str());
    return nullptr;
  }
  cpu_image_prepare(d.chain, no_skip ? 0 : level_skip(), 0);
  ImageEntry e;
  e.image = std::make_unique<ImageChain>(chain_widen_rgba(d.chain));
  e.stamp = g.generation;
  e.size = uint64_t(e.image->width) * uint64_t(e.image->height) * 4;
  e.name = name;
  g.images.push_back(std::move(e));
  return g.images.back().image.get();
}

const char* texture_name(unsigned id) {
  if (!id) return nullptr;
  for (const TextureEntry& e : g.textures)
    if (e.id == id) return e.name.c_str();
  return nullptr;
}

const char* texture_info(unsigned id) {
  if (!id) return nullptr;
  for (const TextureEntry& e : g.textures)
    if (e.id == id) return e.has_info ? e.info.c_str() : nullptr;
  return nullptr;
}

const char* image_name(const ImageChain* image) {
  for (const ImageEntry& e : g.images)
    if (e.image.get() == image) return e.name.c_str();
  return nullptr;
}

unsigned texture_create(const ImageChain& chain, int flags) {
  if (!gl_ready() || chain.width < 1 || chain.height < 1) return 0;
  const RenderGl& gl = rgl();
  const GLenum format = pixel_format(chain.channels);
  GLenum internal = format;
  const bool compressed = (flags & kTextureCompress) && gl_caps().version_major > 1 && chain.channels >= 3;
  if (compressed) internal = chain.channels == 4 ? GL_COMPRESSED_RGBA_ARB : GL_COMPRESSED_RGB_ARB;
  if (!chain.full_chain) flags |= kTextureNoMipmaps;

  GLuint id = 0;
  gl.GenTextures(1, &id);
  if (!id) return 0;
  gl.BindTexture(GL_TEXTURE_2D, id);
  set_wrap_and_filters(flags);
  float border[4];
  chain_border_colour(chain, border);
  gl.TexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const int levels = (flags & kTextureNoMipmaps) ? 1 : chain_level_count(chain.width, chain.height);
  for (int k = 0; k < levels; ++k) {
    int w, h;
    chain_level_size(chain.width, chain.height, k, &w, &h);
    gl.TexImage2D(GL_TEXTURE_2D, k, GLint(internal), w, h, 0, format, GL_UNSIGNED_BYTE, chain.level(k));
    GLint size = 0;
    if (compressed) gl.GetTexLevelParameteriv(GL_TEXTURE_2D, k, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &size);
    g.memory += size > 0 ? uint64_t(size) : uint64_t(w) * uint64_t(h) * uint64_t(chain.channels);
  }
  gl.BindTexture(GL_TEXTURE_2D, 0);
  return id;
}

unsigned texture_from_levels(ImageChain chain, int skip, int flags, const char* name) {
  if (!chain.full_chain) return texture_create(chain, flags | kTextureNoMipmaps);
  const LevelsPrepared r = texture_levels_prepare(chain, skip);
  if (r.reduced > 0 && name)
    show_messagef("%.64s reduced to %dx%d (originally %dx%d)", name, chain.width, chain.height,
                  r.before_reduce_w, r.before_reduce_h);
  return texture_create(chain, flags);
}

void plate_from_coverage(ImageChain& img, const uint8_t fg[3], const uint8_t bg[3]) {
  if (img.channels != 4) return;
  uint8_t* p = img.level(0);
  const size_t n = size_t(img.width) * size_t(img.height);
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c)
      p[i * 4 + size_t(c)] = uint8_t(bg[c] + (fg[c] - bg[c]) * p[i * 4 + size_t(c)] / 255);
  chain_build(img, 0);
  const int levels = chain_level_count(img.width, img.height);
  for (int k = 0; k < levels; ++k) {
    int w, h;
    chain_level_size(img.width, img.height, k, &w, &h);
    uint8_t* level = img.level(k);
    auto edge = [&](int x, int y) {
      uint8_t* q = level + (size_t(y) * size_t(w) + size_t(x)) * 4;
      q[0] = q[1] = q[2] = 255;
      q[3] = 0;
    };
    for (int x = 0; x < w; ++x) {
      edge(x, 0);
      edge(x, h - 1);
    }
    for (int y = 0; y < h; ++y) {
      edge(0, y);
      edge(w - 1, y);
    }
  }
}

unsigned texture_from_text(const char* text, int width, int height, const uint8_t foreground[3],
                           const uint8_t background[3]) {
  ImageChain chain;
  if (!plate_coverage(text, width, height, &chain)) return 0;
  plate_from_coverage(chain, foreground, background);
  return texture_create(chain, 0);
}

void texture_animate(int64_t tic) {
  if (!gl_ready()) return;
  for (Anim& a : g.anims) {
    if (a.stopped) continue;
    const int step = anim_step_at(tic, a.start_tic, a.tics_per_step, int(a.sequence.size()), a.loop != 0);
    const int frame = a.sequence[size_t(step)];
    if (frame == a.current) continue;
    rgl().BindTexture(GL_TEXTURE_2D, a.id);
    upload_levels(a.frames[size_t(frame)]);
    rgl().BindTexture(GL_TEXTURE_2D, 0);
    a.current = frame;
  }
}

void anim_start(unsigned id, int64_t tic) {
  if (Anim* a = anim_of(id)) {
    a->start_tic = tic;
    a->stopped = false;
  }
}

void anim_stop(unsigned id) {
  if (Anim* a = anim_of(id)) a->stopped = true;
}

int custom_frame_begin(unsigned id) {
  Anim* a = anim_of(id);
  if (!a) return 0;
  const ImageChain& f = a->frames.front();
  if (a->custom.pixels.empty()) a->custom = chain_alloc(f.width, f.height, f.channels);
  std::fill_n(a->custom.level(0), size_t(f.width) * size_t(f.height) * size_t(f.channels), uint8_t(0));
  a->custom_begun = true;
  return 1;
}

int custom_frame_paste(unsigned id, int frame, double sx, double sy, double dx, double dy, double sw,
                       double sh) {
  Anim* a = anim_of(id);
  if (!a || !a->custom_begun || frame < 0 || frame >= int(a->frames.size())) return 0;
  return frame_paste(a->custom, a->frames[size_t(frame)], sx, sy, dx, dy, sw, sh) ? 1 : 0;
}

int custom_frame_end(unsigned id) {
  Anim* a = anim_of(id);
  if (!a || !a->custom_begun) return 0;
  chain_build(a->custom, 0);
  a->custom_begun = false;
  if (gl_ready()) {
    rgl().BindTexture(GL_TEXTURE_2D, a->id);
    upload_levels(a->custom);
    rgl().BindTexture(GL_TEXTURE_2D, 0);
  }
  return 1;
}

void textures_purge(bool all) {
  auto stale = [&](int stamp) { return all || (stamp != 0 && stamp != g.generation); };
  for (size_t i = g.textures.size(); i-- > 0;) {
    TextureEntry& e = g.textures[i];
    if (!stale(e.stamp)) continue;
    if (log_verbosity() >= 1) log("deleting tid %u (%.900s)\n", e.id, e.name.c_str());
    if (gl_ready()) rgl().DeleteTextures(1, &e.id);
    g.textures.erase(g.textures.begin() + std::ptrdiff_t(i));
  }
  for (size_t i = g.images.size(); i-- > 0;) {
    if (!stale(g.images[i].stamp)) continue;
    if (log_verbosity() >= 1) log("deleting image %.900s\n", g.images[i].name.c_str());
    g.images.erase(g.images.begin() + std::ptrdiff_t(i));
  }
  for (size_t i = g.anims.size(); i-- > 0;) {
    const unsigned id = g.anims[i].id;
    if (texture_name(id)) continue;
    if (log_verbosity() >= 1) log("deleting anim %d for tid %u\n", int(i), id);
    g.anims.erase(g.anims.begin() + std::ptrdiff_t(i));
  }
  if (all) {
    std::vector<TextureEntry>().swap(g.textures);
    std::vector<ImageEntry>().swap(g.images);
    std::vector<Anim>().swap(g.anims);
    std::vector<Alias>().swap(g.aliases);
    g.textures.reserve(16);
  }
}

int texture_generation() {
  return g.generation;
}

void texture_generation_advance() {
  ++g.generation;
}

uint64_t texture_memory() {
  return g.memory;
}

void texture_memory_clear() {
  g.memory = 0;
}

bool image_load_rgba(const char* name, ImageChain* out) {
  if (!name) return false;
  std::optional<std::string> bytes = read_file(name);
  if (!bytes) return false;
  const ImageFormat format = image_format_of(*bytes);
  if (format != ImageFormat::kPng && format != ImageFormat::kJ6 && format != ImageFormat::kJ7) return false;
  Decoded d;
  std::string error;
  if (!read_picture(name, *bytes, format, 4, &d, &error)) {
    log("Can't read picture '%.900s': %s\n", name, error.c_str());
    return false;
  }
  *out = chain_widen_rgba(d.chain);
  return true;
}

bool png_write_rgb(const char* name, const uint8_t* rgb, int width, int height) {
  std::string bytes;
  if (!png_encode(rgb, width, height, 3, {}, &bytes)) return false;
  Stream* s = stream_open_replace(name);
  if (!s) return false;
  if (stream_write(s, bytes.data(), bytes.size()) != bytes.size()) {
    stream_abandon(s);
    return false;
  }
  return stream_close(s);
}

void textures_reset() {
  g = State();
}

}  // namespace rv
