// Writes the sign software's files for the Linux desktop (the MIME package of its document
// types, its desktop entry and its icons) into an installation's share folder, and prints
// each file written, one a line. The install step runs it.
//
//   desktop_files <share folder> <installed program path> [--refresh]
//
// --refresh also rebuilds the MIME and desktop databases of the share folder, where their
// programs are installed. Ends with 1 when a file could not be written.
#include <cstdio>
#include <string>

#include "signsoft/shell/desktop_file_types.h"

int main(int argc, char** argv) {
    const bool refresh = argc == 4 && std::string(argv[3]) == "--refresh";
    if (argc != 3 && !refresh) {
        std::fprintf(stderr, "usage: desktop_files <share folder> <installed program path> [--refresh]\n");
        return 2;
    }
    const TDesktopFileTypes types(argv[1], "");
    std::string refusal;
    const auto written = types.WriteFiles(argv[2], &refusal);
    for (const std::string& path : written) std::printf("%s\n", path.c_str());
    if (refresh) types.RefreshDatabases(written);
    if (written.size() != 2 + types.IconPaths().size()) {
        std::fprintf(stderr, "desktop_files: not every file could be written to %s. %s\n", argv[1], refusal.c_str());
        return 1;
    }
    return 0;
}
