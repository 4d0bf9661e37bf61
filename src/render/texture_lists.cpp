#include "render/texture_lists.h"

#include "files/files.h"
#include "sys/memory.h"

namespace rv {
namespace {

TextureLists g_lists;

void build(TextureChoices& c, const char* label, const char* prefix) {
  c.paths.clear();
  c.names.clear();
  texture_choices(&c.paths, &c.names, prefix);
  c.choice.label = label;
  choice_set_items(c.choice, c.names);
}

}  // namespace

TextureLists& texture_lists() {
  return g_lists;
}

std::string bike_graphics_prefix(const char* bike_texture) {
  std::string name = bike_texture ? bike_texture : "";
  const size_t slash = name.find_last_of("/@");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name.empty() ? std::string() : name + "-";
}

void texture_lists_build(const RiderSetup& setup, const char* bike_prefix) {
  build(g_lists.rider, "Riding Gear", "rider_body-");
  build(g_lists.head, "Helmet", "rider_head-");
  texture_lists_rebuild_bike(bike_prefix);
  build(g_lists.wheels, "Wheel Graphics", "wheels-");
  choice_set_text(g_lists.rider.choice, setup.rider_texture.value.c_str());
  choice_set_text(g_lists.head.choice, setup.head_texture.value.c_str());
  choice_set_text(g_lists.bike.choice, setup.bike_texture.value.c_str());
  choice_set_text(g_lists.wheels.choice, setup.wheel_texture.value.c_str());
}

void texture_lists_rebuild_bike(const char* bike_prefix) {
  // An empty prefix would match every picture.
  if (bike_prefix && *bike_prefix) {
    build(g_lists.bike, "Bike Graphics", bike_prefix);
  } else {
    g_lists.bike.paths.assign(1, nullptr);
    g_lists.bike.names.assign(1, shared_string("default"));
    g_lists.bike.choice.label = "Bike Graphics";
    choice_set_items(g_lists.bike.choice, g_lists.bike.names);
  }
  choice_select(g_lists.bike.choice, 0);
}

void texture_lists_free() {
  g_lists = TextureLists();
}

}  // namespace rv
