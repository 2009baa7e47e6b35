// The sign software.
#include "signsoft/shell/job_runner.h"
#include "signsoft/shell/startup.h"

// Starts the program with the services that ProgramServices fills.
int main(int argc, char** argv) { return KvtsoftMain(argc, argv, ProgramServices()); }
