// A desktop's mimeapps.list: any bytes are read as a file; setting a default where there is
// none makes it the default, leaves another type's default alone, and removing it again
// leaves the other types as they were.
#include <cstdlib>

#include "fuzz/fuzz_file.h"
#include "signsoft/shell/mime_apps_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = FuzzWriteFile(data, size, "mimeapps.list");
    const char* type = "application/x-qv-richtext";
    const char* other = "text/plain";
    TMimeAppsList list(path);
    const std::string otherDefault = list.DefaultFor(other);
    if (!list.DefaultFor(type).empty()) {
        list.RemoveDefault(type, "kvtsoft.desktop");
        if (list.DefaultFor(other) != otherDefault) abort();
        return 0;
    }
    list.SetDefault(type, "kvtsoft.desktop");
    if (!list.Save()) return 0;
    TMimeAppsList saved(path);
    if (saved.DefaultFor(type) != "kvtsoft.desktop" || saved.DefaultFor(other) != otherDefault) abort();
    if (!saved.RemoveDefault(type, "kvtsoft.desktop")) abort();
    if (saved.DefaultFor(type) != "" || saved.DefaultFor(other) != otherDefault) abort();
    return 0;
}
