/*
 * Carries the sign link's bytes over the JTAG debug communications channel. Open readies the cable
 * and puts chain 2 in INTEST, and each instance keeps its own receive and transmit word buffers.
 * Read unpacks incoming words byte by byte, Write packs outgoing bytes, and Flush sends a partly
 * filled word. The controller can be shared between copies through Assign.
 */
#include "signsoft/comm/ice_comms.h"

#include <chrono>

#include "signsoft/base/qvapp_exception.h"

TICEComms::TICEComms() : Ice(std::make_shared<TICEController>()) {
    // DCC waits check the user-break flag, so they stop as soon as the user breaks.
    Ice->Cancelled = [this] { return UserBreakFlag.load(); };
}

TICEComms::~TICEComms() {
    try {
        if (IsOpen()) Close();
    } catch (...) {
    }
}

void TICEComms::Assign(const TCommunication& source) {
    TCommunication::Assign(source);
    // A copy made from another TICEComms uses the same controller.
    if (const auto* ice = dynamic_cast<const TICEComms*>(&source)) Ice = ice->Ice;
}

void TICEComms::Open(bool reset) {
    // When no LPT port has a cable, LPT1 is opened again so its specific error is raised.
    if (!Ice->IsOpen() && !Ice->OpenAny()) {
        Ice->BaseAddress = TJTAGPort::kLpt1;
        Ice->Open();
    }
    Ice->SelectChain(2, false);
    Ice->Instruction(TICEController::kIntest, false);
    // Clears the packing state so bytes left from an earlier session do not mix with new ones.
    RxLeft = TxCount = 0;
    RxWord = TxWord = 0;
    TCommunication::Open(reset);
}

void TICEComms::Close() {
    if (!Shared) Ice->Close();
    TCommunication::Close();
}

void TICEComms::Read(void* buffer, int count) {
    auto* out = static_cast<uint8_t*>(buffer);
    for (int i = 0; i < count; ++i) {
        if (RxLeft == 0) {
            CheckUserBreak();
            if (!Ice->IsOpen()) throw EQvappException(qePortMustBeOpened);
            // A word 0x44332211 yields the bytes 11, 22, 33 and 44 in that order.
            if (!Ice->DccRead(RxWord)) {
                CheckUserBreak();
                throw EQvappException(qeTimeout);
            }
            RxLeft = 4;
        }
        out[i] = static_cast<uint8_t>(RxWord);
        RxWord >>= 8;
        --RxLeft;
    }
}

void TICEComms::SendWord() {
    if (!Ice->IsOpen()) throw EQvappException(qePortMustBeOpened);
    if (!Ice->DccWrite(TxWord)) {
        CheckUserBreak();
        throw EQvappException(qeTimeout);
    }
    TxWord = 0;
    TxCount = 0;
}

void TICEComms::Write(const void* buffer, int count) {
    CheckUserBreak();
    const auto* in = static_cast<const uint8_t*>(buffer);
    for (int i = 0; i < count; ++i) {
        // A full word waits until a fifth byte or a Flush arrives, so the last word of a message
        // needs a Flush.
        if (TxCount == 4) SendWord();
        TxWord |= uint32_t(in[i]) << (8 * TxCount);
        ++TxCount;
    }
}

void TICEComms::Flush() {
    if (TxCount > 0) SendWord();
}

void TICEComms::Purge(int flags) {
    if ((flags & (2 | 8)) && Ice->IsOpen()) {
        // A target that never stops offering cannot hold the link here for ever.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(DefaultTimeout.load());
        while (Ice->DccCanRead() && std::chrono::steady_clock::now() < end)
            Ice->ReadIceRegister(TICEController::kDccData);
        RxLeft = 0;
    }
    if (flags & (1 | 4)) {
        TxWord = 0;
        TxCount = 0;
    }
    TCommunication::Purge(flags);
}

bool TICEComms::AcceptFrame() {
    const uint8_t* h = RxHeader();
    if (h[0] != static_cast<uint8_t>(HeadByte)) return false;
    // With protocol versions below 2 and tracking on, a header whose third byte is two or more
    // past LastRxSequence is refused.
    if (ProtocolVersion < 2 && Tracking && int(h[2]) - int(LastRxSequence) >= 2) return false;
    return true;
}
