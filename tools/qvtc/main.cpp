// qvtc: compiles a message file (.qvt) into the page streams the sign plays, one file per
// page (outdir/0000.page, 0001.page, ...). A tool for developers and tests.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/exception.h"
#include "platform/core/resolved_path.h"
#include "platform/core/stream.h"
#include "platform/gdi/device_context.h"
#include "signsoft/text/edit_glyph_source.h"
#include "signsoft/pages/page_compiler.h"
#include "signsoft/text/qvt_file.h"
#include "signsoft/sign/sign_colors.h"
#include "signsoft/text/text_layout.h"

namespace {

// Printed after every usage error, below the error itself.
constexpr const char* kUsage =
    "usage: qvtc [--color-type N] [--width W] [--height H] [--rotate] input.qvt outdir\n";

// A negative colour type or a zero width or height means "not given": Run then keeps the global
// setting or the file's own page size.
struct Options {
    int colorType = -1;  // -1: the default sign colour type
    int width = 0;       // 0: the page width of the file
    int height = 0;      // 0: the page height of the file
    bool rotate = false;
    std::string input;
    std::string outDir;
};

// Bad arguments throw this type, so main can tell them from compile failures: they exit with 2 and
// the usage text, while other failures exit with 1.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses a whole decimal number in [low, high].
int ParseNumber(const std::string& option, const char* text, int low, int high) {
    char* end = nullptr;
    // errno is cleared first so that ERANGE reflects only this strtol call. The checks below
    // refuse an empty text, trailing characters and out-of-range values: "12abc" stops at 'a', so
    // *end is not '\0' and it is refused.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || errno == ERANGE || value < low || value > high)
        throw UsageError(option + " needs a number from " + std::to_string(low) + " to " + std::to_string(high) +
                         ", not \"" + text + "\"");
    return static_cast<int>(value);
}

Options ParseArguments(int argc, char** argv) {
    Options options;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument by advancing i, so the loop skips it. An option given last with
        // no value throws instead of reading past argv.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) throw UsageError(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--color-type")
            options.colorType = ParseNumber(arg, value(), 0, 8);
        else if (arg == "--width")
            options.width = ParseNumber(arg, value(), 1, kMaxPageSide);
        else if (arg == "--height")
            options.height = ParseNumber(arg, value(), 1, kMaxPageSide);
        else if (arg == "--rotate")
            options.rotate = true;
        else if (arg.size() > 1 && arg[0] == '-')
            throw UsageError("unknown option " + arg);
        else
            positional.push_back(arg);
    }
    // Exactly two positional arguments: fewer or more are both usage errors.
    if (positional.size() != 2) throw UsageError("expected an input file and an output folder");
    options.input = positional[0];
    options.outDir = positional[1];
    return options;
}

std::string PageFileName(int page) {
    char name[32];
    // Zero-padded to four digits: page 7 gives "0007.page".
    std::snprintf(name, sizeof name, "%04d.page", page);
    return name;
}

int Run(const Options& options) {
    // Colour type and rotation are global settings; they are set before the metrics are built,
    // since the metrics take SignRotate.
    if (options.colorType >= 0) SignColorType = options.colorType;
    SignRotate = options.rotate;

    TQVEditModel model;
    try {
        qvt::LoadFromFile(model, options.input);
    } catch (const platform::Exception& e) {
        // Rethrown with the file name in front, so the message names the input.
        throw platform::Exception(options.input + ": " + e.what());
    }
    if (options.width > 0) model.PageProperties.Width = options.width;
    if (options.height > 0) model.PageProperties.Height = options.height;
    // Checked after the overrides, so a size given on the command line is checked too, and before
    // any page is compiled or written.
    CheckPageSize(model.PageProperties.Width, model.PageProperties.Height);

    platform::Bitmap measureBitmap(8, 8, 24);
    platform::DeviceContext dc(measureBitmap);
    TEditGlyphSource glyphs(model, dc);
    TEditCellMetrics metrics(glyphs, SignRotate);
    TTextLayout layout(model, metrics);
    TQVPageCompiler compiler(model, layout);
    // Layout runs once every object is built and before the page count is read; the loop below
    // depends on it.
    layout.Relayout();

    // Every page is compiled before anything is written, so a failure leaves no page files.
    std::vector<std::vector<uint8_t>> pages;
    for (int page = 0; page < layout.GetPageCount(); ++page) {
        platform::MemoryStream stream;
        compiler.CompilePage(page, stream);
        pages.push_back(stream.Bytes());
    }

    // The output folder is made only after every page compiled, so a compile failure leaves no
    // folder and no files.
    platform::CreateFolders(options.outDir, 0777);
    for (size_t page = 0; page < pages.size(); ++page) {
        const std::string name = PageFileName(static_cast<int>(page));
        platform::WriteFileAtomically((std::filesystem::path(options.outDir) / name).string(), pages[page]);
        std::printf("%s %zu bytes\n", name.c_str(), pages[page].size());
    }
    return 0;
}

}  // namespace

// Exit status: 0 done, 2 wrong usage, 1 any other failure.
int main(int argc, char** argv) {
    Options options;
    try {
        options = ParseArguments(argc, argv);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "qvtc: %s\n%s", e.what(), kUsage);
        return 2;
    }
    try {
        return Run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvtc: %s\n", e.what());
        return 1;
    }
}
