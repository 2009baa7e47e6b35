// The module and pixel-spacing selectors of the HOME view, opened from their buttons over a
// module table that python3-xlwt wrote: their rows, scrolling, the mouse, closing, the
// module-code edit and what the main dialog shows and stores.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "configtool/controls/png_button.h"
#include "configtool/core/config_image.h"
#include "configtool/core/tests/workbook_writer.h"
#include "configtool/core/tool_param_codec.h"
#include "configtool/pages/advanced_setting.h"
#include "configtool/pages/dialog_template.h"
#include "configtool/shell/corvalinder_dlg.h"
#include "configtool/shell/module_selectors.h"
#include "configtool/shell/settings_parts.h"
#include "configtool/shell/tests/shell_test_support.h"
#include "platform/gdi/bmp_file.h"
#include "platform/ui/control_id.h"
#include "platform/ui/message_window.h"

using namespace configtool;
using namespace shelltest;
using cfgtest::Row;
using platform::FindControl;

namespace {

const std::string kAll = "All pixel-spacing types";
const std::string kOther = "Other module parameters";

// The modules of the test's table: code, pixel spacing, description. Each module's scan
// mode is its code, so every module has scanning values of its own.
struct TestModule {
    int code;
    const char* spacing;
    const char* description;
};
constexpr TestModule kModules[] = {
    {11, "P4", "P4 indoor 1/16"}, {12, "P4", "P4 indoor 1/8"},     {13, "P4", "P4 outdoor 1/4"},
    {21, "P5", "P5 indoor 1/16"}, {31, "P6", "P6 outdoor 1/4"},    {41, "P8", "P8 outdoor 1/4"},
    {51, "P10", "P10 outdoor"},   {61, "P16", "P16 outdoor 1/2"},
};
constexpr int kModuleCount = static_cast<int>(std::size(kModules));

ModuleValues ValuesOf(int code) {
    ModuleValues values{};
    values[1] = static_cast<uint8_t>(code);  // scanmode
    values[7] = 1;                           // reverse16pixel
    return values;
}

std::vector<Row> ModuleSheet() {
    Row header = {"code", "pixelspacing", "description"};
    for (const char* column : kModuleValueColumns) header.push_back(column);
    std::vector<Row> rows = {header, Row{"notes"}};
    for (const TestModule& module : kModules) {
        Row row = {module.code, module.spacing, module.description};
        for (uint8_t value : ValuesOf(module.code)) row.push_back(static_cast<int>(value));
        rows.push_back(row);
    }
    return rows;
}

using HomeDialog = LanMainDialog;

// The main dialog whose start-up wizard read a card image holding these scanning values.
class CardModuleDialog : public HomeDialog {
public:
    CardModuleDialog(ToolFolders folders, uint16_t port, const ModuleValues& values)
        : HomeDialog(std::move(folders), port), values_(values) {}
    int RunStartupWizard() override {
        ConfigRecord record{};
        SetModuleValues(record.param, values_);
        PackSystemConfigureParam(&record, m_ConfigImage.data());
        return HomeDialog::RunStartupWizard();
    }

private:
    ModuleValues values_;
};

// Pages that count how often the scanning page shows the record (a choice reloads it alone).
class LoadCountingPages : public ToolPages {
public:
    QWidget* CreateBasicPage(QWidget* mainDialog) override { return new QWidget(mainDialog); }
    QWidget* CreateAdvancedPage(QWidget* mainDialog) override { return new QWidget(mainDialog); }
    std::optional<QRect> BasicSignRect() const override { return std::nullopt; }
    void LoadFromConfig() override {}
    void LoadScanningPage() override { ++loads; }
    bool SaveToConfig() override { return true; }
    void OnBasicTabShown() override {}
    void OnAdvancedTabShown() override {}
    void SendPendingChange() override {}
    void ApplyLanguage(int) override {}

    static inline int loads = 0;
};

// A point in the middle of list row r (counted from the top of the list, unscrolled).
QPoint RowPoint(const CSelectorListDlg& list, int row) {
    const platform::Rect rect = list.RowRect(row);
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

platform::SCROLLINFO BarInfo(CSelectorListDlg& list) {
    platform::SCROLLINFO info;
    info.fMask = platform::SIF_ALL;
    platform::SendMessage(list.m_wndScroll.Handle(), platform::SBM_GETSCROLLINFO, 0,
                          reinterpret_cast<platform::LPARAM>(&info));
    return info;
}

void Scroll(CSelectorListDlg& list, int code) {
    platform::SendMessage(list.Handle(), platform::WM_VSCROLL, static_cast<platform::WPARAM>(code),
                          static_cast<platform::LPARAM>(list.m_wndScroll.Handle()));
}

class SelectorTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        // The program's folder: the test's module table beside the built skin.
        program_ = data_.Path() + "/program/";
        std::filesystem::create_directories(program_);
        std::filesystem::create_directory_symlink(std::string(CORVALINDER_PROGRAM_DIR) + "skin", program_ + "skin");
        ASSERT_TRUE(cfgtest::WriteWorkbook(program_ + "ModuleParam.xls", ModuleSheet()));
        port_ = StartTcpCard();
        WriteSettings(1, "COM1", port_);
        AppendText(SettingsPath(), "[DisplayAdvanced]\nparam=1\n");
    }
    void TearDown() override {
        RegisterToolParts({});
        ToolTest::TearDown();
    }

    ToolFolders Folders() const { return {program_, data_.Path() + "/Corvalinder/"}; }
    static void AppendText(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::app) << text;
    }

    // Runs the main dialog; body acts on it once it shows, then it closes.
    void Run(std::function<void(HomeDialog&)> body) {
        HomeDialog dialog(Folders(), port_);
        RunShown(dialog, body);
    }

    // Clicks a selector button as a user does and waits for its list.
    template <class List>
    List& Open(HomeDialog& dialog, int buttonId, List* (CCorvalinderDlg::*selector)() const) {
        CPngButton* button = dialog.SkinButton(buttonId);
        EXPECT_TRUE(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(20, 10));
        EXPECT_TRUE(PumpUntil([&] { return (dialog.*selector)() && (dialog.*selector)()->isVisible(); }, 30000));
        return *(dialog.*selector)();
    }
    CDlgModuleSelection& OpenModules(HomeDialog& dialog) {
        return Open(dialog, IDC_MODULE_SELECTOR, &HomeDialog::ModuleSelector);
    }
    CDlgPixelSpacing& OpenGroups(HomeDialog& dialog) {
        return Open(dialog, IDC_PIXEL_SPACING_SELECTOR, &HomeDialog::PixelSpacingSelector);
    }
    static void ClickRow(CSelectorListDlg& list, int row) {
        QTest::mouseClick(&list, Qt::LeftButton, {}, RowPoint(list, row));
    }
    static std::string Caption(HomeDialog& dialog, int id) { return dialog.SkinButton(id)->m_strCaption; }

    // With CFG_SHELL_SHOT_DIR set: the main dialog with the open list over it, as a user
    // sees them.
    static void SaveLook(HomeDialog& dialog, const QWidget& list, const std::string& name) {
        if (!std::getenv("CFG_SHELL_SHOT_DIR")) return;
        QPixmap picture = dialog.grab();
        QPainter painter(&picture);
        painter.drawPixmap(dialog.mapFromGlobal(list.mapToGlobal(QPoint(0, 0))), const_cast<QWidget&>(list).grab());
        painter.end();
        picture.save(QString::fromStdString(std::string(std::getenv("CFG_SHELL_SHOT_DIR")) + "/" + name + ".png"));
    }

    std::string program_;
    uint16_t port_ = 0;
};

class CDlgModuleSelectionTest : public SelectorTest {};
class CDlgPixelSpacingTest : public SelectorTest {};
class CCorvalinderDlgModulesTest : public SelectorTest {
protected:
    // The module table with, last, "P7 indoor 1/3" (group P7): a module whose scan mode fits
    // the image's 3-bit field. Returns its values.
    ModuleValues WriteSheetEndingWithP7() {
        ModuleValues values{};
        values[1] = 3;  // scanmode
        values[7] = 1;  // reverse16pixel
        std::vector<Row> sheet = ModuleSheet();
        Row row = {71, "P7", "P7 indoor 1/3"};
        for (uint8_t value : values) row.push_back(static_cast<int>(value));
        sheet.push_back(row);
        EXPECT_TRUE(cfgtest::WriteWorkbook(program_ + "ModuleParam.xls", sheet));
        return values;
    }
};

TEST_F(CDlgModuleSelectionTest, GroupZeroListsOtherModuleParametersFirstAndAnotherGroupOnlyItsModules) {
    Run([&](HomeDialog& dialog) {
        // An empty record matches no module: group 0 and row 0 are current.
        EXPECT_EQ(Caption(dialog, IDC_PIXEL_SPACING_SELECTOR), kAll);
        EXPECT_EQ(Caption(dialog, IDC_MODULE_SELECTOR), kOther);
        EXPECT_EQ(dialog.SkinButton(IDC_MODULE_SELECTOR)->m_crCaption, 0xFF0000u);

        CDlgModuleSelection& list = OpenModules(dialog);
        const CPngButton* button = dialog.SkinButton(IDC_MODULE_SELECTOR);
        EXPECT_EQ(list.geometry(), QRect(button->mapToGlobal(QPoint(0, button->height())),
                                         QSize(button->width(), CSelectorListDlg::kDropDownHeight)));
        ASSERT_EQ(list.RowCount(), kModuleCount + 1);
        EXPECT_EQ(list.RowText(0), kOther);
        for (int i = 0; i < kModuleCount; ++i) EXPECT_EQ(list.RowText(i + 1), kModules[i].description);
        EXPECT_EQ(list.m_nSelected, 0);
        // Nine rows, five shown: the bar counts row 0 too.
        EXPECT_TRUE(list.m_wndScroll.isVisible());
        EXPECT_EQ(BarInfo(list).nMax, (kModuleCount + 1) * 32);
        EXPECT_EQ(BarInfo(list).nPage, 5u * 32);
        EXPECT_EQ(list.m_wndScroll.geometry(), QRect(list.width() - 23, 5, 18, 178));
        SaveLook(dialog, list, "module_selector_all");

        // Group P4: its three modules, which fit without a bar.
        dialog.SelectGroup(1);
        dialog.activateWindow();
        EXPECT_TRUE(PumpUntil([&] { return !list.isVisible(); }, 30000));
        OpenModules(dialog);
        ASSERT_EQ(list.RowCount(), 3);
        EXPECT_EQ(list.RowText(0), "P4 indoor 1/16");
        EXPECT_EQ(list.RowText(2), "P4 outdoor 1/4");
        EXPECT_FALSE(list.m_wndScroll.isVisible());
        SaveLook(dialog, list, "module_selector_p4");
    });
}

TEST_F(CDlgModuleSelectionTest, ScrollingStopsOnWholeRowsAndALineStepMovesAPage) {
    Run([&](HomeDialog& dialog) {
        CDlgModuleSelection& list = OpenModules(dialog);
        // Nine rows of 32 pixels, a page of five: the last whole-row offset is 128.
        Scroll(list, platform::SB_LINEDOWN);
        EXPECT_EQ(list.m_nScrollOffset, 128);
        EXPECT_EQ(list.m_nTopRow, 4);
        EXPECT_EQ(BarInfo(list).nPos, 128);
        Scroll(list, platform::SB_LINEUP);
        EXPECT_EQ(list.m_nScrollOffset, 0);
        Scroll(list, platform::SB_PAGEDOWN);
        EXPECT_EQ(list.m_nScrollOffset, 128);
        Scroll(list, platform::SB_PAGEUP);
        EXPECT_EQ(list.m_nScrollOffset, 0);

        // The thumb's track position, rounded down to a row and kept in the range.
        struct Case {
            int track;
            int offset;
        };
        for (const Case c : {Case{70, 64}, Case{31, 0}, Case{5000, 128}, Case{-40, 0}}) {
            list.m_wndScroll.m_si.nTrackPos = c.track;
            Scroll(list, platform::SB_THUMBTRACK);
            EXPECT_EQ(list.m_nScrollOffset, c.offset) << c.track;
            EXPECT_EQ(list.m_nScrollOffset % 32, 0);
        }
        list.m_wndScroll.m_si.nTrackPos = -1;

        // The bar's own arrow and a drag of its thumb past the end, with the mouse.
        Scroll(list, platform::SB_LINEUP);
        QTest::mouseClick(&list.m_wndScroll, Qt::LeftButton, {}, QPoint(9, list.m_wndScroll.height() - 5));
        EXPECT_EQ(list.m_nScrollOffset, 128);
        Scroll(list, platform::SB_LINEUP);
        const CSkinScrollBar::Geometry bar = list.m_wndScroll.Layout();
        const QPoint thumb(9, bar.arrow + bar.offset + bar.thumb / 2);
        QTest::mousePress(&list.m_wndScroll, Qt::LeftButton, {}, thumb);
        QTest::mouseMove(&list.m_wndScroll, thumb + QPoint(0, 300));
        EXPECT_EQ(list.m_nScrollOffset, 128);
        QTest::mouseRelease(&list.m_wndScroll, Qt::LeftButton, {}, thumb + QPoint(0, 300));
        EXPECT_EQ(list.m_nScrollOffset, 128);

        // Rows scrolled out of sight are not hit: the top row shown is row 4.
        EXPECT_EQ(list.RowAt({RowPoint(list, 0).x(), RowPoint(list, 0).y()}), 4);
        SaveLook(dialog, list, "module_selector_scrolled");
    });
}

TEST_F(CDlgModuleSelectionTest, APressOutsideAndAReleaseOnARowHandOverTheRowHighlightedBefore) {
    RegisterToolParts({[](MainDialogState&) { return std::make_unique<LoadCountingPages>(); }, nullptr});
    Run([&](HomeDialog& dialog) {
        const size_t framesBefore = card_.Frames().size();
        LoadCountingPages::loads = 0;
        CDlgModuleSelection& list = OpenModules(dialog);

        // Pressed on row 3, let go beside the list: nothing is chosen, row 3 stays lit.
        QTest::mousePress(&list, Qt::LeftButton, {}, RowPoint(list, 3));
        QTest::mouseRelease(&list, Qt::LeftButton, {}, QPoint(list.width() - 10, 60));
        EXPECT_TRUE(list.isVisible());
        EXPECT_EQ(list.m_nSelected, 3);
        EXPECT_EQ(dialog.m_modules.m_nCurrentModule, 0);
        EXPECT_EQ(Caption(dialog, IDC_MODULE_SELECTOR), kOther);

        // Pressed on the frame, let go on row 1: row 3 is chosen.
        QTest::mousePress(&list, Qt::LeftButton, {}, QPoint(2, 60));
        QTest::mouseRelease(&list, Qt::LeftButton, {}, RowPoint(list, 1));
        EXPECT_FALSE(list.isVisible());
        EXPECT_EQ(dialog.m_modules.m_nCurrentModule, 3);
        EXPECT_EQ(Caption(dialog, IDC_MODULE_SELECTOR), kModules[2].description);
        EXPECT_EQ(ModuleValuesOf(dialog.m_Config.param), ValuesOf(kModules[2].code));
        EXPECT_EQ(LoadCountingPages::loads, 1);
        EXPECT_EQ(Caption(dialog, IDC_PIXEL_SPACING_SELECTOR), kAll);

        // A plain click on a row of the list opened again.
        OpenModules(dialog);
        EXPECT_EQ(list.m_nSelected, 3);
        ClickRow(list, 5);
        EXPECT_EQ(dialog.m_modules.m_nCurrentModule, 5);
        EXPECT_EQ(ModuleValuesOf(dialog.m_Config.param), ValuesOf(kModules[4].code));
        EXPECT_EQ(card_.Frames().size(), framesBefore);  // nothing went to the card
    });
}

TEST_F(CDlgModuleSelectionTest, APressBelowTheLastRowOfAShortListSelectsNothing) {
    Run([&](HomeDialog& dialog) {
        dialog.SelectGroup(1);  // P4: three rows
        dialog.SelectModule(1);
        CDlgModuleSelection& list = OpenModules(dialog);
        EXPECT_EQ(list.m_nSelected, 1);
        const QPoint belowRows = RowPoint(list, 4);
        ASSERT_TRUE(list.ListArea().Contains(belowRows.x(), belowRows.y()));
        QTest::mousePress(&list, Qt::LeftButton, {}, belowRows);
        EXPECT_EQ(list.m_nSelected, -1);
        QTest::mouseRelease(&list, Qt::LeftButton, {}, belowRows);
        EXPECT_FALSE(list.isVisible());
        EXPECT_EQ(dialog.m_modules.m_nCurrentModule, 2);  // the table's row of code 12
        EXPECT_EQ(Caption(dialog, IDC_MODULE_SELECTOR), kModules[1].description);
    });
}

TEST_F(CDlgModuleSelectionTest, LosingActivationHidesTheListAndF1DoesNothing) {
    Run([&](HomeDialog& dialog) {
        CDlgModuleSelection& list = OpenModules(dialog);
        ASSERT_TRUE(PumpUntil([&] { return list.isActiveWindow(); }, 30000));
        const auto moveTo = [&](QPoint p) {
            platform::SendMessage(list.Handle(), platform::WM_MOUSEMOVE, 0, platform::MAKELPARAM(p.x(), p.y()));
        };
        moveTo(RowPoint(list, 1));
        EXPECT_EQ(list.cursor().shape(), Qt::PointingHandCursor);
        moveTo(QPoint(2, 2));
        EXPECT_EQ(list.cursor().shape(), Qt::ArrowCursor);

        QTest::keyClick(&list, Qt::Key_F1);
        EXPECT_TRUE(list.isVisible());
        EXPECT_EQ(platform::SendMessage(list.Handle(), platform::WM_HELP), 1);

        dialog.SetStatusText("ready");
        dialog.activateWindow();
        EXPECT_TRUE(PumpUntil([&] { return !list.isVisible(); }, 30000));
        EXPECT_EQ(dialog.m_modules.m_nCurrentModule, 0);
        EXPECT_TRUE(FindControl(&dialog, IDC_STATUS_LINE)->isVisible());
    });
}

TEST_F(CDlgModuleSelectionTest, AShortListWithItsSelectionLooksAsStored) {
    Run([&](HomeDialog& dialog) {
        dialog.SelectGroup(1);
        dialog.SelectModule(1);
        CDlgModuleSelection& list = OpenModules(dialog);
        const platform::Bitmap picture = list.PaintToBitmap().ConvertTo(24);
        const std::string golden = std::string(LEDSUITE_TEST_DATA) + "/module_selector.bmp";
        if (std::getenv("LEDSUITE_UPDATE_GOLDEN")) platform::BmpFile::Save(golden, picture);
        EXPECT_EQ(platform::BmpFile::Load(golden).ConvertTo(24), picture);
        SaveLook(dialog, list, "module_selector");
    });
}

TEST_F(CDlgPixelSpacingTest, ListsTheGroupsAndAClickSelectsAGroupWithItsFirstModule) {
    RegisterToolParts({[](MainDialogState&) { return std::make_unique<LoadCountingPages>(); }, nullptr});
    Run([&](HomeDialog& dialog) {
        LoadCountingPages::loads = 0;
        const size_t framesBefore = card_.Frames().size();
        CDlgPixelSpacing& list = OpenGroups(dialog);
        const CPngButton* button = dialog.SkinButton(IDC_PIXEL_SPACING_SELECTOR);
        EXPECT_EQ(list.geometry().topLeft(), button->mapToGlobal(QPoint(0, button->height())));
        const std::vector<std::string> groups = {kAll, "P4", "P5", "P6", "P8", "P10", "P16"};
        ASSERT_EQ(list.RowCount(), static_cast<int>(groups.size()));
        for (size_t i = 0; i < groups.size(); ++i) EXPECT_EQ(list.RowText(static_cast<int>(i)), groups[i]);
        EXPECT_EQ(list.m_nSelected, 0);
        EXPECT_TRUE(list.m_wndScroll.isVisible());
        EXPECT_EQ(BarInfo(list).nMax, 7 * 32);
        SaveLook(dialog, list, "pixel_spacing_selector");

        ClickRow(list, 2);  // P5
        EXPECT_FALSE(list.isVisible());
        EXPECT_EQ(dialog.m_modules.m_nCurrentGroup, 2);
        EXPECT_EQ(Caption(dialog, IDC_PIXEL_SPACING_SELECTOR), "P5");
        EXPECT_EQ(Caption(dialog, IDC_MODULE_SELECTOR), "P5 indoor 1/16");
        EXPECT_EQ(ModuleValuesOf(dialog.m_Config.param), ValuesOf(21));
        EXPECT_EQ(LoadCountingPages::loads, 1);
        EXPECT_EQ(card_.Frames().size(), framesBefore);

        // The last group, chosen, is scrolled into view when the list opens again.
        dialog.activateWindow();
        dialog.SelectGroup(6);
        OpenGroups(dialog);
        EXPECT_EQ(list.m_nSelected, 6);
        EXPECT_EQ(list.m_nScrollOffset, 64);
        EXPECT_EQ(BarInfo(list).nPos, 64);
        EXPECT_EQ(list.RowAt({RowPoint(list, 4).x(), RowPoint(list, 4).y()}), 6);
    });
}

TEST_F(CCorvalinderDlgModulesTest, TheModuleCodeEditSelectsAKnownCodeAndIgnoresAnUnknownOne) {
    Run([&](HomeDialog& dialog) {
        auto* edit = qobject_cast<QLineEdit*>(FindControl(&dialog, IDC_MODULE_CODE_EDIT));
        ASSERT_NE(edit, nullptr);
        // The current group is searched first: group 0 lists every code.
        edit->setText("41");
        EXPECT_EQ(Caption(dialog, IDC_PIXEL_SPACING_SELECTOR), kAll);
        EXPECT_EQ(Caption(dialog, IDC_MODULE_SELECTOR), "P8 outdoor 1/4");
        EXPECT_EQ(dialog.m_modules.m_nCurrentModule, 6);
        EXPECT_EQ(ModuleValuesOf(dialog.m_Config.param), ValuesOf(41));

        dialog.SelectGroup(1);  // P4
        edit->setText("12");
        EXPECT_EQ(Caption(dialog, IDC_PIXEL_SPACING_SELECTOR), "P4");
        EXPECT_EQ(Caption(dialog, IDC_MODULE_SELECTOR), "P4 indoor 1/8");
        EXPECT_EQ(ModuleValuesOf(dialog.m_Config.param), ValuesOf(12));

        edit->setText("99");
        EXPECT_EQ(Caption(dialog, IDC_PIXEL_SPACING_SELECTOR), "P4");
        EXPECT_EQ(Caption(dialog, IDC_MODULE_SELECTOR), "P4 indoor 1/8");
        EXPECT_EQ(ModuleValuesOf(dialog.m_Config.param), ValuesOf(12));
        EXPECT_EQ(dialog.m_modules.m_nCurrentGroup, 1);
    });
}

TEST_F(CCorvalinderDlgModulesTest, ScanValuesOfNoModuleShowAllGroupsAndOtherModuleParameters) {
    Run([&](HomeDialog& dialog) {
        dialog.SelectGroup(3);  // P6
        EXPECT_EQ(Caption(dialog, IDC_MODULE_SELECTOR), "P6 outdoor 1/4");
        dialog.m_Config.param.ScanningMode = 200;
        dialog.IdentifyModule();
        EXPECT_EQ(Caption(dialog, IDC_PIXEL_SPACING_SELECTOR), kAll);
        EXPECT_EQ(Caption(dialog, IDC_MODULE_SELECTOR), kOther);
        EXPECT_EQ(dialog.SkinButton(IDC_PIXEL_SPACING_SELECTOR)->m_crCaption, 0xFF0000u);

        // The module list then starts at row 0, which holds those values.
        CDlgModuleSelection& list = OpenModules(dialog);
        EXPECT_EQ(list.m_nSelected, 0);
        EXPECT_EQ(list.m_nScrollOffset, 0);
    });
}

TEST_F(CCorvalinderDlgModulesTest, TheSelectorButtonsShowOnHomeOnlyWithDisplayAdvanced) {
    Run([&](HomeDialog& dialog) {
        EXPECT_TRUE(dialog.SkinButton(IDC_MODULE_SELECTOR)->isVisible());
        EXPECT_TRUE(dialog.SkinButton(IDC_PIXEL_SPACING_SELECTOR)->isVisible());
        dialog.OnPngButtonDown(IDC_TAB_BASIC);
        EXPECT_FALSE(dialog.SkinButton(IDC_MODULE_SELECTOR)->isVisible());
        dialog.OnPngButtonDown(IDC_TAB_HOME);
        EXPECT_TRUE(dialog.SkinButton(IDC_MODULE_SELECTOR)->isVisible());
    });
    WriteSettings(1, "COM1", port_);  // "DisplayAdvanced" 0
    Run([&](HomeDialog& dialog) {
        EXPECT_FALSE(dialog.SkinButton(IDC_MODULE_SELECTOR)->isVisible());
        EXPECT_FALSE(dialog.SkinButton(IDC_PIXEL_SPACING_SELECTOR)->isVisible());
    });
}

TEST_F(CCorvalinderDlgModulesTest, AtStartUpTheButtonsShowTheModuleOfTheCardsImage) {
    // The last choice was P5.
    const ModuleValues values = WriteSheetEndingWithP7();
    AppendText(SettingsPath(), "[PixelSpacing]\nparam=P5\n");

    bool ran = false;
    {
        CardModuleDialog dialog(Folders(), port_, values);
        WhenShown<CardModuleDialog>([&](CardModuleDialog* shown) {
            ran = true;
            EXPECT_EQ(Caption(*shown, IDC_PIXEL_SPACING_SELECTOR), "P7");
            EXPECT_EQ(Caption(*shown, IDC_MODULE_SELECTOR), "P7 indoor 1/3");
            EXPECT_EQ(ModuleValuesOf(shown->m_Config.param), values);
            platform::PostMessage(shown->Handle(), platform::WM_CLOSE);
        });
        dialog.DoModal();
    }
    EXPECT_TRUE(ran);
    // What the tool remembers is the card's module and its group.
    const std::string settings = ReadText(SettingsPath());
    EXPECT_NE(settings.find("param=71,P7 indoor 1/3,0,3,"), std::string::npos) << settings;
    EXPECT_NE(settings.find("[PixelSpacing]\nparam=P7\n"), std::string::npos) << settings;
}

// A module choice changes the record and the pages, not the card: the status line says that
// it waits, and Send To LED writes it.
TEST_F(CCorvalinderDlgModulesTest, AChosenModuleWaitsForSendToLedAndTheStatusLineSaysSo) {
    const ModuleValues values = WriteSheetEndingWithP7();
    RegisterSettingsParts();
    Run([&](HomeDialog& dialog) {
        card_.ClearLogs();
        dialog.SelectModule(kModuleCount + 1);  // as a click on its row does
        EXPECT_EQ(ModuleValuesOf(dialog.m_Config.param), values);
        EXPECT_TRUE(card_.Frames().empty());
        EXPECT_EQ(dialog.StatusText(), CCorvalinderDlg::kModuleChoiceNotSent);

        dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
        CDlgAdvancedSetting* container = ChildOfClass<CDlgAdvancedSetting>(dialog);
        ASSERT_NE(container, nullptr);
        dialog.m_Config.param.MaxBrightnessValue = 1000;  // a record the basic page stores
        QTest::mouseClick(ControlAs<QPushButton>(container, 1050), Qt::LeftButton);
        EXPECT_EQ(dialog.StatusText(), dialog.GetStringTableText(535));
        ConfigRecord card{};
        UnpackSystemConfigureParam(card_.WorkingImage().data(), &card);
        EXPECT_EQ(ModuleValuesOf(card.param), values);
    });
}

// "Output 32 rows" overrides the module's data output rows on the card: a module choice
// clears it, as choosing the output rows on the scanning page does, or the card keeps
// 32-row output while HOME names a 16-row module.
TEST_F(CCorvalinderDlgModulesTest, AChosenModuleClearsOutput32RowsOnTheCard) {
    std::filesystem::copy_file(std::string(CORVALINDER_PROGRAM_DIR) + "ModuleParam.xls", program_ + "ModuleParam.xls",
                               std::filesystem::copy_options::overwrite_existing);
    RegisterSettingsParts();
    Run([&](HomeDialog& dialog) {
        // A .bin of this card with output 32 rows.
        ConfigMemoryImage image = card_.WorkingImage();
        ConfigRecord record{};
        UnpackSystemConfigureParam(image.data(), &record);
        record.param.Scanning32OutputRow = 1;
        record.param.MaxBrightnessValue = 1000;  // a card whose pages may send
        PackSystemConfigureParam(&record, image.data());
        const std::string bin = data_.Path() + "/output32.bin";
        ASSERT_EQ(WriteConfigBinFile(bin, image), "");
        script_.AnswerFileDialog({true, {bin}, 1});
        dialog.OnImportBin();
        ConfigRecord card{};
        UnpackSystemConfigureParam(card_.WorkingImage().data(), &card);
        ASSERT_EQ(card.param.Scanning32OutputRow, 1);

        CDlgPixelSpacing& list = OpenGroups(dialog);
        const int p8 = dialog.m_modules.table.FindModuleGroup("P8");
        ASSERT_GT(p8, 0);
        ClickRow(list, p8);
        EXPECT_EQ(Caption(dialog, IDC_MODULE_SELECTOR), "P8 outdoor 1/4 scan 32x16");
        EXPECT_EQ(dialog.m_Config.param.Scanning32OutputRow, 0);
        EXPECT_EQ(dialog.StatusText(), CCorvalinderDlg::kModuleChoiceNotSent);

        dialog.OnPngButtonDown(IDC_TAB_ADVANCED);
        CDlgAdvancedSetting* container = ChildOfClass<CDlgAdvancedSetting>(dialog);
        ASSERT_NE(container, nullptr);
        QTest::mouseClick(ControlAs<QPushButton>(container, 1050), Qt::LeftButton);
        EXPECT_EQ(dialog.StatusText(), dialog.GetStringTableText(535));
        UnpackSystemConfigureParam(card_.WorkingImage().data(), &card);
        EXPECT_EQ(card.param.Scanning32OutputRow, 0);
        EXPECT_EQ(card.param.DataOutputRow, 3);  // the module's 16 rows
        EXPECT_EQ(card.param.ScanningMode, 1);
        EXPECT_EQ(card.param.ReturnPixel, 2);
    });
}

}  // namespace
