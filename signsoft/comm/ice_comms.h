#pragma once
#include <cstdint>
#include <memory>

#include "signsoft/comm/communication.h"
#include "signsoft/comm/jtag_port.h"

// The sign link over the JTAG cable: the link's bytes travel through the debug
// communications channel of the sign's processor, four to a 32-bit word, least significant
// byte first. The link takes frames from any address and group on this transport.
class TICEComms : public TCommunication {
public:
    // Raises platform::EPortDriverMissing when no parallel port can be used here.
    TICEComms();
    ~TICEComms() override;

    void Assign(const TCommunication& source) override;
    // Opens the cable on the first LPT port that has one (LPT1 again when none does, so
    // that its error is raised), selects the EmbeddedICE chain, then opens the link.
    void Open(bool reset) override;
    void Close() override;
    // Code 4 when the channel brings no word within DefaultTimeout; code 1 when closed.
    void Read(void* buffer, int count) override;
    int ReplyTimeoutMs() const override { return DefaultTimeout; }
    // Sends each word once a fifth byte arrives; code 4 when the target takes no word.
    void Write(const void* buffer, int count) override;
    // Sends a partly filled word.
    void Flush() override;
    // Bits 2 or 8 drain what the target offers; bits 1 or 4 drop the unsent word.
    void Purge(int flags) override;
    bool AcceptFrame() override;

    TICEController& Controller() { return *Ice; }

private:
    void SendWord();

    std::shared_ptr<TICEController> Ice;  // shared with copies made by Assign
    uint32_t RxWord = 0;
    int RxLeft = 0;
    uint32_t TxWord = 0;
    int TxCount = 0;
};
