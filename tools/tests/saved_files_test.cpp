// Every kind of file the programs write, loaded and saved, then loaded and saved again, gives
// the same bytes at the second save. The inputs are the fuzz targets' seed corpora and the
// test fixtures; an input that does not load is skipped. The readers and writers lie in
// libraries of both programs and of the card control, which only this folder may use together.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cardcontrol/params/param_bin_files.h"
#include "cardcontrol/params/param_ini_file.h"
#include "configtool/core/config_image.h"
#include "configtool/core/tool_param_codec.h"
#include "configtool/core/tool_settings.h"
#include "configtool/shell/table_file.h"
#include "platform/core/exception.h"
#include "platform/core/profile_ini.h"
#include "platform/core/registry.h"
#include "platform/core/tests/temp_dir.h"
#include "signsoft/editors/animation.h"
#include "signsoft/jobs/address_book.h"
#include "signsoft/schedule/rdf_schedule.h"
#include "signsoft/text/qvt_file.h"
#include "testsupport/scoped_environment.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::string;

// One load and save: the input's bytes (named as its file is, whose extension may tell what it
// holds) are loaded from a file in folder and what was loaded is saved; nothing when the input
// does not load.
using Resave = std::function<std::optional<Bytes>(const Bytes& input, const std::string& name, const TempDir& folder)>;

struct SavedFormat {
    const char* what;
    std::vector<std::string> corpora;     // fuzz/corpus/<name>
    std::vector<std::string> extensions;  // of the fixtures in the tests/data folders
    Resave resave;
};

std::string Extension(const std::string& name) { return fs::path(name).extension().string(); }

// Writes the input to a fresh "input" file of the name's extension and gives the path.
std::string PutInput(const TempDir& folder, const Bytes& input, const std::string& name) {
    const std::string path = folder / ("input" + Extension(name));
    WriteText(path, input);
    return path;
}

// The saved file's bytes, or nothing when the save wrote none.
std::optional<Bytes> Saved(const std::string& path) {
    if (!fs::exists(path)) return std::nullopt;
    return ReadText(path);
}

// The saved file beside the input, with the same extension, as a copy of the input when
// the writer patches an existing file.
std::string Output(const TempDir& folder, const std::string& name, const Bytes* copyOf = nullptr) {
    const std::string path = folder / ("output" + Extension(name));
    fs::remove(path);
    if (copyOf) WriteText(path, *copyOf);
    return path;
}

// ---- the sign software: each document loads from a file (an exception: the input does not
// load) and saves to one (false: nothing the program could save)

template <typename Document, typename Load, typename Save>
Resave LoadAndSave(Load load, Save save) {
    return [=](const Bytes& input, const std::string& name, const TempDir& folder) -> std::optional<Bytes> {
        Document document;
        try {
            load(document, PutInput(folder, input, name));
        } catch (const std::exception&) {
            return std::nullopt;
        }
        const std::string out = Output(folder, name);
        if (!save(document, out)) return std::nullopt;
        return Saved(out);
    };
}

const Resave ResaveMessage = LoadAndSave<TQVEditModel>(
    [](TQVEditModel& model, const std::string& path) { qvt::LoadFromFile(model, path); },
    [](TQVEditModel& model, const std::string& path) {
        qvt::SaveToFile(model, path);
        return true;
    });

// As the schedule window saves: task rectangles within the screen, unused sources dropped.
const Resave ResaveSchedule = LoadAndSave<TRdfSchedule>(
    [](TRdfSchedule& schedule, const std::string& path) { schedule.LoadFromFile(path); },
    [](TRdfSchedule& schedule, const std::string& path) {
        schedule.ClampTaskRects();
        schedule.PurgeSources();
        schedule.SaveToFile(path);
        return true;
    });

const Resave ResaveAnimation = LoadAndSave<TAnimation>(
    [](TAnimation& animation, const std::string& path) { animation.LoadFromGif(path); },
    [](const TAnimation& animation, const std::string& path) {
        if (animation.Count() == 0) return false;
        animation.SaveToGif(path);
        return true;
    });

const Resave ResaveAddressBook = LoadAndSave<TAddressBook>(
    [](TAddressBook& book, const std::string& path) { book.LoadFromFile(path); },
    [](TAddressBook& book, const std::string& path) {
        book.SaveToFile(path);
        return true;
    });

// ---- settings: every section, key and value read is written to a new file

std::optional<Bytes> ResaveIni(const Bytes& input, const std::string& name, const TempDir& folder) {
    platform::IniFile in(PutInput(folder, input, name));
    // A file the writers cannot read is never written.
    const bool writable = in.BeginUpdate();
    in.EndUpdate();
    if (!writable) return std::nullopt;
    const std::string outPath = Output(folder, name);
    platform::IniFile out(outPath);
    out.BeginUpdate();
    for (const std::string& section : in.ReadSections())
        for (const std::string& key : in.ReadSection(section))
            out.WriteString(section, key, in.ReadString(section, key, ""));
    EXPECT_TRUE(out.EndUpdate()) << outPath;
    return Saved(outPath).value_or(Bytes());
}

void CopyKey(platform::Registry& from, platform::Registry& to, const std::string& path, int depth) {
    ASSERT_TRUE(from.OpenKeyReadOnly("\\" + path));
    ASSERT_TRUE(to.OpenKey("\\" + path, true));
    for (const std::string& value : from.GetValueNames()) {
        switch (from.GetDataType(value)) {
            case platform::RegDataType::Integer: to.WriteInteger(value, from.ReadInteger(value)); break;
            case platform::RegDataType::String: to.WriteString(value, from.ReadString(value)); break;
            default: to.WriteBinaryData(value, from.ReadBinaryData(value)); break;
        }
    }
    ASSERT_LT(depth, 64) << path;
    for (const std::string& child : from.GetKeyNames()) {
        CopyKey(from, to, path.empty() ? child : path + "\\" + child, depth + 1);
        from.OpenKeyReadOnly("\\" + path);
    }
}

std::optional<Bytes> ResaveRegistry(const Bytes& input, const std::string&, const TempDir& folder) {
    const std::string inFolder = folder / "registry_in", outFolder = folder / "registry_out";
    fs::remove_all(inFolder);
    fs::remove_all(outFolder);
    fs::create_directories(inFolder);
    std::unique_ptr<platform::Registry> in;
    {
        testsupport::ScopedEnvironment registryFolder("LEDSUITE_REGISTRY_DIR", inFolder);
        WriteText(platform::Registry::FilePath(platform::RegRoot::CurrentUser), input);
        in = std::make_unique<platform::Registry>();
        // A damaged file is read as far as it goes but never written.
        try {
            platform::Registry probe;
            probe.OpenKey("\\Written Once", true);
        } catch (const platform::Exception&) {
            return std::nullopt;
        }
        in->DeleteKey("\\Written Once");
    }
    testsupport::ScopedEnvironment registryFolder("LEDSUITE_REGISTRY_DIR", outFolder);
    platform::Registry out;
    CopyKey(*in, out, "", 0);
    return Saved(platform::Registry::FilePath(platform::RegRoot::CurrentUser)).value_or(Bytes());
}

// ---- the card's parameter files and the configuration tool's files

// Reads a Record with read and writes it with write; nothing when it could not be read, else
// the writer's status.
template <typename Record, typename Read, typename Write>
std::optional<cardparams::ParamStatus> CopyRecord(Read read, Write write) {
    auto record = std::make_unique<Record>();
    if (read(record.get()) != cardparams::kStatusDone) return std::nullopt;
    return write(record.get());
}

// The card parameter inputs start with a byte that chooses the protocol and the file kind, as
// for their fuzz target; a reader's record is written into a copy of the file, as a program
// saves the file it read, and the saved file keeps the choosing byte.
std::optional<Bytes> ResaveCardParams(const Bytes& input, const std::string&, const TempDir& folder) {
    using namespace cardparams;
    if (input.empty()) return std::nullopt;
    static const ProtocolVersion kProtocols[] = {{4, 2, 0}, {4, 2, 1}, {4, 2, 2}, {4, 1, 0}};
    const uint8_t choice = static_cast<uint8_t>(input[0]);
    ParamProtocol protocol;
    protocol.Learn(kProtocols[choice % 4]);
    const ProtocolVersion version = protocol.version;
    const Bytes file = input.substr(1);
    const std::string inFile = PutInput(folder, file, "params"), outFile = Output(folder, "params", &file);
    const char* in = inFile.c_str();
    const char* out = outFile.c_str();
    std::optional<ParamStatus> written;
    switch ((choice >> 2) % 7) {
        case 0:
            written = CopyRecord<SystemConfigureParam>(
                [&](auto* r) { return TransferBinToStandard(in, r, version); },
                [&](auto* r) { return TransferStandardToBin(r, out, version); });
            break;
        case 1:
            written = CopyRecord<SystemConfigureParamExtend>(
                [&](auto* r) { return TransferBinToStandardExtend(in, r, version); },
                [&](auto* r) { return TransferStandardExtendToBin(r, out, version); });
            break;
        case 2:
            written = CopyRecord<SystemConfigureParam>(
                [&](auto* r) { return TransferINIToStandard(in, r, protocol); },
                [&](auto* r) { return TransferStandardToINI(r, out, protocol); });
            break;
        case 3: {
            uint16_t length = 0;
            written = CopyRecord<ConfigMemoryImage>(
                [&](auto* image) { return TransferINIToRaw(in, image->data(), &length, protocol); },
                [&](auto* image) { return TransferRawToINI(image->data(), length, out, protocol); });
            break;
        }
        case 4:
            written = CopyRecord<SystemConfigureParamExtend>(
                [&](auto* r) { return TransferINIToStandardExtend(in, r, protocol); },
                [&](auto* r) { return TransferStandardExtendToINI(r, out, protocol); });
            break;
        case 5:
            written = CopyRecord<SystemConfigureParamPro>(
                [&](auto* r) { return TransferINIToStandardPro(in, r, protocol); },
                [&](auto* r) { return TransferStandardProToINI(r, out, protocol); });
            break;
        default:
            written = CopyRecord<SystemConfigureParamPro>(
                [&](auto* r) { return TransferBinToStandardPro(in, r, version); },
                [&](auto* r) { return TransferStandardProToBin(r, out, version); });
            break;
    }
    if (!written) return std::nullopt;
    EXPECT_EQ(*written, kStatusDone);
    const std::optional<Bytes> saved = Saved(outFile);
    return saved ? std::optional<Bytes>(input.substr(0, 1) + *saved) : std::nullopt;
}

// The configuration tool's export of the card image it imported from a .bin file (the same
// inputs, after their choosing byte).
std::optional<Bytes> ResaveConfigImage(const Bytes& input, const std::string&, const TempDir& folder) {
    using namespace configtool;
    if (input.empty()) return std::nullopt;
    ConfigMemoryImage image{};
    if (ReadConfigBinFile(PutInput(folder, input.substr(1), "image.bin"), image) < static_cast<long>(kBaseBlockSize))
        return std::nullopt;
    auto record = std::make_unique<ConfigRecord>();
    UnpackSystemConfigureParam(image.data(), record.get());
    PackSystemConfigureParam(record.get(), image.data());
    const std::string out = Output(folder, "image.bin");
    EXPECT_TRUE(WriteConfigBinFile(out, image));
    const std::optional<Bytes> saved = Saved(out);
    return saved ? std::optional<Bytes>(input.substr(0, 1) + *saved) : std::nullopt;
}

// The tool's "paramset.ini", read and written as the tool starts and ends.
std::optional<Bytes> ResaveToolSettings(const Bytes& input, const std::string&, const TempDir& folder) {
    using namespace configtool;
    const ToolFolders folders{folder / "program/", folder / "data/"};
    fs::remove_all(folders.data);
    fs::create_directories(folders.data);
    WriteText(folders.SettingsPath(), input);
    SettingsFiles files(folders);
    ToolSettings settings;
    ModuleSelection modules;
    files.LoadSettings(settings, modules);
    if (!files.SaveSettings(settings, modules)) return std::nullopt;
    return Saved(folders.SettingsPath());
}

// The one-column table editors' files: as many entries as the editor of the extension holds,
// each within the editor's entry type, all of them exported. (The depiction table's file
// depends on the display unit, and is left out.)
struct TableEditor {
    const char* extension;
    size_t entries;
    uint32_t entryLimit;
};
constexpr TableEditor kTableEditors[] = {{".gct", 256, 0xFFFF}, {".rdy", 32, 0xFF}, {".smt", 256, 0xFF}};

std::optional<Bytes> ResaveTable(const Bytes& input, const std::string& name, const TempDir& folder) {
    using namespace configtool;
    const TableEditor* editor = nullptr;
    for (const TableEditor& e : kTableEditors)
        if (Extension(name) == e.extension) editor = &e;
    if (!editor) return std::nullopt;
    const std::optional<std::string> text = ReadTableFileText(PutInput(folder, input, name));
    if (!text) return std::nullopt;
    // A file with a token that is no entry's value is refused.
    const TableFileValues read = ParseTableFile(*text, editor->entries, editor->entryLimit);
    if (read.badToken != 0) return std::nullopt;
    std::vector<uint32_t> table(editor->entries);
    std::copy(read.values.begin(), read.values.end(), table.begin());
    const std::string out = Output(folder, name);
    EXPECT_TRUE(WriteTableFile(out, TableFileText(table)));
    return Saved(out);
}

const SavedFormat kFormats[] = {
    {"message (.qvt)", {"qvt_reader"}, {".qvt"}, ResaveMessage},
    {"schedule (.rdf)", {"rdf"}, {".rdf"}, ResaveSchedule},
    {"animated GIF", {"gif"}, {".gif"}, ResaveAnimation},
    {"address book", {"address_book"}, {".dat"}, ResaveAddressBook},
    {"INI file", {"ini", "tool_settings"}, {".ini"}, ResaveIni},
    {"registry file", {"registry"}, {".reg"}, ResaveRegistry},
    {"card parameter file", {"card_params"}, {}, ResaveCardParams},
    {"card image (.bin)", {"card_params"}, {}, ResaveConfigImage},
    {"tool settings", {"tool_settings"}, {}, ResaveToolSettings},
    {"table file", {"table_file"}, {".gct", ".rdy", ".smt"}, ResaveTable},
};

std::vector<fs::path> Inputs(const SavedFormat& format) {
    const fs::path root = LEDSUITE_SOURCE_DIR;
    std::vector<fs::path> inputs;
    for (const std::string& corpus : format.corpora)
        for (const auto& entry : fs::directory_iterator(root / "fuzz" / "corpus" / corpus))
            if (entry.is_regular_file()) inputs.push_back(entry.path());
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name.rfind("build", 0) == 0 || name.rfind(".", 0) == 0)) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || it->path().parent_path().string().find("/tests/data") == std::string::npos)
            continue;
        for (const std::string& ext : format.extensions)
            if (it->path().extension() == ext) inputs.push_back(it->path());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

}  // namespace

TEST(SavedFiles, SecondSaveKeepsTheBytesOfTheFirst) {
    TempDir folder;
    for (const SavedFormat& format : kFormats) {
        int loaded = 0;
        for (const fs::path& input : Inputs(format)) {
            SCOPED_TRACE(std::string(format.what) + ": " + input.string());
            const std::string name = input.filename().string();
            const std::optional<Bytes> first = format.resave(ReadText(input), name, folder);
            if (!first) continue;
            ++loaded;
            const std::optional<Bytes> second = format.resave(*first, name, folder);
            ASSERT_TRUE(second) << "the first save does not load";
            if (*second == *first) continue;
            size_t at = 0;
            while (at < first->size() && at < second->size() && (*first)[at] == (*second)[at]) ++at;
            ADD_FAILURE() << "the second save differs from byte " << at << " on (" << first->size() << " and "
                          << second->size() << " bytes)";
        }
        EXPECT_GT(loaded, 0) << format.what << ": no input loaded";
    }
}
