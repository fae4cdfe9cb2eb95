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

#include "cli/lineage.h"
#include "cli/runner.h"
#include "cli/runner_writers.h"
#include "control/census.h"
#include "control/control.h"
#include "control/control_params.h"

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

// A path handed on to the engine as a C string: one with a NUL byte would name another
// file there, so it is refused as Python's open() refuses it.
const char* path_of(const std::string& path) {
  if (path.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
  return path.c_str();
}

// The parameters given as (name, value) pairs, the value a whole number written out (so
// that one past 64 bits is refused as out of range, not as a wrong type), set and pinned
// on `w`: ValueError with the table's one-line reason for an unknown name or a value out
// of range, nothing set then.
using param_pairs = std::vector<std::pair<std::string, std::string>>;
void set_params(world* w, const param_pairs& params) {
  std::vector<std::pair<uint32_t, int32_t>> checked;
  for (const auto& [name, value] : params) {
    uint32_t index = 0;
    int32_t number = 0;
    const std::string fault = control_param_check(name, value, &index, &number);
    if (!fault.empty()) throw py::value_error(fault);
    checked.emplace_back(index, number);
  }
  for (const auto& [index, number] : checked) control_param_set(w, index, number);
}

// A checkpoint the reader refused, with its reason; the package raises FileError for it.
struct resume_refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class event_log;

// One world and its clock. `ticks` counts the cycles stepped since the world was made,
// whatever was loaded since, as zelvo-cli counts the cycles of a run after its load; a
// resumed world starts from the checkpoint's start second and count, so that its clock
// goes on as the unbroken run's. `busy` is set while a step runs without the GIL: every
// other use is refused then, since the world is not to be read or changed by two threads
// at once. The world's family table is kept from its start (or its resume, or the last
// load) by a listener that stays attached, and hands every event on to the event log of
// a running `events` call.
class py_world {
 public:
  // A first start of `seed` with `max_beings` slots (None: the default), or with
  // `resume` the world of that checkpoint file: OSError when it cannot be read,
  // resume_refused when it is no checkpoint this engine takes.
  // The parameters given are set first and pinned: a checkpoint or file keeps the rest.
  py_world(std::optional<uint32_t> seed, std::optional<int64_t> threads, std::optional<int64_t> max_beings,
           std::optional<std::string> resume, const param_pairs& params)
      : w_(control_new()), start_(seed ? *seed : static_cast<uint32_t>(std::time(nullptr))) {
    if (w_ == nullptr) throw std::bad_alloc();
    set_params(w_.get(), params);
    if (threads && (*threads < 1 || *threads > CONTROL_THREADS_MOST))
      throw py::value_error("threads must be from 1 to " + std::to_string(CONTROL_THREADS_MOST) +
                            ", or None for the CPUs this process may use");
    control_threads(w_.get(), threads ? static_cast<uint32_t>(*threads) : 0);  // before the first start
    if (resume) {
      control_position position{};
      const char* reason = "";
      const char* path = path_of(*resume);
      errno = 0;
      if (control_resume(w_.get(), path, &position, &reason) != 0) {
        if (errno != 0) {
          PyErr_SetFromErrnoWithFilename(PyExc_OSError, resume->c_str());
          throw py::error_already_set();
        }
        throw resume_refused(reason);
      }
      start_ = position.start;
      ticks_ = position.ticks;
      listen();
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
    listen();
  }
  py_world(const py_world&) = delete;  // the listener points at this object
  py_world& operator=(const py_world&) = delete;

  // Takes the beings alive now as the family table's founders, after a start or a load.
  void listen() {
    family_.start(w_.get());
    control_listen(w_.get(), &listener_);
  }
  const lineage_table& family() const { return family_; }
  event_log*& log() { return log_; }

  world* get() {
    if (busy_) throw std::runtime_error("this world is stepping in another thread");
    return w_.get();
  }
  uint32_t start() const { return start_; }
  uint64_t ticks() const { return ticks_.load(std::memory_order_relaxed); }

  // Runs `cycles` cycles without the GIL, calling `after` (without the GIL) after each;
  // every SIGNAL_EVERY cycles takes the GIL to let a pending Ctrl+C stop the step, and
  // hands the count of cycles done to `progress` unless it is None.
  template <typename After>
  void step(uint64_t cycles, After after, const py::object& progress) {
    // Refused before a cycle runs, so that a call refused changes nothing.
    if (!progress.is_none() && PyCallable_Check(progress.ptr()) == 0) {
      throw py::type_error("progress must be None or a function of the cycles done");
    }
    world* w = get();
    busy_ = true;
    struct done_busy {
      bool& busy;
      ~done_busy() { busy = false; }
    } guard{busy_};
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
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      if (!progress.is_none()) progress(done);
    }
  }

  uint8_t show_weather = 1;  // the map view's weather marks in render()

 private:
  static void hear(void* context, const control_event* e);

  control_world w_;
  uint32_t start_;
  std::atomic<uint64_t> ticks_ = 0;  // read by other threads while a step runs
  bool busy_ = false;
  lineage_table family_;
  event_log* log_ = nullptr;  // the log of the running `events` call, if any
  control_listener listener_{hear, this};
};

// The world of a Python object whose __init__ ran; RuntimeError for one made by
// __new__ alone, whose C++ world was never made (its memory is not a world to read).
bool made(py::handle self) {
  if (!py::isinstance<py_world>(self)) throw py::type_error("not a zelvo.World");
  auto* instance = reinterpret_cast<py::detail::instance*>(self.ptr());
  return instance->get_value_and_holder(py::detail::get_type_info(typeid(py_world)), true).holder_constructed();
}

py_world& ready(py::handle self) {
  if (!made(self))
    throw std::runtime_error(
        "this zelvo.World was never made: its __init__ did not run "
        "(make worlds with zelvo.World(...) or zelvo.World.resume(...))");
  auto* instance = reinterpret_cast<py::detail::instance*>(self.ptr());
  return *instance->get_value_and_holder(py::detail::get_type_info(typeid(py_world)), true).value_ptr<py_world>();
}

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

// The births and deaths (and with `meetings` the meetings) heard while it is registered
// with its world, in the order they happened; it leaves when it goes, a step's failure
// included.
class event_log {
 public:
  event_log(py_world& owner, bool meetings) : owner_(owner), meetings_(meetings) { owner_.log() = this; }
  ~event_log() { owner_.log() = nullptr; }
  event_log(const event_log&) = delete;
  event_log& operator=(const event_log&) = delete;

  void take(const control_event& e) noexcept {
    if (e.kind == control_event_kind::meeting && !meetings_) return;
    try {
      events_.push_back(e);
    } catch (const std::bad_alloc&) {
      lost_ = true;  // the engine's cycle goes on; columns() reports the loss
    }
  }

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

  // The events as the rows of zelvo-cli --events (no line feed); MemoryError as above.
  std::vector<std::string> rows() const {
    if (lost_) throw std::bad_alloc();
    std::vector<std::string> out;
    for (const control_event& e : events_) out.push_back(runner_event_row(e));
    return out;
  }

 private:
  py_world& owner_;
  bool meetings_;
  bool lost_ = false;
  std::vector<control_event> events_;
};

void py_world::hear(void* context, const control_event* e) {
  auto* self = static_cast<py_world*>(context);
  self->family_.take(*e);
  if (self->log_ != nullptr) self->log_->take(*e);
}

}  // namespace

PYBIND11_MODULE(_zelvo, m) {
  m.doc() = "The compiled core of the zelvo package: use zelvo.World.";

  py::register_exception<resume_refused>(m, "_ResumeRefused");

  py::class_<py_world>(m, "_World")
      .def(py::init<std::optional<uint32_t>, std::optional<int64_t>, std::optional<int64_t>, std::optional<std::string>,
                    const param_pairs&>(),
           py::arg("seed") = py::none(), py::arg("threads") = py::none(), py::arg("max_beings") = py::none(),
           py::arg("resume") = py::none(), py::arg("params") = param_pairs{})
      .def_property_readonly("_params",
                             [](py::handle owner) {
                               world* w = ready(owner).get();
                               py::dict d;
                               for (uint32_t k = 0; k < control_param_count(); k++)
                                 d[control_param_at(k).name] = control_param_value(w, k);
                               return d;
                             })
      .def_property_readonly("_made", [](py::handle owner) { return made(owner); })
      .def_property_readonly("seed", [](py::handle owner) { return ready(owner).start(); })
      .def_property_readonly("cycles", [](py::handle owner) { return ready(owner).ticks(); })
      .def(
          "step",
          [](py::handle owner, uint64_t cycles, const py::object& progress) {
            ready(owner).step(
                cycles, [](uint64_t) {}, progress);
          },
          py::arg("cycles") = 1, py::arg("progress") = py::none())
      .def(
          "_run",
          [](py::handle owner, uint64_t cycles, uint64_t every, bool events, bool meetings,
             const py::object& progress) {
            py_world& self = ready(owner);
            // The rows of the runner's time series, as text: one now, one every
            // `every` cycles, one at the end; births and deaths since the row before.
            // With `events`, the births and deaths of the same cycles (and meetings
            // with `meetings`) as columns and as the rows of the events file.
            std::vector<std::string> rows;
            world* w = self.get();
            std::optional<event_log> log;
            if (events) log.emplace(self, meetings);
            control_totals last = control_totals_of(w);
            auto row = [&](uint64_t cycle) {
              const control_totals now = control_totals_of(w);
              rows.push_back(runner_stats_row(w, cycle, now.births - last.births, now.deaths - last.deaths));
              last = now;
            };
            row(0);
            uint64_t last_row = 0;
            self.step(
                cycles,
                [&](uint64_t done) {
                  if (every && done % every == 0) {
                    row(done);
                    last_row = done;
                  }
                },
                progress);
            if (last_row != cycles) row(cycles);
            if (!log) return py::make_tuple(runner_stats_header(), rows, py::none(), py::none());
            return py::make_tuple(runner_stats_header(), rows, log->columns(), log->rows());
          },
          py::arg("cycles"), py::arg("every"), py::arg("events") = false, py::arg("meetings") = false,
          py::arg("progress") = py::none())
      .def_static("_events_header", [] { return runner_events_header(); })
      .def(
          "_events",
          [](py::handle owner, uint64_t cycles, bool meetings, const py::object& progress) {
            py_world& self = ready(owner);
            event_log log(self, meetings);
            self.step(
                cycles, [](uint64_t) {}, progress);
            return log.columns();
          },
          py::arg("cycles"), py::arg("meetings"), py::arg("progress") = py::none())
      .def("_lineage",
           [](py::handle owner, const std::string& format) {
             py_world& self = ready(owner);
             self.get();
             if (self.family().lost) throw std::bad_alloc();
             for (size_t k = 0; k < std::size(LINEAGE_FORMAT_NAMES); k++)
               if (format == LINEAGE_FORMAT_NAMES[k])
                 return lineage_text(self.family(), static_cast<lineage_format>(k));
             throw py::value_error("format must be one of csv, alife, newick or newick-paternal, not '" + format + "'");
           })
      .def("_summary",
           [](py::handle owner) {
             py_world& self = ready(owner);
             // A world of Python has no cycles asked for: it ran what it was stepped.
             return runner_summary(self.get(), runner_ending{self.ticks(), self.ticks(), "completed"});
           })
      .def(
          "census",
          [](py::handle owner) {
            py_world& self = ready(owner);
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
            d["energy_sum"] = c.energy;  // the sum over the living; mean_energy divides it
            d["mean_energy"] = c.beings ? static_cast<double>(c.energy) / c.beings : 0.0;
            return d;
          },
          "The living beings counted: beings, females, males, and how many are awake, hungry, swimming, "
          "eating and speaking; energy_sum, the sum of their energies, and mean_energy.")
      .def("_read",
           [](py::handle owner, const py::bytes& contents) {
             py_world& self = ready(owner);
             auto result = hand_over(self, contents, [](world* w, uint8_t* bytes, int32_t length) {
               return control_load(w, bytes, length, nullptr);
             });
             if (result.first == 0) self.listen();  // the loaded beings are numbered from 1 again
             return result;
           })
      .def("_refusal",
           [](py::handle owner, const py::bytes& contents, uint32_t messages) {
             // Why the reader refused `contents`, which put `messages` lines on the list.
             world* w = ready(owner).get();
             const std::string bytes = contents;
             const uint32_t count = control_error_count(w);
             const control_refusal r = control_read_refusal(w, reinterpret_cast<const uint8_t*>(bytes.data()),
                                                            bytes.size(), count >= messages ? count - messages : 0);
             static const char* const kinds[] = {"checkpoint", "too_many_beings", "messages", "other"};
             return py::make_tuple(kinds[static_cast<int>(r.kind)], r.beings, r.slots_needed, r.text);
           })
      .def("_script",
           [](py::handle owner, const py::bytes& contents) {
             // Loaded with the line map, so that a failing run tells its source line.
             return hand_over(ready(owner), contents, [](world* w, uint8_t* bytes, int32_t length) {
               control_script_report report{};
               return control_script_noted(w, bytes, length, &report);
             });
           })
      .def("_save",
           [](py::handle owner, const std::string& path, bool xml) {
             py_world& self = ready(owner);
             world* w = self.get();
             const uint32_t before = control_error_count(w);
             errno = 0;
             const int32_t status = control_save(w, path_of(path), xml ? control_format::xml : control_format::native);
             const int error = errno;  // before the messages are copied, which may change it
             return std::make_tuple(status, error, errors_from(w, before));
           })
      .def("_checkpoint",
           [](py::handle owner, const std::string& path) {
             py_world& self = ready(owner);
             world* w = self.get();
             const uint32_t before = control_error_count(w);
             errno = 0;
             const int32_t status =
                 control_checkpoint_save(w, path_of(path), control_position{self.start(), self.ticks()});
             const int error = errno;
             return std::make_tuple(status, error, errors_from(w, before));
           })
      .def(
          "render",
          [](py::handle owner) {
            py_world& self = ready(owner);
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
                               const uint8_t* data = control_map(ready(owner).get());
                               return view(owner, py::dtype::of<uint8_t>(), {256, 256}, {256, 1}, data);
                             })
      .def_property_readonly("weather",
                             [](py::object owner) {
                               const int32_t* data = control_weather(ready(owner).get());
                               return view(owner, py::dtype::of<int32_t>(), {128, 128}, {8, 1024}, data);
                             })
      .def_property_readonly("beings",
                             [](py::object owner) {
                               world* w = ready(owner).get();
                               const py::ssize_t n = control_population(w);
                               return view(owner, being_dtype(), {n}, {CONTROL_BEING_BYTES}, control_beings(w));
                             })
      .def_property_readonly(
          "serials",
          [](py::handle owner) {
            // A copy: the serials live beside the records, not in them.
            world* w = ready(owner).get();
            const uint32_t n = control_population(w);
            py::array_t<uint64_t> out(n);
            for (uint32_t i = 0; i < n; i++) out.mutable_data()[i] = control_serial(w, i);
            return out;
          },
          "The serial of each living being, slot by slot (a copy): 1, 2, ... in the order "
          "the run numbered them, the same a being keeps for its whole life.")
      .def("_brain",
           [](py::object owner, uint32_t index, bool previous) {
             world* w = ready(owner).get();
             const uint8_t* cube = control_brain(w, index, previous);
             if (cube == nullptr)
               throw py::index_error("no living being with a brain in slot " + std::to_string(index));
             return view(owner, py::dtype::of<uint8_t>(), {32, 32, 32}, {1024, 32, 1}, cube);
           })
      .def_property_readonly("time", [](py::handle owner) { return control_time(ready(owner).get()).time; })
      .def_property_readonly("day", [](py::handle owner) { return control_time(ready(owner).get()).day; })
      .def_property_readonly("century", [](py::handle owner) { return control_time(ready(owner).get()).century; })
      .def_property_readonly("population", [](py::handle owner) { return control_population(ready(owner).get()); })
      .def_property_readonly("capacity", [](py::handle owner) { return control_capacity(ready(owner).get()); })
      .def_property_readonly("_capacity_requested",
                             [](py::handle owner) { return control_capacity_requested(ready(owner).get()); })
      .def_property(
          "selected", [](py::handle owner) { return control_selected(ready(owner).get()); },
          [](py::handle owner, int64_t index) {
            // -1 for none, or a living being's slot: any other value would select nothing.
            world* w = ready(owner).get();
            const int64_t population = control_population(w);
            if (index < -1 || index >= population)
              throw py::value_error("selected must be -1 (none) or a living being's slot, 0 to " +
                                    std::to_string(population - 1) + "; " + std::to_string(index) + " is neither");
            control_select(w, static_cast<int32_t>(index));
          })
      .def_property(
          "_brain_mode", [](py::handle owner) { return control_brain_mode_of(ready(owner).get()); },
          [](py::handle owner, int64_t mode) {
            if (mode < 1 || mode > 3) throw py::value_error("the brain mode is 1 (fear), 2 (desire) or 3 (normal)");
            control_brain_mode(ready(owner).get(), static_cast<uint8_t>(mode));
          })
      .def_property(
          "show_weather", [](py::handle owner) { return ready(owner).show_weather == 1; },
          [](py::handle owner, bool shown) { ready(owner).show_weather = shown ? 1 : 0; })
      .def_property_readonly("errors", [](py::handle owner) { return errors_from(ready(owner).get(), 0); })
      .def_property_readonly("script_loaded",
                             [](py::handle owner) { return control_script_loaded(ready(owner).get()); });

  // The control layer's tables of names, as (name, value) pairs in its order.
  auto names = [](const control_name* table, uint32_t count) {
    std::vector<std::pair<std::string, int>> pairs;
    for (uint32_t i = 0; i < count; i++) pairs.emplace_back(table[i].name, table[i].value);
    return pairs;
  };
  m.def("_state_flags", [names] {
    uint32_t count = 0;
    const control_name* table = control_state_flags(&count);
    return names(table, count);
  });
  m.def("_brain_modes", [names] {
    uint32_t count = 0;
    const control_name* table = control_brain_modes(&count);
    return names(table, count);
  });
  m.def(
      "_parameters",
      [] {
        py::list rows;
        for (uint32_t k = 0; k < control_param_count(); k++) {
          const control_param p = control_param_at(k);
          rows.append(py::make_tuple(p.name, p.fallback, p.minimum, p.maximum, p.unit, p.meaning));
        }
        return rows;
      },
      "The parameter table: (name, default, minimum, maximum, unit, meaning) a row.");
  m.def(
      "_parameters_nearest", [](const std::string& name) { return control_param_nearest(name); },
      "Up to three parameter names nearest to a misspelt one, joined by commas.");
  m.def(
      "_main",
      [](std::vector<std::string> arguments) {
        std::vector<char*> argv;
        for (std::string& a : arguments) {
          path_of(a);  // a C command line cannot hold a NUL byte: every argument would be cut there
          argv.push_back(a.data());
        }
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
