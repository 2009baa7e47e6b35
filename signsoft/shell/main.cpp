// The sign software. Its main window is not built yet: for now the program
// reports its version and what it can do and ends.
#include <cstdio>

#include "platform/core/version_info.h"

int main() {
    std::printf("Kvtsoft %s\n", platform::kFileVersion);
    std::printf("The main window is not built yet; the message model and formats are.\n");
    return 0;
}
