// The compiled half of the Python package: one world wrapped for Python over the control
// layer (started or resumed from a checkpoint), its memory as read-only numpy arrays, its
// pictures as RGB arrays, its births and deaths as columns, and the runner's command line.
// Paths, scripts given as text, tables and sweeps are the work of the Python files.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cli/runner.h"
#include "control/census.h"
#include "control/control.h"

namespace py = pybind11;

namespace {

// Cycles run between two looks for a pending signal (Ctrl+C) with the GIL held.
constexpr uint64_t SIGNAL_EVERY = 16;

// The tick value of tick k of a run started at wall-clock second `start`: the runner's
// perfect 1/120 s timer (runner.cpp), so that a world stepped here matches zelvo-cli.
uint32_t world_ticks(uint32_t start, uint64_t k) {
  return static_cast<uint32_t>(((start + k / 120) % 67108864u) * 60u);
}

// Marks an array read-only: the engine keeps ranges and references in its records
// that writes from Python would break.
py::array read_only(py::array array) {
  py::detail::array_proxy(array.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
  return array;
}

// The error list's messages from slot `from` on.
std::vector<std::string> errors_from(const world* w, uint32_t from) {
  std::vector<std::string> messages;
  for (uint32_t i = from; i < control_error_count(w); i++) messages.emplace_back(control_error(w, i));
  return messages;
}

// A checkpoint the reader refused, with its reason; the package raises FileError for it.
struct resume_refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One world and its clock. `ticks` counts the cycles stepped since the world was made,
// whatever was loaded since, as zelvo-cli counts the cycles of a run after its load; a
// resumed world starts from the checkpoint's start second and count, so that its clock
// goes on as the unbroken run's. `busy` is set while a step runs without the GIL: every
// other use is refused then, since the world is not to be read or changed by two threads
// at once.
class py_world {
 public:
  // A first start of `seed` with `max_beings` slots (None: the default), or with
  // `resume` the world of that checkpoint file: OSError when it cannot be read,
  // resume_refused when it is no checkpoint this engine takes.
  py_world(std::optional<uint32_t> seed, std::optional<uint32_t> threads, std::optional<int64_t> max_beings,
           std::optional<std::string> resume)
      : w_(control_new()), start_(seed ? *seed : static_cast<uint32_t>(std::time(nullptr))) {
    if (w_ == nullptr) throw std::bad_alloc();
    control_threads(w_.get(), threads ? *threads : 0);  // before the first start, which makes the pool
    if (resume) {
      control_position position{};
      const char* reason = "";
      errno = 0;
      if (control_resume(w_.get(), resume->c_str(), &position, &reason) != 0) {
        if (errno != 0) {
          PyErr_SetFromErrnoWithFilename(PyExc_OSError, resume->c_str());
          throw py::error_already_set();
        }
        throw resume_refused(reason);
      }
      start_ = position.start;
      ticks_ = position.ticks;
      return;
    }
    if (max_beings) {
      if (*max_beings < CONTROL_CAPACITY_LEAST || *max_beings > CONTROL_CAPACITY_MOST)
        throw py::value_error("max_beings must be from " + std::to_string(CONTROL_CAPACITY_LEAST) + " to " +
                              std::to_string(CONTROL_CAPACITY_MOST));
      control_capacity_request(w_.get(), static_cast<uint32_t>(*max_beings));
    }
    control_init(w_.get(), control_start::first, start_);
    if (!control_started(w_.get())) throw std::bad_alloc();
  }

  world* get() {
    if (busy_) throw std::runtime_error("this world is stepping in another thread");
    return w_.get();
  }
  uint32_t start() const { return start_; }
  uint64_t ticks() const { return ticks_.load(std::memory_order_relaxed); }

  // Runs `cycles` cycles without the GIL, calling `after` (without the GIL) after each;
  // every SIGNAL_EVERY cycles takes the GIL to let a pending Ctrl+C stop the step.
  template <typename After>
  void step(uint64_t cycles, After after) {
    world* w = get();
    busy_ = true;
    uint64_t done = 0;
    while (done < cycles) {
      const uint64_t chunk = std::min(SIGNAL_EVERY, cycles - done);
      {
        py::gil_scoped_release release;
        for (uint64_t i = 0; i < chunk; i++) {
          control_advance(w, 0, world_ticks(start_, ticks_.load(std::memory_order_relaxed)));
          ticks_.fetch_add(1, std::memory_order_relaxed);
          done++;
          after(done);
        }
      }
      if (PyErr_CheckSignals() != 0) {
        busy_ = false;
        throw py::error_already_set();
      }
    }
    busy_ = false;
  }

  uint8_t show_weather = 1;  // the map view's weather marks in render()

 private:
  control_world w_;
  uint32_t start_;
  std::atomic<uint64_t> ticks_ = 0;  // read by other threads while a step runs
  bool busy_ = false;
};

// A read-only array over the world's memory that keeps the Python world alive.
py::array view(py::object owner, py::dtype dtype, std::vector<py::ssize_t> shape, std::vector<py::ssize_t> strides,
               const void* data) {
  return read_only(py::array(dtype, std::move(shape), std::move(strides), data, owner));
}

// The numpy type of a being slot from the control layer's field table.
py::dtype being_dtype() {
  uint32_t count = 0;
  const control_field* fields = control_being_fields(&count);
  py::list names, formats, offsets;
  for (uint32_t i = 0; i < count; i++) {
    names.append(fields[i].name);
    const std::string base = "<u" + std::to_string(fields[i].width);
    if (fields[i].count == 1) {
      formats.append(base);
    } else {
      formats.append(py::make_tuple(base, fields[i].count));
    }
    offsets.append(fields[i].offset);
  }
  py::dict layout;
  layout["names"] = names;
  layout["formats"] = formats;
  layout["offsets"] = offsets;
  layout["itemsize"] = CONTROL_BEING_BYTES;
  return py::dtype::from_args(layout);
}

// A view buffer drawn as (size, size, 3) RGB bytes: the palette's upper bytes, as the
// PNG writer takes them.
py::array_t<uint8_t> rgb(const uint8_t* buffer, int32_t size, const uint16_t* palette) {
  py::array_t<uint8_t> out({size, size, 3});
  uint8_t* pixels = out.mutable_data();
  for (int64_t i = 0; i < int64_t{size} * size; i++)
    for (int c = 0; c < 3; c++) pixels[3 * i + c] = static_cast<uint8_t>(palette[3 * buffer[i] + c] >> 8);
  return out;
}

// Hands bytes to a reader of the control layer that changes them in place: 0 or -1,
// and the messages it added to the error list.
template <typename Reader>
std::pair<int32_t, std::vector<std::string>> hand_over(py_world& self, const py::bytes& contents, Reader reader) {
  world* w = self.get();
  std::string bytes = contents;
  if (bytes.size() > INT32_MAX) throw py::value_error("too large");
  const uint32_t before = control_error_count(w);
  const int32_t status = reader(w, reinterpret_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  return {status, errors_from(w, before)};
}

// The births and deaths (and with `meetings` the meetings) heard while it is attached,
// in the order they happened; it detaches itself when it goes, a step's failure included.
class event_log {
 public:
  event_log(world* w, bool meetings) : w_(w), meetings_(meetings) {
    control_listen(w_, &listener_);
  }
  ~event_log() { control_listen(w_, nullptr); }
  event_log(const event_log&) = delete;
  event_log& operator=(const event_log&) = delete;

  // The events as columns of int64 (kind and cause as their codes), the fields that do
  // not belong to an event's kind 0; MemoryError when one could not be kept.
  py::dict columns() const {
    if (lost_) throw std::bad_alloc();
    py::dict d;
    auto add = [&](const char* name, auto field) {
      py::array_t<int64_t> out(static_cast<py::ssize_t>(events_.size()));
      int64_t* data = out.mutable_data();
      for (size_t i = 0; i < events_.size(); i++) data[i] = static_cast<int64_t>(field(events_[i]));
      d[name] = out;
    };
    add("cycle", [](const control_event& e) { return e.cycle; });
    add("kind", [](const control_event& e) { return static_cast<int>(e.kind); });
    add("serial", [](const control_event& e) { return e.serial; });
    add("slot", [](const control_event& e) { return e.slot; });
    add("identity", [](const control_event& e) { return e.id_number; });
    add("x", [](const control_event& e) { return e.x; });
    add("y", [](const control_event& e) { return e.y; });
    add("mother_serial", [](const control_event& e) { return e.mother_serial; });
    add("mother_slot", [](const control_event& e) { return e.mother_slot; });
    add("mother_identity", [](const control_event& e) { return e.mother_id; });
    add("father_serial", [](const control_event& e) { return e.father_serial; });
    add("father_slot", [](const control_event& e) { return e.father_slot; });
    add("father_identity", [](const control_event& e) { return e.father_id; });
    add("partner_serial", [](const control_event& e) { return e.partner_serial; });
    add("partner_slot", [](const control_event& e) { return e.partner_slot; });
    add("partner_identity", [](const control_event& e) { return e.partner_id; });
    add("age_days", [](const control_event& e) { return e.age_days; });
    add("energy", [](const control_event& e) { return e.energy; });
    add("cause", [](const control_event& e) { return static_cast<int>(e.cause); });
    return d;
  }

 private:
  static void hear(void* context, const control_event* e) {
    auto* log = static_cast<event_log*>(context);
    if (e->kind == control_event_kind::meeting && !log->meetings_) return;
    try {
      log->events_.push_back(*e);
    } catch (const std::bad_alloc&) {
      log->lost_ = true;  // the engine's cycle goes on; columns() reports the loss
    }
  }

  world* w_;
  bool meetings_;
  bool lost_ = false;
  std::vector<control_event> events_;
  control_listener listener_{hear, this};
};

}  // namespace

PYBIND11_MODULE(_zelvo, m) {
  m.doc() = "The compiled core of the zelvo package: use zelvo.World.";

  py::register_exception<resume_refused>(m, "_ResumeRefused");

  py::class_<py_world>(m, "_World")
      .def(py::init<std::optional<uint32_t>, std::optional<uint32_t>, std::optional<int64_t>,
                    std::optional<std::string>>(),
           py::arg("seed") = py::none(), py::arg("threads") = py::none(), py::arg("max_beings") = py::none(),
           py::arg("resume") = py::none())
      .def_property_readonly("seed", &py_world::start)
      .def_property_readonly("cycles", &py_world::ticks)
      .def("step", [](py_world& self, uint64_t cycles) { self.step(cycles, [](uint64_t) {}); },
           py::arg("cycles") = 1)
      .def("_run",
           [](py_world& self, uint64_t cycles, uint64_t every) {
             // The rows of the runner's time series, as text: one now, one every
             // `every` cycles, one at the end; births and deaths since the row before.
             std::vector<std::string> rows;
             world* w = self.get();
             control_totals last = control_totals_of(w);
             auto row = [&](uint64_t cycle) {
               const control_totals now = control_totals_of(w);
               rows.push_back(runner_stats_row(w, cycle, now.births - last.births, now.deaths - last.deaths));
               last = now;
             };
             row(0);
             uint64_t last_row = 0;
             self.step(cycles, [&](uint64_t done) {
               if (every && done % every == 0) {
                 row(done);
                 last_row = done;
               }
             });
             if (last_row != cycles) row(cycles);
             return std::make_pair(runner_stats_header(), rows);
           })
      .def("_events",
           [](py_world& self, uint64_t cycles, bool meetings) {
             event_log log(self.get(), meetings);
             self.step(cycles, [](uint64_t) {});
             return log.columns();
           })
      .def("_summary", [](py_world& self) { return runner_summary(self.get()); })
      .def("census",
           [](py_world& self) {
             const control_counts c = control_census(self.get());
             py::dict d;
             d["beings"] = c.beings;
             d["females"] = c.females;
             d["males"] = c.males;
             d["awake"] = c.awake;
             d["hungry"] = c.hungry;
             d["swimming"] = c.swimming;
             d["eating"] = c.eating;
             d["speaking"] = c.speaking;
             d["energy"] = c.energy;
             return d;
           })
      .def("_read",
           [](py_world& self, const py::bytes& contents) {
             auto result = hand_over(self, contents, control_read);
             if (result.first == 0) control_init(self.get(), control_start::loaded, 0);
             return result;
           })
      .def("_script", [](py_world& self, const py::bytes& contents) { return hand_over(self, contents, control_script); })
      .def("_save",
           [](py_world& self, const std::string& path, bool xml) {
             world* w = self.get();
             const uint32_t before = control_error_count(w);
             errno = 0;
             const int32_t status = control_save(w, path.c_str(), xml ? control_format::xml : control_format::native);
             const int error = errno;  // before the messages are copied, which may change it
             return std::make_tuple(status, error, errors_from(w, before));
           })
      .def("_checkpoint",
           [](py_world& self, const std::string& path) {
             world* w = self.get();
             const uint32_t before = control_error_count(w);
             errno = 0;
             const int32_t status = control_checkpoint_save(w, path.c_str(), control_position{self.start(), self.ticks()});
             const int error = errno;
             return std::make_tuple(status, error, errors_from(w, before));
           })
      .def("render",
           [](py_world& self) {
             world* w = self.get();
             control_draw(w, self.show_weather);
             uint16_t palette[768];
             control_palette(palette);
             return py::make_tuple(rgb(control_view(w, CONTROL_TERRAIN_VIEW), CONTROL_TERRAIN_SIZE, palette),
                                   rgb(control_view(w, CONTROL_MAP_VIEW), CONTROL_MAP_SIZE, palette));
           },
           "One frame of both views as RGB arrays: (terrain 512 x 512 x 3, map 256 x 256 x 3).")
      .def_property_readonly("map",
                             [](py::object owner) {
                               const uint8_t* data = control_map(owner.cast<py_world&>().get());
                               return view(owner, py::dtype::of<uint8_t>(), {256, 256}, {256, 1}, data);
                             })
      .def_property_readonly("weather",
                             [](py::object owner) {
                               const int32_t* data = control_weather(owner.cast<py_world&>().get());
                               return view(owner, py::dtype::of<int32_t>(), {128, 128}, {8, 1024}, data);
                             })
      .def_property_readonly("beings",
                             [](py::object owner) {
                               world* w = owner.cast<py_world&>().get();
                               const py::ssize_t n = control_population(w);
                               return view(owner, being_dtype(), {n}, {CONTROL_BEING_BYTES}, control_beings(w));
                             })
      .def("_brain",
           [](py::object owner, uint32_t index, bool previous) {
             world* w = owner.cast<py_world&>().get();
             const uint8_t* cube = control_brain(w, index, previous);
             if (cube == nullptr) throw py::index_error("no living being with a brain in slot " + std::to_string(index));
             return view(owner, py::dtype::of<uint8_t>(), {32, 32, 32}, {1024, 32, 1}, cube);
           })
      .def_property_readonly("time", [](py_world& self) { return control_time(self.get()).time; })
      .def_property_readonly("day", [](py_world& self) { return control_time(self.get()).day; })
      .def_property_readonly("century", [](py_world& self) { return control_time(self.get()).century; })
      .def_property_readonly("population", [](py_world& self) { return control_population(self.get()); })
      .def_property_readonly("capacity", [](py_world& self) { return control_capacity(self.get()); })
      .def_property("selected", [](py_world& self) { return control_selected(self.get()); },
                    [](py_world& self, int32_t index) { control_select(self.get(), index); })
      .def_property("_brain_mode", [](py_world& self) { return control_brain_mode_of(self.get()); },
                    [](py_world& self, uint8_t mode) { control_brain_mode(self.get(), mode); })
      .def_property(
          "show_weather", [](py_world& self) { return self.show_weather == 1; },
          [](py_world& self, bool shown) { self.show_weather = shown ? 1 : 0; })
      .def_property_readonly("errors", [](py_world& self) { return errors_from(self.get(), 0); })
      .def_property_readonly("script_loaded", [](py_world& self) { return control_script_loaded(self.get()); });

  m.def(
      "_main",
      [](std::vector<std::string> arguments) {
        std::vector<char*> argv;
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        int status = 0;
        {
          py::gil_scoped_release release;
          status = runner_main(static_cast<int>(arguments.size()), argv.data());
          std::fflush(stdout);
          std::fflush(stderr);
        }
        return status;
      },
      "Runs a zelvo-cli command line (the program's name first); returns its exit status.");
}
