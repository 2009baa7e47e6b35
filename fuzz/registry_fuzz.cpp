// The registry's text files: any bytes are read as a root's file and every key and value is
// listed and read; a write either refuses a damaged file and leaves it alone, or keeps every
// value that was read.
#include <cstdlib>
#include <map>

#include "fuzz/fuzz_file.h"
#include "platform/core/registry.h"
#include "platform/core/text.h"

namespace {

using Contents = std::map<std::string, std::string>;

// Walks keys depth first from path. Each value is stored under path, a newline and its name, as a
// one-letter type prefix plus its text. Stops past depth 16 or at a key that will not open
// read-only.
void ReadKey(platform::Registry& registry, const std::string& path, Contents& contents, int depth) {
    if (depth > 16 || !registry.OpenKeyReadOnly("\\" + path)) return;
    for (const std::string& name : registry.GetValueNames()) {
        std::string value;
        try {
            // The prefixes keep an integer 5 and a string "5" apart, as "i5" and "s5"; any other
            // type is read as binary.
            switch (registry.GetDataType(name)) {
            case platform::RegDataType::Integer: value = "i" + std::to_string(registry.ReadInteger(name)); break;
            case platform::RegDataType::String: value = "s" + registry.ReadString(name); break;
            default: {
                const std::vector<uint8_t> bytes = registry.ReadBinaryData(name);
                value = "b" + std::string(bytes.begin(), bytes.end());
            }
            }
        } catch (const platform::Exception&) {
            // A value that throws still gets an entry, so its unreadable state is compared too.
            value = "unreadable";
        }
        contents[path + "\n" + name] = value;
    }
    for (const std::string& child : registry.GetKeyNames())
        ReadKey(registry, path.empty() ? child : path + "\\" + child, contents, depth + 1);
}

Contents ReadAll() {
    platform::Registry registry;
    Contents contents;
    ReadKey(registry, "", contents, 0);
    return contents;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("LEDSUITE_REGISTRY_DIR", FuzzFolder().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = platform::Registry::FilePath(platform::RegRoot::CurrentUser);
    // The input is written into the scratch folder under the file name of the current user's
    // registry file.
    FuzzWriteFile(data, size, std::filesystem::path(path).filename());
    const Contents before = ReadAll();
    platform::Registry registry;
    try {
        if (!registry.OpenKey("\\Fuzz Written", true)) return 0;
        registry.WriteString("value", "text");
    } catch (const platform::Exception&) {
        // A damaged file is not rewritten.
        platform::FileStream file(path, platform::FileMode::OpenRead);
        // When the write throws, the file must still hold exactly the input bytes.
        if (file.ReadBytes(file.Size()) != std::vector<uint8_t>(data, data + size)) abort();
        return 0;
    }
    Contents after = ReadAll();
    // Every value read before must read the same afterwards, except the written one, which is
    // matched ignoring ASCII case.
    for (const auto& [name, value] : before) {
        if (!platform::EqualIgnoringAsciiCase(name, "fuzz written\nvalue") && after[name] != value) abort();
    }
    return 0;
}
