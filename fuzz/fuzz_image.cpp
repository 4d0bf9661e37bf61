// Image files from untrusted bytes: every decoder (PNG, PPM, PGM, J6, J7,
// ".seq", link files) must refuse or decode cleanly, and what it decodes must
// go through the software steps before upload without leaving the chain.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "render/core/anim.h"
#include "render/core/image.h"
#include "render/core/image_codec.h"

namespace {

// The decoders run with the game's own limits, so that a header that
// promises more than its data fills shows as memory the fuzzer sees.
const rv::ImageLimits kLimits{};
// The software steps are the same at any size: above this they would only
// take the fuzzer's time.
constexpr int64_t kPipelinePixels = int64_t{1} << 20;

void check(const rv::ImageChain& img) {
  if (img.width < 1 || img.height < 1 || img.width > kLimits.max_side || img.height > kLimits.max_side)
    abort();
  const int64_t want = img.full_chain ? rv::chain_byte_size(img.width, img.height, img.channels)
                                      : int64_t(img.width) * img.height * img.channels;
  if (want < 0 || int64_t(img.pixels.size()) != want) abort();
}

void pipelines(rv::ImageChain img, int mip_flags) {
  check(img);
  if (!img.full_chain || int64_t(img.width) * img.height > kPipelinePixels) return;
  rv::chain_build(img, mip_flags);
  rv::ImageChain custom;
  if (rv::chain_from_custom_layout(img, mip_flags, &custom)) check(custom);
  rv::ImageChain cpu = img;
  rv::cpu_image_prepare(cpu, 1, rv::kAnimFramePixels);
  check(cpu);
  rv::texture_levels_prepare(img, 1);
  check(img);
  if (!rv::is_power_of_two(img.width) || !rv::is_power_of_two(img.height)) abort();
  float border[4];
  rv::chain_border_colour(img, border);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string error, info;
  rv::ImageChain img;
  rv::image_format_of(bytes);
  if (rv::ppm_decode(bytes, &img, &error, kLimits)) pipelines(img, 0);
  if (rv::pgm_decode(bytes, &img, &error, kLimits)) check(img);
  for (int channels : {0, 3, 4})
    if (rv::j_decode(bytes, channels, &img, &error, kLimits))
      pipelines(img, channels == 4 ? rv::kMipMaxAlpha : 0);
  if (rv::png_decode(bytes, &img, &info, &error, kLimits)) {
    rv::png_info_tags(info);
    pipelines(img, rv::kMipMaxAlpha);
  }
  // A ".seq" whose named PNG frames are the input itself.
  rv::AnimFile anim;
  auto reader = [&](const std::string&) { return std::optional<std::string>(std::string(bytes)); };
  if (rv::anim_decode(bytes, reader, &anim, &error, kLimits)) {
    if (anim.sequence.empty() || anim.frames.empty()) abort();
    for (int step : anim.sequence)
      if (step < 0 || step >= int(anim.frames.size())) abort();
    rv::ImageChain custom =
        rv::chain_alloc(anim.frames[0].width, anim.frames[0].height, anim.frames[0].channels);
    for (const rv::ImageChain& frame : anim.frames) {
      check(frame);
      rv::frame_paste(custom, frame, 0.1, -0.3, -0.25, 0.5, 0.7, 2.0);
    }
    rv::anim_step_at(int64_t(size) * 1000, 3, anim.tics_per_step, int(anim.sequence.size()), anim.loop != 0);
  }
  std::string target;
  rv::link_decode(bytes, &target);
  return 0;
}
