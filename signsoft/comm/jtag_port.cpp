#include "signsoft/comm/jtag_port.h"

#include <chrono>
#include <cstring>

#include "platform/io/port_io.h"
#include "signsoft/base/bit_array.h"
#include "signsoft/base/qvapp_exception.h"
#include "signsoft/comm/communication.h"

namespace {

// Data register bits of the cable.
constexpr uint8_t kTck = 0x01;
constexpr uint8_t kTms = 0x02;
constexpr uint8_t kTdi = 0x40;
constexpr uint8_t kTdoInverted = 0x80;  // status register
constexpr uint8_t kControlInUse = 6;
constexpr uint8_t kControlReleased = 4;

// ARM instructions fed to the stopped core (condition "always").
constexpr uint32_t kNop = 0xE1A00000;       // MOV r0, r0
constexpr uint32_t kLdmiaR0 = 0xE8900000;   // LDMIA r0, {mask}
constexpr uint32_t kStmiaR0 = 0xE8800000;   // STMIA r0, {mask}
constexpr uint32_t kLdrR1 = 0xE5901000;     // LDR r1, [r0]
constexpr uint32_t kStrR1 = 0xE5801000;     // STR r1, [r0]
constexpr uint32_t kLdrbR1 = 0xE5D01000;    // LDRB r1, [r0]
constexpr uint32_t kStrbR1 = 0xE5C01000;    // STRB r1, [r0]
constexpr uint32_t kMsrSupervisor = 0xE321F0D3;  // MSR CPSR_c, #0xD3: supervisor, IRQ and FIQ off
// Thumb instructions go on both halves of the bus.
constexpr uint32_t kThumbBxPc = 0x47784778;  // BX PC: to ARM state
constexpr uint32_t kThumbNop = 0x46C046C0;   // MOV r8, r8

constexpr size_t kBlockRegisters = 14;
constexpr size_t kBlockSize = kBlockRegisters * 4;
// Debug status: acknowledge, system-speed access complete, Thumb state.
constexpr uint32_t kStatusAck = 0x01;
constexpr uint32_t kStatusSystemDone = 0x08;
constexpr uint32_t kStatusThumb = 0x10;
// Status reads after a system-speed access before the core counts as lost.
constexpr int kStatusPolls = 100;

constexpr uint32_t kInterruptDisable = 0xFFFFF124;

int MaskCount(uint16_t mask) {
    int n = 0;
    for (; mask; mask &= static_cast<uint16_t>(mask - 1)) ++n;
    return n;
}

// Heads and tails that are not whole aligned words go byte by byte.
template <typename Unit>
void ForEachUnit(uint32_t address, size_t length, Unit unit) {
    size_t done = 0;
    while (done < length && (address + done) % 4 != 0) {
        unit(address + static_cast<uint32_t>(done), done, 1);
        ++done;
    }
    for (; length - done >= kBlockSize; done += kBlockSize) unit(address + static_cast<uint32_t>(done), done, kBlockSize);
    for (; length - done >= 4; done += 4) unit(address + static_cast<uint32_t>(done), done, 4);
    for (; done < length; ++done) unit(address + static_cast<uint32_t>(done), done, 1);
}

// Polls ready until it holds, DefaultTimeout ms pass or cancelled says so.
template <typename Ready>
bool PollReady(Ready ready, const std::function<bool()>& cancelled) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(DefaultTimeout.load());
    for (;;) {
        if (ready()) return true;
        if ((cancelled && cancelled()) || std::chrono::steady_clock::now() >= end) return false;
    }
}

}  // namespace

// ---- TJTAGPort ----

TJTAGPort::TJTAGPort() { platform::CheckParallelPortDriver(); }

TJTAGPort::~TJTAGPort() {
    try {
        if (IsOpen()) TJTAGPort::Close();
    } catch (...) {
    }
}

void TJTAGPort::Open() {
    if (IsOpen()) return;
    if (platform::ParallelPortDevice(BaseAddress).empty()) throw EQvappException(qeInvalidPortNumber);
    try {
        Port = platform::OpenParallelPort(BaseAddress);
    } catch (const platform::EPortDriverMissing&) {
        throw;
    } catch (const platform::EIoError&) {
        throw EQvappException(qeCannotOpenPort);
    }
    try {
        const int found = DetectCable();
        if (found != 0) throw EQvappException(static_cast<uint8_t>(found));
        ResetTap();
        if (!CheckId()) throw EQvappException(qeJtagIdUnmatch);
    } catch (...) {
        Port.reset();
        throw;
    }
}

void TJTAGPort::Close() {
    if (!IsOpen()) return;
    try {
        WriteControl(kControlReleased);
        WriteData(0xFF);
    } catch (...) {
        Port.reset();
        throw;
    }
    Port.reset();
}

bool TJTAGPort::OpenAny() {
    if (IsOpen()) return true;
    for (uint16_t base : {kLpt1, kLpt2, kLpt3}) {
        BaseAddress = base;
        try {
            Open();
            return true;
        } catch (const std::exception&) {
        }
    }
    return false;
}

void TJTAGPort::WriteData(uint8_t value) {
    if (!Port) throw EQvappException(qePortMustBeOpened);
    Port->WritePort(BaseAddress, value);
}

void TJTAGPort::WriteControl(uint8_t value) {
    if (!Port) throw EQvappException(qePortMustBeOpened);
    Port->WritePort(static_cast<uint16_t>(BaseAddress + 2), value);
}

uint8_t TJTAGPort::ReadStatus() {
    if (!Port) throw EQvappException(qePortMustBeOpened);
    return Port->ReadPort(static_cast<uint16_t>(BaseAddress + 1));
}

int TJTAGPort::DetectCable() {
    // The cable loops data bit 5 to status bit 6; a powered target loops data bit 7 to
    // status bit 5.
    WriteControl(kControlReleased);
    WriteData(0);
    const uint8_t s1 = ReadStatus();
    const uint8_t s2 = ReadStatus();
    WriteData(0x20);
    const uint8_t s3 = ReadStatus();
    WriteData(0x80);
    const uint8_t s4 = ReadStatus();
    WriteData(0xFF);
    if (!(s3 & 0x40) || (s1 & 0x40)) return qeNoCable;
    if ((s4 & 0x20) && !(s2 & 0x20)) return 0;
    return qeNoJtagConnection;
}

void TJTAGPort::ResetTap() {
    WriteControl(kControlInUse);
    for (int i = 0; i < 5; ++i) TmsStep(1);
    TmsStep(0);
}

void TJTAGPort::TmsStep(int tms) {
    const uint8_t value = tms ? kTms : 0;
    WriteData(value);
    WriteData(value | kTck);
}

void TJTAGPort::Shift(int bits, const uint32_t* in, uint32_t* out) {
    if (out) std::memset(out, 0, sizeof(uint32_t) * static_cast<size_t>((bits + 31) / 32));
    for (int i = 0; i < bits; ++i) {
        const bool tdi = in && (in[i / 32] >> (i % 32) & 1);
        const uint8_t value = static_cast<uint8_t>((tdi ? kTdi : 0) | (i == bits - 1 ? kTms : 0));
        WriteData(value);
        WriteData(value | kTck);
        // TDO is only read where the caller wants it: a write skips a third of the port traffic.
        if (out && !(ReadStatus() & kTdoInverted)) out[i / 32] |= 1u << (i % 32);
    }
}

void TJTAGPort::ScanDR(int bits, const uint32_t* in, bool toIdle, uint32_t* out) {
    TmsStep(1);  // Select-DR-Scan
    TmsStep(0);  // Capture-DR
    TmsStep(0);  // Shift-DR
    Shift(bits, in, out);
    TmsStep(1);  // Update-DR
    if (toIdle) TmsStep(0);
}

void TJTAGPort::ScanIR(int bits, uint32_t value, bool toIdle) {
    TmsStep(1);  // Select-DR-Scan
    TmsStep(1);  // Select-IR-Scan
    TmsStep(0);  // Capture-IR
    TmsStep(0);  // Shift-IR
    Shift(bits, &value, nullptr);
    TmsStep(1);  // Update-IR
    if (toIdle) TmsStep(0);
}

void TJTAGPort::Instruction(int code, bool toIdle) { ScanIR(4, static_cast<uint32_t>(code), toIdle); }

void TJTAGPort::ReadDR(int bits, uint32_t* out, bool toIdle) { ScanDR(bits, nullptr, toIdle, out); }

void TJTAGPort::WriteDR(int bits, const uint32_t* in, bool toIdle) { ScanDR(bits, in, toIdle, nullptr); }

// ---- TICEController ----

uint32_t TICEController::ReadId() {
    Instruction(kIdcode, false);
    uint32_t id = 0;
    ReadDR(32, &id, false);
    return id;
}

bool TICEController::CheckId() {
    const uint32_t id = ReadId();
    return id == 0x1F0F0F0F || id == 0x3F0F0F0F;
}

void TICEController::Close() {
    if (!IsOpen()) return;
    SelectChain(3, false);
    Instruction(kBypass, false);
    TJTAGPort::Close();
}

void TICEController::SelectChain(int chain, bool toIdle) {
    Instruction(kScanN, false);
    const uint32_t value = static_cast<uint32_t>(chain);
    WriteDR(4, &value, toIdle);
}

void TICEController::SelectIntest(int chain) {
    SelectChain(chain, false);
    Instruction(kIntest, false);
}

uint32_t TICEController::ReadIceRegister(int reg) {
    // The address with the write flag clear lands at the top of the 38-bit chain; the
    // register's value comes out of the next scan.
    const uint32_t address = static_cast<uint32_t>(reg) & 0x1F;
    WriteDR(6, &address, false);
    uint32_t value = 0;
    ReadDR(32, &value, false);
    return value;
}

void TICEController::WriteIceRegister(int reg, uint32_t value) {
    const uint32_t chain[2] = {value, (static_cast<uint32_t>(reg) & 0x1F) | 0x20};
    WriteDR(38, chain, false);
}

uint32_t TICEController::ClockInstruction(uint32_t instruction, bool breakpoint) {
    // Chain 1 holds the breakpoint bit nearest TDO and the bus bits in reverse order.
    uint8_t bits[8] = {};
    for (int i = 0; i < 4; ++i) bits[i] = static_cast<uint8_t>(instruction >> (8 * i));
    bits[4] = breakpoint ? 1 : 0;
    ReverseBits(33, bits);
    uint32_t in[2], out[2];
    for (int w = 0; w < 2; ++w)
        in[w] = uint32_t(bits[4 * w]) | uint32_t(bits[4 * w + 1]) << 8 | uint32_t(bits[4 * w + 2]) << 16 |
                uint32_t(bits[4 * w + 3]) << 24;
    ScanDR(33, in, false, out);
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < 4; ++i) bits[4 * w + i] = static_cast<uint8_t>(out[w] >> (8 * i));
    ReverseBits(33, bits);
    return uint32_t(bits[0]) | uint32_t(bits[1]) << 8 | uint32_t(bits[2]) << 16 | uint32_t(bits[3]) << 24;
}

// The core executes an instruction two clocks after it was scanned in. A load or store
// multiple then holds the pipeline for one clock per register: a load takes its data from
// those scans, a store puts each register on the bus, where the following scan reads it.
void TICEController::LoadRegisters(uint16_t mask, const uint32_t* values) {
    ClockInstruction(kLdmiaR0 | mask);
    ClockInstruction(kNop);
    ClockInstruction(kNop);
    for (int i = 0; i < MaskCount(mask); ++i) ClockInstruction(values[i]);
}

void TICEController::StoreRegisters(uint16_t mask, uint32_t* values) {
    ClockInstruction(kStmiaR0 | mask);
    ClockInstruction(kNop);
    ClockInstruction(kNop);
    ClockInstruction(kNop);
    for (int i = 0; i < MaskCount(mask); ++i) values[i] = ClockInstruction(kNop);
}

void TICEController::RunSystemSpeed(uint32_t instruction) {
    // The instruction after one scanned with the breakpoint bit runs against memory when
    // the core is restarted; the core then stops again by itself.
    ClockInstruction(kNop, true);
    ClockInstruction(instruction);
    Instruction(kRestart, true);
    SelectIntest(2);
    for (int i = 0; i < kStatusPolls; ++i) {
        const uint32_t status = ReadIceRegister(kDebugStatus);
        if ((status & (kStatusAck | kStatusSystemDone)) == (kStatusAck | kStatusSystemDone)) return;
    }
    throw EQvappException(qeCannotEnterDebug);
}

void TICEController::ReturnFromThumb() {
    // BX PC with the nops that fill the pipeline behind it. r0 and the program counter are
    // not saved first: the core is only ever restarted at a new address.
    ClockInstruction(kThumbBxPc);
    ClockInstruction(kThumbNop);
    ClockInstruction(kThumbNop);
    ClockInstruction(kNop);
    ClockInstruction(kNop);
}

void TICEController::EnterDebug() {
    SelectIntest(2);
    // Watchpoint 0 matches any access, watchpoint 1 is off; then interrupts are masked.
    WriteIceRegister(12, 0xF0);
    WriteIceRegister(20, 0xF0);
    WriteIceRegister(9, 0xFFFFFFFF);
    WriteIceRegister(11, 0xFFFFFFFF);
    WriteIceRegister(13, 0xF7);
    WriteIceRegister(12, 0x1F0);
    WriteIceRegister(kDebugControl, 4);
    const uint32_t status = ReadIceRegister(kDebugStatus);
    if (!(status & kStatusAck)) throw EQvappException(qeCannotEnterDebug);
    SelectIntest(1);
    if (status & kStatusThumb) ReturnFromThumb();
    ClockInstruction(kMsrSupervisor);
    ClockInstruction(kNop);
    ClockInstruction(kNop);
    uint8_t word[4];
    ReadUnit(0, word, 4);
    const uint8_t allOnes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    WriteUnit(kInterruptDisable, allOnes, 4);
}

void TICEController::Restart(uint32_t address) {
    SelectIntest(1);
    LoadRegisters(1u << 15, &address);
    SelectIntest(2);
    WriteIceRegister(kDebugControl, 0);
    WriteIceRegister(12, 0);
    WriteIceRegister(20, 0);
    Instruction(kRestart, true);
    SelectIntest(2);
    if (ReadIceRegister(kDebugStatus) & kStatusAck) throw EQvappException(qeCannotExitDebug);
}

void TICEController::WriteUnit(uint32_t address, const uint8_t* data, size_t size) {
    SelectIntest(1);
    if (size == kBlockSize) {
        uint32_t values[1 + kBlockRegisters];
        values[0] = address;
        for (size_t r = 0; r < kBlockRegisters; ++r)
            values[1 + r] = uint32_t(data[4 * r]) | uint32_t(data[4 * r + 1]) << 8 |
                            uint32_t(data[4 * r + 2]) << 16 | uint32_t(data[4 * r + 3]) << 24;
        LoadRegisters(0x7FFF, values);           // r0-r14
        RunSystemSpeed(kStmiaR0 | 0x7FFE);       // STMIA r0, {r1-r14}
        return;
    }
    const uint32_t value = size == 4 ? uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                                           uint32_t(data[3]) << 24
                                     : data[0];
    const uint32_t values[2] = {address, value};
    LoadRegisters(0x0003, values);
    RunSystemSpeed(size == 4 ? kStrR1 : kStrbR1);
}

void TICEController::ReadUnit(uint32_t address, uint8_t* data, size_t size) {
    SelectIntest(1);
    LoadRegisters(0x0001, &address);
    const bool block = size == kBlockSize;
    RunSystemSpeed(block ? kLdmiaR0 | 0x7FFE : size == 4 ? kLdrR1 : kLdrbR1);
    SelectIntest(1);
    uint32_t values[kBlockRegisters];
    const uint16_t mask = block ? 0x7FFE : 0x0002;
    StoreRegisters(mask, values);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(values[i / 4] >> (8 * (i % 4)));
    SelectIntest(2);
}

void TICEController::WriteMemory(uint32_t address, const void* buffer, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    ForEachUnit(address, length, [&](uint32_t at, size_t offset, size_t size) { WriteUnit(at, bytes + offset, size); });
}

void TICEController::ReadMemory(uint32_t address, void* buffer, size_t length) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    ForEachUnit(address, length, [&](uint32_t at, size_t offset, size_t size) { ReadUnit(at, bytes + offset, size); });
}

bool TICEController::DccCanWrite() {
    const uint32_t control = ReadIceRegister(kDccControl);
    return control != 0xFFFFFFFF && !(control & 1);
}

bool TICEController::DccCanRead() {
    const uint32_t control = ReadIceRegister(kDccControl);
    return control != 0xFFFFFFFF && (control & 2);
}

bool TICEController::DccWrite(uint32_t word) {
    if (!PollReady([this] { return DccCanWrite(); }, Cancelled)) return false;
    WriteIceRegister(kDccData, word);
    return true;
}

bool TICEController::DccRead(uint32_t& word) {
    if (!PollReady([this] { return DccCanRead(); }, Cancelled)) return false;
    word = ReadIceRegister(kDccData);
    return true;
}
