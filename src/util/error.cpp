// The error list: a fixed table of 18 message slots and one overflow slot.
// Recording never fails; the list is emptied only by draw_error(nullptr).
#include "util/error.h"

static const char overflow_line[] = " ** Maximum errors reached **";

int32_t draw_error(world* w, const char* message) {
  if (w == nullptr) return message == nullptr ? 0 : -1;
  error_list* list = &w->errors;
  if (message == nullptr) {
    list->number_errors = 0;
    return 0;
  }
  const uint8_t n = list->number_errors;
  const char* source = (n == ERROR_MAXIMUM) ? overflow_line : message;
  char* slot = list->error_array[n];
  int copied = 0;
  while (copied < ERROR_TEXT - 1) {
    const char c = source[copied];
    slot[copied++] = c;
    if (c == 0) break;
  }
  slot[copied] = 0;  // a short text thus ends in two zeros, a long one is cut at 30
  if (n != ERROR_MAXIMUM) list->number_errors = static_cast<uint8_t>(n + 1);
  return -1;
}
