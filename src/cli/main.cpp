// zelvo-cli: runs the world without a display.
#include <cstdio>

int main() {
  std::puts("zelvo-cli");
  return 0;
}
