// The "config" file and binding texts from untrusted text. Whatever the file
// says, the settings it leaves must survive their own writer: reading the
// written file again gives the same lines. (Binding names are interned for the
// run, as the game does, so memory grows slowly over a long run.)
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/binding_text.h"
#include "files/config.h"
#include "files/settings.h"
#include "sys/log.h"

namespace {

const char* const kBikes[] = {"crf250(2008)", "yz250f(2008)", "yz250f(2017)"};

void reset_settings() {
  rv::settings_reset();
  rv::settings_set_bike_names(kBikes, 3);
  rv::choice_set_text(rv::settings().setup.bike, rv::kDefaultBike);
  rv::apply_stability(rv::settings().setup.stability.value);
  rv::graphics_preset_apply(0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rv::log(nullptr);  // records are dropped: the fuzzer would only fill a file
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  reset_settings();
  rv::config_parse(text);
  const std::string once = rv::config_format();
  reset_settings();
  rv::config_parse(once);
  // Every line written reads back to itself. (A binding left empty is not
  // written, so its default comes back: lines may be added, never changed.)
  const std::string twice = rv::config_format();
  size_t at = 0;
  for (size_t end; (end = once.find('\n', at)) != std::string::npos; at = end + 1)
    if (twice.find(once.substr(at, end + 1 - at)) == std::string::npos) abort();

  // One binding text on its own: what is accepted reads back the same.
  const std::string line(text.substr(0, text.find('\n')));
  rv::BindingSpec binding, back;
  if (rv::binding_text_parse(line.c_str(), &binding)) {
    const std::string written = rv::binding_text_format(binding);
    if (!rv::binding_text_parse(written.c_str(), &back) || back.kind != binding.kind ||
        back.name != binding.name)
      abort();
    if (binding.kind == rv::BindingSpec::kAxis && (back.lo != binding.lo || back.hi != binding.hi)) abort();
    for (int raw : {-32768, 0, 32767}) {
      const float v = rv::binding_axis_value(raw, binding.lo, binding.hi);
      if (!(v >= 0.0f && v <= 1.0f)) abort();
    }
  }
  return 0;
}
