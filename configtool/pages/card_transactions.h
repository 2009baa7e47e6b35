#pragma once
#include <cstdint>
#include <string>
#include <vector>

class QWidget;

namespace configtool {

class MainDialogState;

// The buttons that start card transactions; each is disabled while its transaction runs.
enum class CardButton { ReadFromLed, SendToLed, SaveToFlash, HardwareReset, SaveToScanningBoard, SendPage };

// The page that owns a set of card transactions (the basic page or the advanced
// container): which pages reload, store and fix up their sizes around the transactions.
class TransactionOwner {
public:
    virtual ~TransactionOwner() = default;
    // After a read (or a change the pages refused to store): every page loads from m_Config,
    // and the module is identified, in the owner's order.
    virtual void ReloadPages() = 0;
    // Before a base send: the owner's pages store into m_Config and the sizes are fixed up.
    // False when a page refused to store (the basic page while the record's maximum
    // brightness is 0): then nothing of the change may be sent.
    virtual bool StorePagesForSend() = 0;
    // After the card saved its parameters to flash: the owner's pages store into m_Config.
    virtual void StorePagesAfterFlash() = 0;
    // The owner's button for a transaction; nullptr when it has none.
    virtual QWidget* Button(CardButton button) const = 0;
};

// The card transactions of the settings pages, over the main dialog's state and card
// control: read the whole image, send the base and extended blocks, save to flash, reset
// the hardware, save to the scanning boards and send a file page by page. Each opens and
// closes the serial port around its requests in serial mode, reports in the status line and
// disables its button while it runs. The basic page's twins differ from the container's in
// two points (BasicTwin): a failed read, base send or flash save also marks the device as
// not connected, and the base send opens the link before it packs the record.
class CardTransactions {
public:
    enum class Kind { Container, BasicTwin };

    // What the sends of one change left unwritten. A request that got no answer (its time
    // ran out, or there is no link) ends the change: every later request would only wait
    // out its own time-outs against the same silent card.
    struct Change {
        int failureText = 0;      // string id of the first send that left a block unwritten
        bool unanswered = false;  // a request got no answer; nothing more is sent
        bool refused = false;     // the pages refused to store: nothing was sent
        // The link did not open (another program holds the port or the card): nothing was
        // sent, and the status line says why.
        bool linkRefused = false;
        bool baseWritten = false; // the card took the base block
        bool extendedWritten = false;  // and every extended block that was to go
        bool Stopped() const { return unanswered || refused || linkRefused; }
    };

    CardTransactions(MainDialogState& dlg, TransactionOwner& owner, Kind kind);

    // True when the card's image was read and the pages reloaded.
    bool ReadFromLed();
    // Each alone, as a change of its own.
    void SendBaseConfig();
    void SendExtendedConfig();
    // As steps of one change: nothing is sent once a request of the change got no answer.
    void SendBaseConfig(Change& change);
    void SendExtendedConfig(Change& change);
    // The base and extended sends of one change; the status line ends with the text of its
    // first failure whenever a block was left unwritten. A change the card did not confirm
    // whole stays counted in m_nUnsentChanges.
    Change SendChange();
    void SaveToFlash();
    // True when the card took the reset.
    bool HardwareReset();
    void SaveToScanningBoard();
    void SendPageFile();

    // The buttons, with the busy guard around their transactions.
    void OnReadFromLed();
    // Nothing stopped when a transaction ran and the send was marked pending; the button's
    // press is then held for the idle pass (m_nHeldSendToLed).
    Change OnSendToLed();
    void OnSaveToFlash();
    // After a reset the card runs its stored image: the pages read it again.
    void OnHardwareReset();
    void OnSaveToScanningBoard();
    // After the Send page dialog closed with OK.
    void OnSendPage();
    // The change-handler pattern of every control: a change is sent at once (base and
    // extended send) only while "SendChangedImediately" is on, and is marked pending when a
    // transaction runs. A change the pages refused to store is dropped: the pages show the
    // record again.
    Change OnControlChanged();
    // A change that "SendChangedImediately" off keeps on the pages is noted, until a Send To
    // LED that stores the owner's pages (closing the tool asks meanwhile). Every change
    // handler that sends without OnControlChanged calls it.
    void NoteKeptChange();

    // Whether the extended send writes the image byte at offset now (a block of the position
    // table only while it is valid): an area write it does not carry cannot be sent again by
    // a Send To LED.
    static bool ExtendedSendWrites(const MainDialogState& dlg, int offset);

    // What Send page says when the card control cannot send pages.
    static constexpr const char* kNoPageSend = "The card control cannot send pages; nothing was sent.";
    // What a read says when the card address or link changed while it waited.
    static constexpr const char* kReadOfOtherCard =
        "The card address or link changed during the read; what was read was not taken.";
    // What a failed send adds when Communication was cancelled.
    static constexpr const char* kCancelledChangeMayBeOnCard =
        "Communication was cancelled: the card may hold part or all of the change.";
    // What a send says when the basic page refused to store.
    static constexpr const char* kNotSentZeroMaxBrightness =
        "Not sent: the max brightness value is 0; set it with Cabinet basic parameters.";
    // The most pages a page file may hold (the page index is 16-bit).
    static constexpr long kMaxPageCount = 32767;
    static constexpr size_t kPageSize = 256;

    // The bytes of the page file at path; false when it is empty, holds too many pages or
    // cannot be read, and then failure says why it could not be read, naming the file
    // (anything but a regular file is refused at once: "Not a regular file (a FIFO)").
    static bool ReadPageFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& failure);

private:
    // Whether a send runs: the setting is on or the send was asked for explicitly.
    bool SendAllowed() const;
    // The same for the sends of the record (areas: the extended send), which no change makes
    // while the pages show another card's parameters. An explicit send then writes what they
    // hold of the connected card: the base block after a parameter file initialised it and its
    // areas could not be read, nothing after a change of target that was not read. The status
    // line says what was not sent.
    bool ConfigSendAllowed(bool areas, const Change& change) const;
    // The bit of m_nUnsentChanges and m_nHeldSendToLed of this owner's Send To LED.
    int SenderBit() const;
    void ConnectionLost();
    // Shows the failure text id of a send, saying too when the send was cancelled.
    void SayFailed(int id);
    QWidget* ButtonOf(CardButton button) const { return owner_.Button(button); }

    MainDialogState& dlg_;
    TransactionOwner& owner_;
    const Kind kind_;
};

}  // namespace configtool
