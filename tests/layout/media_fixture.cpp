// An object that calls into a media library, for the layout test's check of itself: a
// library of it must be refused by engine_needs.sh. It is compiled, never linked.
#include <cstddef>

extern "C" size_t ZSTD_compressBound(size_t size);

size_t layout_fixture_bound(size_t size) { return ZSTD_compressBound(size); }
