// The web edition's way into a world: one class bound to JavaScript with embind, driven
// by the page's worker through the control layer alone. It keeps the runner's clock
// (tick k of a world of seed S is second S + k / 120), so the page's world after N
// cycles is the runner's, and hands back plain JavaScript values.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdio>
#include <string>
#include <vector>

#include "control/census.h"
#include "control/control.h"
#include "control/control_params.h"

using emscripten::val;

namespace {

// The runner's tick value of tick k after start second `start`.
uint32_t web_ticks(uint32_t start, uint64_t k) { return static_cast<uint32_t>(((start + k / 120) % 67108864u) * 60u); }

// Text as a JSON string literal, escaped as the runner's JSON writer escapes it.
std::string web_json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20) {
          char code[8];
          std::snprintf(code, sizeof code, "\\u%04x", u);
          out += code;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// The mean energy of the living in hundredths rounded half up (0 for none), written as
// the runner's JSON writer writes that number over 100: the shortest decimal that reads
// back as it, with at least one digit after the point.
std::string web_hundredths(const control_counts& c) {
  const uint64_t hundredths = control_energy_hundredths(c);
  std::string out = std::to_string(hundredths / 100) + ".";
  const uint32_t rest = static_cast<uint32_t>(hundredths % 100);
  out += static_cast<char>('0' + rest / 10);
  if (rest % 10 != 0) out += static_cast<char>('0' + rest % 10);
  return out;
}

val web_strings(const std::vector<std::string>& lines) {
  val out = val::array();
  for (const std::string& line : lines) out.call<void>("push", line);
  return out;
}

}  // namespace

class web_world {
 public:
  // WebAssembly is little-endian: a pixel's word holds red in its lowest byte.
  web_world() : w_(control_new()) {
    uint16_t palette[768];
    control_palette(palette);
    for (uint32_t k = 0; k < 256; k++) {
      const uint16_t* rgb = palette + 3 * k;
      rgba_[k] = static_cast<uint32_t>(rgb[0] >> 8) | static_cast<uint32_t>(rgb[1] >> 8) << 8 |
                 static_cast<uint32_t>(rgb[2] >> 8) << 16 | 0xff000000u;
    }
  }

  // A new world of `seed` with `capacity` slots (0 for the default): the slots had,
  // or 0 when the memory was refused altogether or the capacity is out of range.
  uint32_t start(uint32_t seed, uint32_t capacity) {
    world* w = w_.get();
    if (w == nullptr || !control_capacity_request(w, capacity)) return 0;
    control_close(w);
    control_threads(w, 1);  // a page has no threads to lend the brain pass
    control_init(w, control_start::first, seed);
    if (!control_started(w)) return 0;
    control_totals_reset(w);
    start_ = seed;
    ticks_ = 0;
    return control_capacity(w);
  }

  // `count` cycles without a frame, on the runner's clock; none without a world (its
  // memory refused at the last start).
  void advance(uint32_t count) {
    if (!control_started(w_.get())) return;
    for (uint32_t k = 0; k < count; k++) control_advance(w_.get(), 0, web_ticks(start_, ticks_++));
  }

  // One frame of both views, as the desktop app draws after a tick's last cycle.
  void draw(uint8_t weather) { control_draw(w_.get(), weather); }

  // The view as RGBA bytes (each channel the palette value's upper byte, alpha 255)
  // in a buffer of this object, valid until the next call; empty before a start.
  val pixels(uint8_t view) {
    const uint8_t* index = control_view(w_.get(), view);
    const uint32_t size = view == CONTROL_TERRAIN_VIEW ? CONTROL_TERRAIN_SIZE : CONTROL_MAP_SIZE;
    std::vector<uint32_t>& out = view == CONTROL_TERRAIN_VIEW ? terrain_ : map_;
    if (index == nullptr) return val(emscripten::typed_memory_view(size_t{0}, reinterpret_cast<uint8_t*>(out.data())));
    out.resize(size_t{size} * size);
    for (uint32_t i = 0; i < size * size; i++) out[i] = rgba_[index[i]];
    return val(emscripten::typed_memory_view(out.size() * 4, reinterpret_cast<uint8_t*>(out.data())));
  }

  void key(uint8_t view, uint16_t code) { control_key(w_.get(), view, code); }
  void mouse(uint8_t view, int32_t x, int32_t y, bool option) { control_mouse(w_.get(), view, x, y, option ? 1 : 0); }
  int32_t selected() const { return control_selected(w_.get()); }
  void select(int32_t index) { control_select(w_.get(), index); }
  void brain_mode(uint8_t mode) { control_brain_mode(w_.get(), mode); }
  uint8_t brain_mode_of() const { return control_brain_mode_of(w_.get()); }
  bool script_loaded() const { return control_script_loaded(w_.get()); }
  void script_stop() { control_script_stop(w_.get()); }
  uint32_t capacity() const { return control_capacity(w_.get()); }
  double cycles() const { return static_cast<double>(ticks_); }

  // The clock, census and counts the page shows.
  val status() const {
    const world* w = w_.get();
    const control_clock clock = control_time(w);
    const control_counts census = control_census(w);
    val out = val::object();
    out.set("time", clock.time);
    out.set("day", clock.day);
    out.set("century", clock.century);
    out.set("beings", census.beings);
    out.set("females", census.females);
    out.set("males", census.males);
    out.set("capacity", control_capacity(w));
    out.set("selected", control_selected(w));
    out.set("script", control_script_loaded(w));
    out.set("cycles", static_cast<double>(ticks_));
    out.set("errors", control_error_count(w));
    return out;
  }

  // The error list from `from` on.
  val errors(uint32_t from) const {
    std::vector<std::string> lines;
    for (uint32_t i = from; i < control_error_count(w_.get()); i++) lines.emplace_back(control_error(w_.get(), i));
    return web_strings(lines);
  }

  // The summary the runner prints with --summary after a run of `asked` cycles from the
  // start, as the same one line of JSON with the same keys in the same order. A page's
  // run always completes: it has no signals, and a failing script is dropped, never
  // stops it.
  std::string summary(double asked) const {
    const world* w = w_.get();
    const control_summary c = control_summarise(w);
    char text[640];
    std::snprintf(text, sizeof text,
                  "{\"genetics\":[%u,%u],\"time\":%u,\"day\":%u,\"century\":%u,\"number_beings\":%u,"
                  "\"max_beings\":%u,\"selected_being\":%d,\"ratio_female\":%u,\"ratio_male\":%u,"
                  "\"sample_cycles\":%u,\"land_cells\":%u,\"map_sum\":%llu,\"weather_sum\":%lld,"
                  "\"weather_total\":%d,\"brain_sum\":%llu,\"errors\":[",
                  c.genetics[0], c.genetics[1], c.time, c.day, c.century, c.number_beings, c.max_beings,
                  c.selected_being, c.ratio_female, c.ratio_male, c.sample_cycles, c.land_cells,
                  static_cast<unsigned long long>(c.map_sum), static_cast<long long>(c.weather_sum), c.weather_total,
                  static_cast<unsigned long long>(c.brain_sum));
    std::string out = text;
    for (uint32_t i = 0; i < control_error_count(w); i++) out += (i ? "," : "") + web_json_string(control_error(w, i));
    out += std::string("],\"script_loaded\":") + (control_script_loaded(w) ? "true" : "false");
    out += ",\"cycles_asked\":" + std::to_string(static_cast<uint64_t>(asked)) +
           ",\"cycles_run\":" + std::to_string(ticks_) + ",\"ended\":\"completed\",\"script\":";
    const control_script_failure failure = control_script_failed(w);
    if (failure.failed) {
      out += "{\"cycle\":" + std::to_string(failure.cycle) + ",\"being\":" + std::to_string(failure.being) +
             ",\"line\":" + std::to_string(failure.line) + ",\"message\":" + web_json_string(failure.message) + "}";
    } else {
      out += "null";
    }
    const control_counts census = control_census(w);
    const control_totals totals = control_totals_of(w);
    out += ",\"females\":" + std::to_string(census.females) + ",\"males\":" + std::to_string(census.males) +
           ",\"births\":" + std::to_string(totals.births) + ",\"deaths\":" + std::to_string(totals.deaths) +
           ",\"mean_energy\":" + web_hundredths(census) + ",\"params\":{";
    const char* comma = "";  // the parameters not at their defaults, as the runner lists them
    for (uint32_t k = 0; k < control_param_count(); k++) {
      const control_param p = control_param_at(k);
      const int32_t value = control_param_value(w, k);
      if (value == p.fallback) continue;
      out += std::string(comma) + "\"" + p.name + "\":" + std::to_string(value);
      comma = ",";
    }
    out += "}}";
    return out;
  }

  // The native file (format 0) or the XML export (1) of the world: {ok, bytes} or
  // {ok: false, message}.
  val save(uint8_t format) {
    world* w = w_.get();
    val out = val::object();
    if (!control_started(w)) {
      out.set("ok", false);
      out.set("message", std::string("there is no world"));
      return out;
    }
    const uint32_t before = control_error_count(w);
    int32_t length = 0;
    uint8_t* block = control_write(w, format == 1 ? control_format::xml : control_format::native, &length);
    out.set("ok", block != nullptr && length >= 0);
    if (block == nullptr || length < 0) {
      out.set("message", control_error_count(w) > before ? std::string(control_error(w, before)) : "nothing to write");
    } else {
      out.set("bytes", val(emscripten::typed_memory_view(static_cast<size_t>(length), block)).call<val>("slice"));
    }
    control_release(block);
    return out;
  }

  // Opens a simulation file as File Open does: {ok, messages}; on success the world
  // restarts around it, with what the reader noticed in the messages; on failure the
  // world runs on unchanged and the messages say why.
  val open(const std::string& name, const std::string& bytes, double size) {
    world* w = w_.get();
    val out = val::object();
    std::vector<std::string> messages;
    std::vector<uint8_t> contents(bytes.begin(), bytes.end());
    bool ok = false;
    if (!control_started(w)) {
      messages.push_back(name + " not opened: there is no world (make a new one first)");
    } else if (control_is_checkpoint(contents.data(), contents.size())) {
      messages.push_back(name +
                         ": a checkpoint, which the web edition cannot continue (open it in the desktop app "
                         "or resume it with zelvo-cli --resume)");
    } else if (!refuse(name, control_input::simulation, contents, size, &messages)) {
      const uint32_t before = control_error_count(w);
      control_read_report report{};
      if (control_read_reported(w, contents.data(), static_cast<int32_t>(contents.size()), &report) == 0) {
        ok = true;
        for (const std::string& note : control_read_notes(report)) messages.push_back(name + ": " + note);
        control_init(w, control_start::loaded, 0);
      } else {
        const uint32_t count = control_error_count(w);
        messages.push_back(name + ": " + (count > before ? std::string(control_error(w, count - 1)) : "not accepted"));
      }
    }
    out.set("ok", ok);
    out.set("messages", web_strings(messages));
    return out;
  }

  // Loads a script as File Open Script does: {ok, messages, marks}, the marks being
  // {line, column, text} for the place compiling stopped and for every warning. The
  // script before is dropped whether or not this one compiles.
  val script(const std::string& name, const std::string& bytes, double size) {
    world* w = w_.get();
    val out = val::object();
    std::vector<std::string> messages;
    val marks = val::array();
    std::vector<uint8_t> contents(bytes.begin(), bytes.end());
    bool ok = false;
    if (!control_started(w)) {
      messages.push_back(name + " not loaded: there is no world (make a new one first)");
    } else if (!refuse(name, control_input::script, contents, size, &messages)) {
      const uint32_t before = control_error_count(w);
      control_script_report report{};
      ok = control_script_noted(w, contents.data(), static_cast<int32_t>(contents.size()), &report) == 0;
      messages = control_script_lines(w, report, before, name);
      const std::vector<std::string> bare = control_script_lines(w, report, before, "");
      // The lines come in the report's order: the stop first, then the warnings.
      uint32_t k = 0;
      if (report.stopped && k < bare.size()) marks.call<void>("push", mark(report.line, report.column, bare[k++]));
      for (uint32_t i = 0; i < report.count && i < 32 && k < bare.size(); i++)
        marks.call<void>("push", mark(report.notes[i].line, report.notes[i].column, bare[k++]));
      if (!ok) {
        for (uint32_t i = before; i < control_error_count(w); i++) messages.emplace_back(control_error(w, i));
        messages.push_back(name + " does not compile; the apes keep their own behaviour");
      }
    }
    out.set("ok", ok);
    out.set("messages", web_strings(messages));
    out.set("marks", marks);
    return out;
  }

  // The most bytes a simulation file (kind 0) or a script (1) can have in this world.
  double limit(uint8_t kind) const {
    return static_cast<double>(
        control_input_limit(w_.get(), kind == 1 ? control_input::script : control_input::simulation));
  }

  // Where the loaded script's last failing run stopped: {failed, being, line, cycle}.
  val script_failure() const {
    const control_script_failure f = control_script_failed(w_.get());
    val out = val::object();
    out.set("failed", f.failed);
    out.set("being", f.being);
    out.set("line", f.line);
    out.set("cycle", static_cast<double>(f.cycle));
    return out;
  }

 private:
  // An empty input, or one larger than any of its kind can be, is refused with the
  // reason the desktop app gives. `size` is the file's, of which the page hands in at
  // most limit() + 1 bytes.
  bool refuse(const std::string& name, control_input kind, const std::vector<uint8_t>& contents, double size,
              std::vector<std::string>* messages) const {
    if (contents.empty()) {
      messages->push_back(name + " is empty");
      return true;
    }
    const uint64_t whole = size > static_cast<double>(contents.size()) ? static_cast<uint64_t>(size) : contents.size();
    if (whole <= control_input_limit(w_.get(), kind)) return false;
    const control_input_file input{control_input_result::too_large, 0, whole, {}};
    messages->push_back("Cannot read " + name + ": " +
                        control_input_reason(w_.get(), kind, input, CONTROL_INPUT_WAIT_MS));
    return true;
  }

  static val mark(uint32_t line, uint32_t column, const std::string& text) {
    val out = val::object();
    out.set("line", line);
    out.set("column", column);
    out.set("text", text);
    return out;
  }

  control_world w_;
  uint32_t rgba_[256];
  uint32_t start_ = 0;
  uint64_t ticks_ = 0;  // cycles run since the start: the runner's tick count
  std::vector<uint32_t> terrain_, map_;
};

EMSCRIPTEN_BINDINGS(zelvo) {
  emscripten::class_<web_world>("World")
      .constructor<>()
      .function("start", &web_world::start)
      .function("advance", &web_world::advance)
      .function("draw", &web_world::draw)
      .function("pixels", &web_world::pixels)
      .function("key", &web_world::key)
      .function("mouse", &web_world::mouse)
      .function("selected", &web_world::selected)
      .function("select", &web_world::select)
      .function("brainMode", &web_world::brain_mode)
      .function("brainModeOf", &web_world::brain_mode_of)
      .function("scriptLoaded", &web_world::script_loaded)
      .function("scriptStop", &web_world::script_stop)
      .function("scriptFailure", &web_world::script_failure)
      .function("capacity", &web_world::capacity)
      .function("cycles", &web_world::cycles)
      .function("status", &web_world::status)
      .function("errors", &web_world::errors)
      .function("summary", &web_world::summary)
      .function("save", &web_world::save)
      .function("open", &web_world::open)
      .function("script", &web_world::script)
      .function("limit", &web_world::limit);
}
