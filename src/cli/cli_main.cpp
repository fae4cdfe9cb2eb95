// zelvo-cli: the program's entry point. The command line is parsed in main.cpp and the
// steps run in runner.cpp, both of the runner library that the Python package shares.
#include "cli/runner.h"

int main(int argc, char** argv) { return runner_main(argc, argv); }
