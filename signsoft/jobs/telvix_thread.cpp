/*
 * Builds the box's 250-byte configuration record and sends it over a TCP connection of its own on
 * a worker thread. Addresses become numbers with the first dotted part in the lowest byte and are
 * written little-endian at fixed offsets between two marker texts. The worker stores in result_
 * how far it came, and Terminate breaks the connection through link_, which linkMutex_ guards so
 * that no break reaches a link being destroyed.
 */
#include "signsoft/jobs/telvix_thread.h"

#include <cstring>
#include <memory>

#include "platform/io/synchronize.h"
#include "signsoft/comm/transports.h"
#include "signsoft/jobs/comm_input_rules.h"

namespace {

// Lowest byte first: 5005 (0x138D) with 2 bytes gives 0x8D, 0x13.
void PutLe(TTelvixRecord& record, size_t offset, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) record[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// No terminating zero is copied; the record's zero fill ends the text.
void PutText(TTelvixRecord& record, size_t offset, const char* text) {
    std::memcpy(record.data() + offset, text, std::strlen(text));
}

}  // namespace

uint32_t TelvixAddressNumber(const std::string& dotted) {
    uint32_t value = 0;
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t dot = i < 3 ? dotted.find('.', start) : dotted.size();
        if (dot == std::string::npos) return 0;
        const auto part = WholeNumberOf(dotted.substr(start, dot - start));
        if (!part || *part < 0 || *part > 255) return 0;
        value |= static_cast<uint32_t>(*part) << (8 * i);
        start = dot + 1;
    }
    return value;
}

TTelvixConfig TelvixFactoryConfig() {
    return {TelvixAddressNumber(kTelvixFactoryAddress), TelvixAddressNumber(kTelvixFactoryMask),
            TelvixAddressNumber(kTelvixFactoryGateway), kTelvixFactoryPort, kTelvixFactoryBaudrate};
}

TTelvixRecord BuildTelvixRecord(const TTelvixConfig& config) {
    TTelvixRecord record{};
    PutText(record, 0, "write_eerom_start");
    PutLe(record, 77, config.IPAddress, 4);
    PutLe(record, 81, TelvixAddressNumber(kTelvixFactoryPeer), 4);
    PutLe(record, 85, config.Gateway, 4);
    PutLe(record, 89, config.SubnetMask, 4);
    PutLe(record, 93, config.Port, 2);
    // The box's fixed settings of its serial and network side.
    for (auto [offset, value] : {std::pair{95, 1}, {96, 4}, {97, 5}, {98, 1}, {99, 1}, {102, 3}})
        record[offset] = static_cast<uint8_t>(value);
    PutLe(record, 107, config.Baudrate, 2);
    for (auto [offset, value] : {std::pair{110, 1}, {111, 8}, {112, 1}}) record[offset] = static_cast<uint8_t>(value);
    PutText(record, 235, "write_eerom_end");
    return record;
}

TTelvixThread::TTelvixThread(std::string host, uint16_t port, const TTelvixRecord& record)
    : host_(std::move(host)), port_(port), record_(record), thread_([this](platform::Thread&) {
          // Nothing escapes the worker; result_ already tells the dialog how far it came.
          try {
              Execute();
          } catch (...) {
          }
          try {
              if (!detached_ && OnTerminate) platform::Synchronize([this] {
                  // detached_ is checked again on the main thread, because Detach may come while
                  // the call waits.
                  if (!detached_) OnTerminate(*this);
              });
          } catch (...) {
          }
      }) {}

TTelvixThread::~TTelvixThread() {
    Terminate();
    // The wait lets the worker finish before its members are destroyed.
    thread_.WaitFor(std::chrono::hours(1));
}

void TTelvixThread::Terminate() {
    thread_.Terminate();
    // The lock keeps Execute from clearing and destroying link_ during UserBreak.
    std::lock_guard lock(linkMutex_);
    if (link_) link_->UserBreak();
}

void TTelvixThread::Execute() {
    // Connection timeout until Open succeeds, then communication timeout until write and flush
    // succeed; an exception leaves the stage reached.
    result_ = trConnectionTimeout;
    auto link = std::make_unique<TTCPIPComms>(host_, port_);
    {
        std::lock_guard lock(linkMutex_);
        link_ = link.get();
    }
    try {
        if (!Terminated()) {
            link->Open(false);
            result_ = trCommunicationTimeout;
            link->Write(record_.data(), static_cast<int>(record_.size()));
            link->Flush();
            // A terminate that came during the write is reported as a user break.
            result_ = Terminated() ? trUserBreak : trOk;
        }
    } catch (const std::exception&) {
        // The result says how far it came.
    }
    std::lock_guard lock(linkMutex_);
    // Cleared under the lock before the link is destroyed, so Terminate never breaks a dead link.
    link_ = nullptr;
    link.reset();
}
