// The Python binding under random calls: the compiled module is built into this target
// and imported under an interpreter of its own, with the package's Python files from
// the source tree; fuzz_python.py reads each input as calls with arguments of every
// kind. A Python exception escaping it (a SystemError, a raising call that changed the
// world) aborts with its traceback, as do the sanitizers' reports.
#include <pybind11/embed.h>
#include <sanitizer/lsan_interface.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace py = pybind11;

extern "C" PyObject* PyInit__zelvo();

namespace {

py::object fuzz_one;

}  // namespace

// What the interpreter's own threads (a progress bar's monitor, for one) leave at the
// end; the main thread's allocations are not watched at all (below).
extern "C" const char* __lsan_default_suppressions() { return "leak:libpython3\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The interpreter keeps its caches from one input to the next and much of what it
  // made at its end, which the leak checks between inputs and at the end would take
  // for leaks: this target looks for crashes, memory errors and wrong exceptions.
  __lsan_disable();
  static std::vector<char*> arguments(*argv, *argv + *argc);
  static char no_leaks[] = "-detect_leaks=0";
  arguments.insert(arguments.begin() + 1, no_leaks);  // before the inputs
  arguments.push_back(nullptr);
  *argc = static_cast<int>(arguments.size()) - 1;
  *argv = arguments.data();
  py::initialize_interpreter();
  try {
    py::module_ sys = py::module_::import("sys");
    sys.attr("modules")["zelvo._zelvo"] = py::reinterpret_steal<py::object>(PyInit__zelvo());
    sys.attr("path").attr("insert")(0, ZELVO_SOURCE_DIR "/python");
    sys.attr("path").attr("insert")(0, ZELVO_SOURCE_DIR "/tests/fuzz");
    fuzz_one = py::module_::import("fuzz_python").attr("one");
  } catch (const py::error_already_set& e) {
    std::fprintf(stderr, "fuzz_python: cannot start: %s\n", e.what());
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    fuzz_one(py::bytes(reinterpret_cast<const char*>(data), size));
  } catch (const py::error_already_set& e) {
    std::fprintf(stderr, "fuzz_python: %s\n", e.what());
    std::abort();
  }
  return 0;
}
