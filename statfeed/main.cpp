// statfeed: the station monitor's captures into files and InfluxDB, each point once.
#include "statfeed/program.h"

int main(int argc, char** argv) { return statfeed::RunProgram(argc, argv); }
