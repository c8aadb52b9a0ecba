#include "cli/dispatch.h"

int main(int argc, char** argv) { quorl::cli::run(argc, argv); }
