/*
 * Simulates an ARM debug target driven bit by bit over JTAG. Drive walks the TAP state machine on
 * clock edges, and the loaded instruction picks the data register: the ID, a 4-bit chain select,
 * chain 1 (the core data bus, where each update clocks the core once) or chain 2 (EmbeddedICE
 * registers). Entering Idle with kIrRestart loaded leaves debug state. The core runs a small set
 * of ARM and Thumb instructions fed through chain 1, and memory instructions flagged for system
 * speed run against a sparse byte memory on restart. The DCC registers are bridged to a socket
 * carrying firmware bytes. Public methods take mutex_, and the private helpers run with it held.
 */
#include "testsupport/simulated_arm_target.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace testsupport {

namespace {

// Instruction register values dispatched on by DrLength, CaptureDr and UpdateDr; any other value
// selects a 1-bit register that captures 0.
constexpr int kIrScanN = 2;
constexpr int kIrRestart = 4;
constexpr int kIrIntest = 12;
constexpr int kIrIdcode = 14;

// Bits of the status word that ReadIce returns for ICE register 1.
constexpr uint32_t kStatusAck = 0x01;
constexpr uint32_t kStatusRequest = 0x02;
constexpr uint32_t kStatusInterrupts = 0x04;
constexpr uint32_t kStatusSystemDone = 0x08;
constexpr uint32_t kStatusThumb = 0x10;

// A partial word leaves for the debugger once the firmware has been quiet this long.
constexpr auto kPartialWordQuiet = std::chrono::milliseconds(3);
// The bytes that may wait in either direction before the channel counts as full.
constexpr size_t kFirmwareBacklog = 1 << 16;

// Fault text form, e.g. 0xE1A00000 gives "0xE1A00000".
std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// The 8-bit immediate rotated right by twice the 4-bit field; rotate 0 is handled apart to avoid a
// 32-bit shift. Example: field 4, imm 0xFF rotates right by 8 to 0xFF000000.
uint32_t RotatedImmediate(uint32_t instruction) {
    const uint32_t imm = instruction & 0xFF;
    const uint32_t rotate = ((instruction >> 8) & 0xF) * 2;
    return rotate == 0 ? imm : (imm >> rotate) | (imm << (32 - rotate));
}

// Indices of the set bits 0..15 in ascending order, which is the order the transfer moves
// registers in.
std::vector<int> RegisterList(uint32_t instruction) {
    std::vector<int> list;
    for (int r = 0; r < 16; ++r)
        if (instruction >> r & 1) list.push_back(r);
    return list;
}

// The mask leaves out bit 25 (immediate) and bit 20 (S), so both operand forms match with or
// without S.
bool IsMov(uint32_t i) { return (i & 0x0DE00000) == 0x01A00000; }
bool IsMsr(uint32_t i) { return (i & 0x0FB0F000) == 0x0320F000 || (i & 0x0FB0FFF0) == 0x0120F000; }
// Bits 27..25 equal to 010 (single transfer with immediate offset) or 100 (block transfer).
bool IsSingleTransfer(uint32_t i) { return (i & 0x0E000000) == 0x04000000; }
bool IsBlockTransfer(uint32_t i) { return (i & 0x0E000000) == 0x08000000; }
// Bit 20 of a transfer: set for a load, clear for a store.
bool IsLoad(uint32_t i) { return (i >> 20 & 1) != 0; }

}  // namespace

SimulatedArmTarget::SimulatedArmTarget() = default;

SimulatedArmTarget::~SimulatedArmTarget() {
    if (dccFd_ >= 0) ::close(dccFd_);
}

// ---- TAP ----

SimulatedArmTarget::Tap SimulatedArmTarget::Next(Tap s, bool tms) {
    // One TCK rising edge with the given TMS; Reset holds under TMS high, and five TMS-high clocks
    // reach Reset from any state.
    switch (s) {
    case Tap::Reset: return tms ? Tap::Reset : Tap::Idle;
    case Tap::Idle: return tms ? Tap::SelectDr : Tap::Idle;
    case Tap::SelectDr: return tms ? Tap::SelectIr : Tap::CaptureDr;
    case Tap::CaptureDr: return tms ? Tap::Exit1Dr : Tap::ShiftDr;
    case Tap::ShiftDr: return tms ? Tap::Exit1Dr : Tap::ShiftDr;
    case Tap::Exit1Dr: return tms ? Tap::UpdateDr : Tap::PauseDr;
    case Tap::PauseDr: return tms ? Tap::Exit2Dr : Tap::PauseDr;
    case Tap::Exit2Dr: return tms ? Tap::UpdateDr : Tap::ShiftDr;
    case Tap::UpdateDr: return tms ? Tap::SelectDr : Tap::Idle;
    case Tap::SelectIr: return tms ? Tap::Reset : Tap::CaptureIr;
    case Tap::CaptureIr: return tms ? Tap::Exit1Ir : Tap::ShiftIr;
    case Tap::ShiftIr: return tms ? Tap::Exit1Ir : Tap::ShiftIr;
    case Tap::Exit1Ir: return tms ? Tap::UpdateIr : Tap::PauseIr;
    case Tap::PauseIr: return tms ? Tap::Exit2Ir : Tap::PauseIr;
    case Tap::Exit2Ir: return tms ? Tap::UpdateIr : Tap::ShiftIr;
    case Tap::UpdateIr: return tms ? Tap::SelectDr : Tap::Idle;
    }
    // Not reached for any listed state.
    return Tap::Reset;
}

// Chain 1 is 33 bits (breakpoint bit 0, bus bits 1..32); chain 2 is 38 bits: data 0..31, register
// address 32..36, write flag 37.
int SimulatedArmTarget::DrLength() const {
    switch (ir_) {
    case kIrIdcode: return 32;
    case kIrScanN: return 4;
    case kIrIntest: return chain_ == 1 ? 33 : chain_ == 2 ? 38 : 1;
    default: return 1;
    }
}

void SimulatedArmTarget::Drive(bool tck, bool tms, bool tdi) {
    std::lock_guard lock(mutex_);
    // Inputs are sampled on the rising edge; TDO changes only on the falling edge, from the low
    // bit of the active shift register, and Tdo reads it in between.
    if (tck && !tck_) RisingEdge(tms, tdi);
    if (!tck && tck_) {
        if (state_ == Tap::ShiftDr) tdo_ = dr_ & 1;
        if (state_ == Tap::ShiftIr) tdo_ = irShift_ & 1;
    }
    tck_ = tck;
}

bool SimulatedArmTarget::Tdo() const {
    std::lock_guard lock(mutex_);
    return tdo_;
}

void SimulatedArmTarget::RisingEdge(bool tms, bool tdi) {
    switch (state_) {
    case Tap::CaptureDr: CaptureDr(); break;
    case Tap::ShiftDr: {
        const int length = DrLength();
        // TDI enters at the top bit and everything moves toward bit 0, so after length clocks the
        // first bit shifted sits at bit 0. Shifting 1,0,0,0 into the 4-bit select leaves 0b0001,
        // chain 1.
        dr_ = (dr_ >> 1) | (uint64_t(tdi) << (length - 1));
        ++shifted_;
        break;
    }
    case Tap::CaptureIr: irShift_ = 0x1; break;
    case Tap::ShiftIr:
        irShift_ = static_cast<uint8_t>((irShift_ >> 1) | (tdi ? 0x8 : 0));
        ++shifted_;
        break;
    default: break;
    }
    const Tap before = state_;
    state_ = Next(state_, tms);
    // Entry actions run only when the state changes, so extra clocks in Idle do not restart again;
    // staying in Reset still forces the ID instruction.
    if (state_ == before) {
        if (state_ == Tap::Reset) ir_ = kIrIdcode;
        return;
    }
    switch (state_) {
    case Tap::Reset: ir_ = kIrIdcode; break;
    case Tap::UpdateDr: UpdateDr(); break;
    case Tap::UpdateIr: ir_ = irShift_ & 0xF; break;
    case Tap::Idle: EnterIdle(); break;
    default: break;
    }
}

void SimulatedArmTarget::CaptureDr() {
    switch (ir_) {
    case kIrIdcode: dr_ = id_; return;
    case kIrScanN: dr_ = 0x8; return;
    case kIrIntest:
        if (chain_ == 1) {
            // Bus bit k sits at position 32 - k; the breakpoint bit (position 0) reads 0.
            dr_ = 0;
            // Bit order is reversed: bus 0x00000001 captures as dr_ bit 32.
            for (int k = 0; k < 32; ++k)
                if (bus_ >> k & 1) dr_ |= uint64_t(1) << (32 - k);
            return;
        }
        if (chain_ == 2) {
            // A chain-2 read takes two scans: an update with the write flag clear names the
            // register, and the next capture returns its value once, leaving the address bits as
            // they were.
            const uint32_t value = chain2Read_ ? ReadIce(chain2Address_) : 0;
            chain2Read_ = false;
            dr_ = (dr_ & ~uint64_t(0xFFFFFFFF)) | value;
            return;
        }
        dr_ = 0;
        return;
    default: dr_ = 0; return;
    }
}

void SimulatedArmTarget::UpdateDr() {
    if (ir_ == kIrScanN) {
        // The chain number is the low four bits; it takes effect only while the select instruction
        // is loaded.
        chain_ = static_cast<int>(dr_ & 0xF);
        return;
    }
    if (ir_ != kIrIntest) return;
    if (chain_ == 1) {
        uint32_t word = 0;
        // Inverse of the capture mapping; bit 0 is the breakpoint flag handed to ClockCore.
        for (int k = 0; k < 32; ++k)
            if (dr_ >> (32 - k) & 1) word |= 1u << k;
        ClockCore(word, dr_ & 1);
        return;
    }
    if (chain_ == 2) {
        const int reg = static_cast<int>(dr_ >> 32 & 0x1F);
        if (dr_ >> 37 & 1) {
            chain2Read_ = false;
            WriteIce(reg, static_cast<uint32_t>(dr_));
        } else {
            chain2Read_ = true;
            chain2Address_ = reg;
        }
    }
}

void SimulatedArmTarget::EnterIdle() {
    if (ir_ == kIrRestart) Restart();
}

// ---- EmbeddedICE ----

uint32_t SimulatedArmTarget::ReadIce(int reg) {
    // Register 1 is the status word and 4 the DCC control; reading 5 takes the word bound for the
    // debugger. Other registers read back what was written.
    switch (reg) {
    case 1: {
        uint32_t status = 0;
        if (debug_) status |= kStatusAck;
        if (ice_[0] & 2) status |= kStatusRequest;
        // The interrupts bit reports control bit 2 clear.
        if (!(ice_[0] & 4)) status |= kStatusInterrupts;
        if (systemDone_) status |= kStatusSystemDone;
        if (debug_ && thumb_) status |= kStatusThumb;
        return status;
    }
    case 4:
        ServiceDcc();
        // Bit 1 means a word waits for the debugger, and bit 0 means the debugger's last word has
        // not yet been taken by the core side.
        return 0x10000000u | (toHostFull_ ? 2 : 0) | (toCoreFull_ ? 1 : 0);
    case 5: {
        const uint32_t word = toHost_;
        // Freeing the register lets ServiceDcc load the next word straight away.
        toHostFull_ = false;
        ServiceDcc();
        return word;
    }
    default: return ice_[reg & 31];
    }
}

void SimulatedArmTarget::WriteIce(int reg, uint32_t value) {
    if (reg == 5) {
        toCore_ = value;
        toCoreFull_ = true;
        ServiceDcc();
        return;
    }
    // Registers 1 and 4 ignore writes; any other stored write may stop the core.
    if (reg == 1 || reg == 4) return;
    ice_[reg & 31] = value;
    CheckStop();
}

void SimulatedArmTarget::CheckStop() {
    // Watchpoint 0 enabled with everything masked matches the next fetch.
    if (!debug_ && ((ice_[12] & 0x100) || (ice_[0] & 2))) Stop();
}

void SimulatedArmTarget::Stop() {
    // Entering debug empties the pipeline, so the next words clocked through chain 1 fill it
    // afresh.
    if (ignoresDebug_) return;
    debug_ = true;
    thumb_ = stopsInThumb_;
    systemDone_ = false;
    fetch_ = decode_ = Slot{};
    exec_ = Execution{};
    lastBreakpoint_ = false;
}

void SimulatedArmTarget::Restart() {
    // The first valid system-speed slot, looked for in execute, decode and then fetch order, runs
    // against memory and the core stays in debug with systemDone_ set. Otherwise the core leaves
    // debug unless stuck, records r15 as the run address, and may stop again at once if a request
    // is still set.
    if (!debug_) return;
    for (Slot* slot : {&exec_.slot, &decode_, &fetch_}) {
        if (slot->valid && slot->systemSpeed) {
            RunAtSystemSpeed(slot->word);
            fetch_ = decode_ = Slot{};
            exec_ = Execution{};
            lastBreakpoint_ = false;
            systemDone_ = true;
            return;
        }
    }
    systemDone_ = false;
    if (stuck_) return;
    debug_ = false;
    runAddresses_.push_back(r_[15]);
    CheckStop();
}

// ---- Core ----

void SimulatedArmTarget::ClockCore(uint32_t word, bool breakpoint) {
    // Each chain-1 update is one core clock, and only in debug. A pending transfer moves one
    // register per clock: loads take the bus word (its low byte for byte loads), and stores drive
    // the register onto the bus (a byte is copied to all four lanes, 0xAB gives 0xABABABAB).
    // Otherwise the pipeline advances one stage and the instruction reaching execute begins.
    if (!debug_) return;
    if (!exec_.registers.empty()) {
        const int reg = exec_.registers.front();
        exec_.registers.erase(exec_.registers.begin());
        if (exec_.load)
            r_[reg] = exec_.byte ? word & 0xFF : word;
        else
            bus_ = exec_.byte ? (r_[reg] & 0xFF) * 0x01010101u : r_[reg];
        return;
    }
    exec_ = Execution{decode_, false, false, {}};
    decode_ = fetch_;
    fetch_ = Slot{true, word, thumb_, lastBreakpoint_};
    // The breakpoint bit clocked with one word is attached to the word clocked next.
    lastBreakpoint_ = breakpoint;
    if (exec_.slot.valid) Begin(exec_.slot);
}

void SimulatedArmTarget::Fault(const std::string& what, uint32_t word) { faults_.push_back(what + " " + Hex(word)); }

void SimulatedArmTarget::Begin(const Slot& slot) {
    // A system-speed instruction waits in the pipeline for RESTART.
    if (slot.systemSpeed) return;
    if (slot.thumb) {
        BeginThumb(slot);
        return;
    }
    const uint32_t i = slot.word;
    // Only condition field 0xE runs; other conditions are skipped without a fault.
    if (i >> 28 != 0xE) return;  // only "always" runs here
    if (IsMov(i)) {
        // A register operand counts only with no shift (bits 4..11 zero); a shifted operand is
        // recorded as a fault and writes 0.
        const uint32_t value = i >> 25 & 1 ? RotatedImmediate(i) : (i & 0xFF0) == 0 ? r_[i & 0xF] : 0;
        if (!(i >> 25 & 1) && (i & 0xFF0) != 0) Fault("shifted operand", i);
        r_[i >> 12 & 0xF] = (i >> 21 & 0xF) == 0xF ? ~value : value;
        return;
    }
    if (IsMsr(i)) {
        const uint32_t value = i >> 25 & 1 ? RotatedImmediate(i) : r_[i & 0xF];
        if (i >> 22 & 1) return;  // SPSR: not kept
        // The control field (bit 16) writes the low byte except bit 5; the flags field (bit 19)
        // writes the top byte.
        if (i >> 16 & 1) cpsr_ = (cpsr_ & ~0xDFu) | (value & 0xDF);
        if (i >> 19 & 1) cpsr_ = (cpsr_ & 0x00FFFFFF) | (value & 0xFF000000);
        return;
    }
    // The transfer itself happens on the following clocks, one per register, through the bus.
    if (IsSingleTransfer(i) && !(i >> 25 & 1)) {
        exec_.load = IsLoad(i);
        exec_.byte = i >> 22 & 1;
        exec_.registers = {static_cast<int>(i >> 12 & 0xF)};
        return;
    }
    if (IsBlockTransfer(i)) {
        exec_.load = IsLoad(i);
        exec_.registers = RegisterList(i);
        return;
    }
    Fault("unknown instruction", i);
}

void SimulatedArmTarget::BeginThumb(const Slot& slot) {
    const uint32_t h = slot.word & 0xFFFF;
    // BX takes the state from bit 0 of Rm (BX PC returns to ARM) and flushes fetch and decode.
    if ((h & 0xFF87) == 0x4700) {  // BX Rm
        const int rm = h >> 3 & 0xF;
        thumb_ = rm == 15 ? false : (r_[rm] & 1) != 0;
        fetch_ = decode_ = Slot{};
        return;
    }
    if ((h & 0xFF00) == 0x4600) {  // MOV Rd, Rm (high registers)
        // Bit 7 of the instruction is bit 3 of the destination, so registers 8..15 are reachable.
        r_[(h & 7) | (h >> 4 & 8)] = r_[h >> 3 & 0xF];
        return;
    }
    Fault("unknown Thumb instruction", h);
}

// Bytes never written read 0. Word access aligns down and is little-endian: address 0x1002 reads
// bytes 0x1000..0x1003.
uint32_t SimulatedArmTarget::Load(uint32_t address, bool byte) const {
    auto at = [this](uint32_t a) {
        auto it = memory_.find(a);
        return it == memory_.end() ? uint8_t(0) : it->second;
    };
    if (byte) return at(address);
    address &= ~3u;
    return uint32_t(at(address)) | uint32_t(at(address + 1)) << 8 | uint32_t(at(address + 2)) << 16 |
           uint32_t(at(address + 3)) << 24;
}

void SimulatedArmTarget::Store(uint32_t address, uint32_t value, bool byte) {
    if (byte) {
        memory_[address] = static_cast<uint8_t>(value);
        return;
    }
    address &= ~3u;
    for (uint32_t k = 0; k < 4; ++k) memory_[address + k] = static_cast<uint8_t>(value >> (8 * k));
}

void SimulatedArmTarget::RunAtSystemSpeed(uint32_t i) {
    // Every attempt counts, including instructions skipped for their condition.
    ++systemAccesses_;
    if (i >> 28 != 0xE) return;
    const int rn = i >> 16 & 0xF;
    const bool up = i >> 23 & 1, pre = i >> 24 & 1, writeBack = i >> 21 & 1;
    if (IsSingleTransfer(i) && !(i >> 25 & 1)) {
        const uint32_t offset = i & 0xFFF;
        // A pre-indexed access uses the offset address, while a post-indexed one uses the base and
        // always writes back.
        const uint32_t moved = up ? r_[rn] + offset : r_[rn] - offset;
        const uint32_t address = pre ? moved : r_[rn];
        const bool byte = i >> 22 & 1;
        const int rd = i >> 12 & 0xF;
        if (IsLoad(i))
            r_[rd] = Load(address, byte);
        else
            Store(address, r_[rd], byte);
        if (writeBack || !pre) r_[rn] = moved;
        return;
    }
    if (IsBlockTransfer(i)) {
        const std::vector<int> list = RegisterList(i);
        const uint32_t size = static_cast<uint32_t>(list.size()) * 4;
        // For two registers (size 8) with base 0x100: up and pre start at 0x104, up alone at
        // 0x100, pre alone at 0xF8, neither at 0xFC.
        uint32_t address = up ? r_[rn] : r_[rn] - size;
        if (pre == up) address += 4;
        for (int reg : list) {
            if (IsLoad(i))
                r_[reg] = Load(address, false);
            else
                Store(address, r_[reg], false);
            address += 4;
        }
        if (writeBack) r_[rn] = up ? r_[rn] + size : r_[rn] - size;
        return;
    }
    Fault("no memory instruction at system speed", i);
}

// ---- DCC ----

void SimulatedArmTarget::BridgeDcc(int fd) {
    // The target owns the descriptor and closes any earlier one.
    std::lock_guard lock(mutex_);
    if (dccFd_ >= 0) ::close(dccFd_);
    dccFd_ = fd;
}

void SimulatedArmTarget::ServiceDcc() {
    // Runs only while the core is out of debug and a channel is bridged. Each call moves at most
    // one debugger word out, sends what the socket takes, reads once, and loads the to-host
    // register if it is free.
    if (debug_ || dccNever_ || dccFd_ < 0) return;
    // A word is split little-endian, and while the backlog is full toCoreFull_ stays set, so the
    // debugger sees it untaken.
    if (toCoreFull_ && toFirmware_.size() < kFirmwareBacklog) {
        for (int k = 0; k < 4; ++k) toFirmware_.push_back(static_cast<uint8_t>(toCore_ >> (8 * k)));
        toCoreFull_ = false;
    }
    while (!toFirmware_.empty()) {
        uint8_t chunk[4096];
        size_t n = 0;
        for (; n < sizeof chunk && n < toFirmware_.size(); ++n) chunk[n] = toFirmware_[n];
        const ssize_t w = ::send(dccFd_, chunk, n, MSG_DONTWAIT | MSG_NOSIGNAL);
        // A full socket or an error stops sending, and the rest waits for the next service.
        if (w <= 0) break;
        toFirmware_.erase(toFirmware_.begin(), toFirmware_.begin() + w);
    }
    // Firmware that talks faster than the debugger reads waits for room, as it does for
    // the channel on the target.
    uint8_t chunk[4096];
    const ssize_t r = fromFirmware_.size() < kFirmwareBacklog ? ::recv(dccFd_, chunk, sizeof chunk, MSG_DONTWAIT) : 0;
    const auto now = std::chrono::steady_clock::now();
    if (r > 0) {
        fromFirmware_.insert(fromFirmware_.end(), chunk, chunk + r);
        lastArrival_ = now;
    }
    if (toHostFull_ || fromFirmware_.empty()) return;
    // A partial word waits until the firmware has been quiet for 3 ms; 6 bytes give one full word,
    // then a word whose upper two bytes are zero.
    if (fromFirmware_.size() < 4 && now - lastArrival_ < kPartialWordQuiet) return;
    toHost_ = 0;
    for (int k = 0; k < 4 && !fromFirmware_.empty(); ++k) {
        toHost_ |= uint32_t(fromFirmware_.front()) << (8 * k);
        fromFirmware_.pop_front();
    }
    toHostFull_ = true;
}

// ---- Switches and state ----

void SimulatedArmTarget::SetId(uint32_t id) {
    std::lock_guard lock(mutex_);
    id_ = id;
}

void SimulatedArmTarget::SetIgnoresDebugRequest(bool ignores) {
    std::lock_guard lock(mutex_);
    ignoresDebug_ = ignores;
}

void SimulatedArmTarget::SetStuckInDebug(bool stuck) {
    std::lock_guard lock(mutex_);
    stuck_ = stuck;
}

void SimulatedArmTarget::SetDccNeverReady(bool never) {
    std::lock_guard lock(mutex_);
    dccNever_ = never;
    // Marking the to-core word untaken keeps the control register showing it busy, while
    // ServiceDcc never takes it.
    if (never) toCoreFull_ = true;
}

void SimulatedArmTarget::SetStopsInThumbState(bool thumb) {
    std::lock_guard lock(mutex_);
    stopsInThumb_ = thumb;
}

bool SimulatedArmTarget::InDebug() const {
    std::lock_guard lock(mutex_);
    return debug_;
}

bool SimulatedArmTarget::Thumb() const {
    std::lock_guard lock(mutex_);
    return thumb_;
}

uint32_t SimulatedArmTarget::Cpsr() const {
    std::lock_guard lock(mutex_);
    return cpsr_;
}

uint32_t SimulatedArmTarget::Register(int n) const {
    std::lock_guard lock(mutex_);
    // The index is masked to 0..15.
    return r_[n & 15];
}

std::vector<uint32_t> SimulatedArmTarget::RunAddresses() const {
    std::lock_guard lock(mutex_);
    return runAddresses_;
}

int SimulatedArmTarget::SystemSpeedAccesses() const {
    std::lock_guard lock(mutex_);
    return systemAccesses_;
}

std::vector<std::string> SimulatedArmTarget::Faults() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

uint64_t SimulatedArmTarget::ShiftedBits() const {
    std::lock_guard lock(mutex_);
    return shifted_;
}

std::vector<uint8_t> SimulatedArmTarget::ReadMemory(uint32_t address, size_t size) const {
    std::lock_guard lock(mutex_);
    std::vector<uint8_t> bytes(size);
    // Byte by byte, so alignment does not matter and unwritten bytes read 0.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(Load(address + static_cast<uint32_t>(i), true));
    return bytes;
}

void SimulatedArmTarget::WriteMemory(uint32_t address, const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < bytes.size(); ++i) memory_[address + static_cast<uint32_t>(i)] = bytes[i];
}

uint32_t SimulatedArmTarget::ReadWord(uint32_t address) const {
    std::lock_guard lock(mutex_);
    return Load(address, false);
}

}  // namespace testsupport
