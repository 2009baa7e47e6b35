#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// An ARM7TDMI-class processor behind its JTAG port, for the cable's tests.
//
// TAP: the IEEE 1149.1 state machine on the edges of TCK; a 4-bit instruction register
// with SCAN_N 2, RESTART 4, INTEST 12, IDCODE 14 and BYPASS 15 (any other code is
// BYPASS); TDO changes on the falling edge. SCAN_N selects chain 1 (the core's data bus,
// 33 bits: the breakpoint bit nearest TDO, then bus bits 31 down to 0) or chain 2 (the
// EmbeddedICE registers, 38 bits: data 0-31, register 32-36, write flag 37).
//
// EmbeddedICE: debug control (0), debug status (1: acknowledge, request, interrupts
// enabled, system-speed access complete, Thumb state), DCC control (4: bit 0 a word from
// the debugger waits, bit 1 a word for the debugger waits) and data (5), watchpoint 0 (8-13)
// and 1 (16-21). An enabled watchpoint 0 or a debug request stops a running core at once.
//
// The stopped core runs the instructions scanned through chain 1, one core clock per
// Update-DR, in a three-stage pipeline: an instruction executes two clocks after it was
// scanned. Loads and stores at debug speed hold the pipeline for one clock per register:
// a load takes each word from the scan, a store drives each register onto the bus, where
// the next scan captures it. The instruction scanned after one with the breakpoint bit
// runs at system speed, against memory, when RESTART is entered in Run-Test/Idle; the
// core then stops again with "system-speed access complete" set. RESTART without such an
// instruction lets the core run from r15. It knows MOV, MSR, LDR/STR (word and byte,
// immediate offsets), LDM/STM, and in Thumb state BX and the high-register MOV; anything
// else is recorded as a fault.
//
// A running core is the sign's firmware: the DCC carries a byte stream to a socket, four
// bytes a word, least significant first; a partial word goes to the debugger once the
// firmware has been quiet for a few milliseconds.
//
// Every call is safe from any thread.
class SimulatedArmTarget {
public:
    static constexpr uint32_t kDefaultId = 0x1F0F0F0F;

    SimulatedArmTarget();
    ~SimulatedArmTarget();
    SimulatedArmTarget(const SimulatedArmTarget&) = delete;
    SimulatedArmTarget& operator=(const SimulatedArmTarget&) = delete;

    // The JTAG pins as the cable drives them.
    void Drive(bool tck, bool tms, bool tdi);
    bool Tdo() const;

    // The firmware's end of the DCC (a non-blocking stream socket; the target owns it).
    void BridgeDcc(int fd);

    // Switches and faults.
    void SetId(uint32_t id);
    void SetIgnoresDebugRequest(bool ignores);  // never acknowledges a debug request
    void SetStuckInDebug(bool stuck);           // RESTART never lets the core run
    void SetDccNeverReady(bool never);          // the firmware takes and offers no word
    void SetStopsInThumbState(bool thumb);      // the core stops in Thumb state

    // What the target is and did.
    bool InDebug() const;
    bool Thumb() const;
    uint32_t Cpsr() const;
    uint32_t Register(int n) const;
    std::vector<uint32_t> RunAddresses() const;  // r15 at each RESTART that let the core run
    int SystemSpeedAccesses() const;
    std::vector<std::string> Faults() const;
    uint64_t ShiftedBits() const;  // bits through Shift-DR and Shift-IR
    // Memory; bytes never written read as 0.
    std::vector<uint8_t> ReadMemory(uint32_t address, size_t size) const;
    void WriteMemory(uint32_t address, const std::vector<uint8_t>& bytes);
    uint32_t ReadWord(uint32_t address) const;

private:
    enum class Tap {
        Reset, Idle, SelectDr, CaptureDr, ShiftDr, Exit1Dr, PauseDr, Exit2Dr, UpdateDr,
        SelectIr, CaptureIr, ShiftIr, Exit1Ir, PauseIr, Exit2Ir, UpdateIr
    };
    struct Slot {
        bool valid = false;
        uint32_t word = 0;
        bool thumb = false;
        bool systemSpeed = false;
    };
    struct Execution {
        Slot slot;
        bool load = false;
        bool byte = false;
        std::vector<int> registers;  // still to transfer at debug speed
    };

    static Tap Next(Tap state, bool tms);
    int DrLength() const;
    void RisingEdge(bool tms, bool tdi);
    void CaptureDr();
    void UpdateDr();
    void EnterIdle();

    uint32_t ReadIce(int reg);
    void WriteIce(int reg, uint32_t value);
    void CheckStop();
    void Stop();
    void Restart();
    void ClockCore(uint32_t word, bool breakpoint);
    void Begin(const Slot& slot);
    void BeginThumb(const Slot& slot);
    void RunAtSystemSpeed(uint32_t instruction);
    void Fault(const std::string& what, uint32_t word);
    uint32_t Load(uint32_t address, bool byte) const;
    void Store(uint32_t address, uint32_t value, bool byte);
    void ServiceDcc();

    mutable std::mutex mutex_;
    // TAP.
    Tap state_ = Tap::Reset;
    bool tck_ = false;
    bool tdo_ = false;
    uint8_t ir_ = 14;
    uint8_t irShift_ = 0;
    uint64_t dr_ = 0;
    int chain_ = 0;
    uint64_t shifted_ = 0;
    uint32_t id_ = kDefaultId;
    // EmbeddedICE.
    std::array<uint32_t, 32> ice_{};
    bool chain2Read_ = false;
    int chain2Address_ = 0;
    // Core.
    bool debug_ = false;
    bool thumb_ = false;
    bool systemDone_ = false;
    uint32_t cpsr_ = 0xD3;
    std::array<uint32_t, 16> r_{};
    uint32_t bus_ = 0;
    Slot fetch_, decode_;
    Execution exec_;
    bool lastBreakpoint_ = false;
    std::map<uint32_t, uint8_t> memory_;
    std::vector<uint32_t> runAddresses_;
    int systemAccesses_ = 0;
    std::vector<std::string> faults_;
    // Switches.
    bool ignoresDebug_ = false, stuck_ = false, dccNever_ = false, stopsInThumb_ = false;
    // DCC.
    int dccFd_ = -1;
    bool toCoreFull_ = false;
    uint32_t toCore_ = 0;
    bool toHostFull_ = false;
    uint32_t toHost_ = 0;
    std::deque<uint8_t> toFirmware_, fromFirmware_;
    std::chrono::steady_clock::time_point lastArrival_{};
};

}  // namespace testsupport
