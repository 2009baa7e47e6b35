// The card parameter files, BIN and INI, at each protocol version. The first byte chooses the
// protocol and the file kind; the rest is the file. A refused file changes nothing; a record
// read is written and read again, and from then on reads back the same.
#include <cstdlib>
#include <map>
#include <memory>

#include "cardcontrol/params/param_bin_files.h"
#include "cardcontrol/params/param_ini_file.h"
#include "fuzz/fuzz_file.h"

using namespace cardparams;

namespace {

const ProtocolVersion kProtocols[] = {{4, 2, 0}, {4, 2, 1}, {4, 2, 2}, {4, 1, 0}};
ParamProtocol g_protocol;

// The file that the extension and Pro writers add their keys or bytes to: the INI file of an
// empty record, made once for each protocol and copied.
void PrepareIni(const char* path) {
    static std::map<int, std::vector<uint8_t>> made;
    const int key = g_protocol.version.Value();
    auto it = made.find(key);
    if (it == made.end()) {
        const std::string first = FuzzPath("empty.ini");
        std::filesystem::remove(first);  // another protocol's keys must not stay
        const SystemConfigureParam record{};
        TransferStandardToINI(&record, first.c_str(), g_protocol);
        it = made.emplace(key, platform::ReadFileBytes(first)).first;
    }
    FuzzWriteFile(it->second.data(), it->second.size(), std::filesystem::path(path).filename());
}
void PrepareBin(const char* path) {
    const std::vector<uint8_t> zeros(kConfigImageSize);
    FuzzWriteFile(zeros.data(), zeros.size(), std::filesystem::path(path).filename());
}

// Reads with read, writes with write and reads back twice: the second round must agree.
// prepare makes the file that write adds to.
template <typename Record, typename Read, typename Write>
void RoundTrip(const std::string& path, Read read, Write write, void (*prepare)(const char*) = nullptr) {
    auto first = std::make_unique<Record>();
    const auto untouched = std::make_unique<Record>();
    if (read(path.c_str(), first.get()) != kStatusDone) {
        if (!(*first == *untouched)) abort();
        return;
    }
    const std::string copy = FuzzPath("copy");
    auto second = std::make_unique<Record>(), third = std::make_unique<Record>();
    auto writeCopy = [&](const Record& record) {
        std::filesystem::remove(copy);
        if (prepare) prepare(copy.c_str());
        if (write(&record, copy.c_str()) != kStatusDone) abort();
    };
    writeCopy(*first);
    if (read(copy.c_str(), second.get()) != kStatusDone) abort();
    writeCopy(*second);
    if (read(copy.c_str(), third.get()) != kStatusDone) abort();
    if (!(*second == *third)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    ParamProtocol protocol;
    protocol.Learn(kProtocols[data[0] % 4]);
    g_protocol = protocol;
    const ProtocolVersion version = protocol.version;
    const std::string path = FuzzWriteFile(data + 1, size - 1);
    switch ((data[0] >> 2) % 7) {
    case 0:
        RoundTrip<SystemConfigureParam>(
            path, [&](const char* p, SystemConfigureParam* r) { return TransferBinToStandard(p, r, version); },
            [&](const SystemConfigureParam* r, const char* p) { return TransferStandardToBin(r, p, version); });
        break;
    case 1: {
        auto record = std::make_unique<SystemConfigureParamExtend>();
        TransferBinToStandardExtend(path.c_str(), record.get(), version);
        TransferStandardExtendToBin(record.get(), path.c_str(), version);
        auto pro = std::make_unique<SystemConfigureParamPro>();
        TransferBinToStandardPro(path.c_str(), pro.get(), version);
        TransferStandardProToBin(pro.get(), path.c_str(), version);
        break;
    }
    case 2: {
        RoundTrip<SystemConfigureParam>(
            path, [&](const char* p, SystemConfigureParam* r) { return TransferINIToStandard(p, r, protocol); },
            [&](const SystemConfigureParam* r, const char* p) { return TransferStandardToINI(r, p, protocol); });
        // The file's own values come from the same reading: refused exactly when the file is.
        std::vector<IniFieldValue> values;
        auto record = std::make_unique<SystemConfigureParam>();
        if ((ReadINIFieldValues(path.c_str(), protocol, &values) == kStatusDone) !=
            (TransferINIToStandard(path.c_str(), record.get(), protocol) == kStatusDone))
            abort();
        break;
    }
    case 3: {
        auto image = std::make_unique<uint8_t[]>(kConfigImageSize);
        uint16_t length = 0;
        if (TransferINIToRaw(path.c_str(), image.get(), &length, protocol) == kStatusDone)
            TransferRawToINI(image.get(), length, FuzzPath("raw.ini").c_str(), protocol);
        break;
    }
    case 4:
        RoundTrip<SystemConfigureParamExtend>(
            path, [&](const char* p, SystemConfigureParamExtend* r) { return TransferINIToStandardExtend(p, r, protocol); },
            [&](const SystemConfigureParamExtend* r, const char* p) { return TransferStandardExtendToINI(r, p, protocol); },
            PrepareIni);
        break;
    case 5:
        RoundTrip<SystemConfigureParamPro>(
            path, [&](const char* p, SystemConfigureParamPro* r) { return TransferINIToStandardPro(p, r, protocol); },
            [&](const SystemConfigureParamPro* r, const char* p) { return TransferStandardProToINI(r, p, protocol); },
            PrepareIni);
        break;
    default:
        RoundTrip<SystemConfigureParamPro>(
            path, [&](const char* p, SystemConfigureParamPro* r) { return TransferBinToStandardPro(p, r, version); },
            [&](const SystemConfigureParamPro* r, const char* p) { return TransferStandardProToBin(r, p, version); },
            PrepareBin);
        break;
    }
    return 0;
}
