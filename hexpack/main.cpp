#include "hexpack/app.h"
#include "hexpack/stdio_io.h"

int main(int argc, char** argv) {
  hexpack::StdioIo io;
  // The exit code is the low byte of the run status: -1 gives 255.
  return static_cast<unsigned char>(hexpack::RunHexpack(argc, argv, io));
}
