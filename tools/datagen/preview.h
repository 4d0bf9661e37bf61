#pragma once
// A small software rasteriser for looking at the generated models without the
// game: textured, lit, with the chrome meshes added from a sky gradient. Faces
// seen from behind show magenta, so that wrongly wound triangles stand out.
#include <vector>

#include "image_out.h"
#include "mesh_build.h"
#include "render/model/model.h"

namespace rv::datagen {

struct PreviewItem {
  const Model* model = nullptr;
  Xform place;                     // model to world
  const Image* texture = nullptr;  // none: white
};

struct PreviewCamera {
  Vec3 eye, target;
  double fov_degrees = 40;
};

// Draws the items into a picture of the given size (RGB).
Image preview_render(const std::vector<PreviewItem>& items, const PreviewCamera& camera, int width,
                     int height, bool show_backfaces = true);

// Copies a picture into a larger one at (x, y).
void preview_paste(Image& sheet, const Image& tile, int x, int y);

}  // namespace rv::datagen
