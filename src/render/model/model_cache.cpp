#include "render/model/model_cache.h"

#include <strings.h>

#include <cmath>
#include <optional>
#include <string>

#include "files/files.h"
#include "files/named_file.h"
#include "files/settings.h"
#include "files/stream.h"
#include "sys/log.h"

namespace rv {
namespace {

struct Cache {
  std::vector<std::unique_ptr<Model>> models;
  int generation = 0;
};
Cache g;

// Puts a level-of-detail model into the chain after every model used from a
// nearer or equal distance.
void insert_lod(Model& base, std::unique_ptr<Model> lod) {
  std::unique_ptr<Model>* at = &base.lod_next;
  while (*at && (*at)->lod_distance <= lod->lod_distance) at = &(*at)->lod_next;
  lod->lod_next = std::move(*at);
  *at = std::move(lod);
}

}  // namespace

std::unique_ptr<Model> model_load(const char* name) {
  std::optional<std::string> bytes = file_to_string(name);
  if (!bytes) return nullptr;
  auto m = std::make_unique<Model>();
  std::vector<std::string> warnings;
  const bool ok = jm_parse(*bytes, name, m.get(), &warnings);
  for (const std::string& w : warnings) log("%s\n", w.c_str());
  if (!ok) {
    // Whatever stood on it would vanish without a word.
    file_warningf(name, "Warning: can't read model '%.200s'", name);
    return nullptr;
  }
  return m;
}

Model* model_get(const char* name) {
  for (const std::unique_ptr<Model>& m : g.models) {
    if (m->name == name) {
      m->generation = g.generation;
      return m.get();
    }
    if (strcasecmp(m->name.c_str(), name) == 0) {
      log("Warning: case mismatch on '%.900s'\n", name);
      m->generation = g.generation;
      return m.get();
    }
  }
  std::unique_ptr<Model> m = model_load(name);
  if (!m) return nullptr;
  m->generation = g.generation;
  for (const LodFile& f : model_lod_files(name, file_index())) {
    std::unique_ptr<Model> lod = model_load(f.name.c_str());
    if (!lod) continue;
    lod->lod_distance = std::ldexp(1.0f, f.level);
    insert_lod(*m, std::move(lod));
  }
  g.models.push_back(std::move(m));
  return g.models.back().get();
}

int model_generation() {
  return g.generation;
}

void model_generation_advance() {
  ++g.generation;
}

std::vector<std::unique_ptr<Model>> model_cache_take_stale(bool all, bool verbose) {
  std::vector<std::unique_ptr<Model>> out;
  for (size_t i = g.models.size(); i-- > 0;) {
    Model& m = *g.models[i];
    if (!all && (m.generation == 0 || m.generation == g.generation)) continue;
    if (verbose) log("deleting model %.900s\n", m.name.c_str());
    out.push_back(std::move(g.models[i]));
    g.models.erase(g.models.begin() + std::ptrdiff_t(i));
  }
  if (all) g.models.shrink_to_fit();
  return out;
}

int model_cache_size() {
  return int(g.models.size());
}

bool model_needs_chrome_pass(const Model* m) {
  return m && m->has_chrome && detail_values().reflections_on;
}

bool model_write_pov(const Model& m, Stream* s) {
  const std::string text = model_pov_text(m);
  return stream_write(s, text.data(), text.size()) == text.size();
}

}  // namespace rv
