// The program's sign dialogs reached from the main window's Comm menu, against a simulated
// sign: the services ProgramServices fills.
#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "signsoft/shell/fileman_form.h"
#include "signsoft/shell/job_runner.h"
#include "signsoft/shell/main_form.h"
#include "signsoft/shell/sign_info_dlg.h"
#include "signsoft/shell/sign_picture_dlg.h"
#include "signsoft/shell/tests/shell_test_support.h"
#include "signsoft/shell/tests/sign_dialog_test_support.h"

namespace {

// The file managers among the main window's children (the forms have no meta-object of
// their own, so they are told apart by their C++ type).
int FileManagers(const QWidget& main) {
    int count = 0;
    for (QObject* child : main.findChildren<QObject*>()) count += dynamic_cast<TFilemanForm*>(child) != nullptr;
    return count;
}

}  // namespace

TEST(TMainForm, TheSignDialogsOpenFromTheCommMenu) {
    signdlgtest::SignRig rig(3);
    signdlgtest::ProgressCloser closer;
    TShellServices services = ProgramServices();
    const auto createForms = services.CreateForms;
    TMainForm form(std::move(services));
    createForms(&form);  // as start-up does
    ASSERT_EQ(FileManagers(form), 1);
    form.RefreshCommMenu();
    for (QAction* item : {form.miCommSignInfo, form.miSignPicture, form.miSignBrightness, form.miSignTemperatureOffset,
                          form.miSignFileManager, form.miCommAdjustTime}) {
        SCOPED_TRACE(item->text().toStdString());
        EXPECT_TRUE(item->isEnabled());
    }

    std::string info;
    shelltest::WhenShown<TSignInfoDlg>([&info](TSignInfoDlg& d) {
        info = d.Memo1->toPlainText().toStdString();
        d.Button1->click();
    });
    form.miCommSignInfo->trigger();
    EXPECT_EQ(info.rfind("Model: test sign:", 0), 0u) << info;

    std::string width;
    shelltest::WhenShown<TSignPictureDlg>([&width](TSignPictureDlg& d) {
        width = d.lbWidth->text().toStdString();
        d.Button3->click();
    });
    form.miSignPicture->trigger();
    EXPECT_EQ(width, "2");

    // The file manager made at start-up is the one shown, each time with a fresh list.
    for (int time = 0; time < 2; ++time) {
        int rows = 0;
        shelltest::WhenShown<TFilemanForm>([&rows](TFilemanForm& d) {
            rows = d.ListView1->topLevelItemCount();
            d.BnExit->click();
        });
        form.miSignFileManager->trigger();
        EXPECT_EQ(rows, 1);  // "screen.bmp"
    }
    EXPECT_EQ(FileManagers(form), 1);
    EXPECT_TRUE(closer.failures.empty());
}
