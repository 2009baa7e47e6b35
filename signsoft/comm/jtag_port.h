#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {
class PortIo;
}

// A simple JTAG cable on a PC parallel port. Data register (base): bit 0 TCK, bit 1 TMS,
// bit 6 TDI. Status register (base + 1): bit 7 is TDO, inverted. Control register
// (base + 2): 6 while the cable is in use, 4 when it is released.
//
// Every scan starts in Run-Test/Idle or Update-DR/IR and ends in Update-DR/IR, or in
// Run-Test/Idle when asked. Bits go least significant first, 32 to a word.
class TJTAGPort {
public:
    static constexpr uint16_t kLpt1 = 0x378;
    static constexpr uint16_t kLpt2 = 0x278;
    static constexpr uint16_t kLpt3 = 0x3BC;

    // Raises platform::EPortDriverMissing when this machine offers no parallel port device
    // the user may use.
    TJTAGPort();
    virtual ~TJTAGPort();
    TJTAGPort(const TJTAGPort&) = delete;
    TJTAGPort& operator=(const TJTAGPort&) = delete;

    // The port's base address.
    uint16_t BaseAddress = kLpt1;

    // Opens the port at BaseAddress (nothing when open): claims the device, detects the
    // cable, resets the TAP and checks the id. EQvappException 6 for an address that is no
    // LPT port, 3 when the device cannot be claimed, 8 or 9 from the detection, 7 for
    // another id; platform::EPortDriverMissing when the device is missing or not allowed.
    // On any failure the device is closed again.
    virtual void Open();
    // Releases the cable (control 4, data 0xFF) and the device.
    virtual void Close();
    virtual uint32_t ReadId() = 0;
    virtual bool CheckId() = 0;

    // Opens the first of LPT1, LPT2 and LPT3 that opens; true when one did (or the port
    // was open already).
    bool OpenAny();
    bool IsOpen() const { return Port != nullptr; }

    // Cable detection on the open device: 0 cable and target, 8 no cable, 9 no target.
    int DetectCable();
    // Five TCK pulses with TMS high (Test-Logic-Reset), then Run-Test/Idle.
    void ResetTap();

    void ScanIR(int bits, uint32_t value, bool toIdle);
    // Shifts bits in from in; out (may be null) receives what comes out.
    void ScanDR(int bits, const uint32_t* in, bool toIdle, uint32_t* out);
    // A 4-bit instruction.
    void Instruction(int code, bool toIdle);
    // Shifts zeros in.
    void ReadDR(int bits, uint32_t* out, bool toIdle);
    void WriteDR(int bits, const uint32_t* in, bool toIdle);

protected:
    void WriteData(uint8_t value);
    void WriteControl(uint8_t value);
    uint8_t ReadStatus();

private:
    void TmsStep(int tms);
    void Shift(int bits, const uint32_t* in, uint32_t* out);

    std::unique_ptr<platform::PortIo> Port;
};

// The ARM7TDMI EmbeddedICE logic behind the cable: scan chains (1 the core's data bus,
// 2 the EmbeddedICE registers), debug state, memory access through instructions fed to
// the core, and the debug communications channel (DCC).
class TICEController : public TJTAGPort {
public:
    // TAP instructions.
    static constexpr int kScanN = 2;
    static constexpr int kRestart = 4;
    static constexpr int kIntest = 12;
    static constexpr int kIdcode = 14;
    static constexpr int kBypass = 15;
    // EmbeddedICE registers.
    static constexpr int kDebugControl = 0;
    static constexpr int kDebugStatus = 1;
    static constexpr int kDccControl = 4;
    static constexpr int kDccData = 5;

    uint32_t ReadId() override;
    // The two ids of the sign's controller: 0x1F0F0F0F and 0x3F0F0F0F.
    bool CheckId() override;
    // Selects chain 3 and BYPASS, then releases the cable.
    void Close() override;

    void SelectChain(int chain, bool toIdle);
    uint32_t ReadIceRegister(int reg);
    void WriteIceRegister(int reg, uint32_t value);

    // Stops the core with a breakpoint on any fetch and puts it into supervisor mode with
    // interrupts off (back in ARM state when it stopped in Thumb state). EQvappException
    // 12 when the core does not acknowledge.
    void EnterDebug();
    // Lets the core run from address. EQvappException 13 when it stays in debug state.
    void Restart(uint32_t address);
    // Memory through the stopped core: unaligned bytes one by one, 56-byte blocks with a
    // 14-register load or store multiple, then single words.
    void ReadMemory(uint32_t address, void* buffer, size_t length);
    void WriteMemory(uint32_t address, const void* buffer, size_t length);

    bool DccCanWrite();
    bool DccCanRead();
    // Wait up to DefaultTimeout ms (or until Cancelled says so) for the channel; false
    // when it did not become ready.
    bool DccWrite(uint32_t word);
    bool DccRead(uint32_t& word);

    // Ends DCC waits early (the link's user break).
    std::function<bool()> Cancelled;

private:
    // One instruction word through chain 1 (with the breakpoint bit); the data bus of the
    // previous core clock comes back.
    uint32_t ClockInstruction(uint32_t instruction, bool breakpoint = false);
    // LDMIA / STMIA r0 with the registers of mask at debug speed: values come from, or go
    // to, the scan chain.
    void LoadRegisters(uint16_t mask, const uint32_t* values);
    void StoreRegisters(uint16_t mask, uint32_t* values);
    // Runs one memory instruction at system speed and waits for the core to stop again;
    // leaves chain 2 with INTEST selected.
    void RunSystemSpeed(uint32_t instruction);
    void SelectIntest(int chain);
    void ReturnFromThumb();
    void WriteUnit(uint32_t address, const uint8_t* data, size_t size);
    void ReadUnit(uint32_t address, uint8_t* data, size_t size);
};
