#pragma once
// The model cache: every model loaded by name, kept while the current track
// needs it. A race reset that loads a different track advances the generation;
// models not requested since then are purged.
//
// The cache holds no GL state. Meshes carry the name of their compiled display
// list; the drawing layer compiles them, and its purge takes the stale models
// from model_cache_take_stale and deletes their lists before freeing them.
#include <memory>
#include <vector>

#include "render/model/model.h"

namespace rv {

struct Stream;

// The cached model of a name, or the model loaded from the data (with its
// level-of-detail chain for data-home names); null when the file is missing or
// not a model. An entry matched only without case logs a warning and is
// returned. Either way the model is marked as used in the current generation.
Model* model_get(const char* name);

// Reads a model file outside the cache (no level-of-detail chain); warnings go
// to the log. Null when it cannot be read.
std::unique_ptr<Model> model_load(const char* name);

int model_generation();
void model_generation_advance();

// Removes from the cache, newest first, every model when all is set, else every
// one whose generation is neither 0 (start-up) nor the current one, and hands
// them over ("deleting model <name>" logged when verbose).
std::vector<std::unique_ptr<Model>> model_cache_take_stale(bool all, bool verbose);
int model_cache_size();

// True when reflections are on and the model has chrome meshes.
bool model_needs_chrome_pass(const Model* m);

// Writes the POV-Ray text of a model (the editor's scene export).
bool model_write_pov(const Model& m, Stream* s);

}  // namespace rv
