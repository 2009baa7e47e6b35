// The sign software.
#include "signsoft/shell/startup.h"

int main(int argc, char** argv) {
    TShellServices services;
    return KvtsoftMain(argc, argv, std::move(services));
}
