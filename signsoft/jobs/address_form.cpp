/*
 * Shows the rows of an address book in a table, with an editor below it for one entry at a time.
 * The constructor builds the widgets, subscribes to GPRS server events, then loads and shows the
 * book. Execute reads the file again when it changed, and done (every way of closing) first
 * settles the editor's entry and then writes a changed book. The editor shows the selected row
 * read-only until New or Edit enables it. SaveClick checks the entry, puts it into the book and
 * refreshes the list. Changes the form makes itself run under a TFlagHold on updating_, and the
 * selection, interface and GPRS-box handlers check that flag.
 */
#include "signsoft/jobs/address_form.h"

#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "platform/core/exception.h"
#include "platform/core/paths.h"
#include "platform/core/text.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/base/program_info.h"
#include "signsoft/base/scope_exit.h"
#include "signsoft/comm/create_communication.h"
#include "signsoft/jobs/comm_input_rules.h"
#include "signsoft/jobs/gprs_client_texts.h"

namespace {

// The order here is CbInterface's item order. Index 0, "RS232", is what ClearEditor sets and what
// ShowRow falls back to for an interface it does not know.
const char* const kInterfaces[] = {"RS232", "RS422", "RS485", "MODEM", "TCPIP", "GPRS"};
// These are only the offered rates: the box stays editable, and RefusedValue checks a typed rate
// with IsSerialBaudRate.
const char* const kBaudRates[] = {"4800", "9600", "14400", "19200", "28800", "38400", "57600", "115200"};
// Header captions in TColumn order. RefusedValue also takes entries 1 to 3 and 7 as field names in
// its too-long message, so the order must stay.
const char* const kColumns[] = {"Address", "Name", "Location", "Group", "Interface", "Parameter1", "Parameter2",
                                "Parameter3"};

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
// Every text EditorEntry builds passes through here, so stored values never carry the blanks
// TrimBlanks removes.
std::string Trimmed(const QString& s) { return TrimBlanks(s.toStdString()); }

// Maps an interface to the objectName of a stacked page. RS232, RS422, RS485 and MODEM all share
// "COM", and the names must match those given in the constructor's page lambda.
std::string PageOfInterface(const std::string& type) {
    if (type == "TCPIP") return "TCPIP";
    if (type == "GPRS") return "GPRS";
    return "COM";
}

// Two addresses or TCP ports are the same when their numbers are, as the link takes them
// ("001" is 1); texts that are no numbers are the same when the texts are.
bool SameNumber(const std::string& a, const std::string& b) {
    // When only one side is a whole number, the trimmed texts are compared, so "7" and "seven"
    // differ.
    const std::optional<int> x = WholeNumberOf(a), y = WholeNumberOf(b);
    return x && y ? *x == *y : TrimBlanks(a) == TrimBlanks(b);
}

// The pattern also takes an empty text, so a box can be cleared; MissingField catches an empty
// required value.
QValidator* DigitsOnly(QObject* parent) {
    return new QRegularExpressionValidator(QRegularExpression("[0-9]*"), parent);
}

// Calls fn when watched loses the focus.
class FocusExit : public QObject {
public:
    // The filter's parent is the watched object, so it is deleted with it; the bare new in the
    // constructor needs no owner.
    FocusExit(QObject* watched, std::function<void()> fn) : QObject(watched), fn_(std::move(fn)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) fn_();
        // Returning false lets the focus-out still reach the watched widget.
        return false;
    }

private:
    std::function<void()> fn_;
};

}  // namespace

TAddressForm::TAddressForm(QWidget* parent, TAddressBook& book, std::string bookPath)
    : QDialog(parent), book_(book), bookPath_(std::move(bookPath)) {
    setWindowTitle("Address Book");

    // Eight columns, matching kColumns and TColumn; RefreshList fills all eight for each row.
    ListView1 = new QTableWidget(0, 8, this);
    for (int i = 0; i < 8; ++i) ListView1->setHorizontalHeaderItem(i, new QTableWidgetItem(kColumns[i]));
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    // No in-place editing: every change goes through the editor and SaveClick.
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setShowGrid(true);
    ListView1->verticalHeader()->hide();
    ListView1->horizontalHeader()->setSectionsClickable(true);
    ListView1->setMinimumSize(560, 180);
    // The section index is the logical column, which ColumnClick compares with colAddress and
    // colGroup.
    connect(ListView1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { ColumnClick(c); });
    // The signal also fires for selections the form makes itself; SelectionChange ignores those
    // while updating_ is set.
    connect(ListView1, &QTableWidget::itemSelectionChanged, this, [this] { SelectionChange(); });

    labAddress = new QLabel("Address", this);
    Edaddress = new QLineEdit(this);
    // Digits only here; RefusedValue checks the range, 0 to kLastHeaderByte.
    Edaddress->setValidator(DigitsOnly(Edaddress));
    Edname = new QLineEdit(this);
    Edlocation = new QLineEdit(this);
    Cbgroup = new QComboBox(this);
    Cbgroup->setEditable(true);
    // With NoInsert, typed text stays edit text and never becomes an item; items come only from
    // book_.Groups in RefreshGroups.
    Cbgroup->setInsertPolicy(QComboBox::NoInsert);
    Cbgroup->completer()->setCaseSensitivity(Qt::CaseSensitive);  // groups are told apart by case
    CbInterface = new QComboBox(this);
    for (const char* type : kInterfaces) CbInterface->addItem(type);
    // The signal also fires when ShowRow or ClearEditor set the index; InterfaceChange clears
    // parameters only while the editor is enabled and updating_ is not set.
    connect(CbInterface, &QComboBox::currentTextChanged, this, [this] { InterfaceChange(); });

    auto* fields = new QGridLayout;
    fields->addWidget(labAddress, 0, 0);
    fields->addWidget(Edaddress, 0, 1);
    fields->addWidget(new QLabel("Name", this), 1, 0);
    fields->addWidget(Edname, 1, 1);
    fields->addWidget(new QLabel("Location", this), 2, 0);
    fields->addWidget(Edlocation, 2, 1);
    fields->addWidget(new QLabel("Group", this), 3, 0);
    fields->addWidget(Cbgroup, 3, 1);
    fields->addWidget(new QLabel("Interface", this), 4, 0);
    fields->addWidget(CbInterface, 4, 1);

    Notebook1 = new QStackedWidget(this);
    // The objectName given here is what ActivePage returns and what ShowInterfacePage matches
    // against PageOfInterface.
    auto page = [this](const char* name) {
        auto* widget = new QWidget(Notebook1);
        widget->setObjectName(name);
        Notebook1->addWidget(widget);
        auto* grid = new QGridLayout(widget);
        grid->setContentsMargins(0, 0, 0, 0);
        return grid;
    };
    // Added first, so "COM" is page index 0 and the page shown at start.
    QGridLayout* com = page("COM");
    const char* comCaptions[] = {"COM Port", "Baud Rate", "Phone Number"};
    // The labels are kept in labComPara because ParameterCaption and MissingField report their
    // texts.
    for (int i = 0; i < 3; ++i) com->addWidget(labComPara[i] = new QLabel(comCaptions[i], this), i, 0);
    cbPara1 = new QComboBox(this);
    cbPara1->setEditable(true);
    cbPara1->setInsertPolicy(QComboBox::NoInsert);
    cbPara1->completer()->setCaseSensitivity(Qt::CaseSensitive);
    std::vector<std::string> ports;
    GetComPortList(ports);
    // Sorted as text, so "COM10" comes before "COM2".
    std::sort(ports.begin(), ports.end());
    for (const std::string& port : ports) cbPara1->addItem(Q(port));
    // When the port box loses the focus, PortExit rewrites the typed port with NormalizePortText
    // against the listed ports.
    new FocusExit(cbPara1, [this] { PortExit(); });
    Cbpara2 = new QComboBox(this);
    Cbpara2->setEditable(true);
    Cbpara2->setInsertPolicy(QComboBox::NoInsert);
    for (const char* rate : kBaudRates) Cbpara2->addItem(rate);
    Cbpara2->setValidator(DigitsOnly(Cbpara2));
    edPara3 = new QLineEdit(this);
    edPara3->setValidator(DigitsOnly(edPara3));
    com->addWidget(cbPara1, 0, 1);
    com->addWidget(Cbpara2, 1, 1);
    com->addWidget(edPara3, 2, 1);

    QGridLayout* tcp = page("TCPIP");
    tcp->addWidget(labTcpPara[0] = new QLabel("Remote Host", this), 0, 0);
    tcp->addWidget(labTcpPara[1] = new QLabel("Remote Port", this), 1, 0);
    EdPara1 = new QLineEdit(this);
    EdPara2 = new QLineEdit(this);
    tcp->addWidget(EdPara1, 0, 1);
    tcp->addWidget(EdPara2, 1, 1);
    tcp->setRowStretch(2, 1);

    QGridLayout* gprs = page("GPRS");
    const char* gprsCaptions[] = {"DTU Name", "DTU IP", "Phone Number"};
    // Pointers to the members, so the loop below sets each member as it makes its box.
    QComboBox** boxes[] = {&cbGPRSName, &cbGPRSIP, &cbGPRSPhone};
    for (int i = 0; i < 3; ++i) {
        gprs->addWidget(labGprsPara[i] = new QLabel(gprsCaptions[i], this), i, 0);
        QComboBox* box = *boxes[i] = new QComboBox(this);
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        gprs->addWidget(box, i, 1);
        // editTextChanged also fires for text the form sets; GPRSBoxChange returns at once while
        // updating_ is set.
        connect(box, &QComboBox::editTextChanged, this, [this, box] { GPRSBoxChange(box); });
    }

    btnNew = new QPushButton("New", this);
    btnEdit = new QPushButton("Edit", this);
    btnSave = new QPushButton("Save", this);
    btnDelete = new QPushButton("Delete", this);
    btnClose = new QPushButton("Close", this);
    connect(btnNew, &QPushButton::clicked, this, [this] { NewClick(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { EditClick(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { SaveClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteClick(); });
    // Close goes through accept and so through done, like every other way the dialog ends. The
    // entry check and the book save run on each of them.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // With no auto-default button, Return in a field presses none of the buttons.
    for (QPushButton* b : {btnNew, btnEdit, btnSave, btnDelete, btnClose}) b->setAutoDefault(false);

    // A text may be as long as the file keeps it: an edit of another field must not cut it
    // to the edit box's own limit (32,767 characters).
    for (QLineEdit* edit : {Edaddress, Edname, Edlocation, edPara3, EdPara1, EdPara2})
        edit->setMaxLength(kMaxEntryTextBytes);
    for (QComboBox* box : {Cbgroup, cbPara1, Cbpara2, cbGPRSName, cbGPRSIP, cbGPRSPhone})
        box->lineEdit()->setMaxLength(kMaxEntryTextBytes);

    auto* editor = new QHBoxLayout;
    editor->addLayout(fields, 1);
    editor->addWidget(Notebook1, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnNew, btnEdit, btnSave, btnDelete}) buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListView1, 1);
    layout->addLayout(editor);
    layout->addLayout(buttons);

    // Registered with this as its key; the destructor removes it under the same key.
    AddListener([this](const TGPRSEvent& event) { OnGPRSEvent(event); }, this);
    // Terminals already connected before the form was made fill the GPRS boxes too; later ones
    // come through OnGPRSEvent.
    for (const auto& client : GPRSClients()) AddTerminal(*client);

    // The order matters: the list needs the loaded book, and ClearEditor last leaves the editor
    // disabled, with Edit and Delete off until a row is chosen.
    LoadBook();
    RefreshList();
    RefreshGroups();
    ClearEditor();
}

// Removing the listener keeps GPRS events from reaching a destroyed form.
TAddressForm::~TAddressForm() { RemoveListener(this); }

bool TAddressForm::Execute() {
    // The list shows the file as it is now: a book restored or copied in since it was read,
    // or one that could not be read (its mode since repaired, say: a change no stamp shows),
    // is read again. Changes the list holds (a save that failed) are kept; the next close
    // asks before they replace the file.
    if (!book_.Modified() && (bookRead_ == TBookRead::Unreadable || book_.FileChanged(bookPath_))) LoadBook();
    // With the direction reset, the first header click after opening sorts descending again, since
    // ColumnClick flips it first.
    descending_ = false;
    RefreshList();
    RefreshGroups();
    ClearEditor();
    // Only accept yields Accepted, and of the form's buttons only Close calls it.
    return exec() == QDialog::Accepted;
}

void TAddressForm::done(int result) {
    // ConfirmEntry runs first, so an entry the user agrees to save is in the book before SaveBook
    // writes it. Returning without QDialog::done keeps exec running.
    if (!ConfirmEntry() || !SaveBook()) return;  // the window stays open
    QDialog::done(result);
}

// ---------------------------------------------------------------- the book file

namespace {

// The names a damaged book file may take: "<book>.bad", then "<book>.bad2" and so on.
std::string BadBookName(const std::string& bookPath, int n) {
    return bookPath + ".bad" + (n == 1 ? std::string() : std::to_string(n));
}

}  // namespace

void TAddressForm::LoadBook() {
    // Set first, so a successful read clears a state left by an earlier failed one.
    bookRead_ = TBookRead::Read;
    try {
        book_.LoadFromFile(bookPath_);
    } catch (const EDamagedAddressBook& e) {
        bookRead_ = TBookRead::Damaged;
        // The name is chosen now and only announced; the file is moved in SaveBook. When no free
        // name is found, badPath_ is empty and the message says "a copy beside it".
        badPath_ = platform::FirstFreeName([this](int n) { return BadBookName(bookPath_, n); });
        platform::MessageBox(this,
                             "The address book " + bookPath_ + " can not be read: " + e.what() +
                                 "\nThe address book starts empty; when it is saved, the file is kept as " +
                                 (badPath_.empty() ? "a copy beside it" : badPath_) + ".",
                             GetAppTitle(), platform::MB_OK | platform::MB_ICONERROR);
    } catch (const std::exception& e) {
        // Nothing is known of the file but that it could not be read: it may be whole.
        bookRead_ = TBookRead::Unreadable;
        platform::MessageBox(this,
                             "The address book " + bookPath_ + " can not be read: " + e.what() +
                                 "\nThe list shows none of its signs; it is read again when the Address Book "
                                 "opens.",
                             GetAppTitle(), platform::MB_OK | platform::MB_ICONERROR);
    }
}

bool TAddressForm::ConfirmEntry() {
    // Nothing is asked while the editor is disabled, or when its entry equals editorStart_, the
    // entry New or Edit began with.
    if (!editorEnabled_ || EditorEntry() == editorStart_) return true;
    const std::string text = Editing ? "Save changes to the sign being edited?" : "Save the sign being added?";
    switch (platform::MessageBox(this, text, "Address Book", platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION)) {
        case platform::IDYES: return SaveClick();  // a refused entry stays for the user to mend
        case platform::IDNO: ClearEditor(); return true;
        // Cancel, or a message box closed without an answer, keeps the editor and whatever asked
        // for the change.
        default: return false;
    }
}

bool TAddressForm::SaveBook() {
    if (!book_.Modified()) return true;  // the file holds what the list shows
    const bool unread = bookRead_ == TBookRead::Unreadable;
    // A file gone from disk is written without asking; only an existing file that changed counts.
    const bool changed = book_.FileChanged(bookPath_) && platform::FileExists(bookPath_);
    if (unread || changed) {
        const std::string why = unread ? " could not be read: the list shown here holds none of its signs."
                                       : " has changed on disk since it was read.";
        const int answer = platform::MessageBox(
            this,
            "The address book " + bookPath_ + why +
                "\nReplace it with the list shown here?\n(No keeps the file and drops the changes made here.)",
            "Address Book", platform::MB_YESNOCANCEL | platform::MB_ICONWARNING | platform::MB_DEFBUTTON3);
        if (answer == platform::IDCANCEL) return false;
        if (answer == platform::IDNO) {
            // No reads the file again, dropping the list's changes, and returns true so the close
            // goes on.
            LoadBook();
            RefreshList();
            RefreshGroups();
            return true;
        }
    }
    // The selection is remembered by value, because saving can reorder the rows.
    const int selected = SelectedRow();
    const TCommSign current = selected >= 0 ? book_.Row(selected) : TCommSign{};
    try {
        if (bookRead_ == TBookRead::Damaged && !changed && platform::FileExists(bookPath_)) {
            // The damaged file may still be worth something: it is set aside under a name
            // of its own, never over an earlier one. A file put there since is not that file.
            const std::string kept =
                platform::RenameToFreeName(bookPath_, [this](int n) { return BadBookName(bookPath_, n); });
            // The damaged file no longer stands at bookPath_, so the state stops calling for it to
            // be set aside even if the save below fails.
            bookRead_ = TBookRead::Read;
            // The user is told only when the name differs from the one LoadBook announced.
            if (kept != badPath_)
                platform::MessageBox(this, "The unreadable address book is kept as " + kept + ".", GetAppTitle(),
                                     platform::MB_OK | platform::MB_ICONINFORMATION);
        }
        book_.SaveToFile(bookPath_);
        bookRead_ = TBookRead::Read;
    } catch (const std::exception& e) {
        // A failed save is shown, and the function still returns true, so the close goes on.
        platform::MessageBox(this, "The address book " + bookPath_ + " can not be saved: " + e.what(), GetAppTitle(),
                             platform::MB_OK | platform::MB_ICONERROR);
    }
    // Saving orders the rows by their third parameter.
    int select = -1;
    if (selected >= 0) {
        const std::vector<TCommSign> rows = book_.Rows();
        // Found by value equality, so of two equal rows the first is selected.
        const auto it = std::find(rows.begin(), rows.end(), current);
        if (it != rows.end()) select = static_cast<int>(it - rows.begin());
    }
    RefreshList(select);
    return true;
}

// ---------------------------------------------------------------- list and editor

void TAddressForm::RefreshList(int select) {
    // Held so that clearing and refilling the table does not run SelectionChange.
    const TFlagHold hold(updating_);
    const std::vector<TCommSign> rows = book_.Rows();
    ListView1->clearSelection();
    // Each cell gets a new item; any row beyond the new count is dropped.
    ListView1->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const TCommSign& s = rows[r];
        const std::string texts[] = {s.Address, s.Name, s.Location, s.Group, s.CommType, s.Para1, s.Para2, s.Para3};
        for (int c = 0; c < 8; ++c) {
            auto* item = new QTableWidgetItem(Q(texts[c]));
            // Selectable and enabled but not editable, matching the table's NoEditTriggers.
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            ListView1->setItem(r, c, item);
        }
    }
    // An index out of range, or -1, leaves no row selected.
    if (select >= 0 && select < ListView1->rowCount()) ListView1->selectRow(select);
}

void TAddressForm::RefreshGroups() {
    // Clearing the box would also lose the typed group, so the text is kept and set again after
    // the items are refilled.
    const QString text = Cbgroup->currentText();
    Cbgroup->clear();
    for (const std::string& group : book_.Groups()) Cbgroup->addItem(Q(group));
    Cbgroup->setEditText(text);
}

int TAddressForm::SelectedRow() const {
    const QList<QTableWidgetSelectionRange> ranges = ListView1->selectedRanges();
    // -1 unless exactly one range of exactly one row is selected, which SingleSelection and
    // SelectRows keep to one row.
    if (ranges.size() != 1 || ranges[0].rowCount() != 1) return -1;
    return ranges[0].topRow();
}

void TAddressForm::SelectionChange() {
    if (updating_) return;
    const int row = SelectedRow();
    if (row < 0) return;
    // The view selects a row once more for the same key press: still refused.
    if (row == refusedRow_ || (editorEnabled_ && !ConfirmEntry())) {
        // The row is remembered until queued events have run: the timer clears it on the next
        // event-loop pass. A second selection of the same row from that same key press is then
        // refused without asking again.
        refusedRow_ = row;
        QTimer::singleShot(0, this, [this] { refusedRow_ = -1; });
        // The entry stays in the editor, and the list shows its row (none for a new one).
        const TFlagHold hold(updating_);
        ListView1->clearSelection();
        // Only a row being edited is selected again; a new entry has no row, so none is.
        if (Editing && editRow_ >= 0) ListView1->selectRow(editRow_);
        return;
    }
    // A save inside ConfirmEntry refreshes the list and selects the saved row, which can differ
    // from the row chosen.
    if (SelectedRow() != row) {
        // A save refreshed the list: the row chosen is shown all the same.
        const TFlagHold hold(updating_);
        ListView1->selectRow(row);
    }
    ShowRow(row);
}

void TAddressForm::ShowRow(int row) {
    // Held through the fill, so InterfaceChange does not reset parameters and GPRSBoxChange does
    // not overwrite the other terminal boxes.
    const TCommSign s = book_.Row(row);
    {
        const TFlagHold hold(updating_);
        Edaddress->setText(Q(s.Address));
        Edname->setText(Q(s.Name));
        Edlocation->setText(Q(s.Location));
        Cbgroup->setEditText(Q(s.Group));
        const int type = CbInterface->findText(Q(s.CommType));
        // An interface not in the box shows as index 0, "RS232".
        CbInterface->setCurrentIndex(type >= 0 ? type : 0);
        // Kept equal to the shown interface, so InterfaceChange later compares against this row's
        // type.
        previousInterface_ = S(CbInterface->currentText());
        ShowInterfacePage();
        // All parameter fields are cleared first, so values of the previous row do not linger on a
        // page this row does not fill.
        cbPara1->setEditText("");
        Cbpara2->setEditText("");
        EdPara1->clear();
        EdPara2->clear();
        // A third parameter the page does not show stays with the entry.
        hiddenPara3_ = s.Para3;
        edPara3->setText(Q(s.Para3));
        const std::string page = ActivePage();
        if (page == "TCPIP") {
            EdPara1->setText(Q(s.Para1));
            EdPara2->setText(Q(s.Para2));
        } else if (page == "GPRS") {
            // On the GPRS page the third parameter is the phone box, so the modem field stays
            // empty.
            edPara3->clear();
            cbGPRSName->setEditText(Q(s.Para1));
            cbGPRSIP->setEditText(Q(s.Para2));
            cbGPRSPhone->setEditText(Q(s.Para3));
        } else {
            cbPara1->setEditText(Q(s.Para1));
            Cbpara2->setEditText(Q(s.Para2));
        }
    }
    // View mode: the row can be edited or deleted, but there is nothing to save.
    Editing = false;
    SetEditorEnabled(false);
    btnEdit->setEnabled(true);
    btnDelete->setEnabled(true);
    btnSave->setEnabled(false);
}

void TAddressForm::ClearEditor() {
    {
        const TFlagHold hold(updating_);
        for (QLineEdit* edit : {Edaddress, Edname, Edlocation, edPara3, EdPara1, EdPara2}) edit->clear();
        for (QComboBox* box : {Cbgroup, cbPara1, Cbpara2, cbGPRSName, cbGPRSIP, cbGPRSPhone}) box->setEditText("");
        // Cleared so a new entry does not carry the previous row's third parameter.
        hiddenPara3_.clear();
        CbInterface->setCurrentIndex(0);
        previousInterface_ = S(CbInterface->currentText());
        ShowInterfacePage();
    }
    Editing = false;
    // With editRow_ at -1, a later SaveClick adds a row instead of replacing one.
    editRow_ = -1;
    SetEditorEnabled(false);
    btnEdit->setEnabled(false);
    btnDelete->setEnabled(false);
    btnSave->setEnabled(false);
}

void TAddressForm::SetEditorEnabled(bool enabled) {
    editorEnabled_ = enabled;
    for (QWidget* w : std::initializer_list<QWidget*>{Edaddress, Edname, Edlocation, Cbgroup, CbInterface, cbPara1,
                                                      Cbpara2, EdPara1, EdPara2, cbGPRSName, cbGPRSIP, cbGPRSPhone})
        w->setEnabled(enabled);
    // The phone number field is enabled only for a modem, as ShowInterfacePage also keeps it.
    edPara3->setEnabled(enabled && CbInterface->currentText() == "MODEM");
}

std::string TAddressForm::ActivePage() const {
    QWidget* page = Notebook1->currentWidget();
    // Empty only when the stack has no current page, which the constructor's three pages rule out
    // after construction.
    return page ? S(page->objectName()) : std::string();
}

std::string TAddressForm::ParameterCaption(int parameter) const {
    const std::string page = ActivePage();
    const int i = parameter - 1;
    // Examples: parameter 3 on TCPIP gives an empty caption, as does parameter 3 for RS232 on COM;
    // GPRS names all three. A number outside 1 to 3 gives an empty caption too.
    if (i < 0 || i > 2) return {};
    if (page == "TCPIP") return i < 2 ? S(labTcpPara[i]->text()) : std::string();
    if (page == "GPRS") return S(labGprsPara[i]->text());
    if (i == 2 && CbInterface->currentText() != "MODEM") return {};
    return S(labComPara[i]->text());
}

void TAddressForm::ShowInterfacePage() {
    const std::string type = S(CbInterface->currentText());
    const std::string page = PageOfInterface(type);
    for (int i = 0; i < Notebook1->count(); ++i)
        if (S(Notebook1->widget(i)->objectName()) == page) Notebook1->setCurrentIndex(i);
    const bool modem = type == "MODEM";
    labComPara[2]->setVisible(modem);
    edPara3->setVisible(modem);
    // Follows editorEnabled_, so a disabled editor never enables the modem field.
    edPara3->setEnabled(editorEnabled_ && modem);
}

void TAddressForm::InterfaceChange() {
    const std::string now = S(CbInterface->currentText());
    // Only a switch into or out of TCPIP resets the parameters. RS232 to MODEM, or to and from
    // GPRS, keeps them.
    if (editorEnabled_ && !updating_ && now != previousInterface_ &&
        (now == "TCPIP" || previousInterface_ == "TCPIP")) {
        // A serial line and a TCP link share no parameter.
        cbPara1->setEditText("COM1");
        Cbpara2->setEditText("9600");
        EdPara1->clear();
        EdPara2->clear();
    }
    // Updated on every change, including those made under updating_.
    previousInterface_ = now;
    ShowInterfacePage();
}

std::vector<std::string> TAddressForm::PortList() const {
    std::vector<std::string> ports;
    // The items are the ports found when the form was made; the user's text is not among them.
    for (int i = 0; i < cbPara1->count(); ++i) ports.push_back(S(cbPara1->itemText(i)));
    return ports;
}

void TAddressForm::PortExit() {
    // Text in a disabled box is a shown row's, and it is left as stored.
    if (!editorEnabled_) return;
    cbPara1->setEditText(Q(NormalizePortText(S(cbPara1->currentText()), PortList())));
}

// ---------------------------------------------------------------- buttons

void TAddressForm::NewClick() {
    // ConfirmEntry first, so Cancel leaves an entry being added or edited as it is.
    if (!ConfirmEntry()) return;
    ClearEditor();
    {
        const TFlagHold hold(updating_);
        ListView1->clearSelection();
        cbPara1->setEditText("COM1");
        Cbpara2->setEditText("9600");
    }
    // Taken after the defaults are set, so closing an untouched New entry asks nothing.
    editorStart_ = EditorEntry();
    SetEditorEnabled(true);
    btnSave->setEnabled(true);
    Edaddress->setFocus();
}

void TAddressForm::EditClick() {
    // The editor already shows this row through ShowRow, so EditorEntry below reads it as shown,
    // trimmed.
    const int row = SelectedRow();
    if (row < 0) return;
    const TCommSign entry = EditorEntry();
    Editing = true;
    editRow_ = row;
    // These starting values let DuplicateMessage pass an entry that keeps its own identity.
    editAddress_ = entry.Address;
    editPara1_ = entry.Para1;
    editGroup_ = entry.Group;
    editInterface_ = entry.CommType;
    previousInterface_ = entry.CommType;
    editorStart_ = entry;
    SetEditorEnabled(true);
    btnSave->setEnabled(true);
    btnEdit->setEnabled(false);
    btnDelete->setEnabled(false);
    Edaddress->setFocus();
}

TCommSign TAddressForm::EditorEntry() const {
    TCommSign s;
    s.Address = Trimmed(Edaddress->text());
    s.Name = Trimmed(Edname->text());
    s.Location = Trimmed(Edlocation->text());
    s.Group = Trimmed(Cbgroup->currentText());
    s.CommType = S(CbInterface->currentText());
    const std::string page = ActivePage();
    if (page == "TCPIP") {
        // Host text goes through UpperPortText, the same function COM ports do.
        s.Para1 = UpperPortText(Trimmed(EdPara1->text()));
        s.Para2 = Trimmed(EdPara2->text());
        // The TCPIP page has no third field, so the entry keeps the one ShowRow stored.
        s.Para3 = hiddenPara3_;
    } else if (page == "GPRS") {
        s.Para1 = Trimmed(cbGPRSName->currentText());
        s.Para2 = Trimmed(cbGPRSIP->currentText());
        s.Para3 = Trimmed(cbGPRSPhone->currentText());
    } else {
        s.Para1 = UpperPortText(Trimmed(cbPara1->currentText()), PortList());
        s.Para2 = Trimmed(Cbpara2->currentText());
        // Shown for a modem only: a number typed while the entry was a modem does not
        // go, unseen, into an entry of another interface.
        s.Para3 = s.IsModem() ? Trimmed(edPara3->text()) : hiddenPara3_;
    }
    return s;
}

std::string TAddressForm::MissingField() const {
    const TCommSign s = EditorEntry();
    // The address is checked before any parameter. Example: an empty address and an empty port
    // report "Address".
    if (s.Address.empty()) return S(labAddress->text());
    if (ActivePage() == "GPRS") {
        // Any one of the three finds the terminal.
        if (s.Para1.empty() && s.Para2.empty() && s.Para3.empty()) return ParameterCaption(1);
        return {};
    }
    if (s.Para1.empty()) return ParameterCaption(1);
    if (s.Para2.empty()) return ParameterCaption(2);
    // The phone number is required for a modem only.
    if (s.IsModem() && s.Para3.empty()) return ParameterCaption(3);
    return {};
}

std::string TAddressForm::RefusedValue() const {
    const TCommSign s = EditorEntry();
    // The first refused value wins, in this order: address, TCP port, host, baud rate, then text
    // lengths.
    if (!NumberInRange(s.Address, 0, kLastHeaderByte)) return RangeMessage(S(labAddress->text()), 0, kLastHeaderByte);
    const std::string page = ActivePage();
    if (page == "TCPIP" && !NumberInRange(s.Para2, 1, kLastTcpPort))
        return RangeMessage(ParameterCaption(2), 1, kLastTcpPort);
    if (page == "TCPIP" && !IsHostText(s.Para1)) return HostMessage(ParameterCaption(1), s.Para1);
    if (page == "COM") {
        // The range 1 to INT_MAX only makes the text parse as a positive number; IsSerialBaudRate
        // then judges the rate.
        const std::optional<int> baud = NumberInRange(s.Para2, 1, INT_MAX);
        if (!baud) return MinimumMessage(ParameterCaption(2), 1);
        if (!IsSerialBaudRate(*baud)) return BaudRateMessage(ParameterCaption(2));
    }
    // The boxes count characters, the file the code page's bytes: a text it cannot keep would
    // leave the whole book unwritable.
    const std::string para3 = ParameterCaption(3);  // none for a hidden third parameter
    const std::pair<const std::string*, std::string> fields[] = {
        {&s.Address, S(labAddress->text())}, {&s.Name, kColumns[1]},          {&s.Location, kColumns[2]},
        {&s.Group, kColumns[3]},             {&s.Para1, ParameterCaption(1)}, {&s.Para2, ParameterCaption(2)},
        {&s.Para3, para3.empty() ? kColumns[7] : para3}};
    for (const auto& [text, field] : fields)
        if (!FitsEntryText(*text))
            return "Field \"" + field + "\" is too long to be stored: the address book keeps at most " +
                   std::to_string(kMaxEntryTextBytes) + " bytes of it.";
    return {};
}

std::string TAddressForm::DuplicateMessage(const TCommSign& entry) const {
    // An edited entry that keeps its address (by number) with its group and interface, or with its
    // first parameter and group, passes without a search. Example: changing only the name of a
    // row.
    if (Editing && SameNumber(entry.Address, editAddress_)) {
        if (entry.Group == editGroup_ && entry.CommType == editInterface_) return {};
        if (entry.Para1 == editPara1_ && entry.Group == editGroup_) return {};
    }
    const std::vector<TCommSign> rows = book_.Rows();
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        // The row being edited is the entry itself.
        if (Editing && i == editRow_) continue;
        const TCommSign& row = rows[i];
        // The address compares by number and the group by trimmed text with case kept, so "North"
        // and "north" are different groups.
        if (!SameNumber(row.Address, entry.Address) || TrimBlanks(row.Group) != entry.Group) continue;
        // Unless both sides are TCPIP, address and group alone make a duplicate.
        if (entry.CommType != "TCPIP" || row.CommType != "TCPIP")
            return "Sign with this address and group already exists!";
        // One host may serve several signs, each on its own port.
        if (platform::EqualIgnoringAsciiCase(TrimBlanks(row.Para1), entry.Para1) && SameNumber(row.Para2, entry.Para2))
            return "Sign with this address, group, IP and port already exists!";
    }
    return {};
}

bool TAddressForm::SaveClick() {
    // Without New or Edit there is no entry to save; false also tells ConfirmEntry the save did
    // not happen.
    if (!editorEnabled_) return false;
    const std::string missing = MissingField();
    if (!missing.empty()) {
        platform::MessageBox(this, "Field \"" + missing + "\" should not be empty!", GetAppTitle());
        return false;
    }
    if (const std::string refusal = RefusedValue(); !refusal.empty()) {
        platform::MessageBox(this, refusal, GetAppTitle());
        return false;
    }
    const TCommSign entry = EditorEntry();
    const std::string duplicate = DuplicateMessage(entry);
    if (!duplicate.empty()) {
        platform::MessageBox(this, duplicate, GetAppTitle());
        return false;
    }
    // The name kAllGroups is refused even when the entry is otherwise valid.
    if (entry.Group == kAllGroups) {
        platform::MessageBox(this, "Please input another group name!", GetAppTitle());
        return false;
    }
    int row = -1;
    // A row index that is no longer in range makes the entry a new row at the end.
    if (Editing && editRow_ >= 0 && editRow_ < book_.RowCount()) {
        book_.SetRow(editRow_, entry);
        row = editRow_;
    } else {
        book_.AddRow(entry);
        row = book_.RowCount() - 1;
    }
    RefreshList(row);
    RefreshGroups();
    // ShowRow returns the editor to view mode on the saved row, with the saved values.
    ShowRow(row);
    return true;
}

void TAddressForm::DeleteClick() {
    const int row = SelectedRow();
    if (row < 0) return;
    // The row is removed from the book without asking; the file changes only when the window
    // closes.
    book_.DeleteRow(row);
    RefreshList();
    RefreshGroups();
    ClearEditor();
}

void TAddressForm::ColumnClick(int column) {
    // Flipped before the column check, so a click on any header turns the direction, even one that
    // does not sort.
    descending_ = !descending_;
    if (column != colAddress && column != colGroup) return;
    std::vector<TCommSign> rows = book_.Rows();
    const int selected = SelectedRow();
    const TCommSign current = selected >= 0 ? rows[selected] : TCommSign{};
    const auto key = [column](const TCommSign& s) { return column == colAddress ? s.Address : s.Group; };
    // Both ascending sorts, and a descending address sort, go to SortRowsByNumber. A descending
    // group sort is done here instead.
    if (!descending_ || column == colAddress) {
        SortRowsByNumber(rows, key, descending_);
    } else {
        std::stable_sort(rows.begin(), rows.end(), [](const TCommSign& a, const TCommSign& b) {
            // Reversed comparison of lowercased trimmed groups. Example: "b", "A", "a" become "b",
            // "A", "a": "A" and "a" tie and keep their order, because the sort is stable.
            return platform::ToAsciiLower(TrimBlanks(b.Group)) < platform::ToAsciiLower(TrimBlanks(a.Group));
        });
    }
    // The sorted order is the book's own from now on, not only the view's.
    book_.SetRows(rows);
    // The row in the editor (being edited or shown) keeps its place in it.
    int select = -1;
    if (selected >= 0) {
        const auto it = std::find(rows.begin(), rows.end(), current);
        if (it != rows.end()) select = static_cast<int>(it - rows.begin());
    }
    // The row being edited follows its entry to its new index, or becomes -1 when it is not found.
    if (Editing) editRow_ = select;
    RefreshList(select);
}

// ---------------------------------------------------------------- GPRS terminals

void TAddressForm::AddTerminal(const TGPRSClient& client) {
    const TFlagHold hold(updating_);
    // All three boxes get an item with the client's handle as data, so the three lists line up and
    // a disconnect finds each item by handle.
    const QVariant handle = QVariant::fromValue(client.Handle);
    cbGPRSName->addItem(Q(GPRSName(client)), handle);
    cbGPRSIP->addItem(Q(GPRSIP(client)), handle);
    cbGPRSPhone->addItem(Q(GPRSPhone(client)), handle);
}

void TAddressForm::OnGPRSEvent(const TGPRSEvent& event) {
    // A stopped server leaves no terminal, so all three lists are emptied.
    if (event.Kind == gekServerStopped) {
        {
            const TFlagHold hold(updating_);
            for (QComboBox* box : {cbGPRSName, cbGPRSIP, cbGPRSPhone}) box->clear();
        }
    } else if (event.Kind == gekClientConnected && event.Client) {
        AddTerminal(*event.Client);
    } else if (event.Kind == gekClientDisconnected && event.Client) {
        const TFlagHold hold(updating_);
        const QVariant handle = QVariant::fromValue(event.Client->Handle);
        for (QComboBox* box : {cbGPRSName, cbGPRSIP, cbGPRSPhone}) {
            // What the box shows is the user's: it stays though its item goes.
            const QString shown = box->currentText();
            box->removeItem(box->findData(handle));
            box->setEditText(shown);
        }
    }
}

void TAddressForm::GPRSBoxChange(QComboBox* box) {
    if (updating_) return;
    // The exact text, case included, must match an item; a typed partial name matches none.
    const int index = box->findText(box->currentText());
    std::shared_ptr<const TGPRSClient> client;
    // The client is looked up by the handle stored with the item, so a terminal that has left
    // gives none.
    if (index >= 0) client = FindClientByHandle(box->itemData(index).value<uint32_t>());
    {
        const TFlagHold hold(updating_);
        // With no client, the other two boxes are cleared, so they never name a different terminal
        // than this one. The hold keeps their changes from calling this function again.
        if (box != cbGPRSName) cbGPRSName->setEditText(client ? Q(GPRSName(*client)) : QString());
        if (box != cbGPRSIP) cbGPRSIP->setEditText(client ? Q(GPRSIP(*client)) : QString());
        if (box != cbGPRSPhone) cbGPRSPhone->setEditText(client ? Q(GPRSPhone(*client)) : QString());
    }
}
