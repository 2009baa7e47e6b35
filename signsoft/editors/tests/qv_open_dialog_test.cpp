/*
 * Tests the picture-open dialog: its preview label, button and panel caption as the selection
 * changes, the preview window's size and closing, the file request sent through the dialog hook,
 * and how its panel joins Qt's file dialog. Tests call SelectionChanged directly where a user
 * would pick a file, and DialogScript answers where a real dialog would wait. The last test checks
 * TSilentPaintPanel alone, with a picture control whose painting always throws.
 */
#include "signsoft/editors/qv_open_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "platform/gdi/bmp_file.h"
#include "platform/ui/application.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/editors/qv_image.h"
#include "signsoft/editors/tests/picture_fixtures.h"
#include "signsoft/sign/tests/sign_colors_test.h"

using namespace platform;

namespace {

class TQVOpenDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fixtures.Made()); }

    std::string Label() const { return dialog.PictureLabel->text().toStdString(); }
    // The state with no loadable picture: the bare label, preview disabled and the panel captioned
    // "(None)".
    void ExpectNone() const {
        EXPECT_EQ(Label(), "Picture:");
        EXPECT_FALSE(dialog.PreviewButton->isEnabled());
        EXPECT_EQ(dialog.PaintPanel->Caption(), "(None)");
    }

    PictureFixtures fixtures;
    ColorTypeScope colorType{5};
    TQVOpenDialog dialog;
};

TEST_F(TQVOpenDialogTest, APictureShowsItsSizeAndEnablesPreview) {
    ExpectNone();
    dialog.SelectionChanged(fixtures / "banner.gif");
    // The label drops "Picture:" and shows only the size, after a leading space.
    EXPECT_EQ(Label(), " (160x32)");
    EXPECT_TRUE(dialog.PreviewButton->isEnabled());
    EXPECT_EQ(dialog.PaintPanel->Caption(), "");
    EXPECT_EQ(dialog.PaintBox->Bitmap().Width(), 160);
    // The preview box fits the picture to itself, keeping its shape and centred.
    EXPECT_TRUE(dialog.PaintBox->Stretch() && dialog.PaintBox->Proportional() && dialog.PaintBox->Center());
}

TEST_F(TQVOpenDialogTest, AnythingButALoadablePictureShowsNone) {
    // fixtures / "" names the fixture folder itself; the others are missing, damaged or not
    // pictures.
    for (const std::string& name : {fixtures / "", fixtures / "missing.gif", fixtures / "corrupt.png",
                                    fixtures / "corrupt.gif", fixtures / "notes.txt"}) {
        SCOPED_TRACE(name);
        // A good picture first, so each case shows the move from a preview back to none.
        dialog.SelectionChanged(fixtures / "pic.png");
        ASSERT_TRUE(dialog.PreviewButton->isEnabled());
        dialog.SelectionChanged(name);
        ExpectNone();
    }
}

TEST_F(TQVOpenDialogTest, ThePreviewAnimationFlagDecidesWhetherTheBoxPlays) {
    dialog.SelectionChanged(fixtures / "anim3.gif");
    EXPECT_TRUE(dialog.PaintBox->IsPlaying());
    dialog.SelectionChanged(fixtures / "pic.bmp");
    EXPECT_FALSE(dialog.PaintBox->IsPlaying());
    // With the flag off, even an animated GIF loads without playing.
    dialog.PreviewAnimation = false;
    dialog.SelectionChanged(fixtures / "anim3.gif");
    EXPECT_FALSE(dialog.PaintBox->IsPlaying());
    dialog.SelectionChanged(fixtures / "anim3.gif");  // the same name again: nothing happens
    EXPECT_EQ(Label(), " (12x6)");
}

TEST_F(TQVOpenDialogTest, PreviewWindowFitsThePictureWithinThreeQuartersOfTheScreenAndEscapeClosesIt) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    TempDir dir;
    const std::string huge = dir / "huge.bmp";
    // A picture 300 by 200 pixels larger than the screen, for the case that must be held in.
    BmpFile::Save(huge, Bitmap(screen.width() + 300, screen.height() + 200, 1));
    struct Case {
        std::string file;
        QSize size;
        QSize imageSize;  // empty: not checked
    } cases[] = {{fixtures / "banner.gif", QSize(160 + 12, 32 + 12), QSize(160, 32)},
                 {huge, QSize(screen.width() * 3 / 4, screen.height() * 3 / 4), QSize()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        dialog.SelectionChanged(c.file);
        const std::unique_ptr<QDialog> form = dialog.MakePreviewForm();
        EXPECT_EQ(form->objectName().toStdString(), "PreviewForm");
        EXPECT_EQ(form->windowTitle().toStdString(), "Preview");
        auto* image = form->findChild<TQVImage*>(QStringLiteral("Image"));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->Picture(), c.file);
        EXPECT_EQ(form->size(), c.size);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // The picture shows at its own size, not scaled up by the window's margins.
        if (!c.imageSize.isEmpty()) {
            EXPECT_EQ(image->size(), c.imageSize);
        }
        // Escape sent to the image still closes the whole form.
        QTest::keyClick(image, Qt::Key_Escape);
        EXPECT_FALSE(form->isVisible());
    }
}

TEST_F(TQVOpenDialogTest, PreviewClickShowsTheWindowModally) {
    dialog.SelectionChanged(fixtures / "anim3.gif");
    QString shown;
    // A zero timer fires inside the modal loop PreviewClick starts; it notes the modal window's
    // name and closes it so PreviewClick returns. With no modal window, shown stays empty and the
    // check below fails.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        shown = modal->objectName();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    dialog.PreviewClick();
    EXPECT_EQ(shown.toStdString(), "PreviewForm");
}

TEST_F(TQVOpenDialogTest, ExecuteAsksThroughTheDialogHook) {
    DialogScript script;
    // One scripted answer, accepted with banner.gif; the second Execute finds no answer left.
    script.AnswerFileDialog({true, {fixtures / "banner.gif"}, 1});
    dialog.InitialDir = "/tmp";
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, fixtures / "banner.gif");
    ASSERT_EQ(script.FileDialogs().size(), 1u);
    const FileDialogRequest& request = script.FileDialogs()[0];
    // Description, a bar, then the patterns: the four extensions the picture control loads.
    EXPECT_EQ(request.filter, "All (*.bmp;*.gif;*.png;*.jpg)|*.bmp;*.gif;*.png;*.jpg");
    EXPECT_EQ(request.initialFolder, "/tmp");
    EXPECT_EQ(request.kind, FileDialogRequest::Kind::Open);
    EXPECT_FALSE(dialog.Execute());  // unanswered: cancelled
    EXPECT_EQ(dialog.FileName, fixtures / "banner.gif");
}

// What the real dialog does with the panel: it sits beside Qt's controls while the dialog
// runs, previews its current file, and is taken back when the dialog ends.
TEST_F(TQVOpenDialogTest, PanelJoinsQtsFileDialogWhileItRuns) {
    // Nothing is scripted: the run only captures the request and its customize callback.
    DialogScript script;
    dialog.Execute();
    ASSERT_EQ(script.FileDialogs().size(), 1u);
    ASSERT_TRUE(script.FileDialogs()[0].customize);
    {
        QFileDialog files(nullptr, QString(), QString::fromStdString(fixtures / ""));
        // Non-native, so the panel can sit among real Qt widgets.
        files.setOption(QFileDialog::DontUseNativeDialog);
        script.FileDialogs()[0].customize(files);
        // Customizing moves the panel into the file dialog.
        EXPECT_EQ(dialog.PicturePanel()->parentWidget(), &files);
        emit files.currentChanged(QString::fromStdString(fixtures / "banner.gif"));
        EXPECT_EQ(Label(), " (160x32)");
        files.reject();
        // Ending the dialog hands the panel back without a parent.
        EXPECT_EQ(dialog.PicturePanel()->parentWidget(), nullptr);
    }
    dialog.SelectionChanged(fixtures / "pic.png");  // the panel lives on
    EXPECT_EQ(Label(), " (19x9)");
}

// A picture control whose painting fails.
class BrokenImage : public TQVImage {
protected:
    void Paint(DeviceContext&, const Rect&) override { throw std::runtime_error("cannot draw"); }
};

TEST(TSilentPaintPanel, APictureThatFailsWhilePaintingShowsInvalidImage) {
    TSilentPaintPanel panel;
    auto* image = new BrokenImage;
    panel.SetPicture(image);
    panel.resize(100, 80);
    // A hidden panel hides its child too, so the image need be visible only when the panel is.
    EXPECT_TRUE(image->isVisible() || !panel.isVisible());
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Painting happens in the loop; up to five seconds for the panel to catch the failure.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (panel.Caption().empty() && std::chrono::steady_clock::now() < end) Application::ProcessMessages();
    EXPECT_EQ(panel.Caption(), "Invalid image");
    EXPECT_FALSE(image->isVisible());
    panel.SetCaption("");
    // Clearing the caption shows the picture control again.
    EXPECT_TRUE(image->isVisible());
}

}  // namespace
