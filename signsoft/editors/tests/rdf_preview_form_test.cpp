/*
 * Tests for the script preview form and the copy-frame dialog, each run inside an Environment
 * whose registry root is read back through ReadRdf. The preview form tests check that its geometry
 * and maximised state are written under the Rdf key when a form goes out of scope and are applied
 * to the next form. They also check that a malformed value stops the reading and that the form
 * hosts one preview at a time by reparenting it. The dialog test checks the list buttons and that
 * the checkbox states are stored only when OK closes the dialog.
 */
#include "signsoft/editors/rdf_preview_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "signsoft/editors/copy_frame_dlg.h"
#include "signsoft/editors/rdf_preview.h"
#include "signsoft/editors/tests/rdf_test_support.h"

using namespace rdftest;

namespace {

// Opens the Rdf subkey of RegistryRoot read-only and returns the named integer; a failed open is
// recorded as a test failure, but the read is still attempted.
int ReadRdf(const std::string& name) {
    platform::Registry reg;
    EXPECT_TRUE(reg.OpenKeyReadOnly(std::string(RegistryRoot) + "\\Rdf"));
    return reg.ReadInteger(name);
}

TEST(TRdfPreviewForm, KeepsItsPlaceAndLeavesItWhenClosedMaximised) {
    Environment env;
    {
        TRdfPreviewForm form;
        EXPECT_EQ(RdfPreviewForm, &form);
        EXPECT_EQ(form.windowTitle(), "Script Preview");
        form.setGeometry(40, 50, 300, 90);
    }
    EXPECT_EQ(RdfPreviewForm, nullptr);
    EXPECT_EQ(ReadRdf("Preview2Left"), 40);
    EXPECT_EQ(ReadRdf("Preview2Width"), 300);
    EXPECT_EQ(ReadRdf("Preview2Maximized"), 0);
    {
        TRdfPreviewForm form;
        EXPECT_EQ(form.geometry(), QRect(40, 50, 300, 90));
        form.showMaximized();
    }
    // Closing while maximised stores only the flag, so the normal geometry written by the first
    // form (left 40, height 90) stays in place.
    EXPECT_EQ(ReadRdf("Preview2Maximized"), 1);
    EXPECT_EQ(ReadRdf("Preview2Left"), 40);  // untouched
    EXPECT_EQ(ReadRdf("Preview2Height"), 90);
    {
        TRdfPreviewForm form;
        EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    }
}

TEST(TRdfPreviewForm, AMissingValueEndsTheReading) {
    Environment env;
    env.Registry("\\Rdf", [](platform::Registry& r) {
        r.WriteInteger("Preview2Left", 11);
        r.WriteString("Preview2Top", "not a number");
        r.WriteInteger("Preview2Width", 222);
    });
    TRdfPreviewForm form;
    // Top holds text, so reading stops after Left: x becomes 11, but the stored width of 222 is
    // never applied.
    EXPECT_EQ(form.x(), 11);
    EXPECT_NE(form.width(), 222);
}

TEST(TRdfPreviewForm, HostsOnePreviewAtATime) {
    Environment env;
    TRdfPreviewForm form;
    TRdfSchedule schedule;
    auto first = std::make_unique<TAdvPreview>(schedule);
    auto second = std::make_unique<TAdvPreview>(schedule);
    form.SetPreview(first.get());
    form.SetPreview(first.get());  // again: still hosted
    EXPECT_EQ(first->parentWidget(), &form);
    EXPECT_EQ(form.Preview(), first.get());
    form.SetPreview(second.get());
    EXPECT_EQ(first->parentWidget(), nullptr);
    EXPECT_EQ(second->parentWidget(), &form);
    form.SetPreview(nullptr);
    EXPECT_EQ(second->parentWidget(), nullptr);
    EXPECT_EQ(form.Preview(), nullptr);
    // Hosting second again before it is destroyed shows that the form notices the destruction and
    // drops its pointer.
    form.SetPreview(second.get());
    second.reset();  // its schedule window went: nothing is hosted
    EXPECT_EQ(form.Preview(), nullptr);
}

TEST(TCopyFrameDlg, TheThreeBoxesRoundTripOnOkOnly) {
    Environment env;
    {
        TCopyFrameDlg dialog;
        for (int i = 0; i < 3; ++i) {
            auto* item = new QListWidgetItem(QString::number(i), dialog.CheckListBox1);
            item->setCheckState(Qt::Unchecked);
        }
        // After Button3 the last item is checked, and after Button4 the first item is unchecked
        // again.
        dialog.Button3->click();
        EXPECT_EQ(dialog.CheckListBox1->item(2)->checkState(), Qt::Checked);
        dialog.Button4->click();
        EXPECT_EQ(dialog.CheckListBox1->item(0)->checkState(), Qt::Unchecked);
        // Execute runs a modal loop, so the clicks are queued on a zero-delay timer that fires
        // inside that loop; OK makes Execute return true.
        QTimer::singleShot(0, &dialog, [&] {
            dialog.cbCopyMetOut->setChecked(false);
            dialog.OKButton->click();
        });
        EXPECT_TRUE(dialog.Execute());
    }
    // The boxes left checked are stored as 1, and the cleared out box is stored as 0.
    EXPECT_EQ(ReadRdf("CopyMethodIn"), 1);
    EXPECT_EQ(ReadRdf("CopyMethodOut"), 0);
    EXPECT_EQ(ReadRdf("CopyPauseTime"), 1);
    {
        TCopyFrameDlg dialog;
        // The second dialog shows the stored states; unchecking In and then pressing Cancel leaves
        // the stored value at 1.
        QTimer::singleShot(0, &dialog, [&] {
            EXPECT_FALSE(dialog.cbCopyMetOut->isChecked());
            EXPECT_TRUE(dialog.cbCopyMetIn->isChecked());
            dialog.cbCopyMetIn->setChecked(false);
            dialog.CancelButton->click();
        });
        EXPECT_FALSE(dialog.Execute());
    }
    EXPECT_EQ(ReadRdf("CopyMethodIn"), 1);  // Cancel wrote nothing
}

}  // namespace
