// The address book window, driven through its controls and checked against the book.
#include "signsoft/jobs/address_form.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>
#include <thread>

#include "job_test_support.h"
#include "platform/core/stream.h"
#include "platform/io/gprs_server.h"
#include "platform/ui/application.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/comm/create_communication.h"
#include "signsoft/comm/gprs_service.h"
#include "testsupport/loopback_server.h"
#include "testsupport/modes_obeyed.h"
#include "testsupport/scoped_environment.h"
#include "testsupport/sign/sign_endpoints.h"
#include "testsupport/timing.h"

namespace {

// Builds a test sign whose fields not passed fall back to a serial entry on COM1 at 9600 with no
// third parameter; the name is derived from the address, so Entry("1", "G") is named "Sign 1", the
// name later tests expect to find in the file.
TCommSign Entry(const std::string& address, const std::string& group, const std::string& type = "RS232",
                const std::string& para1 = "COM1", const std::string& para2 = "9600", const std::string& para3 = "") {
    TCommSign s;
    s.Address = address;
    s.Name = "Sign " + address;
    s.Group = group;
    s.CommType = type;
    s.Para1 = para1;
    s.Para2 = para2;
    s.Para3 = para3;
    return s;
}

// A window over a book of its own, stored in the test's data folder.
class TAddressFormTest : public ::testing::Test {
protected:
    // Only the path is fixed here; no file is written, so a window made before any WriteBook or
    // SaveToFile starts from a book file that does not exist.
    void SetUp() override { path_ = env_.Path("data/Kvt2006/AddressBook.dat"); }
    TAddressForm& Form() {
        // The window is made lazily, on first use, over book_ and path_. The tests that count
        // messages right after Form() show that making it reads the book file. Tests that reset
        // form_ therefore get a window that reads the file anew.
        if (!form_) form_ = std::make_unique<TAddressForm>(nullptr, book_, path_);
        return *form_;
    }
    // Types an entry into the editor after "New" and presses "Save". An entry a refused
    // save left in the editor is dropped first: New asks about it, answered No.
    void Enter(const TCommSign& s) {
        // Form() comes first so that a test may call Enter before any window exists.
        TAddressForm& f = Form();
        {
            // The No lives in a script of its own for this block only. The question New may ask
            // about an entry left in the editor is answered here and stays out of the counts the
            // tests take from script_.
            platform::DialogScript drop;
            drop.AnswerMessageBox(platform::IDNO);
            QTest::mouseClick(f.btnNew, Qt::LeftButton);
        }
        // If New's question were not answered No, the old entry would remain and the fresh values
        // would be typed over it.
        EXPECT_TRUE(f.EditorEnabled() && f.Edname->text().isEmpty()) << "a fresh entry";
        // Fill picks the boxes by the page the chosen interface shows, so the interface must be
        // set before any parameter is typed.
        Fill(s);
        QTest::mouseClick(f.btnSave, Qt::LeftButton);
    }
    // Types an entry into the editor without saving it. Changing the interface can reset the
    // parameter boxes (see the TCPIP test), so the interface is chosen before the parameters are
    // set.
    void Fill(const TCommSign& s) {
        TAddressForm& f = Form();
        // The address is typed key by key because the box keeps only the digits that are typed. It
        // is cleared first so that text left from an earlier entry does not join the new one.
        f.Edaddress->clear();
        QTest::keyClicks(f.Edaddress, QString::fromStdString(s.Address));
        f.Edname->setText(QString::fromStdString(s.Name));
        f.Cbgroup->setEditText(QString::fromStdString(s.Group));
        // Setting the interface switches the editor's page. ActivePage is read only after this
        // line for that reason.
        f.CbInterface->setCurrentText(QString::fromStdString(s.CommType));
        const QString p1 = QString::fromStdString(s.Para1), p2 = QString::fromStdString(s.Para2),
                      p3 = QString::fromStdString(s.Para3);
        // The TCPIP page has two edits and no third box, so p3 is dropped for a TCP entry. The
        // GPRS page has three combo boxes. Any other interface uses the COM page, with two combo
        // boxes and the third-parameter edit.
        if (f.ActivePage() == "TCPIP") {
            f.EdPara1->setText(p1);
            f.EdPara2->setText(p2);
        } else if (f.ActivePage() == "GPRS") {
            f.cbGPRSName->setEditText(p1);
            f.cbGPRSIP->setEditText(p2);
            f.cbGPRSPhone->setEditText(p3);
        } else {
            f.cbPara1->setEditText(p1);
            f.Cbpara2->setEditText(p2);
            f.edPara3->setText(p3);
        }
    }
    // The texts of every box script_ recorded, in the order they were shown.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& box : script_.MessageBoxes()) texts.push_back(box.text);
        return texts;
    }
    // Reads one column of the window's list, top to bottom. It relies on every cell holding an
    // item.
    std::vector<std::string> Column(int column) {
        std::vector<std::string> texts;
        for (int r = 0; r < Form().ListView1->rowCount(); ++r)
            texts.push_back(Form().ListView1->item(r, column)->text().toStdString());
        return texts;
    }
    // Closes the modal window once it shows, the way act says.
    bool RunModal(std::function<void(TAddressForm&)> act) {
        QTimer::singleShot(0, [this, act] { act(Form()); });
        return Form().Execute();
    }
    // Writes a book of count signs named after tag to the book file, as a restore from a
    // backup or a copy from another computer would; returns its bytes.
    std::vector<uint8_t> WriteBook(int count, const std::string& tag) {
        TCommSignList list;
        for (int i = 1; i <= count; ++i) {
            TCommSign sign = Entry(std::to_string(i), tag);
            sign.Name = tag + " " + std::to_string(i);
            list.Add(sign);
        }
        // The folder is made here because WriteBook may be the first write into a fresh test
        // environment.
        std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
        list.SaveToFile(path_);
        // The bytes are returned so the test can later tell whether the window wrote over them.
        return platform::ReadFileBytes(path_);
    }
    // Reads the book file as it is on disk now.
    std::vector<uint8_t> FileBytes() const { return platform::ReadFileBytes(path_); }

    // Declared first, so it is built before and destroyed after every member below that uses its
    // folders and settings.
    jobtest::JobEnvironment env_;
    // Collects the message boxes shown while no narrower script is alive, and hands them the
    // answers queued with AnswerMessageBox in order.
    platform::DialogScript script_;
    // The book the window edits. The tests read and change it directly to check what the window
    // did.
    TAddressBook book_;
    std::string path_;
    // Declared last, so the window is destroyed before the book it was given and before the
    // script.
    std::unique_ptr<TAddressForm> form_;
};

}  // namespace

// Each case enters two signs into an emptied book and checks whether the second is refused, and
// with which message.
TEST_F(TAddressFormTest, ASecondSignOfAnAddressAndGroupIsRefusedUnlessBothAreTcpWithOtherHostsOrPorts) {
    struct Case {
        TCommSign first, second;
        const char* refusal;  // nullptr: saved
    };
    // Host names are compared without regard to case, and ports and addresses as numbers.
    // "BOX.local" with port 6000 is therefore another sign, while "BOX.local" with port 05005 is
    // port 5005 again and is refused. A TCP sign and a GPRS sign of the same address and group
    // count as duplicates.
    const Case cases[] = {
        {Entry("1", "North"), Entry("1", "North", "RS485", "COM2"), "Sign with this address and group already exists!"},
        {Entry("1", "North"), Entry("1", "South"), nullptr},
        {Entry("1", "North"), Entry("2", "North"), nullptr},
        {Entry("1", "North", "TCPIP", "127.0.0.1", "5005"), Entry("1", "North", "TCPIP", "127.0.0.2", "5005"), nullptr},
        // One box, two serial ports: two signs.
        {Entry("1", "North", "TCPIP", "box.local", "5005"), Entry("1", "North", "TCPIP", "BOX.local", "6000"), nullptr},
        {Entry("1", "North", "TCPIP", "box.local", "5005"), Entry("1", "North", "TCPIP", "BOX.local", "05005"),
         "Sign with this address, group, IP and port already exists!"},
        {Entry("1", "North", "TCPIP", "127.0.0.1", "5005"), Entry("1", "North", "GPRS", "dtu", "", ""),
         "Sign with this address and group already exists!"},
        // Addresses are numbers to the link: "001" is sign 1.
        {Entry("1", "North"), Entry("001", "North"), "Sign with this address and group already exists!"},
        {Entry("007", "North", "TCPIP", "box.local", "5005"), Entry("7", "North", "TCPIP", "box.local", "5005"),
         "Sign with this address, group, IP and port already exists!"},
        {Entry("010", "North"), Entry("10", "South"), nullptr},
    };
    // The window is kept across cases, so a refused second entry is still in the editor when the
    // next case starts.
    for (const Case& c : cases) {
        // Clearing the book only removes rows. The entry left in the editor is dropped by Enter's
        // New, answered No.
        book_.Clear();
        // The count is taken before both Enters, so a refusal of the first entry would also show
        // up as an extra box.
        const size_t before = script_.MessageBoxes().size();
        Enter(c.first);
        Enter(c.second);
        // Names the failing case in the assertion messages by the second entry's interface and
        // first parameter.
        const std::string label = c.second.CommType + " " + c.second.Para1;
        if (c.refusal) {
            // Exactly one box: the refusal. ASSERT stops the test here so back() is never read
            // from a list shorter than expected.
            ASSERT_EQ(script_.MessageBoxes().size(), before + 1) << label;
            EXPECT_EQ(script_.MessageBoxes().back().text, c.refusal) << label;
            EXPECT_EQ(book_.RowCount(), 1) << label;
            // A refused save leaves the entry in the editor for correction.
            EXPECT_TRUE(Form().EditorEnabled()) << "the entry stays in the editor: " << label;
        } else {
            EXPECT_EQ(script_.MessageBoxes().size(), before) << label;
            EXPECT_EQ(book_.RowCount(), 2) << label;
        }
    }
}

TEST_F(TAddressFormTest, AValueTheLinkCannotTakeIsRefusedAtSaveAndNeverReachesTheFile) {
    // The full refusal for a rate that is a number but not one of the listed serial rates.
    const char* const kBaudRefusal =
        "Baud Rate must be one of 50, 75, 110, 134, 150, 200, 300, 600, 1200, 1800, 2400, 4800, 9600, 14400, 19200, "
        "28800, 38400, 57600, 115200, 230400, 460800, 500000, 576000, 921600, 1000000, 1152000, 1500000, 2000000, "
        "2500000, 3000000, 3500000 or 4000000.";
    struct Case {
        TCommSign entry;
        const char* refusal;  // nullptr: saved
    };
    // "99999999999" overflows as an address and as a baud rate. It gets the same message as a
    // plain out-of-range value (256, or a rate below 1), not the list of rates. Ports are checked
    // from 1 to 65535 and text is refused as a port. A host with a space or an octet over 255 is
    // refused.
    const Case cases[] = {
        {Entry("256", "G"), "Address must be a number from 0 to 255."},
        {Entry("99999999999", "G"), "Address must be a number from 0 to 255."},
        {Entry("5", "G", "RS232", "COM1", "0"), "Baud Rate must be a number of at least 1."},
        {Entry("5", "G", "MODEM", "COM1", "99999999999", "555"), "Baud Rate must be a number of at least 1."},
        {Entry("5", "G", "TCPIP", "10.0.0.1", "99999"), "Remote Port must be a number from 1 to 65535."},
        {Entry("5", "G", "TCPIP", "10.0.0.1", "65536"), "Remote Port must be a number from 1 to 65535."},
        {Entry("5", "G", "TCPIP", "10.0.0.1", "0"), "Remote Port must be a number from 1 to 65535."},
        {Entry("5", "G", "TCPIP", "10.0.0.1", "-1"), "Remote Port must be a number from 1 to 65535."},
        {Entry("5", "G", "TCPIP", "10.0.0.1", "port"), "Remote Port must be a number from 1 to 65535."},
        // A rate no serial port runs at, a host no link can reach.
        {Entry("5", "G", "RS232", "COM1", "999"), kBaudRefusal},
        {Entry("5", "G", "MODEM", "COM1", "1", "555"), kBaudRefusal},
        {Entry("5", "G", "TCPIP", "999.1.1.1", "5005"),
         "Remote Host \"999.1.1.1\" is not a host name or an address (an IPv4 address is four numbers from 0 to 255)."},
        {Entry("5", "G", "TCPIP", "SIGN HOST", "5005"),
         "Remote Host \"SIGN HOST\" is not a host name or an address (an IPv4 address is four numbers from 0 to 255)."},
        {Entry("0", "G"), nullptr},
        {Entry("255", "G", "RS485", "COM2", "2400"), nullptr},
        {Entry("254", "G", "RS232", "COM2", "14400"), nullptr},
        {Entry("8", "G", "TCPIP", "SIGN-8.EXAMPLE", "5005"), nullptr},
        {Entry("6", "G", "TCPIP", "10.0.0.1", "1"), nullptr},
        {Entry("7", "G", "TCPIP", "10.0.0.1", "65535"), nullptr},
    };
    // The book is not cleared between cases. Every accepted address (0, 255, 254, 8, 6, 7) is
    // distinct and none of the refused 5s is ever saved, so no duplicate refusal can interfere
    // with the counts.
    std::vector<TCommSign> saved;
    for (const Case& c : cases) {
        // Each failure is labelled with the entry's address, interface and baud rate or port.
        SCOPED_TRACE(c.entry.Address + " " + c.entry.CommType + " " + c.entry.Para2);
        const size_t boxes = script_.MessageBoxes().size();
        Enter(c.entry);
        // A refusal must be exactly one new box and must leave the entry in the editor.
        if (c.refusal) {
            ASSERT_EQ(script_.MessageBoxes().size(), boxes + 1);
            EXPECT_EQ(script_.MessageBoxes().back().text, c.refusal);
            EXPECT_TRUE(Form().EditorEnabled()) << "the entry stays in the editor";
        } else {
            EXPECT_EQ(script_.MessageBoxes().size(), boxes);
            saved.push_back(c.entry);
        }
        // Checked after every case: the book grows by one for each accepted entry and by none for
        // a refused one.
        EXPECT_EQ(book_.RowCount(), static_cast<int>(saved.size()));
    }
    // Closing with the Close button writes the book, and Execute reports true for that button.
    EXPECT_TRUE(RunModal([](TAddressForm& f) { f.btnClose->click(); }));
    TAddressBook stored;
    // A separate book reads the file, so the check covers what was written, not what the window
    // holds.
    stored.LoadFromFile(path_);
    ASSERT_EQ(stored.RowCount(), static_cast<int>(saved.size()));
    for (const TCommSign& row : stored.Rows()) {
        // Every stored row must match one of the accepted entries field by field, using
        // TCommSign's equality.
        EXPECT_NE(std::find(saved.begin(), saved.end(), row), saved.end()) << row.Address << " " << row.Para2;
        // Each of them makes a link.
        TCommSign entry = row;
        // A copy is passed because CreateCommunication takes a non-const pointer. Each stored
        // entry must make a link without throwing.
        EXPECT_NO_THROW(CreateCommunication(&entry)) << row.Address << " " << row.Para2;
    }
}

// Each case enters one entry into an emptied book and checks the message that names the empty
// field by the label of its page.
TEST_F(TAddressFormTest, AMissingFieldIsNamedByItsLabelAndAllIsNoGroupName) {
    struct Case {
        TCommSign entry;
        const char* message;  // nullptr: saved
    };
    // The label follows the interface: "COM Port" and "Baud Rate" on the serial page, "Phone
    // Number" only for MODEM, "Remote Host" and "Remote Port" for TCPIP, "DTU Name" for GPRS. A
    // GPRS entry with an empty name and IP but a phone number is saved, so the DTU name is not
    // always required.
    const Case cases[] = {
        {Entry("", "G"), "Field \"Address\" should not be empty!"},
        {Entry("5", "G", "RS232", "", "9600"), "Field \"COM Port\" should not be empty!"},
        {Entry("5", "G", "RS422", "COM2", ""), "Field \"Baud Rate\" should not be empty!"},
        {Entry("5", "G", "MODEM", "COM2", "9600", ""), "Field \"Phone Number\" should not be empty!"},
        {Entry("5", "G", "TCPIP", "", "5005"), "Field \"Remote Host\" should not be empty!"},
        {Entry("5", "G", "TCPIP", "10.0.0.1", ""), "Field \"Remote Port\" should not be empty!"},
        {Entry("5", "G", "GPRS", "", "", ""), "Field \"DTU Name\" should not be empty!"},
        {Entry("5", "All"), "Please input another group name!"},
        {Entry("5", "G", "GPRS", "", "", "13800000000"), nullptr},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty book, so a refused entry must leave it at zero rows.
        book_.Clear();
        const size_t before = script_.MessageBoxes().size();
        Enter(c.entry);
        if (c.message) {
            ASSERT_EQ(script_.MessageBoxes().size(), before + 1) << c.message;
            EXPECT_EQ(script_.MessageBoxes().back().text, c.message);
            EXPECT_EQ(book_.RowCount(), 0) << c.message;
        } else {
            EXPECT_EQ(script_.MessageBoxes().size(), before);
            ASSERT_EQ(book_.RowCount(), 1);
            // The saved GPRS entry keeps the phone typed into the third GPRS box as its third
            // parameter.
            EXPECT_EQ(book_.Row(0).Para3, "13800000000");
        }
    }
}

// The entry is typed by hand here, not through Fill, to check how each box treats what is typed.
TEST_F(TAddressFormTest, SavedEntriesAreTrimmedWithTheirPortUpperCasedAndShownReadOnly) {
    TAddressForm& f = Form();
    QTest::mouseClick(f.btnNew, Qt::LeftButton);
    // keyClicks sends real key presses, so the box's input filtering runs; setText would bypass
    // it.
    QTest::keyClicks(f.Edaddress, "1x2");  // only digits go in
    EXPECT_EQ(f.Edaddress->text(), "12");
    f.Edname->setText("  Gate  ");
    f.Cbgroup->setEditText(" East ");
    // Switching to MODEM enables the phone box on the COM page.
    f.CbInterface->setCurrentText("MODEM");
    EXPECT_TRUE(f.edPara3->isEnabled());
    f.cbPara1->setEditText("com3");
    // As with the address, the dash is not taken, so "55-01" becomes "5501".
    QTest::keyClicks(f.edPara3, "55-01");
    f.Cbpara2->setEditText("19200");
    QTest::mouseClick(f.btnSave, Qt::LeftButton);
    ASSERT_EQ(book_.RowCount(), 1);
    // After the save the book holds the trimmed name and group, "COM3" in place of "com3", and the
    // digits-only phone.
    TCommSign expected = Entry("12", "East", "MODEM", "COM3", "19200", "5501");
    expected.Name = "Gate";
    EXPECT_EQ(book_.Row(0), expected);
    // The list shows the saved values, not what was typed.
    EXPECT_EQ(Column(TAddressForm::colAddress), std::vector<std::string>{"12"});
    EXPECT_EQ(Column(TAddressForm::colPara3), std::vector<std::string>{"5501"});
    // After a save the editor is read-only: Save is disabled and Edit is enabled to reopen the
    // entry.
    EXPECT_FALSE(f.EditorEnabled());
    EXPECT_FALSE(f.btnSave->isEnabled());
    EXPECT_TRUE(f.btnEdit->isEnabled());
    // The new group is added to the group box, here as its first item.
    EXPECT_EQ(f.Cbgroup->findText("East"), 0);

    // A port box that is left normalises what was typed; device paths stay as they are.
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QTest::mouseClick(f.btnNew, Qt::LeftButton);
    // Lower case is raised, a bare number becomes that COM port, and text with no port number or
    // port 0 falls back to COM1. A path beginning with "/" is kept as typed.
    for (auto [typed, normal] : {std::pair{"com12", "COM12"}, {"7", "COM7"}, {"port", "COM1"}, {"COM0", "COM1"},
                                 {"/dev/ttyUSB0", "/dev/ttyUSB0"}}) {
        // Focus goes into the port box and then away to the name box. That move is what normalises
        // the port.
        f.cbPara1->setFocus();
        f.cbPara1->setEditText(typed);
        f.Edname->setFocus();
        // Delivers the pending focus events before the box is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(f.cbPara1->currentText().toStdString(), normal) << typed;
    }
}

// A fresh entry starts on COM1 at 9600. A move between serial interfaces keeps edited values, and
// a move to or from TCPIP resets them.
TEST_F(TAddressFormTest, ChangingToOrFromTcpipResetsTheParameters) {
    TAddressForm& f = Form();
    QTest::mouseClick(f.btnNew, Qt::LeftButton);
    EXPECT_EQ(f.cbPara1->currentText(), "COM1");
    EXPECT_EQ(f.Cbpara2->currentText(), "9600");
    f.cbPara1->setEditText("COM4");
    f.Cbpara2->setEditText("57600");
    // RS485 shows the same COM page as RS232, so the edited port and rate survive.
    f.CbInterface->setCurrentText("RS485");  // serial to serial keeps them
    EXPECT_EQ(f.ActivePage(), "COM");
    EXPECT_EQ(f.cbPara1->currentText(), "COM4");
    f.CbInterface->setCurrentText("TCPIP");
    EXPECT_EQ(f.ActivePage(), "TCPIP");
    EXPECT_EQ(f.ParameterCaption(1), "Remote Host");
    EXPECT_EQ(f.ParameterCaption(2), "Remote Port");
    // After the move to TCPIP, the hidden serial boxes are back at their defaults, not the COM4
    // and 57600 typed before.
    EXPECT_EQ(f.cbPara1->currentText(), "COM1");
    EXPECT_EQ(f.Cbpara2->currentText(), "9600");
    f.EdPara1->setText("host");
    f.EdPara2->setText("5005");
    f.CbInterface->setCurrentText("GPRS");
    EXPECT_EQ(f.ActivePage(), "GPRS");
    EXPECT_EQ(f.ParameterCaption(1), "DTU Name");
    // Leaving TCPIP for GPRS empties the host and port edits.
    EXPECT_TRUE(f.EdPara1->text().isEmpty());
    EXPECT_TRUE(f.EdPara2->text().isEmpty());
    f.CbInterface->setCurrentText("MODEM");
    // MODEM shows a third parameter captioned for the phone.
    EXPECT_EQ(f.ParameterCaption(3), "Phone Number");
}

// Three signs: North twice, South once. The groups list is then "", "All", and each group once.
TEST_F(TAddressFormTest, DeletingTheLastSignOfAGroupRemovesTheGroup) {
    Enter(Entry("1", "North"));
    Enter(Entry("2", "South"));
    Enter(Entry("3", "North"));
    std::vector<std::string> groups;
    Form().GetGroups(groups);
    EXPECT_EQ(groups, (std::vector<std::string>{"", "All", "North", "South"}));
    // Selecting a row loads it into the editor, and rows keep the order they were entered in, so
    // row 1 is the sign with address 2.
    Form().ListView1->selectRow(1);
    EXPECT_EQ(Form().Edaddress->text(), "2");
    // Removing the only South sign drops South from the groups, from GroupExists and from the
    // group box.
    QTest::mouseClick(Form().btnDelete, Qt::LeftButton);
    Form().GetGroups(groups);
    EXPECT_EQ(groups, (std::vector<std::string>{"", "All", "North"}));
    EXPECT_FALSE(Form().GroupExists("South"));
    EXPECT_EQ(Form().Cbgroup->findText("South"), -1);
    // After each delete the next sign moves up to row 0, so deleting row 0 twice removes both
    // North signs.
    for (int row : {0, 0}) {
        Form().ListView1->selectRow(row);
        QTest::mouseClick(Form().btnDelete, Qt::LeftButton);
    }
    Form().GetGroups(groups);
    // With no signs left, the list lacks even the leading "" and "All" entries.
    EXPECT_TRUE(groups.empty()) << "an empty book offers no \"All\"";
    TCommSignList all;
    // "All" still names every sign, and there are none.
    Form().GetSigns("All", all);
    EXPECT_EQ(all.Count(), 0);
}

// The row being edited is left out of the duplicate check against itself, but only while it is
// edited.
TEST_F(TAddressFormTest, ANewEntryAfterAnEditIsCheckedForDuplicates) {
    Enter(Entry("1", "North"));
    Enter(Entry("2", "North"));
    TAddressForm& f = Form();
    // Editing a row without changing it, or changing only its interface, is no duplicate
    // of itself.
    f.ListView1->selectRow(0);
    // Edit puts the form into editing mode, as Editing shows.
    QTest::mouseClick(f.btnEdit, Qt::LeftButton);
    EXPECT_TRUE(f.Editing);
    f.CbInterface->setCurrentText("TCPIP");
    f.EdPara1->setText("10.1.1.1");
    f.EdPara2->setText("5005");
    // Row 0 saved unchanged apart from its interface is not a duplicate of itself, so no box
    // appears.
    QTest::mouseClick(f.btnSave, Qt::LeftButton);
    EXPECT_TRUE(script_.MessageBoxes().empty());
    EXPECT_EQ(book_.Row(0).CommType, "TCPIP");
    // Editing the first row into the second's address and group is refused.
    f.ListView1->selectRow(0);
    QTest::mouseClick(f.btnEdit, Qt::LeftButton);
    f.Edaddress->setText("2");
    // Address 2 in group North is row 1's, so this edit is refused and stays in the editor.
    QTest::mouseClick(f.btnSave, Qt::LeftButton);
    ASSERT_EQ(script_.MessageBoxes().size(), 1u);
    // A new entry with the values remembered at that Edit is still checked.
    Enter(Entry("1", "North", "TCPIP", "10.1.1.1", "5005"));
    ASSERT_EQ(script_.MessageBoxes().size(), 2u);
    EXPECT_EQ(script_.MessageBoxes()[1].text, "Sign with this address, group, IP and port already exists!");
    // The refused new entry adds nothing, so the book still holds its two rows.
    EXPECT_EQ(book_.RowCount(), 2);
}

TEST_F(TAddressFormTest, AddressAndGroupColumnsSortAndEveryClickTurnsTheDirection) {
    // The rows are added after the window has read its book, so that read cannot undo them. The
    // window shows them when it opens.
    Form();  // loads the (missing) book first
    for (auto [address, group] : {std::pair{"10", "20"}, {"9", "c"}, {"x", "7"}, {"100", "B"}})
        book_.AddRow(Entry(address, group));
    // Clicks a header section 5 pixels in from its left edge, halfway down, so the header's own
    // click handling decides the sort.
    auto click = [&](int column) {
        QHeaderView* header = Form().ListView1->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    // Run modally so the header is laid out and on screen when it is clicked.
    RunModal([&](TAddressForm& f) {
        // Numbers sort by value while "x" keeps its place. From 10, 9, x, 100 the numbers fill the
        // other three places, giving 100, 10, x, 9, and ascending 9, 10, x, 100.
        click(TAddressForm::colAddress);  // descending first
        EXPECT_EQ(Column(TAddressForm::colAddress), (std::vector<std::string>{"100", "10", "x", "9"}));
        click(TAddressForm::colAddress);  // ascending
        EXPECT_EQ(Column(TAddressForm::colAddress), (std::vector<std::string>{"9", "10", "x", "100"}));
        // One direction is shared by all columns and every header click turns it, even on a column
        // that does not sort. After the ascending address sort this click makes it descending, so
        // the next group click sorts ascending.
        click(TAddressForm::colName);  // turns the direction, sorts nothing
        EXPECT_EQ(Column(TAddressForm::colAddress), (std::vector<std::string>{"9", "10", "x", "100"}));
        EXPECT_EQ(Column(TAddressForm::colGroup), (std::vector<std::string>{"c", "20", "7", "B"}));
        // From c, 20, 7, B the texts c and B keep their places and the numbers take the middle
        // places in order: c, 7, 20, B.
        click(TAddressForm::colGroup);  // ascending: the numbers among their places
        EXPECT_EQ(Column(TAddressForm::colGroup), (std::vector<std::string>{"c", "7", "20", "B"}));
        // This time the texts come before the numbers, c ahead of B regardless of case, giving c,
        // B, 7, 20.
        click(TAddressForm::colGroup);  // descending: text, any case
        EXPECT_EQ(Column(TAddressForm::colGroup), (std::vector<std::string>{"c", "B", "7", "20"}));
        f.btnClose->click();
    });
    // The window's order is the book's (saving orders by the empty third parameter: no change).
    EXPECT_EQ(book_.Row(1).Group, "B");
    // Opened again, the first click sorts descending again.
    RunModal([&](TAddressForm& f) {
        click(TAddressForm::colAddress);
        EXPECT_EQ(Column(TAddressForm::colAddress).front(), "100");
        // reject closes the window without the Close button.
        f.reject();
    });
}

TEST_F(TAddressFormTest, ACloseAfterAnEditWritesTheBookAndItLoadsBack) {
    // Three entries whose places are 0, 1 and 2: address 3 with phone 200, address 1 over TCP with
    // no phone, address 2 with phone 100.
    Enter(Entry("3", "A", "MODEM", "COM2", "9600", "200"));
    Enter(Entry("1", "A", "TCPIP", "127.0.0.1", "5005"));
    Enter(Entry("2", "B", "MODEM", "COM2", "9600", "100"));
    // The Close button writes the book to path_, which had no file before.
    EXPECT_TRUE(RunModal([](TAddressForm& f) { QTest::mouseClick(f.btnClose, Qt::LeftButton); }));
    ASSERT_TRUE(std::filesystem::exists(path_));
    TCommSignList stored;
    stored.LoadFromFile(path_, true, "");
    // The TCP entry stays at place 1, and the phones 100 and 200 fill places 0 and 2 in order,
    // giving 2, 1, 3.
    ASSERT_EQ(stored.Count(), 3);
    // Sorted by phone number; the entry without one keeps its place.
    EXPECT_EQ(stored.Items(0).Address, "2");
    EXPECT_EQ(stored.Items(1).Address, "1");
    EXPECT_EQ(stored.Items(2).Address, "3");
    // The window's list follows the order the save gave the book.
    EXPECT_EQ(Column(TAddressForm::colAddress), (std::vector<std::string>{"2", "1", "3"}));

    // Closed by the window's close box as well, and read by a new window.
    EXPECT_FALSE(RunModal([this](TAddressForm& f) {
        Enter(Entry("4", "B"));
        f.close();
    }));
    TAddressBook again;
    // A second book and window read the same file in the window's constructor.
    TAddressForm reloaded(nullptr, again, path_);
    EXPECT_EQ(again.Rows(), book_.Rows());
    EXPECT_EQ(reloaded.ListView1->rowCount(), 4);
    // Groups A and B each appear once in the group box.
    EXPECT_EQ(reloaded.Cbgroup->count(), 2);
    // Neither the closes nor the reload showed any box.
    EXPECT_TRUE(script_.MessageBoxes().empty());
}

TEST_F(TAddressFormTest, AnUnreadableBookIsKeptAsideAndToldOnce) {
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
    // The length is given because the bytes contain zeros, which would end a C string early.
    const std::string broken = std::string("\x05\0\0\0\x03\0ab", 8);
    std::ofstream(path_, std::ios::binary) << broken;
    // Making the window reads the file, fails, and tells so once, naming the path.
    Form();
    ASSERT_EQ(script_.MessageBoxes().size(), 1u);
    EXPECT_NE(script_.MessageBoxes()[0].text.find(path_), std::string::npos);
    EXPECT_EQ(book_.RowCount(), 0);
    // The book starts empty, so the new sign is its only row.
    Enter(Entry("4", "G"));
    RunModal([](TAddressForm& f) { f.btnClose->click(); });
    // The second close, after no further edit, shows no second message about the unreadable file.
    RunModal([](TAddressForm& f) { f.btnClose->click(); });
    EXPECT_EQ(script_.MessageBoxes().size(), 1u);
    // The unreadable file is moved aside to path_ + ".bad" with its content unchanged, and the
    // book is written in its place.
    std::ifstream kept(path_ + ".bad", std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, broken);
    TCommSignList stored;
    stored.LoadFromFile(path_, true, "");
    ASSERT_EQ(stored.Count(), 1);
    EXPECT_EQ(stored.Items(0).Address, "4");
}

// An earlier copy of an unreadable book is never written over: the new one takes the next
// free name, and the messages name the copy it became.
TEST_F(TAddressFormTest, AnEarlierBadCopyIsKeptAndTheNewOneTakesAFreeName) {
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
    // One earlier .bad copy already exists, and the book file itself cannot be read.
    const std::string older = "an older damaged copy", junk = std::string("\x07\0\0\0\x09\0xy", 8);
    std::ofstream(path_ + ".bad", std::ios::binary) << older;
    std::ofstream(path_, std::ios::binary) << junk;
    Form();
    ASSERT_EQ(Messages().size(), 1u);
    // The message at load already names the first free name, .bad2, since .bad is taken.
    EXPECT_NE(Messages()[0].find("the file is kept as " + path_ + ".bad2."), std::string::npos) << Messages()[0];
    // Opened and closed without an edit: nothing is written, nothing moved.
    RunModal([](TAddressForm& f) { f.btnClose->click(); });
    EXPECT_EQ(platform::ReadFileBytes(path_), std::vector<uint8_t>(junk.begin(), junk.end()));
    EXPECT_FALSE(std::filesystem::exists(path_ + ".bad2"));
    // The name told is taken meanwhile: the copy goes to the next one, and that is told.
    std::ofstream(path_ + ".bad2", std::ios::binary) << "someone else's";
    RunModal([this](TAddressForm& f) {
        // The edit makes the next close write the book. Writing the book moves the unreadable file
        // aside first.
        Enter(Entry("4", "G"));
        f.btnClose->click();
    });
    ASSERT_EQ(Messages().size(), 2u);
    // The second message names the copy actually made, not the one told at load.
    EXPECT_EQ(Messages()[1], "The unreadable address book is kept as " + path_ + ".bad3.");
    auto text = [](const std::string& path) {
        const std::vector<uint8_t> bytes = platform::ReadFileBytes(path);
        return std::string(bytes.begin(), bytes.end());
    };
    // Neither existing copy is written over, and the unreadable bytes end up whole in the new
    // copy.
    EXPECT_EQ(text(path_ + ".bad"), older);
    EXPECT_EQ(text(path_ + ".bad2"), "someone else's");
    EXPECT_EQ(text(path_ + ".bad3"), junk);
    TCommSignList stored;
    // The new file holds only the sign entered in the window.
    stored.LoadFromFile(path_, true, "");
    ASSERT_EQ(stored.Count(), 1);
    EXPECT_EQ(stored.Items(0).Address, "4");
}

// The book file replaced while the program runs (a restore from a backup, a copy from
// another computer) is what the window shows when it opens; a close without an edit
// leaves the file as it is.
TEST_F(TAddressFormTest, TheWindowShowsTheFileAsItIsWhenItOpensAndACloseWithoutAnEditWritesNothing) {
    struct Case {
        const char* what;
        // The window is made from one state of the file and opened after it is changed to another,
        // so the test can tell which state it shows.
        int atStart;  // signs in the file when the window is made; -1: no file
        int later;    // signs in the file when the window opens; -1: no file
    };
    const Case cases[] = {
        {"a restored book", 30, 31},
        {"a book added since", -1, 2},
        {"a book removed since", 3, -1},
        {"nothing changed", 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh window per case, so each case's first read happens at Form().
        form_.reset();
        std::filesystem::remove(path_);
        // With atStart of -1 no file exists when the window is made.
        if (c.atStart >= 0) WriteBook(c.atStart, "old");
        Form();
        // Making the window fills book_ from the file as it was then.
        ASSERT_EQ(book_.RowCount(), std::max(c.atStart, 0));
        std::optional<std::vector<uint8_t>> later;
        if (c.later < 0) std::filesystem::remove(path_);
        // A different count is written under the tag "new", so the names tell the new file from
        // the old one. When the count is unchanged the file is left alone and its bytes are kept
        // for the check.
        if (c.later >= 0 && c.later != c.atStart) later = WriteBook(c.later, "new");
        if (c.later == c.atStart) later = FileBytes();
        std::vector<std::string> shown;
        // Reads the names shown while the window is open, then closes it without an edit.
        EXPECT_TRUE(RunModal([&](TAddressForm& f) {
            for (int r = 0; r < f.ListView1->rowCount(); ++r)
                shown.push_back(f.ListView1->item(r, TAddressForm::colName)->text().toStdString());
            f.btnClose->click();
        }));
        ASSERT_EQ(static_cast<int>(shown.size()), std::max(c.later, 0));
        // The last shown name must be the new file's last sign, not the old one's.
        if (c.later > 0 && c.later != c.atStart) {
            EXPECT_EQ(shown.back(), "new " + std::to_string(c.later));
        }
        // A file present at opening is left byte for byte as it was. A file removed meanwhile is
        // not written back.
        if (later) {
            EXPECT_EQ(FileBytes(), *later);
        } else {
            EXPECT_FALSE(std::filesystem::exists(path_));
        }
        // The jobs see the same book.
        EXPECT_EQ(book_.RowCount(), std::max(c.later, 0));
    }
    EXPECT_TRUE(script_.MessageBoxes().empty());
}

// A file that changed on disk while the list holds edits of its own is replaced only when
// the user says so: Yes writes the list, No keeps the file (and shows it), Cancel goes back
// to the window.
TEST_F(TAddressFormTest, AFileChangedWhileTheListWasEditedIsReplacedOnlyWhenTheUserSaysSo) {
    struct Case {
        int answer;
        bool written;  // the list replaced the file
    };
    for (const Case c : {Case{platform::IDYES, true}, Case{platform::IDNO, false}, Case{platform::IDCANCEL, false}}) {
        SCOPED_TRACE(c.answer);
        form_.reset();
        WriteBook(2, "old");
        Form();
        std::vector<uint8_t> restored;
        bool stayedOpen = false;
        // The first answer goes to the question about the changed file. After Cancel the window
        // stays open and the next close is answered Yes.
        script_.AnswerMessageBox(c.answer);
        if (c.answer == platform::IDCANCEL) script_.AnswerMessageBox(platform::IDYES);
        const size_t before = script_.MessageBoxes().size();
        RunModal([&](TAddressForm& f) {
            // The list now holds three signs: the two read from the file and sign 9.
            Enter(Entry("9", "old"));
            // The file is replaced while the list holds its own edit.
            restored = WriteBook(4, "restored");
            f.btnClose->click();
            // If the close was turned back, the window is still visible, and it is closed again.
            stayedOpen = f.isVisible();
            if (stayedOpen) f.btnClose->click();  // asked again: Yes
        });
        // At least one box is shown. The first one shown after before is the question about the
        // changed file.
        ASSERT_GE(script_.MessageBoxes().size(), before + 1);
        EXPECT_EQ(script_.MessageBoxes()[before].text,
                  "The address book " + path_ +
                      " has changed on disk since it was read.\nReplace it with the list shown here?\n(No keeps the "
                      "file and drops the changes made here.)");
        EXPECT_EQ(stayedOpen, c.answer == platform::IDCANCEL);
        TCommSignList stored;
        stored.LoadFromFile(path_, true, "");
        // After Yes, or Cancel then Yes, the list is written: the two old signs then sign 9 at
        // index 2.
        if (c.written || c.answer == platform::IDCANCEL) {
            ASSERT_EQ(stored.Count(), 3);
            EXPECT_EQ(stored.Items(2).Address, "9");
        } else {
            // After No the file stays as restored and book_ takes its four signs.
            EXPECT_EQ(FileBytes(), restored);
            EXPECT_EQ(book_.RowCount(), 4) << "the list shows the file";
        }
    }
}

// Close with an entry being added or edited asks whether to save it, as the document
// windows ask about their changes: Yes saves it (a refused one keeps the window open), No
// drops it, Cancel goes back to it. An entry nobody changed is not asked about.
TEST_F(TAddressFormTest, ClosingWithAnEntryBeingAddedOrEditedAsksWhetherToSaveIt) {
    struct Case {
        const char* what;
        std::function<void(TAddressForm&)> edit;
        const char* question;  // nullptr: nothing asked
        int answer;
        std::vector<std::string> names;  // in the file afterwards
    };
    // A new entry with an address, name and group typed in counts as changed.
    auto add = [](TAddressForm& f) {
        f.btnNew->click();
        QTest::keyClicks(f.Edaddress, "77");
        f.Edname->setText("UnsavedSign");
        f.Cbgroup->setEditText("NewGroup");
    };
    // Reopening row 0 and changing its name counts as changed.
    auto rename = [](TAddressForm& f) {
        f.ListView1->selectRow(0);
        f.btnEdit->click();
        f.Edname->setText("Renamed");
    };
    const char* const kAdding = "Save the sign being added?";
    const char* const kEditing = "Save changes to the sign being edited?";
    // After Yes the added sign follows Sign 1 in the file, and the edited one replaces it. After
    // No, or with nothing changed, the file keeps only Sign 1.
    const Case cases[] = {
        {"new, Yes", add, kAdding, platform::IDYES, {"Sign 1", "UnsavedSign"}},
        {"new, No", add, kAdding, platform::IDNO, {"Sign 1"}},
        {"edited, Yes", rename, kEditing, platform::IDYES, {"Renamed"}},
        {"edited, No", rename, kEditing, platform::IDNO, {"Sign 1"}},
        {"new, untouched", [](TAddressForm& f) { f.btnNew->click(); }, nullptr, 0, {"Sign 1"}},
        {"edited, unchanged",
         [](TAddressForm& f) {
             f.ListView1->selectRow(0);
             f.btnEdit->click();
         },
         nullptr, 0, {"Sign 1"}},
    };
    // Each case runs once with the Close button and once with the window's close box.
    for (bool closeBox : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (closeBox ? ", close box" : ", Close"));
            form_.reset();
            std::filesystem::remove(path_);
            book_.Clear();
            // Enter makes the window and adds Sign 1, and SaveToFile writes it so the file holds
            // it before the run.
            Enter(Entry("1", "G"));
            book_.SaveToFile(path_);
            const size_t before = script_.MessageBoxes().size();
            // An answer is queued only where a question is expected, so an unexpected question
            // finds no answer waiting.
            if (c.question) script_.AnswerMessageBox(c.answer);
            const bool closed = RunModal([&](TAddressForm& f) {
                c.edit(f);
                if (closeBox)
                    f.close();
                else
                    f.btnClose->click();
            });
            // Execute reports true only for the Close button, whichever way the question was
            // answered.
            EXPECT_EQ(closed, !closeBox);
            ASSERT_EQ(script_.MessageBoxes().size(), before + (c.question ? 1 : 0));
            if (c.question) {
                EXPECT_EQ(script_.MessageBoxes().back().text, c.question);
                // The question offers Yes, No and Cancel.
                EXPECT_EQ(platform::MessageBoxButtons(script_.MessageBoxes().back().style), platform::MB_YESNOCANCEL);
            }
            TCommSignList stored;
            stored.LoadFromFile(path_, true, "");
            std::vector<std::string> names;
            for (int i = 0; i < stored.Count(); ++i) names.push_back(stored.Items(i).Name);
            EXPECT_EQ(names, c.names);
        }
    }

    // Cancel goes back to the entry; Yes with an entry the checks refuse keeps it there too.
    form_.reset();
    // Answers in the order they are needed: Cancel to the first question, Yes to the second, OK to
    // the refusal it causes, No to the third.
    script_.AnswerMessageBox(platform::IDCANCEL);
    script_.AnswerMessageBox(platform::IDYES);
    script_.AnswerMessageBox(platform::IDOK);
    script_.AnswerMessageBox(platform::IDNO);
    const size_t before = script_.MessageBoxes().size();
    std::vector<bool> open;
    RunModal([&](TAddressForm& f) {
        add(f);
        // Without an address the entry fails its checks, so the Yes that follows is refused.
        f.Edaddress->clear();  // the address is required
        f.btnClose->click();   // Cancel
        // After Cancel the window is still open with the entry still in the editor.
        open.push_back(f.isVisible() && f.EditorEnabled() && f.Edname->text() == "UnsavedSign");
        // After Yes the refusal keeps the window and the entry as they were.
        f.btnClose->click();   // Yes: refused
        open.push_back(f.isVisible() && f.EditorEnabled() && f.Edname->text() == "UnsavedSign");
        f.btnClose->click();   // No
        open.push_back(f.isVisible());
    });
    // Only No lets the window close.
    EXPECT_EQ(open, (std::vector<bool>{true, true, false}));
    ASSERT_EQ(script_.MessageBoxes().size(), before + 4);
    // The boxes are question, question, the refusal, question. The refusal is therefore third.
    EXPECT_EQ(script_.MessageBoxes()[before + 2].text, "Field \"Address\" should not be empty!");
    EXPECT_EQ(script_.Unexpected(), 0);
}

TEST_F(TAddressFormTest, GprsBoxesFollowTheServersTerminals) {
    // The server port and address are written to the settings before the window is made.
    env_.Set([](platform::Registry& r) {
        r.WriteInteger("GPRSServicePort", testsupport::FreePort());
        r.WriteString("GPRSServiceAddress", "127.0.0.1");
    });
    TAddressForm& f = Form();
    // The destructor stops the server even when an ASSERT below returns early.
    struct StopAtEnd {
        ~StopAtEnd() { StopServer(); }
    } stop;
    // The server starts after the window exists, so the boxes fill while the window is open.
    ASSERT_TRUE(StartServer());
    platform::GprsRegistration reg;
    reg.identifier = "860001";
    reg.textC = "Pier";
    reg.textE = "13900001111";
    testsupport::SimulatedGprsTerminal terminal(reg);
    // The last argument is the address the terminal connects from, which the IP box is expected to
    // offer.
    terminal.Connect("127.0.0.1", RunningServerPort(), "127.0.0.7");
    // Client traffic is handled only when PollClients runs, so the loop polls until the name box
    // gets an item.
    testsupport::WaitUntil([&] {
        PollClients();
        return f.cbGPRSName->count() != 0;
    });
    ASSERT_EQ(f.cbGPRSName->count(), 1);
    QTest::mouseClick(f.btnNew, Qt::LeftButton);
    f.CbInterface->setCurrentText("GPRS");
    // Choosing a known name fills the IP and phone boxes from that terminal: reg.textC is the
    // name, reg.textE the phone.
    f.cbGPRSName->setEditText("Pier");
    EXPECT_EQ(f.cbGPRSIP->currentText(), "127.0.0.7") << "the address it connects from";
    EXPECT_EQ(f.cbGPRSPhone->currentText(), "13900001111");
    // A phone no terminal has clears the name and the IP.
    f.cbGPRSPhone->setEditText("139");  // unknown: the others are cleared
    EXPECT_TRUE(f.cbGPRSName->currentText().isEmpty());
    EXPECT_TRUE(f.cbGPRSIP->currentText().isEmpty());
    // A known IP fills the name back.
    f.cbGPRSIP->setEditText("127.0.0.7");
    EXPECT_EQ(f.cbGPRSName->currentText(), "Pier");

    // A terminal that leaves leaves the boxes; what the editor shows stays.
    terminal.Disconnect();
    testsupport::WaitUntil([&] {
        PollClients();
        return f.cbGPRSName->count() != 1;
    });
    EXPECT_EQ(f.cbGPRSName->count(), 0);
    EXPECT_EQ(f.cbGPRSIP->count(), 0);
    EXPECT_EQ(f.cbGPRSName->currentText(), "Pier");
    EXPECT_EQ(f.cbGPRSIP->currentText(), "127.0.0.7");
    terminal.Connect("127.0.0.1", RunningServerPort(), "127.0.0.7");
    testsupport::WaitUntil([&] {
        PollClients();
        return f.cbGPRSName->count() != 0;
    });
    ASSERT_EQ(f.cbGPRSName->count(), 1);
    // Stopping the server empties the boxes at once, with no poll needed.
    StopServer();
    EXPECT_EQ(f.cbGPRSName->count(), 0);
    EXPECT_EQ(f.cbGPRSPhone->count(), 0);
}

// Every road that replaces the editor's entry asks first, as Close does: Yes saves the entry
// and goes on, No drops it and goes on, Cancel keeps the entry and the list's selection.
TEST_F(TAddressFormTest, EveryRoadThatReplacesAnEntryBeingAddedOrEditedAsksFirst) {
    auto add = [](TAddressForm& f) {
        // Row 0 stays the list's current row, so the Down key goes to row 1 from here as well.
        f.ListView1->selectRow(0);  // the list's current row stays where it was
        f.btnNew->click();
        QTest::keyClicks(f.Edaddress, "77");
        f.Edname->setText("UnsavedSign");
        f.Cbgroup->setEditText("NewGroup");
    };
    auto rename = [](TAddressForm& f) {
        f.ListView1->selectRow(0);
        f.btnEdit->click();
        f.Edname->setText("Renamed");
    };
    const struct {
        const char* what;
        std::function<void(TAddressForm&)> edit;
        const char* question;
        const char* typed;               // the name in the editor
        std::vector<std::string> saved;  // the book's names after Yes
        // New clears the selection, while Edit keeps the edited row selected.
        std::vector<int> selected;       // the list's selection while the entry is in the editor
    } states[] = {
        {"new", add, "Save the sign being added?", "UnsavedSign", {"Sign 1", "Sign 2", "UnsavedSign"}, {}},
        {"edited", rename, "Save changes to the sign being edited?", "Renamed", {"Renamed", "Sign 2"}, {0}},
    };
    // Where a road leaves the window once the question is answered Yes or No.
    enum Goes { ToRow1, ToNew, Closed };
    const struct {
        const char* what;
        std::function<void(TAddressForm&)> road;
        Goes goes;
    } roads[] = {
        {"Close", [](TAddressForm& f) { f.btnClose->click(); }, Closed},
        {"a click on another row",
         [](TAddressForm& f) {
             // Clicks the middle of row 1's second cell in the list's viewport.
             const QRect cell = f.ListView1->visualRect(f.ListView1->model()->index(1, 1));
             QTest::mouseClick(f.ListView1->viewport(), Qt::LeftButton, {}, cell.center());
         },
         ToRow1},
        {"the Down key in the list",
         [](TAddressForm& f) {
             // The list must have focus to take the key.
             f.ListView1->setFocus();
             QTest::keyClick(f.ListView1, Qt::Key_Down);
         },
         ToRow1},
        {"New", [](TAddressForm& f) { f.btnNew->click(); }, ToNew},
    };
    // Rows of the current selection, in the order the selection model gives them.
    auto selected = [](TAddressForm& f) {
        std::vector<int> rows;
        for (const QModelIndex& index : f.ListView1->selectionModel()->selectedRows()) rows.push_back(index.row());
        return rows;
    };
    for (const auto& state : states) {
        for (const auto& road : roads) {
            for (const int answer : {platform::IDYES, platform::IDNO, platform::IDCANCEL}) {
                SCOPED_TRACE(std::string(state.what) + ", " + road.what + ", answer " + std::to_string(answer));
                // Each run starts with a fresh window over a two-sign book written to the file,
                // which the window reads.
                form_.reset();
                book_.Clear();
                book_.AddRow(Entry("1", "G"));
                book_.AddRow(Entry("2", "G"));
                book_.SaveToFile(path_);
                TAddressForm& f = Form();
                // The window is shown, not run modally. Clicks, visibility and Close act on a
                // visible window, and the loops can go on after Close hides it.
                f.show();
                state.edit(f);
                // Delete is no road away from the entry: it is not offered meanwhile.
                EXPECT_FALSE(f.btnDelete->isEnabled());
                const size_t before = script_.MessageBoxes().size();
                // One answer is queued for the one question each road must ask.
                script_.AnswerMessageBox(answer);
                road.road(f);
                ASSERT_EQ(script_.MessageBoxes().size(), before + 1) << "the user is asked";
                EXPECT_EQ(script_.MessageBoxes().back().text, state.question);
                std::vector<std::string> names;
                for (const TCommSign& row : book_.Rows()) names.push_back(row.Name);
                const std::vector<std::string> kept = {"Sign 1", "Sign 2"};
                // Yes saves the entry before the road goes on. No and Cancel leave the book at the
                // two signs.
                EXPECT_EQ(names, answer == platform::IDYES ? state.saved : kept);
                if (answer == platform::IDCANCEL) {
                    EXPECT_TRUE(f.isVisible());
                    EXPECT_TRUE(f.EditorEnabled());
                    // Cancel keeps the typed name in the editor and leaves the selection as it
                    // was.
                    EXPECT_EQ(f.Edname->text().toStdString(), state.typed);
                    EXPECT_EQ(selected(f), state.selected);
                } else if (road.goes == ToRow1) {
                    EXPECT_FALSE(f.EditorEnabled());
                    // Going to row 1 shows Sign 2 read-only, with row 1 selected.
                    EXPECT_EQ(f.Edname->text(), "Sign 2");
                    EXPECT_EQ(selected(f), std::vector<int>{1});
                } else if (road.goes == ToNew) {
                    EXPECT_TRUE(f.EditorEnabled());
                    // New after the question starts an empty entry with nothing selected.
                    EXPECT_EQ(f.Edname->text(), "");
                    EXPECT_TRUE(selected(f).empty());
                } else {
                    EXPECT_FALSE(f.isVisible());
                }
                // Hidden before the next run resets the window.
                f.hide();
            }
        }
    }
    EXPECT_EQ(script_.Unexpected(), 0);
}

// A third parameter the entry's page does not show (a serial or TCP entry's) stays with the
// entry: an unchanged edit asks nothing and writes nothing, and a saved edit keeps it.
TEST_F(TAddressFormTest, AThirdParameterThePageDoesNotShowStaysWithTheEntry) {
    // A serial sign and a TCP sign each carry a third parameter their pages do not show.
    book_.AddRow(Entry("1", "G", "RS232", "COM1", "9600", "5551234"));
    book_.AddRow(Entry("2", "G", "TCPIP", "10.0.0.2", "5000", "7"));
    book_.SaveToFile(path_);
    // The file as written, to check that closes write nothing over it.
    const std::vector<uint8_t> bytes = FileBytes();
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        const size_t before = script_.MessageBoxes().size();
        // Opening a row with Edit and closing unchanged: the hidden value must not make the entry
        // look changed.
        RunModal([&](TAddressForm& f) {
            f.ListView1->selectRow(row);
            f.btnEdit->click();
            f.btnClose->click();
        });
        EXPECT_EQ(script_.MessageBoxes().size(), before) << "nothing asked";
        EXPECT_EQ(FileBytes(), bytes);
    }
    // The window left by the runs above is reused, and shown for the saves.
    TAddressForm& f = Form();
    f.show();
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        const std::string para3 = book_.Row(row).Para3;
        f.ListView1->selectRow(row);
        f.btnEdit->click();
        f.Edname->setText("Renamed " + QString::number(row));
        // SaveClick reports whether the entry was accepted.
        ASSERT_TRUE(f.SaveClick());
        EXPECT_EQ(book_.Row(row).Name, "Renamed " + std::to_string(row));
        // The third parameter the page hid is saved with the edited entry.
        EXPECT_EQ(book_.Row(row).Para3, para3);
    }
}

// A number typed while an entry was a modem, in a box the page of the interface then chosen
// does not show, is not saved with that entry: a new entry saves none, an edited one keeps
// the number it held.
TEST_F(TAddressFormTest, AModemNumberTheNewInterfacePageDoesNotShowIsNotSaved) {
    // A serial sign with a stored third parameter, for the cases that edit it.
    book_.AddRow(Entry("1", "G", "RS232", "COM1", "9600", "5551234"));
    book_.SaveToFile(path_);
    TAddressForm& f = Form();
    f.show();
    const struct {
        const char* name;
        int row;  // -1: New
        const char* interface;
        std::string para3;
    } cases[] = {
        {"new entry, modem then RS232", -1, "RS232", ""},
        {"new entry, modem then TCPIP", -1, "TCPIP", ""},
        {"serial entry, modem then back to RS232", 0, "RS232", "5551234"},
        {"serial entry, modem then TCPIP", 0, "TCPIP", "5551234"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.row < 0) {
            f.btnNew->click();
            // Each new entry gets its own address: with one sign in the book it is 11 and named
            // "New 1", and the next is 12 and "New 2".
            QTest::keyClicks(f.Edaddress, QString::number(10 + book_.RowCount()));
            f.Edname->setText(QString("New %1").arg(book_.RowCount()));
            f.Cbgroup->setEditText("G");
        } else {
            f.ListView1->selectRow(c.row);
            f.btnEdit->click();
        }
        f.CbInterface->setCurrentText("MODEM");
        // The phone box is visible only on MODEM and needs the window shown.
        ASSERT_TRUE(f.edPara3->isVisible());
        // Selecting all lets the typed number replace what the box held.
        f.edPara3->selectAll();
        QTest::keyClicks(f.edPara3, "5559876");
        f.CbInterface->setCurrentText(c.interface);
        ASSERT_FALSE(f.edPara3->isVisible());
        // A TCP entry needs a valid host and port to pass the save checks.
        if (std::string(c.interface) == "TCPIP") {
            f.EdPara1->setText("10.0.0.9");
            f.EdPara2->setText("5000");
        }
        ASSERT_TRUE(f.SaveClick());
        // A new entry is the book's last row. An edited one stays at its row.
        const TCommSign saved = book_.Row(c.row < 0 ? book_.RowCount() - 1 : c.row);
        EXPECT_EQ(saved.CommType, c.interface);
        // A new entry saves no third parameter, and the serial entry keeps 5551234 rather than the
        // 5559876 typed while it was a modem.
        EXPECT_EQ(saved.Para3, c.para3);
    }
    EXPECT_TRUE(script_.MessageBoxes().empty());
}

// A text of an entry as long as the file keeps it (more than the 32,767 characters an edit
// box takes by default) stays whole when another field of the entry is edited and saved.
TEST_F(TAddressFormTest, EditingOneFieldKeepsAnotherAsLongAsTheFileHoldsIt) {
    // Both lengths exceed the edit box's default limit. The digits stand for phone fields, which
    // keep only digits.
    const std::string longText(40000, 'x'), longDigits(40000, '7');
    struct Case {
        const char* field;
        TCommSign entry;
        std::function<std::string(const TCommSign&)> get;
    };
    // Each entry has one long field: the name, the location, the group, or one of the parameters.
    TCommSign named = Entry("1", "G"), placed = Entry("1", "G"), grouped = Entry("1", longText);
    named.Name = longText;
    placed.Location = longText;
    const Case cases[] = {
        {"name", named, [](const TCommSign& s) { return s.Name; }},
        {"location", placed, [](const TCommSign& s) { return s.Location; }},
        {"group", grouped, [](const TCommSign& s) { return s.Group; }},
        {"modem phone", Entry("1", "G", "MODEM", "COM1", "9600", longDigits),
         [](const TCommSign& s) { return s.Para3; }},
        {"DTU name", Entry("1", "G", "GPRS", longText, "", ""), [](const TCommSign& s) { return s.Para1; }},
        {"DTU IP", Entry("1", "G", "GPRS", "", longText, ""), [](const TCommSign& s) { return s.Para2; }},
        {"DTU phone", Entry("1", "G", "GPRS", "", "", longDigits), [](const TCommSign& s) { return s.Para3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        form_.reset();
        book_.Clear();
        book_.AddRow(c.entry);
        book_.SaveToFile(path_);
        RunModal([&](TAddressForm& f) {
            f.ListView1->selectRow(0);
            f.btnEdit->click();
            // The other field edited: the location, or the name when the location is long.
            QLineEdit* other = c.entry.Location == longText ? f.Edname : f.Edlocation;
            other->setText("Edited");
            // Saved inside the run, then closed so the book is written.
            EXPECT_TRUE(f.SaveClick());
            f.btnClose->click();
        });
        TCommSignList stored;
        stored.LoadFromFile(path_, true, "");
        ASSERT_EQ(stored.Count(), 1);
        // The long field comes back from the file whole, and the other field holds the edit.
        EXPECT_EQ(c.get(stored.Items(0)), c.get(c.entry));
        EXPECT_EQ(c.entry.Location == longText ? stored.Items(0).Name : stored.Items(0).Location, "Edited");
    }
    EXPECT_TRUE(script_.MessageBoxes().empty());
}

// The file keeps at most 65,535 bytes of a text in the ANSI code page, where a character may
// take more than one byte: a text that fits is kept byte for byte through the file; a longer
// one is refused when the entry is saved, naming its field, so the book itself can still be
// written.
TEST_F(TAddressFormTest, AnEntryTextIsKeptWhenItFitsTheFileInItsCodePageAndRefusedWhenNot) {
    auto repeat = [](const std::string& character, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += character;
        return text;
    };
    // 32767 of these take 65534 bytes in code page 936 and fit. 32768 take 65536 and do not, nor
    // do 32767 plus two one-byte letters. In 65001, 21845 take 65535 bytes and fit, and 21846 take
    // 65538.
    const std::string han = "\xE4\xB8\xAD";  // two bytes in code page 936, three in UTF-8
    struct Case {
        const char* codePage;
        const char* field;
        std::string TCommSign::*member;
        std::string text;
        bool kept;
    };
    const Case cases[] = {
        {"1252", "Name", &TCommSign::Name, repeat("x", 65535), true},
        {"936", "Name", &TCommSign::Name, repeat(han, 32767), true},
        {"936", "Name", &TCommSign::Name, repeat(han, 32768), false},
        {"936", "Location", &TCommSign::Location, repeat(han, 40000), false},
        {"936", "Group", &TCommSign::Group, repeat(han, 32767) + "xy", false},
        {"65001", "Name", &TCommSign::Name, repeat(han, 21845), true},
        {"65001", "DTU Name", &TCommSign::Para1, repeat(han, 21846), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codePage) + " " + c.field + " " + std::to_string(c.text.size()));
        // The code page holds for one case and is restored when the object goes out of scope. The
        // window is made afterwards, under it.
        const testsupport::ScopedEnvironment codePage("LEDSUITE_ANSI_CODEPAGE", c.codePage);
        form_.reset();
        book_.Clear();
        // The DTU name box is on the GPRS page, so that case starts from a GPRS sign.
        const bool gprs = c.member == &TCommSign::Para1;
        book_.AddRow(gprs ? Entry("1", "G", "GPRS", "dtu", "", "") : Entry("1", "G"));
        book_.SaveToFile(path_);
        // The file before the edit, for checking that a refused text leaves it unchanged.
        const std::vector<uint8_t> before = FileBytes();
        const size_t shown = script_.MessageBoxes().size();
        bool accepted = false;
        RunModal([&](TAddressForm& f) {
            f.ListView1->selectRow(0);
            f.btnEdit->click();
            // Each case puts its text into the box of the field named by its member.
            const QString text = QString::fromStdString(c.text);
            if (c.member == &TCommSign::Name) f.Edname->setText(text);
            if (c.member == &TCommSign::Location) f.Edlocation->setText(text);
            if (c.member == &TCommSign::Group) f.Cbgroup->setEditText(text);
            if (c.member == &TCommSign::Para1) f.cbGPRSName->setEditText(text);
            accepted = f.SaveClick();
            // A refused entry stays in the editor, so Close asks about it. The No is queued after
            // the refusal so it answers that question.
            if (!accepted) script_.AnswerMessageBox(platform::IDNO);  // the refused entry is dropped
            f.btnClose->click();
        });
        std::vector<std::string> told;
        // The messages shown during this case only.
        for (size_t i = shown; i < script_.MessageBoxes().size(); ++i) told.push_back(Messages()[i]);
        EXPECT_EQ(accepted, c.kept);
        TCommSignList stored;
        stored.LoadFromFile(path_, true, "");
        ASSERT_EQ(stored.Count(), 1);
        if (c.kept) {
            // The text after << is evaluated only when the check fails, that is when told is not
            // empty, so front() has an element.
            EXPECT_TRUE(told.empty()) << told.front().substr(0, 200);
            // Reads the case's field through its member pointer.
            const std::string& kept = stored.Items(0).*c.member;
            EXPECT_TRUE(kept == c.text) << "a text of " << kept.size() << " bytes came back";
        } else {
            ASSERT_FALSE(told.empty());
            // The refusal names the field and the byte limit.
            EXPECT_EQ(told.front(), "Field \"" + std::string(c.field) +
                                        "\" is too long to be stored: the address book keeps at most 65535 bytes of it.");
            // The refused entry was dropped, so the file is as it was before the case.
            EXPECT_EQ(FileBytes(), before);
        }
    }
}

// A book that could not be read (its file's mode, a folder on the way that cannot be
// searched) is told at once and read again when the window opens; until it is read, a
// change of the list replaces it only when the user says so, and it is never set aside as
// damaged: nothing of it was read.
TEST_F(TAddressFormTest, ABookThatCouldNotBeReadIsReadAgainAndReplacedOnlyWhenTheUserSaysSo) {
    // The folder holding the book. Its lost search permission is one of the blocks.
    const std::string folder = std::filesystem::path(path_).parent_path().string();
    struct Block {
        const char* what;
        std::string path;
        mode_t blocked, repaired;
    };
    // A folder of mode 0600 cannot be searched, so the file in it cannot be reached. A file of
    // mode 0200 can be written but not read.
    const Block blocks[] = {{"a file of mode 000", path_, 0, 0644},
                            {"a file that may be written, not read", path_, 0200, 0644},
                            {"a folder that cannot be searched", folder, 0600, 0755}};
    // Repaired fixes the mode before the window opens. The other roads leave it blocked and answer
    // the replace question Yes, No, or Cancel then Yes.
    enum Road { Repaired, Yes, No, Cancel };
    for (const Block& block : blocks) {
        for (Road road : {Repaired, Yes, No, Cancel}) {
            SCOPED_TRACE(std::string(block.what) + ", road " + std::to_string(road));
            form_.reset();
            book_.Clear();
            // Each run starts from a fresh folder and a 31-sign book.
            std::filesystem::remove_all(folder);
            const std::vector<uint8_t> good = WriteBook(31, "good");
            // The block is set after the book is written, so the file holds good signs that cannot
            // be read.
            ASSERT_EQ(::chmod(block.path.c_str(), block.blocked), 0);
            const size_t before = script_.MessageBoxes().size();
            std::vector<std::string> asked;
            bool stayedOpen = false;
            // -1 until the run reads the list's row count.
            int shown = -1;
            {
                const testsupport::ModesObeyed modes;
                Form();
                // The constructor's failed read is told at once, with the system's reason.
                EXPECT_EQ(script_.MessageBoxes().size(), before + 1) << "the failed read is told";
                EXPECT_NE(Messages().back().find("The address book " + path_ + " can not be read: "), std::string::npos)
                    << Messages().back();
                EXPECT_NE(Messages().back().find("Permission denied"), std::string::npos) << Messages().back();
                // Nothing is read, so the book starts empty.
                EXPECT_EQ(book_.RowCount(), 0);
                if (road == Repaired) {
                    ASSERT_EQ(::chmod(block.path.c_str(), block.repaired), 0);
                }
                // Still unreadable, the book is read again as the window opens, and that is told.
                if (road != Repaired) script_.AnswerMessageBox(platform::IDOK);
                if (road == Cancel) script_.AnswerMessageBox(platform::IDCANCEL);
                if (road == Yes || road == Cancel) script_.AnswerMessageBox(platform::IDYES);
                if (road == No) script_.AnswerMessageBox(platform::IDNO);
                const size_t opened = script_.MessageBoxes().size();
                RunModal([&](TAddressForm& f) {
                    shown = f.ListView1->rowCount();
                    Enter(Entry("40", "new"));
                    f.btnClose->click();
                    stayedOpen = f.isVisible();
                    if (stayedOpen) f.btnClose->click();  // asked again: Yes
                });
                // Everything told from the window's opening on.
                for (size_t i = opened; i < script_.MessageBoxes().size(); ++i) asked.push_back(Messages()[i]);
            }
            ::chmod(block.path.c_str(), block.repaired);
            EXPECT_FALSE(std::filesystem::exists(path_ + ".bad")) << "nothing of the book was found damaged";
            TCommSignList stored;
            stored.LoadFromFile(path_, true, "");
            // Once readable, the window shows all 31 signs, and Close adds the 32nd without
            // asking.
            if (road == Repaired) {
                EXPECT_EQ(shown, 31) << "the window shows the book once it can be read";
                EXPECT_TRUE(asked.empty()) << asked.front();
                EXPECT_EQ(stored.Count(), 32);
                continue;
            }
            EXPECT_EQ(shown, 0);
            EXPECT_GE(asked.size(), 2u) << "writing over the unread book asks first";
            // Stops before reading asked[1] when the list is shorter.
            if (asked.size() < 2) continue;
            EXPECT_NE(asked[0].find(" can not be read: "), std::string::npos) << asked[0];
            EXPECT_EQ(asked[1], "The address book " + path_ +
                                    " could not be read: the list shown here holds none of its signs.\nReplace it "
                                    "with the list shown here?\n(No keeps the file and drops the changes made here.)");
            EXPECT_EQ(stayedOpen, road == Cancel);
            // Yes writes the list where the file may be written; elsewhere the save fails
            // and says so.
            const bool written = road != No && block.blocked == 0200;
            if (written) {
                ASSERT_EQ(stored.Count(), 1) << asked.back();
                EXPECT_EQ(stored.Items(0).Address, "40");
            } else {
                // Where nothing was written, the unread book is left as it was.
                EXPECT_EQ(FileBytes(), good);
            }
            if (road != No && !written) {
                // A Yes that could not be written is told as a failed save.
                EXPECT_NE(asked.back().find("can not be saved"), std::string::npos) << asked.back();
            }
        }
    }
}
