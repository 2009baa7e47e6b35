// The sign snapshot dialog: zoom kept in the registry, the picture from the simulated sign,
// and exports that PIL reads back.
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <cstdio>
#include <filesystem>

#include "platform/ui/dialog_hook.h"
#include "signsoft/shell/sign_picture_dlg.h"
#include "signsoft/shell/tests/shell_test_support.h"
#include "signsoft/shell/tests/sign_dialog_test_support.h"

namespace {

// Writes ZoomValue under the Snap key, creating the key if needed, so the next dialog constructed
// starts from that zoom.
void StoreZoom(int zoom) {
    platform::Registry registry;
    registry.OpenKey(std::string(RegistryRoot) + "\\Snap", true);
    registry.WriteInteger("ZoomValue", zoom);
}

// Runs a shell command and returns everything it printed. If popen fails the result is empty, and
// the caller's prefix check then fails.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

}  // namespace

// From 8, each zoom-out halves the factor: 8, 4, 2, 1, and it stays at 1. Zoom-in at 8 and
// zoom-out at 1 are disabled. One zoom-in from 1 gives 1:2.
TEST(TSignPictureDlg, ZoomStepsWithinOneToEightAndIsKept) {
    shelltest::ShellEnvironment env;
    StoreZoom(8);
    {
        TSignPictureDlg dialog(nullptr);
        EXPECT_EQ(dialog.Zoom(), 8);
        EXPECT_FALSE(dialog.btZoomIn->isEnabled());
        EXPECT_TRUE(dialog.btZoomOut->isEnabled());
        EXPECT_EQ(dialog.lbZoom->text().toStdString(), "1:8");
        const int steps[] = {4, 2, 1, 1};
        for (int expected : steps) {
            dialog.btZoomOut->click();
            EXPECT_EQ(dialog.Zoom(), expected);
        }
        EXPECT_FALSE(dialog.btZoomOut->isEnabled());
        EXPECT_TRUE(dialog.btZoomIn->isEnabled());
        dialog.btZoomIn->click();
        EXPECT_EQ(dialog.lbZoom->text().toStdString(), "1:2");
    }
    // This is read after the dialog's scope has closed: the registry holds the last zoom, 2.
    EXPECT_EQ(shelltest::ShellEnvironment::ReadRoot("ZoomValue", "\\Snap"), 2);

    // Only the factors the buttons give are taken from the registry.
    for (const auto& [stored, read] : {std::pair{1, 1}, {2, 2}, {4, 4}, {0, 1}, {3, 1}, {16, 1}, {-8, 1}}) {
        SCOPED_TRACE(stored);
        StoreZoom(stored);
        TSignPictureDlg dialog(nullptr);
        EXPECT_EQ(dialog.Zoom(), read);
        EXPECT_EQ(dialog.btZoomOut->isEnabled(), read > 1);
    }
}

// The simulated sign's snapshot is 2 x 2 pixels. At zoom 4 the image widget is 8 x 8, placed at
// half the viewport's free space on each axis.
TEST(TSignPictureDlg, ShowsTheSignsPictureEnlargedInTheMiddle) {
    signdlgtest::SignRig rig(3);
    signdlgtest::ProgressCloser closer;
    StoreZoom(4);
    TSignPictureDlg dialog(rig.Jobs(), &rig.owner);
    dialog.resize(400, 300);
    dialog.show();
    dialog.Refresh();
    EXPECT_TRUE(closer.failures.empty());
    EXPECT_EQ(dialog.lbWidth->text().toStdString(), "2");
    EXPECT_EQ(dialog.lbHeight->text().toStdString(), "2");
    // Pending layout events are drained before sizes and positions are checked, or the widget may
    // not have moved yet.
    shelltest::Drain();
    ASSERT_EQ(dialog.pbImage->size(), QSize(8, 8));
    const QSize free = dialog.Panel2->viewport()->size() - dialog.pbImage->size();
    EXPECT_EQ(dialog.pbImage->pos(), QPoint(free.width() / 2, free.height() / 2));
    // The sign's rows: blue and white above red and green, each pixel a 4 x 4 block.
    const QImage shown = dialog.pbImage->grab().toImage();
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(0, 0, 255));
    EXPECT_EQ(shown.pixelColor(7, 3), QColor(255, 255, 255));
    EXPECT_EQ(shown.pixelColor(3, 4), QColor(255, 0, 0));
    EXPECT_EQ(shown.pixelColor(4, 7), QColor(0, 255, 0));
    // Zoom 4 to 8 doubles the picture to 16 x 16.
    dialog.btZoomIn->click();
    EXPECT_EQ(dialog.pbImage->size(), QSize(16, 16));
    dialog.hide();
}

// An empty screen.bmp is no error: the picture clears, the size labels show 0 and the widget has
// no size. A malformed file instead raises one failure window with a single report line.
TEST(TSignPictureDlg, NoOrABrokenPictureLeavesZeroAndPaintsNothing) {
    signdlgtest::SignRig rig(3);
    signdlgtest::ProgressCloser closer;
    TSignPictureDlg dialog(rig.Jobs(), &rig.owner);
    dialog.Refresh();
    ASSERT_FALSE(dialog.Picture().IsEmpty());

    rig.peer.server.PutFile("screen.bmp", {});
    dialog.Refresh();
    EXPECT_TRUE(closer.failures.empty());
    EXPECT_TRUE(dialog.Picture().IsEmpty());
    EXPECT_EQ(dialog.lbWidth->text().toStdString(), "0");
    EXPECT_EQ(dialog.lbHeight->text().toStdString(), "0");
    EXPECT_TRUE(dialog.pbImage->size().isEmpty());

    const std::string junk = "BM\x40\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\xFF\xFF\xFF\x7F\x01";
    rig.peer.server.PutFile("screen.bmp", std::vector<uint8_t>(junk.begin(), junk.end()));
    dialog.Refresh();
    ASSERT_EQ(closer.failures.size(), 1u);
    // The error report says why.
    const std::vector<std::string> report = SignErrorList.Lines();
    ASSERT_EQ(report.size(), 1u);
    EXPECT_NE(report[0].find("Invalid BMP file"), std::string::npos) << report[0];
    EXPECT_TRUE(dialog.Picture().IsEmpty());
    EXPECT_EQ(dialog.lbWidth->text().toStdString(), "0");
}

// With no picture, the export button shows only the message box: no file dialog follows, and no
// unscripted dialog appears.
TEST(TSignPictureDlg, WithoutASnapshotExportSaysSoBeforeAskingForAName) {
    signdlgtest::SignRig rig(3);
    signdlgtest::ProgressCloser closer;
    rig.peer.server.PutFile("screen.bmp", {});  // the sign has no picture to give
    TSignPictureDlg dialog(rig.Jobs(), &rig.owner);
    dialog.Refresh();
    ASSERT_TRUE(dialog.Picture().IsEmpty());
    platform::DialogScript script;
    script.AnswerMessageBox(platform::IDOK);
    QTest::mouseClick(dialog.Button2, Qt::LeftButton);
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_EQ(script.MessageBoxes()[0].text, "There is no snapshot to export.");
    EXPECT_TRUE(script.FileDialogs().empty());
    EXPECT_EQ(script.Unexpected(), 0);
}

// ExportFileName adds the chosen kind's extension only when the name has none. So "snap.bmp" stays
// as it is even for JPEG, and a dot in a folder ("in.dir/snap") does not count as an extension.
TEST(TSignPictureDlg, ExportNamesFollowTheChosenKind) {
    const struct {
        const char* name;
        int kind;
        const char* file;
    } cases[] = {
        {"snap", TSignPictureDlg::ekGif, "snap.gif"},     {"snap.bmp", TSignPictureDlg::ekJpeg, "snap.bmp"},
        {"snap", TSignPictureDlg::ekBitmap, "snap.bmp"},  {"snap", TSignPictureDlg::ekPng, "snap.png"},
        {"snap", TSignPictureDlg::ekJpeg, "snap.jpg"},    {"in.dir/snap", TSignPictureDlg::ekGif, "in.dir/snap.gif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TSignPictureDlg::ExportFileName(c.name, c.kind), c.file);
    }
}

// Each of the four kinds is exported and then opened with PIL. The format and the 2 x 2 size must
// match, and for the lossless kinds so must every pixel.
TEST(TSignPictureDlg, EveryExportOpensInPilWithTheSnapshotsSizeAndPixels) {
    signdlgtest::SignRig rig(3);
    signdlgtest::ProgressCloser closer;
    // The rig's destructor puts SignColorType back, so this setting does not leak into later
    // tests.
    SignColorType = 2;  // the pure colours of the snapshot are the sign's own
    TSignPictureDlg dialog(rig.Jobs(), &rig.owner);
    dialog.Refresh();
    ASSERT_FALSE(dialog.Picture().IsEmpty());
    const std::string folder = rig.env.Path("out/");
    std::filesystem::create_directories(folder);
    platform::DialogScript script;
    const struct {
        const char* name;
        int kind;
        const char* written;
        const char* format;
    } exports[] = {{"snap", 1, "snap.bmp", "BMP"},
                   {"snap", 2, "snap.gif", "GIF"},
                   {"snap", 3, "snap.png", "PNG"},
                   {"jpeg.bmp", 4, "jpeg.bmp", "JPEG"}};
    for (const auto& e : exports) {
        // The third field is the filter index picked in the save dialog: 1 to 4 follow the order
        // of the filter string, bitmap, gif, png, jpeg.
        script.AnswerFileDialog({true, {folder + e.name}, e.kind});
        dialog.Button2->click();
    }
    ASSERT_EQ(script.FileDialogs().size(), 4u);
    // The first request offers a ".bmp" default name with filter index 1, the bitmap entry.
    EXPECT_EQ(script.FileDialogs()[0].fileName, "KVT Sign Snapshot.bmp");
    EXPECT_EQ(script.FileDialogs()[0].filterIndex, 1);
    EXPECT_EQ(script.FileDialogs()[0].filter,
              "Bitmap Files (*.bmp)|*.bmp|Gif Images (*.gif)|*.gif|Png Images (*.png)|*.png|JPEG Images "
              "(*.jpg)|*.jpg");
    EXPECT_TRUE(script.MessageBoxes().empty());
    for (const auto& e : exports) {
        SCOPED_TRACE(e.written);
        const std::string out = Output(
            "/usr/bin/python3 -c 'import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
            "print(im.format, im.size[0], im.size[1], list(im.convert(\"RGB\").getdata()))' '" +
            folder + e.written + "'");
        const std::string head = std::string(e.format) + " 2 2";
        ASSERT_EQ(out.substr(0, head.size()), head) << out;
        // JPEG is lossy, so only its format and size are compared, not its pixels.
        if (std::string(e.format) != "JPEG") {
            EXPECT_EQ(out, head + " [(0, 0, 255), (255, 255, 255), (255, 0, 0), (0, 255, 0)]\n");
        }
    }
    // Nothing but the four files: each went through a temporary file that was renamed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 4);
}
