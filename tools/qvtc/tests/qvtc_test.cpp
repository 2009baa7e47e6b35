// The page compiler program: the page files it writes equal the compiler's own output for
// the same message and sign, and bad files or arguments fail with a message and no pages.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/stream.h"
#include "platform/core/tests/other_user.h"
#include "platform/gdi/device_context.h"
#include "signsoft/text/edit_glyph_source.h"
#include "signsoft/pages/page_compiler.h"
#include "signsoft/text/qvt_file.h"
#include "signsoft/sign/sign_colors.h"
#include "signsoft/text/text_cell.h"
#include "signsoft/text/text_layout.h"

namespace fs = std::filesystem;

namespace {

// exitCode stays -1 when the program did not exit normally, for example when a signal ended it.
struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class QvtcTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place and creates the folder; it holds the message, the
        // output folders and the captured streams, and TearDown removes it.
        std::string pattern = (fs::temp_directory_path() / "qvtc_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // CompileDirectly sets these globals in the test process, so they are put back here so
        // that the next test starts from colour type 1 and no rotation.
        SignColorType = 1;
        SignRotate = false;
        fs::remove_all(dir_);
    }

    RunResult Run(const std::string& args) {
        const fs::path out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
        // Paths are wrapped in single quotes for the shell; stdout and stderr go to files that are
        // read back once the program ends.
        const std::string command =
            std::string("'") + QVTC_PROGRAM + "' " + args + " >'" + out.string() + "' 2>'" + err.string() + "'";
        const int status = std::system(command.c_str());
        RunResult r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = ReadText(out);
        r.err = ReadText(err);
        return r;
    }

    // A message of three pages in a common font: text, a page break, two lines, a page break.
    std::string WriteMessage() {
        // Two page breaks split the text into three pages, which the first test requires with its
        // ASSERT_GE.
        TQVEditModel model;
        model.Fonts.Items(0).FaceName = "DejaVu Sans";
        model.Fonts.Items(0).Size = 9;
        model.PageProperties.Width = 48;
        model.PageProperties.Height = 16;
        model.PageProperties.BackColor = 0x000080;
        auto text = [&](const std::u16string& s) {
            for (char16_t ch : s) model.Buffer().Store(ch);
        };
        text(u"Hello");
        model.Buffer().Store(qvcell::kPageBreak);
        text(u"AB");
        model.Buffer().Store(qvcell::kPageBreak);
        text(u"Wy 42");
        const std::string path = (dir_ / "message.qvt").string();
        qvt::SaveToFile(model, path);
        return path;
    }

    // The pages the compiler makes of a file for a sign, the way a test of it would.
    static std::vector<std::vector<uint8_t>> CompileDirectly(const std::string& file, int type, bool rotate,
                                                             int width, int height) {
        // Follows the same steps as Run in the program, in the same order, so its pages are what
        // the program should write; a zero width or height keeps the file's own size.
        SignColorType = type;
        SignRotate = rotate;
        TQVEditModel model;
        qvt::LoadFromFile(model, file);
        if (width) model.PageProperties.Width = width;
        if (height) model.PageProperties.Height = height;
        platform::Bitmap bitmap(8, 8, 24);
        platform::DeviceContext dc(bitmap);
        TEditGlyphSource glyphs(model, dc);
        TEditCellMetrics metrics(glyphs, rotate);
        TTextLayout layout(model, metrics);
        TQVPageCompiler compiler(model, layout);
        layout.Relayout();
        std::vector<std::vector<uint8_t>> pages;
        for (int page = 0; page < layout.GetPageCount(); ++page) {
            platform::MemoryStream stream;
            compiler.CompilePage(page, stream);
            pages.push_back(stream.Bytes());
        }
        return pages;
    }

    // Returns every entry, sorted, not only page files, so a comparison also catches stray files;
    // a folder that does not exist counts as empty.
    std::vector<std::string> PageFiles(const fs::path& out) {
        std::vector<std::string> names;
        if (!fs::exists(out)) return names;
        for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

}  // namespace

// Each case compiles into its own folder and compares every page file byte for byte, the "name
// size bytes" lines on stdout and the full folder listing. The cases cover colour types 0, 1, 5
// and 8, rotation, and width and height overrides, including a page only 7 wide.
TEST_F(QvtcTest, PageFilesEqualTheCompilersOutput) {
    const std::string file = WriteMessage();
    struct Case {
        std::string options;
        int type;
        bool rotate;
        int width, height;
    } cases[] = {
        {"--color-type 0", 0, false, 0, 0},
        {"--color-type 5 --width 64 --height 20", 5, false, 64, 20},
        {"--rotate --color-type 8", 8, true, 0, 0},
        {"--color-type 1 --width 7", 1, false, 7, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path out = dir_ / ("out" + std::to_string(n++));
        const RunResult r = Run(c.options + " '" + file + "' '" + out.string() + "'");
        ASSERT_EQ(r.exitCode, 0) << c.options << ": " << r.err;
        const auto expected = CompileDirectly(file, c.type, c.rotate, c.width, c.height);
        ASSERT_GE(expected.size(), 3u) << c.options;
        std::string lines;
        std::vector<std::string> names;
        for (size_t page = 0; page < expected.size(); ++page) {
            char name[32];
            // Formats names the same way PageFileName does, "%04zu" giving "0002.page" for page 2.
            std::snprintf(name, sizeof name, "%04zu.page", page);
            EXPECT_EQ(platform::ReadFileBytes((out / name).string()), expected[page]) << c.options << " " << name;
            lines += std::string(name) + " " + std::to_string(expected[page].size()) + " bytes\n";
            names.push_back(name);
        }
        EXPECT_EQ(r.out, lines) << c.options;
        // Equal listings mean that no file beyond the expected pages was written.
        EXPECT_EQ(PageFiles(out), names) << c.options;
    }
}

TEST_F(QvtcTest, BadFilesFailWithAMessageAndWriteNoPages) {
    const std::string good = WriteMessage();
    std::vector<uint8_t> truncated = platform::ReadFileBytes(good);
    // Keeping only the first half of a good file gives one whose header is valid but whose body
    // ends early.
    truncated.resize(truncated.size() / 2);
    platform::WriteFileAtomically((dir_ / "truncated.qvt").string(), truncated);
    const std::string garbage = "this is not a message file";
    platform::WriteFileAtomically((dir_ / "garbage.qvt").string(), garbage.data(), garbage.size());

    struct Case {
        std::string file;
        std::string message;
    } cases[] = {
        {"garbage.qvt", qvt::kBadFileFormat},
        {"truncated.qvt", qvt::kBadFileFormat},
        {"missing.qvt", "missing.qvt"},
    };
    for (const Case& c : cases) {
        const fs::path out = dir_ / "out";
        const RunResult r = Run("'" + (dir_ / c.file).string() + "' '" + out.string() + "'");
        EXPECT_EQ(r.exitCode, 1) << c.file;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.file << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << c.file;
        // Every case uses the same output folder; since a failed run must not create it, each
        // check starts from nothing.
        EXPECT_TRUE(PageFiles(out).empty()) << c.file;
    }
}

// The output folder is made as the programs make theirs (CreateFolders): not through another
// user's link in a shared folder, and the refusal names the link and its owner.
TEST_F(QvtcTest, AnOutputFolderIsNotMadeThroughAnotherUsersLink) {
    if (!CanActAsOtherUser()) GTEST_SKIP() << "only root can plant another user's link";
    const std::string file = WriteMessage();
    const fs::path mine = dir_ / "mine", link = dir_ / "shared" / "out";
    fs::create_directories(link.parent_path());
    fs::create_directory(mine);
    // Mode 01777 makes the parent shared and sticky, as a common temporary folder is; the link in
    // it is then given to another user.
    ASSERT_EQ(::chmod(link.parent_path().c_str(), 01777), 0);
    ASSERT_EQ(::symlink(mine.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), kOtherUser, kOtherGroup), 0);
    // The requested folder lies below the link, so making it would pass through the other user's
    // link.
    const RunResult r = Run("'" + file + "' '" + (link / "pages").string() + "'");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("belongs to another user (nobody)"), std::string::npos) << r.err;
    // The link's target stays untouched, so nothing was made through the link.
    EXPECT_FALSE(fs::exists(mine / "pages"));
}

TEST_F(QvtcTest, BadArgumentsFailWithUsage) {
    const std::string file = "'" + WriteMessage() + "'";
    const std::string out = "'" + (dir_ / "out").string() + "'";
    // In order: no arguments, one or three positional arguments, colour type above 8, a
    // non-number, width below 1, height out of range, trailing characters, an unknown option, and
    // an option given last without its value.
    const std::string cases[] = {
        "",
        file,
        file + " " + out + " extra",
        "--color-type 9 " + file + " " + out,
        "--color-type x " + file + " " + out,
        "--width 0 " + file + " " + out,
        "--height 32768 " + file + " " + out,
        "--width 12abc " + file + " " + out,
        "--verbose " + file + " " + out,
        file + " " + out + " --width",
    };
    for (const std::string& args : cases) {
        const RunResult r = Run(args);
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_NE(r.err.find("usage: qvtc"), std::string::npos) << args << ": " << r.err;
        EXPECT_TRUE(PageFiles(dir_ / "out").empty()) << args;
    }
    // A page too large to compile is refused before anything is written.
    const RunResult r = Run("--width 30000 --height 30000 " + file + " " + out);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.err.empty());
    EXPECT_TRUE(PageFiles(dir_ / "out").empty());
}
