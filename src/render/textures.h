#pragma once
// Every picture the program shows: image files read by their first token,
// made ready in software (render/core/image.h) and uploaded as GL textures;
// CPU-side images for the terrain's software texturing; link files and
// ".seq" animations with the frames scripts paint; all cached by file name
// for as long as the current track uses them.
//
// Textures requested before the first track load are permanent (stamp 0);
// later ones carry the texture generation of the track that last asked for
// them, and textures_purge(false) after a track load deletes the others.
#include <cstdint>
#include <string>

#include "render/core/image.h"

namespace rv {

// Load flags.
enum TextureFlags {
  kTextureRepeatS = 1,  // repeat across (else clamped)
  kTextureRepeatT = 2,  // repeat down
  kTextureCompress = 4,
  kTextureNoMipmaps = 8,
};

// The load flags a name asks for: "-hrepeat." across, "-vrepeat." down,
// "-repeat." both.
int texture_name_flags(const std::string& name);

// The GL texture of a game-file name or path, loaded on first use; 0 when the
// file cannot be opened or read. A leading "!" loads without the model texture
// level skip (the "!" is not part of the cached name).
unsigned texture_get(const char* name);
// The CPU-side RGBA chain of an image (J7, J6, PPM or PNG), sides powers of
// two; null on failure. The pointer stays valid until the image is purged.
const ImageChain* image_get(const char* name);
// The name a texture was requested by; null for unknown ids.
const char* texture_name(unsigned id);
// The info text of a PNG texture; null when it has none.
const char* texture_info(unsigned id);
// The name of a cached image; null when it is not cached.
const char* image_name(const ImageChain* image);

// The GL texture of a ready chain (flags as above); 0 without a GL context.
unsigned texture_create(const ImageChain& chain, int flags);
// Shrinks a non-power-of-two picture, drops up to skip levels and the levels
// a smaller one predicts (showing "%.64s reduced to %dx%d (originally %dx%d)"
// when a name is given), then texture_create.
unsigned texture_from_levels(ImageChain chain, int skip, int flags, const char* name);

// The number plate: text drawn with the digit sets (render/text.h), its
// letters in the foreground colour and their outline in the background colour,
// with a transparent white edge; 0 when no digit set is loaded.
unsigned texture_from_text(const char* text, int width, int height, const uint8_t foreground[3],
                           const uint8_t background[3]);
// The plate picture from the text's coverage (an RGBA chain of white pixels,
// alpha 0, with the text drawn in white): every colour channel v becomes
// background + (foreground - background) * v / 255, the chain is built and the
// outermost rows and columns of every level become white with alpha 0.
void plate_from_coverage(ImageChain& coverage, const uint8_t foreground[3], const uint8_t background[3]);

// Animated textures: once per drawn frame, the step each running animation
// shows at tic is uploaded when its frame changed.
void texture_animate(int64_t tic);
void anim_start(unsigned id, int64_t tic);
void anim_stop(unsigned id);
// Painted frames of an animation (track scripts). begin: 1 when id is an
// animation (the painted frame is cleared); paste: copies a rectangle of frame
// image `frame` (see frame_paste); end: builds the smaller levels and uploads
// the painted frame.
int custom_frame_begin(unsigned id);
int custom_frame_paste(unsigned id, int frame, double sx, double sy, double dx, double dy, double sw,
                       double sh);
int custom_frame_end(unsigned id);

// Deletes the textures, images and animations the current generation does not
// use (all: everything, and the alias table).
void textures_purge(bool all);
// The generation new and re-used entries are stamped with (0 during start-up).
int texture_generation();
void texture_generation_advance();
// Bytes of texture memory loaded or re-used since the last clear.
uint64_t texture_memory();
void texture_memory_clear();

// An interface picture (PNG, J6 or J7) as RGBA with its chain; false when it
// cannot be read. Not cached.
bool image_load_rgba(const char* name, ImageChain* out);
// Writes an 8-bit RGB PNG (rows top to bottom) to a game-file name or path.
bool png_write_rgb(const char* name, const uint8_t* rgb, int width, int height);

// Forgets every cache, animation and alias without GL calls (tests).
void textures_reset();

}  // namespace rv
