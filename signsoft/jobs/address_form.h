#pragma once
#include <QDialog>
#include <string>
#include <vector>

#include "signsoft/comm/comm_sign.h"
#include "signsoft/comm/gprs_service.h"
#include "signsoft/jobs/address_book.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;

// "Address Book": the list of known signs with an editor for one entry. The list shows the
// rows of an address book (the program's by default) and is its only editor; the book is
// loaded when the window is made, read again when it opens after the file changed on disk,
// and written back when it closes after the list was changed. The jobs and the
// communication settings ask the window (or the book) for groups and signs.
class TAddressForm : public QDialog {
public:
    // Column order of the list; a row's caption is its address.
    enum TColumn { colAddress, colName, colLocation, colGroup, colInterface, colPara1, colPara2, colPara3 };

    explicit TAddressForm(QWidget* parent = nullptr, TAddressBook& book = ProgramAddressBook(),
                          std::string bookPath = AddressBookPath());
    ~TAddressForm() override;

    // Reads the book again when its file changed on disk since it was read or written, or
    // could not be read (and the list holds no change of its own), resets the sort, clears
    // the editor and shows the window modally; true when it was closed with "Close".
    bool Execute();

    TAddressBook& Book() const { return book_; }
    const std::string& BookPath() const { return bookPath_; }
    bool GroupExists(const std::string& name) const { return book_.GroupExists(name); }
    void GetGroups(std::vector<std::string>& list) const { book_.GetGroups(list); }
    void GetSigns(const std::string& group, TCommSignList& list) const { book_.GetSigns(group, list); }
    bool FindByAddress(int address, TCommSign& sign) const { return book_.FindByAddress(address, sign); }

    // The editor's buttons. SaveClick is true when the entry went into the list.
    void NewClick();
    void EditClick();
    bool SaveClick();
    void DeleteClick();
    // A column header was clicked: "Address" and "Group" sort; every click turns the
    // direction, starting with descending.
    void ColumnClick(int column);
    // A GPRS server event: 2 empties the terminal boxes, 256 adds a terminal to them.
    void OnGPRSEvent(const TGPRSEvent& event);

    // The editor page ("COM", "TCPIP", "GPRS") of the chosen interface.
    std::string ActivePage() const;
    // True while the editor takes input (after New or Edit).
    bool EditorEnabled() const { return editorEnabled_; }
    // Caption of a parameter's label on the active page (1 to 3).
    std::string ParameterCaption(int parameter) const;

    bool Editing = false;

    QTableWidget* ListView1;
    QLabel* labAddress;
    QLineEdit* Edaddress;
    QLineEdit* Edname;
    QLineEdit* Edlocation;
    QComboBox* Cbgroup;
    QComboBox* CbInterface;
    QStackedWidget* Notebook1;
    // "COM" page: port, baud rate, phone number (modems).
    QLabel* labComPara[3];
    QComboBox* cbPara1;
    QComboBox* Cbpara2;
    QLineEdit* edPara3;
    // "TCPIP" page: host and port.
    QLabel* labTcpPara[2];
    QLineEdit* EdPara1;
    QLineEdit* EdPara2;
    // "GPRS" page: the connected terminals by name, IP and phone.
    QLabel* labGprsPara[3];
    QComboBox* cbGPRSName;
    QComboBox* cbGPRSIP;
    QComboBox* cbGPRSPhone;
    QPushButton* btnNew;
    QPushButton* btnEdit;
    QPushButton* btnSave;
    QPushButton* btnDelete;
    QPushButton* btnClose;

protected:
    // A close asks about an entry being added or edited, then writes a changed book.
    void done(int result) override;

private:
    void LoadBook();
    // Before the editor's entry gives way (Close, another row chosen, New): asks whether to
    // save an entry being added or edited that differs from where it began; false when the
    // editor is to stay as it is (Cancel, or a save that was refused).
    bool ConfirmEntry();
    // Writes the book when the list was changed. A file that changed on disk since it was
    // read, or that could not be read, is replaced only when the user says so; false when
    // the user chose to go back. A file found damaged is kept aside under a name of its own.
    bool SaveBook();
    void RefreshList(int select = -1);
    void RefreshGroups();
    void ShowRow(int row);
    void ClearEditor();
    void SetEditorEnabled(bool enabled);
    void ShowInterfacePage();
    void InterfaceChange();
    void SelectionChange();
    void PortExit();
    // A GPRS box changed by the user: the other two follow the terminal it names.
    void GPRSBoxChange(QComboBox* box);
    void AddTerminal(const TGPRSClient& client);
    int SelectedRow() const;
    // The entry the editor holds, texts trimmed.
    TCommSign EditorEntry() const;
    // The caption of the first required field left empty; empty when none.
    std::string MissingField() const;
    // The refusal of a value the link would not take (address, baud rate, TCP port), naming
    // its field and range, or of a text longer than the book file keeps; empty when every
    // value fits.
    std::string RefusedValue() const;
    // The refusal of the duplicate check; empty when the entry may be saved.
    std::string DuplicateMessage(const TCommSign& entry) const;
    std::vector<std::string> PortList() const;

    TAddressBook& book_;
    std::string bookPath_;
    // What the last read of the book file found: its entries, no readable file (the list
    // then holds none of its entries, whatever it holds), or bytes that are no book.
    enum class TBookRead { Read, Unreadable, Damaged };
    TBookRead bookRead_ = TBookRead::Read;
    // Where a damaged book file is to be kept when the book is written.
    std::string badPath_;
    bool updating_ = false;
    bool editorEnabled_ = false;
    bool descending_ = false;
    std::string previousInterface_ = "RS232";
    // The entry's values when Edit was pressed.
    std::string editAddress_, editPara1_, editGroup_, editInterface_;
    // The editor's entry when New or Edit was pressed.
    TCommSign editorStart_;
    // The third parameter of the entry shown: kept for an entry whose page does not show it.
    std::string hiddenPara3_;
    int editRow_ = -1;
    // A row the user was just asked about and chose to stay from (until events run again).
    int refusedRow_ = -1;
};
