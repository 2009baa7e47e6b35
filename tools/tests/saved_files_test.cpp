// Every kind of file the programs write, loaded and saved, then loaded and saved again, gives
// the same bytes at the second save. The inputs are the fuzz targets' seed corpora and the
// test fixtures; an input that does not load is skipped. Every saver is also tried against
// hostile targets: links, devices, FIFOs, folders, a read-only folder, a full disk, files of
// other users, a file with an ACL and a folder swapped for a link during the save. The
// readers and writers lie in libraries of both programs and of the card control, which only
// this folder may use together.
#include <gtest/gtest.h>
#include <QtGlobal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cardcontrol/params/param_bin_files.h"
#include "cardcontrol/params/param_ini_file.h"
#include "configtool/core/config_image.h"
#include "configtool/core/language_texts.h"
#include "configtool/core/tool_param_codec.h"
#include "configtool/core/tool_settings.h"
#include "configtool/shell/table_file.h"
#include "platform/core/exception.h"
#include "platform/core/file_lock.h"
#include "platform/core/paths.h"
#include "platform/core/profile_ini.h"
#include "platform/core/registry.h"
#include "platform/core/resolved_path.h"
#include "platform/core/stream.h"
#include "testsupport/full_disk.h"
#include "platform/core/tests/extended_attributes.h"
#include "platform/core/tests/mount_namespace.h"
#include "platform/core/tests/locking_process.h"
#include "platform/core/tests/other_user.h"
#include "platform/core/tests/paused_writer.h"
#include "platform/core/tests/temp_dir.h"
#include "platform/gdi/bmp_file.h"
#include "platform/gdi/jpeg_file.h"
#include "platform/ui/application.h"
#include "platform/ui/print_job.h"
#include "signsoft/comm/tcp_box_settings.h"
#include "signsoft/editors/image_tools.h"
#include "signsoft/editors/animation.h"
#include "signsoft/jobs/address_book.h"
#include "signsoft/pictures/gif89a.h"
#include "signsoft/pictures/png_image.h"
#include "signsoft/schedule/rdf_schedule.h"
#include "signsoft/shell/desktop_file_types.h"
#include "signsoft/shell/font_installer.h"
#include "signsoft/shell/install_font_list.h"
#include "signsoft/text/qvt_file.h"
#include "testsupport/scoped_environment.h"
#include "testsupport/timing.h"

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
    if (!ReadImportedBinFile(PutInput(folder, input.substr(1), "image.bin"), image).empty()) return std::nullopt;
    auto record = std::make_unique<ConfigRecord>();
    UnpackSystemConfigureParam(image.data(), record.get());
    PackSystemConfigureParam(record.get(), image.data());
    const std::string out = Output(folder, "image.bin");
    EXPECT_EQ(WriteConfigBinFile(out, image), "");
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
    std::string failure;
    const std::optional<std::string> text = ReadTableFileText(PutInput(folder, input, name), failure);
    if (!text) return std::nullopt;
    // A file with a token that is no entry's value, or more values than entries, is refused.
    const TableFileValues read = ParseTableFile(*text, editor->entries, editor->entryLimit);
    if (Refused(read)) return std::nullopt;
    std::vector<uint32_t> table(editor->entries);
    std::copy(read.values.begin(), read.values.end(), table.begin());
    const std::string out = Output(folder, name);
    EXPECT_EQ(WriteTableFile(out, TableFileText(table)), "");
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

// ---- hostile targets

// Saves one document of a kind to path: an empty text when it saved, else the error the
// program is given (kNotSaved from a saver that reports only that it failed).
using SaveTo = std::function<std::string(const std::string& path)>;
constexpr char kNotSaved[] = "(not saved)";
// Loads what a save writes (a document from its file, when the saver has one) and gives the
// save: whatever a load writes is written before the save is tried.
using Prepare = std::function<SaveTo()>;

struct TargetSaver {
    std::string what;
    std::string fileName;  // the name it saves under, in the folder of the path it is given
    Bytes old;             // what the file holds before: of its kind, where the saver reads it first
    Prepare prepare;
    bool explains;         // its error always names the file and the system's reason
};

std::string Saving(bool saved) { return saved ? std::string() : std::string(kNotSaved); }

template <typename Action>
std::string Catching(Action action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// A document loaded from a file of its kind (the first of the format's inputs that loads)
// for each save.
template <typename Document, typename Load, typename Save>
Prepare Reloading(const SavedFormat& format, Load load, Save save) {
    std::string source;
    for (const fs::path& input : Inputs(format)) {
        Document document;
        if (Catching([&] { load(document, input.string()); }).empty()) {
            source = input.string();
            break;
        }
    }
    EXPECT_FALSE(source.empty()) << format.what << ": no input loads";
    return [=]() -> SaveTo {
        auto document = std::make_shared<Document>();
        load(*document, source);
        return [=](const std::string& path) { return Catching([&] { save(*document, path); }); };
    };
}

// A saver of no document of its own.
Prepare Plain(SaveTo save) {
    return [save] { return save; };
}

// A saver of no document of its own that raises its error.
Prepare Raising(std::function<void(const std::string& path)> save) {
    return Plain([save](const std::string& path) { return Catching([&] { save(path); }); });
}

// A small picture in the sign's format.
platform::Bitmap Picture() {
    platform::Bitmap picture = MakeSignBitmap(16, 8);
    picture.SetPixel(3, 2, 0x0000FF);
    picture.SetPixel(9, 5, 0x00FF00);
    return picture;
}

std::string Parent(const std::string& path) { return fs::path(path).parent_path().string(); }

// The registry store's file of the current user, in the folder of path.
std::string SaveRegistry(const std::string& path, const std::string& value) {
    testsupport::ScopedEnvironment folder("LEDSUITE_REGISTRY_DIR", Parent(path));
    EXPECT_EQ(platform::Registry::FilePath(platform::RegRoot::CurrentUser), path);
    return Catching([&] {
        platform::Registry registry;
        registry.OpenKeyForWriting("\\Saved");
        registry.WriteString("Value", value);
    });
}

// Bytes of a file of a kind, saved to a scratch folder.
Bytes SavedBytes(const std::function<std::string(const std::string&)>& save, const std::string& name) {
    TempDir scratch;
    const std::string path = scratch / name;
    EXPECT_EQ(save(path), "");
    return ReadText(path);
}

template <typename Record>
std::unique_ptr<Record> Zeroed() {
    return std::make_unique<Record>();
}

std::vector<TargetSaver> TargetSavers() {
    using namespace cardparams;
    const auto format = [](const char* what) -> const SavedFormat& {
        for (const SavedFormat& f : kFormats)
            if (std::string(f.what) == what) return f;
        throw std::logic_error(what);
    };
    const Bytes oldText = "old bytes\r\n";
    const Bytes oldIni = "[Old]\r\nkey=1\r\n";
    // A whole card image, as the parameter writers that patch a file need.
    Bytes oldImage(kConfigImageSize, '\0');
    for (size_t i = 0; i < oldImage.size(); ++i) oldImage[i] = static_cast<char>(i * 7 + 1);
    ParamProtocol protocol;
    protocol.Learn({4, 2, 2});
    const ProtocolVersion version = protocol.version;
    // A card parameter writer's status, and why it failed (LastFileError) where it says.
    const auto status = [](ParamStatus s) {
        return s == kStatusDone ? std::string() : LastFileError().empty() ? std::string(kNotSaved) : LastFileError();
    };

    std::vector<TargetSaver> savers;
    savers.push_back({"message (.qvt)", "saved.qvt", oldText,
                      Reloading<TQVEditModel>(
                          format("message (.qvt)"),
                          [](TQVEditModel& model, const std::string& path) { qvt::LoadFromFile(model, path); },
                          [](TQVEditModel& model, const std::string& path) { qvt::SaveToFile(model, path); }),
                      true});
    savers.push_back({"schedule (.rdf)", "saved.rdf", oldText,
                      Reloading<TRdfSchedule>(
                          format("schedule (.rdf)"),
                          [](TRdfSchedule& schedule, const std::string& path) { schedule.LoadFromFile(path); },
                          [](const TRdfSchedule& schedule, const std::string& path) { schedule.SaveToFile(path); }),
                      true});
    savers.push_back({"animated GIF", "saved.gif", oldText,
                      Reloading<TAnimation>(
                          format("animated GIF"),
                          [](TAnimation& animation, const std::string& path) {
                              animation.LoadFromGif(path);
                              if (animation.Count() == 0) throw std::runtime_error("no frames");
                          },
                          [](const TAnimation& animation, const std::string& path) { animation.SaveToGif(path); }),
                      true});
    savers.push_back({"image (.bmp)", "saved.bmp", oldText,
                      Raising([](const std::string& path) { platform::BmpFile::Save(path, Picture()); }), true});
    savers.push_back({"image (.png)", "saved.png", oldText,
                      Raising([](const std::string& path) { SavePngFile(path, Picture()); }), true});
    savers.push_back({"image (.gif)", "saved.gif", oldText,
                      Raising([](const std::string& path) { SaveGifFile(path, Picture()); }), true});
    savers.push_back({"image (.jpg)", "saved.jpg", oldText,
                      Raising([](const std::string& path) { platform::JpegFile::Save(path, Picture()); }), true});
    savers.push_back({"address book", "saved.dat", oldText,
                      Reloading<TAddressBook>(
                          format("address book"),
                          [](TAddressBook& book, const std::string& path) { book.LoadFromFile(path); },
                          [](TAddressBook& book, const std::string& path) { book.SaveToFile(path); }),
                      true});
    savers.push_back({"INI file, one key", "saved.ini", oldIni,
                      Plain([](const std::string& path) {
                          platform::IniFile ini(path);
                          return ini.WriteString("New", "key", "2") ? std::string() : ini.LastError();
                      }),
                      true});
    savers.push_back({"INI file, a batch", "saved.ini", oldIni,
                      Plain([](const std::string& path) {
                          platform::IniFile ini(path);
                          ini.BeginUpdate();
                          ini.WriteString("New", "key", "2");
                          ini.WriteInteger("New", "number", 3);
                          return ini.EndUpdate() ? std::string() : ini.LastError();
                      }),
                      true});
    savers.push_back({"registry store", "HKEY_CURRENT_USER.reg",
                      SavedBytes([](const std::string& path) { return SaveRegistry(path, "old"); },
                                 "HKEY_CURRENT_USER.reg"),
                      Plain([](const std::string& path) { return SaveRegistry(path, "new"); }), true});
    savers.push_back({"card parameters to .bin", "saved.bin", oldText,
                      Plain([=](const std::string& path) {
                          return status(
                              TransferStandardToBin(Zeroed<SystemConfigureParam>().get(), path.c_str(), version));
                      }),
                      true});
    savers.push_back({"card extended parameters into a .bin", "saved.bin", oldImage,
                      Plain([=](const std::string& path) {
                          return status(TransferStandardExtendToBin(Zeroed<SystemConfigureParamExtend>().get(),
                                                                    path.c_str(), version));
                      }),
                      true});
    savers.push_back({"card Pro parameters into a .bin", "saved.bin", oldImage,
                      Plain([=](const std::string& path) {
                          return status(
                              TransferStandardProToBin(Zeroed<SystemConfigureParamPro>().get(), path.c_str(), version));
                      }),
                      true});
    savers.push_back({"card parameters to .ini", "saved.ini", oldIni,
                      Plain([=](const std::string& path) {
                          return status(
                              TransferStandardToINI(Zeroed<SystemConfigureParam>().get(), path.c_str(), protocol));
                      }),
                      true});
    savers.push_back({"card image to .ini", "saved.ini", oldIni,
                      Plain([=](const std::string& path) {
                          std::vector<uint8_t> image(kConfigImageSize, 0);
                          return status(TransferRawToINI(image.data(), kConfigImageSize, path.c_str(), protocol));
                      }),
                      true});
    savers.push_back({"card extended parameters to .ini", "saved.ini", oldIni,
                      Plain([=](const std::string& path) {
                          return status(TransferStandardExtendToINI(Zeroed<SystemConfigureParamExtend>().get(),
                                                                    path.c_str(), protocol));
                      }),
                      true});
    savers.push_back({"card Pro parameters to .ini", "saved.ini", oldIni,
                      Plain([=](const std::string& path) {
                          return status(
                              TransferStandardProToINI(Zeroed<SystemConfigureParamPro>().get(), path.c_str(),
                                                       protocol));
                      }),
                      true});
    savers.push_back({"configuration tool's BIN export", "saved.bin", oldText,
                      Plain([](const std::string& path) {
                          configtool::ConfigMemoryImage image{};
                          image.fill(0x42);
                          return configtool::WriteConfigBinFile(path, image);
                      }),
                      true});
    savers.push_back({"configuration tool's settings", "paramset.ini", oldIni,
                      Plain([](const std::string& path) {
                          const configtool::ToolFolders folders{Parent(path) + "/program/", Parent(path) + "/"};
                          configtool::ToolSettings settings;
                          configtool::ModuleSelection modules;
                          std::string why;
                          return configtool::SettingsFiles(folders).SaveSettings(settings, modules, &why) ? std::string()
                                                                                                          : why;
                      }),
                      true});
    savers.push_back({"configuration tool's built-in language file", "English.ini", oldText,
                      Plain([](const std::string& path) {
                          return Saving(configtool::LanguageTexts::WriteDefaultLanguageFile(path) == 1);
                      }),
                      false});
    savers.push_back({"table file", "saved.gct", oldText,
                      Plain([](const std::string& path) {
                          return configtool::WriteTableFile(path, configtool::TableFileText({1, 2, 300}));
                      }),
                      true});
    return savers;
}

// What a saver gives on plain files: over the old file, and as a new file (nothing when it
// cannot make one, as the writers that patch a file).
struct PlainSaves {
    Bytes overOld;
    std::optional<Bytes> fresh;
};

// One hostile target: path is "dir/<file name>"; real is another folder, for link targets.
struct Place {
    const TargetSaver& saver;
    const PlainSaves& plain;
    std::string dir, real, path;
    std::string Real() const { return real + "/" + saver.fileName; }
    std::string Save() const { return saver.prepare()(path); }
};

using Names = std::set<std::string>;
Names NamesIn(const std::string& folder) {
    Names names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

struct StatOf {
    explicit StatOf(const std::string& path, bool follow = false) {
        exists = (follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0;
    }
    bool Is(mode_t type) const { return exists && (st.st_mode & S_IFMT) == type; }
    mode_t Mode() const { return st.st_mode & 07777; }
    bool exists;
    struct stat st {};
};

std::string LinkText(const std::string& path) {
    std::error_code ec;
    return fs::read_symlink(path, ec).string();
}

// A refusal or failure: the error names the file (or named: what was refused on its way) and
// the reason where the saver explains (and wherever it gives a message at all), and no file
// or temporary file appeared.
void ExpectRefused(const Place& at, const std::string& error, const std::string& reason, const Names& dirBefore,
                   const Names& realBefore, const std::string& named = {}) {
    ASSERT_NE(error, "") << "reported as saved";
    if (at.saver.explains) {
        EXPECT_NE(error, kNotSaved);
    }
    if (error != kNotSaved) {
        EXPECT_NE(error.find(named.empty() ? at.saver.fileName : named), std::string::npos) << error;
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
    EXPECT_EQ(NamesIn(at.dir), dirBefore);
    EXPECT_EQ(NamesIn(at.real), realBefore);
}

void LinkChainToFile(const Place& at) {
    // path -> hop (beside it) -> ../real/<name>: relative links, each read from its own folder.
    WriteText(at.Real(), at.saver.old);
    ::chmod(at.Real().c_str(), 0640);
    fs::create_symlink("hop.lnk", at.path);
    fs::create_symlink("../real/" + at.saver.fileName, at.dir + "/hop.lnk");
    const Names dirBefore = NamesIn(at.dir), realBefore = NamesIn(at.real);
    EXPECT_EQ(at.Save(), "");
    EXPECT_EQ(LinkText(at.path), "hop.lnk");
    EXPECT_EQ(LinkText(at.dir + "/hop.lnk"), "../real/" + at.saver.fileName);
    const StatOf target(at.Real());
    EXPECT_TRUE(target.Is(S_IFREG));
    EXPECT_EQ(target.Mode(), 0640u);
    EXPECT_TRUE(ReadText(at.Real()) == at.plain.overOld) << "the target does not hold the save";
    EXPECT_EQ(NamesIn(at.dir), dirBefore);
    EXPECT_EQ(NamesIn(at.real), realBefore);
}

void DanglingLink(const Place& at) {
    // Followed: the save creates the file the link names.
    fs::create_symlink("../real/" + at.saver.fileName, at.path);
    const Names dirBefore = NamesIn(at.dir), realBefore = NamesIn(at.real);
    const std::string error = at.Save();
    EXPECT_EQ(LinkText(at.path), "../real/" + at.saver.fileName);
    if (!at.plain.fresh) {
        ExpectRefused(at, error, "", dirBefore, realBefore);
        return;
    }
    EXPECT_EQ(error, "");
    const StatOf target(at.Real());
    EXPECT_TRUE(target.Is(S_IFREG));
    EXPECT_EQ(PermissionsOf(at.Real()), NewFilePermissionsIn(at.real));
    EXPECT_TRUE(ReadText(at.Real()) == *at.plain.fresh) << "the new target does not hold the save";
    EXPECT_EQ(NamesIn(at.dir), dirBefore);
    Names realAfter = realBefore;
    realAfter.insert(at.saver.fileName);
    EXPECT_EQ(NamesIn(at.real), realAfter);
}

// path names (directly or through a link) something that is not a regular file: refused,
// left as it was, nothing created.
void NotRegular(const Place& at, const std::string& thing, const std::string& reason) {
    const StatOf before(thing);
    const Names dirBefore = NamesIn(at.dir), realBefore = NamesIn(at.real);
    const std::string error = at.Save();
    ExpectRefused(at, error, reason, dirBefore, realBefore);
    const StatOf after(thing);
    EXPECT_TRUE(after.exists);
    EXPECT_EQ(after.st.st_mode, before.st.st_mode);
    EXPECT_EQ(after.st.st_rdev, before.st.st_rdev);
    EXPECT_EQ(after.st.st_size, before.st.st_size);
    if (thing != at.path) {
        EXPECT_TRUE(StatOf(at.path).Is(S_IFLNK));
    }
}

void LinkToDevice(const Place& at) {
    fs::create_symlink("/dev/null", at.path);
    NotRegular(at, "/dev/null", "Not a regular file");
}

void Fifo(const Place& at) {
    ASSERT_EQ(::mkfifo(at.path.c_str(), 0644), 0);
    NotRegular(at, at.path, "Not a regular file");
}

void LinkToFifo(const Place& at) {
    ASSERT_EQ(::mkfifo(at.Real().c_str(), 0644), 0);
    fs::create_symlink("../real/" + at.saver.fileName, at.path);
    NotRegular(at, at.Real(), "Not a regular file");
}

void Folder(const Place& at) {
    fs::create_directory(at.path);
    NotRegular(at, at.path, "Is a directory");
    EXPECT_TRUE(fs::is_empty(at.path));
}

// The old file in a folder this process cannot write: a read-only tmpfs mounted over the
// folder where the process may mount (root writes through permissions), else the folder's
// permissions. Ready() is false when neither stops this process.
class ReadOnlyFolder {
public:
    ReadOnlyFolder(const std::string& folder, const std::string& file, const Bytes& old) : folder_(folder) {
        if (::geteuid() == 0) {
            if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0755") != 0) return;
            mounted_ = true;
            WriteText(file, old);
            if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return;
            reason_ = std::strerror(EROFS);
        } else {
            WriteText(file, old);
            ::chmod(folder.c_str(), 0555);
            if (::access(folder.c_str(), W_OK) != 0) reason_ = std::strerror(EACCES);
        }
    }
    ~ReadOnlyFolder() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
        ::chmod(folder_.c_str(), 0755);
    }
    bool Ready() const { return !reason_.empty(); }
    const std::string& Reason() const { return reason_; }

private:
    std::string folder_;
    bool mounted_ = false;
    std::string reason_;
};

bool readOnlySkipped = false;

void ReadOnly(const Place& at) {
    const ReadOnlyFolder readOnly(at.dir, at.path, at.saver.old);
    if (!readOnly.Ready()) {
        readOnlySkipped = true;
        return;
    }
    const Names dirBefore = NamesIn(at.dir), realBefore = NamesIn(at.real);
    const std::string error = at.Save();
    ExpectRefused(at, error, readOnly.Reason(), dirBefore, realBefore);
    EXPECT_TRUE(ReadText(at.path) == at.saver.old) << "the old file changed";
}

// The save made on a full disk: refused, and the old file is kept.
void SaveOnFullDisk(const Place& at) {
    const Names dirBefore = NamesIn(at.dir), realBefore = NamesIn(at.real);
    const SaveTo save = at.saver.prepare();
    std::string error;
    {
        const testsupport::FullDisk full(1);
        error = save(at.path);
    }
    ExpectRefused(at, error, std::strerror(EFBIG), dirBefore, realBefore);
    EXPECT_TRUE(ReadText(at.path) == at.saver.old) << "the old file changed";
}

void FullDisk(const Place& at) {
    WriteText(at.path, at.saver.old);
    SaveOnFullDisk(at);
}

// Targets that need root (to plant another user's link, give a file to another user or save
// as one) are left out otherwise, and named at the end.
std::set<std::string> skippedTargets;

bool NeedsRoot(const char* target) {
    if (CanActAsOtherUser()) return false;
    skippedTargets.insert(target);
    return true;
}

// The save of at's saver made by kOtherUser, in a folder that user may write.
std::string SaveAsOtherUser(const Place& at) {
    const SaveTo save = at.saver.prepare();
    return AsOtherUser([&] { return save(at.path); });
}

// A link to the old file, planted by another user in a shared folder (as /tmp is): refused,
// naming the link, and nothing is written where it points. A planted link that points
// nowhere creates nothing.
void PlantedLink(const Place& at, bool dangling) {
    if (NeedsRoot("a link another user planted in a shared folder")) return;
    ASSERT_EQ(::chmod(at.dir.c_str(), 01777), 0);
    if (!dangling) WriteText(at.Real(), at.saver.old);
    fs::create_symlink("../real/" + at.saver.fileName, at.path);
    ASSERT_EQ(::lchown(at.path.c_str(), kOtherUser, kOtherGroup), 0);
    const Names dirBefore = NamesIn(at.dir), realBefore = NamesIn(at.real);
    const std::string error = at.Save();
    ExpectRefused(at, error, "belongs to another user", dirBefore, realBefore);
    EXPECT_EQ(LinkText(at.path), "../real/" + at.saver.fileName);
    if (!dangling) {
        EXPECT_TRUE(ReadText(at.Real()) == at.saver.old) << "the link's target changed";
    }
}
void PlantedLinkToFile(const Place& at) { PlantedLink(at, false); }
void PlantedLinkToNothing(const Place& at) { PlantedLink(at, true); }

// The folder of the file made another user's in a shared folder (as /tmp is) in advance, so
// that the save would enter it: refused, naming the folder and its owner.
void MakeTheirFolderInASharedFolder(const Place& at) {
    ASSERT_EQ(::chmod(Parent(at.dir).c_str(), 01777), 0);
    ASSERT_EQ(::chmod(at.dir.c_str(), 0777), 0);
    ASSERT_EQ(::chown(at.dir.c_str(), kOtherUser, kOtherGroup), 0);
}

// A link to the old file that another user planted where a link of theirs must not be
// followed either: in their folder inside a shared folder, or in a sticky folder that its
// group may write. Refused as in a shared folder everyone may write.
void PlantedLinkWhere(const Place& at, const char* target, mode_t dirMode, bool theirFolder) {
    if (NeedsRoot(target)) return;
    if (theirFolder) MakeTheirFolderInASharedFolder(at);
    else ASSERT_EQ(::chmod(at.dir.c_str(), dirMode), 0);
    WriteText(at.Real(), at.saver.old);
    fs::create_symlink("../real/" + at.saver.fileName, at.path);
    ASSERT_EQ(::lchown(at.path.c_str(), kOtherUser, kOtherGroup), 0);
    const Names dirBefore = NamesIn(at.dir), realBefore = NamesIn(at.real);
    // Refused at their folder, or at the link.
    ExpectRefused(at, at.Save(), "belongs to another user (nobody)", dirBefore, realBefore,
                  theirFolder ? "\"" + at.dir + "\"" : "\"" + at.path + "\"");
    EXPECT_EQ(LinkText(at.path), "../real/" + at.saver.fileName);
    EXPECT_TRUE(ReadText(at.Real()) == at.saver.old) << "the link's target changed";
}
void PlantedLinkInTheirFolder(const Place& at) {
    PlantedLinkWhere(at, "a link another user planted in their folder inside a shared folder", 0, true);
}
void PlantedLinkInAGroupSharedFolder(const Place& at) {
    PlantedLinkWhere(at, "a link another user planted in a sticky folder its group may write", 01775, false);
}
void PlantedLinkInAGroupOnlyFolder(const Place& at) {
    PlantedLinkWhere(at, "a link another user planted in a sticky folder only its group may write", 01770, false);
}

// The file's folder, another user's made in advance in a shared folder: the save does not
// enter it, and the old file in it stays as it was.
void TheirFolderMadeInAdvance(const Place& at) {
    if (NeedsRoot("a folder another user made in advance in a shared folder")) return;
    WriteText(at.path, at.saver.old);
    MakeTheirFolderInASharedFolder(at);
    const Names dirBefore = NamesIn(at.dir), realBefore = NamesIn(at.real);
    ExpectRefused(at, at.Save(), "belongs to another user (nobody)", dirBefore, realBefore, "\"" + at.dir + "\"");
    EXPECT_TRUE(ReadText(at.path) == at.saver.old) << "the old file changed";
}

// The old file under two names: both hold the save, as one file with its mode.
void HardLinked(const Place& at) {
    WriteText(at.Real(), at.saver.old);
    ASSERT_EQ(::chmod(at.Real().c_str(), 0640), 0);
    ASSERT_EQ(::link(at.Real().c_str(), at.path.c_str()), 0);
    const Names dirBefore = NamesIn(at.dir), realBefore = NamesIn(at.real);
    const StatOf before(at.path);
    EXPECT_EQ(at.Save(), "");
    const StatOf after(at.path);
    EXPECT_EQ(after.st.st_ino, before.st.st_ino);
    EXPECT_EQ(after.st.st_nlink, 2u);
    EXPECT_EQ(after.Mode(), 0640u);
    EXPECT_TRUE(ReadText(at.Real()) == at.plain.overOld) << "the other name does not hold the save";
    EXPECT_EQ(NamesIn(at.dir), dirBefore);
    EXPECT_EQ(NamesIn(at.real), realBefore);
}

// The same on a full disk: the save fails and both names keep the old bytes.
void HardLinkedOnFullDisk(const Place& at) {
    WriteText(at.Real(), at.saver.old);
    ASSERT_EQ(::link(at.Real().c_str(), at.path.c_str()), 0);
    SaveOnFullDisk(at);
    EXPECT_EQ(StatOf(at.path).st.st_nlink, 2u);
}

// A file of another user, saved by root and by a user its group lets write it: it keeps its
// owner, group and mode.
void AnotherUsersFile(const Place& at) {
    if (NeedsRoot("another user's file")) return;
    ASSERT_EQ(::chmod(at.dir.c_str(), 0777), 0);
    struct Owner {
        bool byOtherUser;
        uid_t uid;
        gid_t gid;
    };
    for (const Owner owner : {Owner{false, kOtherUser, kOtherGroup}, Owner{true, 1, kOtherGroup}}) {
        SCOPED_TRACE(owner.byOtherUser ? "saved by a user of the file's group" : "saved by root");
        WriteText(at.path, at.saver.old);
        ASSERT_EQ(::chown(at.path.c_str(), owner.uid, owner.gid), 0);
        ASSERT_EQ(::chmod(at.path.c_str(), 0664), 0);
        const Names dirBefore = NamesIn(at.dir);
        EXPECT_EQ(owner.byOtherUser ? SaveAsOtherUser(at) : at.Save(), "");
        const StatOf after(at.path);
        EXPECT_EQ(after.st.st_uid, owner.uid);
        EXPECT_EQ(after.st.st_gid, owner.gid);
        EXPECT_EQ(after.Mode(), 0664u);
        EXPECT_TRUE(ReadText(at.path) == at.plain.overOld) << "the file does not hold the save";
        EXPECT_EQ(NamesIn(at.dir), dirBefore);
    }
}

// A read-only file in a folder the saver may write: refused as an open for writing refuses
// it; root, whom an open lets write it, saves it and it stays read-only.
void ReadOnlyFile(const Place& at) {
    ASSERT_EQ(::chmod(at.dir.c_str(), 0777), 0);
    WriteText(at.path, at.saver.old);
    if (CanActAsOtherUser()) {
        ASSERT_EQ(::chown(at.path.c_str(), kOtherUser, kOtherGroup), 0);
    }
    ASSERT_EQ(::chmod(at.path.c_str(), 0444), 0);
    const Names dirBefore = NamesIn(at.dir), realBefore = NamesIn(at.real);
    const std::string error = CanActAsOtherUser() ? SaveAsOtherUser(at) : at.Save();
    ExpectRefused(at, error, std::strerror(EACCES), dirBefore, realBefore);
    EXPECT_TRUE(ReadText(at.path) == at.saver.old) << "the old file changed";
    if (CanActAsOtherUser()) {
        EXPECT_EQ(at.Save(), "");
        EXPECT_TRUE(ReadText(at.path) == at.plain.overOld) << "root's save is not in the file";
        EXPECT_EQ(StatOf(at.path).Mode(), 0444u);
    }
}

// A file another user planted in a shared folder (as /tmp is), as the kernel's
// protected-regular rule has it: neither written nor replaced, not even by root; refused
// naming the file and its owner.
void PlantedFile(const Place& at) {
    if (NeedsRoot("a file another user planted in a shared folder")) return;
    ASSERT_EQ(::chmod(at.dir.c_str(), 01777), 0);
    WriteText(at.path, at.saver.old);
    ASSERT_EQ(::chown(at.path.c_str(), kOtherUser, kOtherGroup), 0);
    ASSERT_EQ(::chmod(at.path.c_str(), 0666), 0);
    const Names dirBefore = NamesIn(at.dir), realBefore = NamesIn(at.real);
    const StatOf before(at.path);
    ExpectRefused(at, at.Save(), "belongs to another user (nobody)", dirBefore, realBefore);
    EXPECT_TRUE(ReadText(at.path) == at.saver.old) << "the planted file changed";
    const StatOf after(at.path);
    EXPECT_EQ(after.st.st_ino, before.st.st_ino);
    EXPECT_EQ(after.st.st_uid, kOtherUser);
}

// A file with an ACL that keeps a user out and a note of the user's: the saved file keeps
// both.
bool attributesSkipped = false;
void FileWithAcl(const Place& at) {
    if (!KeepsAttributes(at.dir)) {
        attributesSkipped = true;
        return;
    }
    WriteText(at.path, at.saver.old);
    ASSERT_EQ(::chmod(at.path.c_str(), 0640), 0);
    ASSERT_TRUE(SetAttribute(at.path, kAccessAcl,
                             AclValue({{kAclUserObj, 6, kAclNoId},
                                       {kAclUser, 0, kOtherUser},
                                       {kAclGroupObj, 4, kAclNoId},
                                       {kAclMask, 4, kAclNoId},
                                       {kAclOther, 0, kAclNoId}})));
    ASSERT_TRUE(SetAttribute(at.path, "user.note", "kept"));
    const auto before = AttributesOf(at.path);
    const Names dirBefore = NamesIn(at.dir);
    EXPECT_EQ(at.Save(), "");
    EXPECT_TRUE(ReadText(at.path) == at.plain.overOld) << "the file does not hold the save";
    EXPECT_EQ(AttributesOf(at.path), before);
    EXPECT_EQ(StatOf(at.path).Mode(), 0640u);
    EXPECT_EQ(NamesIn(at.dir), dirBefore);
}

// The folder of the file, another user's in a folder everyone may write, swapped for a link
// to another folder of the saver's (real) just after the writer resolved the path for its
// write (a read before it has the file where it was): nothing is written there, and no
// temporary file is left there.
std::string swappedFolder;
void SwapForLinkToReal(const std::string&, platform::ResolvedPath::Access access) {
    if (swappedFolder.empty() || access != platform::ResolvedPath::Access::Write) return;
    const std::string folder = std::exchange(swappedFolder, std::string());
    EXPECT_EQ(::rename(folder.c_str(), (folder + ".away").c_str()), 0);
    EXPECT_EQ(::symlink("real", folder.c_str()), 0);
    if (CanActAsOtherUser()) {
        EXPECT_EQ(::lchown(folder.c_str(), kOtherUser, kOtherGroup), 0);
    }
}
void FolderSwappedForALink(const Place& at) {
    const std::string shared = Parent(at.dir);
    // Not sticky: the savers that make their folder first (address book, registry) would not
    // take another user's folder in a sticky one.
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(at.dir.c_str(), 0777), 0);
    if (CanActAsOtherUser()) {
        ASSERT_EQ(::chown(at.dir.c_str(), kOtherUser, kOtherGroup), 0);
    }
    WriteText(at.path, at.saver.old);
    // As long as the old file, so that a writer that patches the file it reads by name after
    // the swap would take it and keep its bytes where it patches nothing.
    const std::string kMark = "SWAPPED-IN-FILE!";
    std::string swappedIn;
    while (swappedIn.size() < at.saver.old.size()) swappedIn += kMark;
    WriteText(at.Real(), swappedIn);
    const Names realBefore = NamesIn(at.real);
    const SaveTo save = at.saver.prepare();
    platform::SetResolvedHook(SwapForLinkToReal);
    swappedFolder = at.dir;
    const std::string error = save(at.path);
    platform::SetResolvedHook(nullptr);
    EXPECT_TRUE(swappedFolder.empty()) << "the save resolved no path";
    swappedFolder.clear();
    EXPECT_TRUE(ReadText(at.Real()) == swappedIn) << "the swapped-in folder's file changed";
    EXPECT_EQ(NamesIn(at.real), realBefore);
    // Saved where the path led when it was resolved; a writer that patches the file it reads
    // reads it there too, and no byte of the swapped-in folder's file reaches the saved one.
    EXPECT_EQ(error, "");
    const Bytes saved = ReadText(at.dir + ".away/" + at.saver.fileName);
    EXPECT_TRUE(saved == at.plain.overOld) << "the save is elsewhere";
    EXPECT_EQ(saved.find(kMark), std::string::npos) << "the swapped-in folder's file reached the save";
    ::chmod(shared.c_str(), 0755);
}

void LinkLoop(const Place& at) {
    fs::create_symlink("loop.lnk", at.path);
    fs::create_symlink(at.saver.fileName, at.dir + "/loop.lnk");
    const Names dirBefore = NamesIn(at.dir), realBefore = NamesIn(at.real);
    ExpectRefused(at, at.Save(), std::strerror(ELOOP), dirBefore, realBefore);
    EXPECT_EQ(LinkText(at.path), "loop.lnk");
}

// ---- new files, mounts and running saves

// The rows that mount where this process may not (no mount namespace): named at the end.
bool Unmountable(const char* target, const std::string& report) {
    if (!NoMountNamespace(report)) return false;
    skippedTargets.insert(std::string(target) + " " + report);
    return true;
}

// Saves a new file where the saver makes one, then over an old file of mode 0640: "" when the
// new file has what an open that creates it gives it there and the old one kept its
// permissions, else what differed. Run where the save is made.
std::string NewAndReplacedPermissions(const Place& at) {
    std::string report;
    if (at.plain.fresh) {
        const std::string error = at.Save();
        const std::string saved = PermissionsOf(at.path), opened = NewFilePermissionsIn(at.dir);
        if (!error.empty()) report += "new file: " + error + "\n";
        if (error.empty() && saved != opened) report += "new file: " + saved + ", an open gives " + opened + "\n";
        fs::remove(at.path);
    }
    WriteText(at.path, at.saver.old);
    ::chmod(at.path.c_str(), 0640);
    const std::string before = PermissionsOf(at.path);
    const std::string error = at.Save();
    if (!error.empty()) report += "over a file: " + error + "\n";
    if (error.empty() && PermissionsOf(at.path) != before)
        report += "over a file: " + PermissionsOf(at.path) + ", it was " + before + "\n";
    if (error.empty() && ReadText(at.path) != at.plain.overOld) report += "over a file: the save is not in it\n";
    return report;
}

// In a folder whose default ACL lets one more user write and everyone else do nothing.
void UnderADefaultAcl(const Place& at) {
    if (!KeepsAttributes(at.dir)) {
        attributesSkipped = true;
        return;
    }
    ASSERT_TRUE(SetAttribute(at.dir, kDefaultAcl, DefaultAclSharingWith(kOtherUser)));
    EXPECT_EQ(NewAndReplacedPermissions(at), "");
    EXPECT_EQ(NamesIn(at.dir), Names{at.saver.fileName});
}

// Without /proc (a chroot, a sandbox), by a user whose umask is 077.
void WithoutProcAndUmask077(const Place& at) {
    if (NeedsRoot("no /proc")) return;
    const std::string report = WithoutProc([&] {
        ::umask(077);
        return NewAndReplacedPermissions(at);
    });
    if (Unmountable("no /proc", report)) return;
    EXPECT_EQ(report, "");
    EXPECT_EQ(NamesIn(at.dir), Names{at.saver.fileName});
}

// A file bind-mounted over the path, which no rename replaces, in a folder that is
// read-only or not: the mounted file takes the save, what it covers keeps its bytes, nothing
// is left beside it.
void BindMountedFileIn(const Place& at, bool readOnlyFolder) {
    const char* what = readOnlyFolder ? "a bind-mounted file in a read-only folder" : "a bind-mounted file";
    if (NeedsRoot(what)) return;
    WriteText(at.path, "covered");
    WriteText(at.Real(), at.saver.old);
    const std::string report = InOwnMountNamespace([&]() -> std::string {
        if (readOnlyFolder && (::mount(at.dir.c_str(), at.dir.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                               ::mount(nullptr, at.dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0))
            return kNoMountNamespace + std::string("cannot make a folder read-only, ") + std::strerror(errno) + ")";
        if (::mount(at.Real().c_str(), at.path.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return kNoMountNamespace + std::string("cannot bind-mount a file, ") + std::strerror(errno) + ")";
        return at.Save();
    });
    if (Unmountable(what, report)) return;
    EXPECT_EQ(report, "");
    EXPECT_TRUE(ReadText(at.Real()) == at.plain.overOld) << "the mounted file does not hold the save";
    EXPECT_EQ(ReadText(at.path), "covered");
    EXPECT_EQ(NamesIn(at.dir), Names{at.saver.fileName});
    EXPECT_EQ(NamesIn(at.real), Names{at.saver.fileName});
}
void BindMountedFile(const Place& at) { BindMountedFileIn(at, false); }
void BindMountedFileInAReadOnlyFolder(const Place& at) { BindMountedFileIn(at, true); }

// Another save of the file running meanwhile, in another PID namespace (a container sharing
// the folder), whose process id names no process here: its temporary file stays while it
// runs, and goes with the next save once it has ended.
void RunningSaveOfAnotherPidNamespace(const Place& at) {
    WriteText(at.path, at.saver.old);
    PausedWriter running(SaveStoppedWhileWriting(at.path));
    ASSERT_TRUE(running.Stopped());
    const std::string live = running.RenameEntryAsInAnotherPidNamespace(at.dir, "." + at.saver.fileName + ".saving-");
    ASSERT_NE(live, "");
    EXPECT_EQ(at.Save(), "");
    EXPECT_TRUE(ReadText(at.path) == at.plain.overOld) << "the file does not hold the save";
    EXPECT_EQ(NamesIn(at.dir), (Names{at.saver.fileName, live}));
    running.Finish();
    WriteText(at.path, at.saver.old);  // so that the next save writes
    EXPECT_EQ(at.Save(), "");
    EXPECT_EQ(NamesIn(at.dir), Names{at.saver.fileName});
}

// ---- another program's lock on the file: the old file has a second name, so that every
// writer writes it in place or under its lock, and waits for that lock.

void LinkedOldFile(const Place& at) {
    WriteText(at.path, at.saver.old);
    ASSERT_EQ(::link(at.path.c_str(), at.Real().c_str()), 0);
}

// Another program that holds the file's lock and then saves it as careful programs do: a new
// file written beside it and renamed over its name, then the old lock let go.
class LockingSaver {
public:
    explicit LockingSaver(const std::string& path) : path_(path), fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0;
    }
    ~LockingSaver() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Held() const { return held_; }
    void SaveOver(const Bytes& bytes) {
        const std::string fresh = Parent(path_) + "/other-program.tmp";
        WriteText(fresh, bytes);
        EXPECT_EQ(::rename(fresh.c_str(), path_.c_str()), 0);
        ::close(fd_);
        fd_ = -1;
    }

private:
    std::string path_;
    int fd_;
    bool held_ = false;
};

// Another program holds the file's lock while the save starts, and meanwhile puts a new file
// (the same old bytes) in its place: the save waits for the lock and goes to the file that
// has the name now, never into the one only the second name still leads to.
void HeldLockAndARenameDuringTheWait(const Place& at) {
    LinkedOldFile(at);
    LockingSaver other(at.path);
    ASSERT_TRUE(other.Held());
    const SaveTo save = at.saver.prepare();
    const uint64_t before = platform::FileLockWaitsStarted();
    std::future<std::string> saved = std::async(std::launch::async, [&] { return save(at.path); });
    EXPECT_TRUE(testsupport::WaitUntil([&] { return platform::FileLockWaitsStarted() > before; }))
        << "the save does not wait for the file's lock";
    other.SaveOver(at.saver.old);
    EXPECT_EQ(saved.get(), "");
    EXPECT_TRUE(ReadText(at.path) == at.plain.overOld) << "the file the name leads to does not hold the save";
    EXPECT_TRUE(ReadText(at.Real()) == at.saver.old) << "the save went into the file the name led to before";
    EXPECT_EQ(NamesIn(at.dir), Names{at.saver.fileName});
}

// Lock waits are stopped until the object goes, as a termination signal stops them.
struct TerminationStopsLockWaits {
    TerminationStopsLockWaits() { platform::CancelFileLockWaits(); }
    ~TerminationStopsLockWaits() { platform::ResumeFileLockWaits(); }
};

// A file another program keeps locked, which a wait of the program's close found in use
// already: refused at once as in use, naming the file, without a second wait; likewise after
// a termination signal. Both names keep the old bytes.
void InUseDuringACloseAndAfterATermination(const Place& at) {
    LinkedOldFile(at);
    const LockingProcess holder(at.path);
    ASSERT_TRUE(holder.Held());
    const SaveTo save = at.saver.prepare();
    const auto refusedInUse = [&](const char* when) {
        SCOPED_TRACE(when);
        const uint64_t before = platform::FileLockWaitsStarted();
        const std::string error = save(at.path);
        EXPECT_EQ(platform::FileLockWaitsStarted(), before) << "a lock wait started";
        ASSERT_NE(error, "") << "reported as saved";
        if (error != kNotSaved) {
            EXPECT_NE(error.find(at.saver.fileName), std::string::npos) << error;
            EXPECT_NE(error.find("It is in use by another program."), std::string::npos) << error;
        }
    };
    {
        const platform::OneWaitPerFile closing;
        EXPECT_TRUE(platform::FileLock(at.path, std::chrono::milliseconds(10)).Busy());  // the close's one wait
        refusedInUse("during the close");
    }
    {
        const TerminationStopsLockWaits terminated;
        refusedInUse("after a termination signal");
    }
    EXPECT_TRUE(ReadText(at.path) == at.saver.old) << "the old file changed";
    EXPECT_TRUE(ReadText(at.Real()) == at.saver.old) << "the old file changed";
}

struct HostileTarget {
    const char* what;
    void (*run)(const Place&);
};

const HostileTarget kHostileTargets[] = {
    {"a chain of relative links to a file", LinkChainToFile},
    {"a link that points nowhere", DanglingLink},
    {"a link to a device", LinkToDevice},
    {"a FIFO", Fifo},
    {"a link to a FIFO", LinkToFifo},
    {"a folder", Folder},
    {"a file in a read-only folder", ReadOnly},
    {"a file on a full disk", FullDisk},
    {"a link another user planted in a shared folder", PlantedLinkToFile},
    {"a link another user planted in a shared folder that points nowhere", PlantedLinkToNothing},
    {"a link another user planted in their folder inside a shared folder", PlantedLinkInTheirFolder},
    {"a link another user planted in a sticky folder its group may write", PlantedLinkInAGroupSharedFolder},
    {"a link another user planted in a sticky folder only its group may write", PlantedLinkInAGroupOnlyFolder},
    {"a folder another user made in advance in a shared folder", TheirFolderMadeInAdvance},
    {"a hard-linked file", HardLinked},
    {"a hard-linked file on a full disk", HardLinkedOnFullDisk},
    // new files, mounts and running saves
    {"a folder with a default ACL", UnderADefaultAcl},
    {"no /proc, umask 077", WithoutProcAndUmask077},
    {"a bind-mounted file", BindMountedFile},
    {"a bind-mounted file in a read-only folder", BindMountedFileInAReadOnlyFolder},
    {"a running save of another PID namespace", RunningSaveOfAnotherPidNamespace},
    {"another user's file", AnotherUsersFile},
    {"a read-only file", ReadOnlyFile},
    {"a loop of links", LinkLoop},
    {"a file another user planted in a shared folder", PlantedFile},
    {"a file with an ACL and an extended attribute", FileWithAcl},
    {"a folder on the way swapped for a link after the check", FolderSwappedForALink},
    {"a held lock and a rename during the wait", HeldLockAndARenameDuringTheWait},
    {"a file in use during a close and after a termination signal", InUseDuringACloseAndAfterATermination},
};

// ---- the writers that make a file or a folder of their own (not a document's save) where
// a user, a setting or a received file says

// What a writer tells of a failure: nothing (it goes on without the entry, and must only
// make nothing elsewhere), that it failed, or the path and why.
enum class Reports { kNothing, kFailure, kReason };

// One such writer: it makes the entry path (a file, or a folder with its missing parents)
// and gives its error, "" when it made it.
struct EntryWriter {
    const char* what;
    const char* name;  // of the entry it makes (a folder writer: of the first folder it makes)
    bool folder;
    std::function<std::string(const std::string& path)> make;
    Reports reports;
};

// The print to a PDF file and its pages, which a Qt application draws.
std::string PrintToFile(const std::string& path) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::Application::Instance();
    return Catching([&] {
        platform::PrintSettings settings;
        settings.outputFile = path;
        settings.resolution = 72;
        platform::PrintJob job(settings);
        job.StartPage();
        job.EndPage();
        job.EndDoc();
    });
}

std::vector<EntryWriter> EntryWriters() {
    const std::string font = std::string(LEDSUITE_SOURCE_DIR) + "/fuzz/corpus/qvf/font.qvf";
    const auto registryIn = [](const std::string& folder, const std::function<void()>& work) {
        testsupport::ScopedEnvironment registry("LEDSUITE_REGISTRY_DIR", folder);
        return Catching(work);
    };
    return {
        {"print to a PDF file", "printed.pdf", false, PrintToFile, Reports::kReason},
        {"a folder made by ForceDirectories", "made", true,
         [](const std::string& path) { return Saving(platform::ForceDirectories(path)); },
         Reports::kFailure},
        {"the registry store's folder", "registry", true,
         [=](const std::string& path) {
             return registryIn(path, [] {
                 platform::Registry registry;
                 if (!registry.OpenKey("\\Saved", true)) throw std::runtime_error(kNotSaved);
                 registry.WriteString("Value", "new");
             });
         },
         Reports::kFailure},
        {"the address book's folder", "book", true,
         [](const std::string& path) { return Catching([&] { TAddressBook().SaveToFile(path + "/signs.dat"); }); },
         Reports::kReason},
        {"the TCP box credential", "TcpBoxCredential", false,
         [=](const std::string& path) {
             return registryIn(Parent(path), [&] {
                 EXPECT_EQ(TcpBoxCredentialPath(), path);
                 SetTcpBoxCredential("dXNlcjpwYXNz");
             });
         },
         Reports::kReason},
        {"the font list's folder", "fonts", true,
         [](const std::string& path) { return Catching([&] { TInstallFontList(path + "/").Save(); }); }, Reports::kReason},
        {"a font copied into the font folder", "font.qvf", false,
         [=](const std::string& path) { return Catching([&] { TInstallFontList(Parent(path) + "/").Add(font); }); },
         Reports::kReason},
        {"the font installer's folder", "fonts", true,
         [](const std::string& path) {
             TempDir registry;
             testsupport::ScopedEnvironment registryFolder("LEDSUITE_REGISTRY_DIR", registry.Path());
             return TWindowsFontInstaller::Install({}, "", path + "/").Error;
         },
         Reports::kFailure},
        {"the desktop's file type folders", "share", true,
         [](const std::string& path) {
             return Saving(!TDesktopFileTypes(path + "/", "").WriteFiles("/usr/bin/kvtsoft").empty());
         },
         Reports::kFailure},
        {"the configuration tool's language folder", "data", true,
         [](const std::string& path) {
             configtool::LanguageTexts(configtool::ToolFolders{path + "/program/", path + "/"}).SelectLanguageFile("");
             return std::string();
         },
         Reports::kNothing},
        {"the configuration tool's data folder", "data", true,
         [](const std::string& path) {
             const configtool::ToolFolders folders{Parent(path) + "/program/", path + "/"};
             configtool::LanguageTexts language(folders);
             return configtool::SettingsFiles(folders).InitSettingsPaths(language).dataFolderRefusal;
         },
         Reports::kReason},
        {"the desktop's settings folder", "config", true,
         [](const std::string& path) {
             TempDir share;
             return TDesktopFileTypes(share.Path(), path + "/").Register("/usr/bin/kvtsoft");
         },
         Reports::kReason},
    };
}

// The shared folder (as /tmp is) where the writer makes its entry, and another folder of the
// saver's that holds what a planted link would lead to.
struct EntryPlace {
    explicit EntryPlace(const EntryWriter& writer)
        : shared(folder / "shared"), real(folder / "real"), path(shared + "/" + writer.name),
          target(real + "/" + writer.name) {
        ::chmod(folder.Path().c_str(), 0755);
        fs::create_directory(shared);
        fs::create_directory(real);
        ::chmod(shared.c_str(), 01777);
    }
    TempDir folder;
    std::string shared, real, path, target;
};

// What a planted link leads to: a private file, or a folder of the saver's, and how it stays.
void MakeTarget(const EntryWriter& writer, const std::string& target) {
    if (writer.folder) {
        fs::create_directory(target);
        return;
    }
    WriteText(target, "private");
    ::chmod(target.c_str(), 0600);
}
void ExpectTargetUntouched(const EntryWriter& writer, const std::string& target) {
    if (writer.folder) {
        EXPECT_TRUE(fs::is_empty(target)) << "something was made in the link's target";
        return;
    }
    EXPECT_EQ(ReadText(target), "private");
    EXPECT_EQ(StatOf(target).Mode(), 0600u);
}

}  // namespace

// What another user planted where a writer would make its file or its folders: a link (to a
// file of the saver's, or to a folder in which the writer would make its folders) in a shared
// folder, in their folder inside a shared folder, or in a sticky folder its group may write;
// or their folder, made in advance where the writer makes its entry.
struct Planted {
    const char* what;
    mode_t sharedMode;
    bool inTheirFolder;  // the link lies in a folder of the other user's inside the shared one
    bool folderOnly;     // no link: their folder, where the writer makes its entry
};
const Planted kPlanted[] = {
    {"a link in a shared folder", 01777, false, false},
    {"a link in their folder inside a shared folder", 01777, true, false},
    {"a link in a sticky folder its group may write", 01775, false, false},
    {"a link in a sticky folder only its group may write", 01770, false, false},
    {"their folder made in advance in a shared folder", 01777, false, true},
};

// Where a writer would make its file or its folders, another user planted a link or their
// own folder (kPlanted): refused, naming the link or the folder and that it belongs to another
// user; the link stays, what it leads to is untouched and nothing is made in their folder.
// Each writer makes its entry on a plain path first, so that a refusal tells the plant apart.
TEST(SavedFiles, WritersOfTheirOwnFilesAndFoldersRefuseWhatAnotherUserPlanted) {
    if (!CanActAsOtherUser()) GTEST_SKIP() << "only root can plant another user's link";
    for (const EntryWriter& writer : EntryWriters()) {
        SCOPED_TRACE(writer.what);
        {
            const EntryPlace plain(writer);
            const std::string made = writer.folder ? plain.path + "/made" : plain.path;
            EXPECT_EQ(writer.make(made), "");
            EXPECT_TRUE(writer.folder ? StatOf(made).Is(S_IFDIR) : StatOf(made).Is(S_IFREG))
                << "the writer made nothing on a plain path";
        }
        for (const Planted& planted : kPlanted) {
            SCOPED_TRACE(planted.what);
            const EntryPlace at(writer);
            ASSERT_EQ(::chmod(at.shared.c_str(), planted.sharedMode), 0);
            // Their folder: the one the link lies in, or the one made in advance.
            const std::string theirs = planted.folderOnly && writer.folder ? at.path : at.shared + "/sub";
            const bool inTheirs = planted.inTheirFolder || planted.folderOnly;
            if (inTheirs) {
                fs::create_directory(theirs);
                ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
                ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherGroup), 0);
            }
            std::string path = inTheirs && theirs != at.path ? theirs + "/" + writer.name : at.path;
            if (!planted.folderOnly) {
                MakeTarget(writer, at.target);
                fs::create_symlink(at.target, path);
                ASSERT_EQ(::lchown(path.c_str(), kOtherUser, kOtherGroup), 0);
            }
            const std::string named = planted.inTheirFolder || planted.folderOnly ? theirs : path;
            const std::string error = writer.make(writer.folder ? path + "/made" : path);
            if (writer.reports == Reports::kReason) {
                EXPECT_NE(error.find("\"" + named + "\""), std::string::npos) << error;
                EXPECT_NE(error.find("belongs to another user (nobody)"), std::string::npos) << error;
            } else if (writer.reports == Reports::kFailure) {
                EXPECT_NE(error, "") << "reported as made";
            }
            if (planted.folderOnly) {
                EXPECT_TRUE(fs::is_empty(theirs)) << "something was made in their folder";
                continue;
            }
            EXPECT_EQ(LinkText(path), at.target);
            ExpectTargetUntouched(writer, at.target);
        }
    }
}

// The folder the writer makes its file in, another user's in a shared folder, swapped for a
// link to a folder of the saver's just after the writer resolved the path: nothing is written
// there, and the file is made where the path led when it was resolved. (The folder writers
// make each part by descriptors from the one before, which the platform tests swap.)
TEST(SavedFiles, WritersOfTheirOwnFilesWriteWhereThePathWasResolved) {
    for (const EntryWriter& writer : EntryWriters()) {
        if (writer.folder) continue;
        SCOPED_TRACE(writer.what);
        const EntryPlace at(writer);
        // Beside real, in a folder everyone may write, as the link the swap leaves names it.
        const std::string dir = at.folder / "dir";
        // Not sticky: these writers make their folder first, and would not take another
        // user's folder in a sticky one.
        ASSERT_EQ(::chmod(at.folder.Path().c_str(), 0777), 0);
        fs::create_directory(dir);
        ::chmod(dir.c_str(), 0777);
        if (CanActAsOtherUser()) {
            ASSERT_EQ(::chown(dir.c_str(), kOtherUser, kOtherGroup), 0);
        }
        MakeTarget(writer, at.target);
        platform::SetResolvedHook(SwapForLinkToReal);
        swappedFolder = dir;
        const std::string error = writer.make(dir + "/" + writer.name);
        platform::SetResolvedHook(nullptr);
        EXPECT_TRUE(swappedFolder.empty()) << "the writer resolved no path";
        swappedFolder.clear();
        EXPECT_EQ(error, "");
        ExpectTargetUntouched(writer, at.target);
        EXPECT_EQ(NamesIn(at.real), Names{writer.name});
        EXPECT_TRUE(StatOf(dir + ".away/" + writer.name).Is(S_IFREG)) << "the file is elsewhere";
    }
}

// On a full disk a writer of its own file fails and the file keeps its bytes; one that tells
// why names the file and the system's reason. Nothing is left beside the file.
TEST(SavedFiles, WritersOfTheirOwnFilesOnAFullDiskKeepTheOldFile) {
    for (const EntryWriter& writer : EntryWriters()) {
        if (writer.folder) continue;
        SCOPED_TRACE(writer.what);
        const EntryPlace at(writer);
        WriteText(at.path, "old bytes\n");
        const Names before = NamesIn(at.shared);
        std::string error;
        {
            const testsupport::FullDisk full(1);
            error = writer.make(at.path);
        }
        if (writer.reports == Reports::kReason) {
            EXPECT_NE(error.find("\"" + at.path + "\""), std::string::npos) << error;
            EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
        } else if (writer.reports == Reports::kFailure) {
            EXPECT_NE(error, "") << "reported as made";
        }
        EXPECT_EQ(ReadText(at.path), "old bytes\n");
        EXPECT_EQ(NamesIn(at.shared), before);
    }
}

// A writer of its own file gives a new file what an open that creates it gives it there,
// never more: in a folder whose default ACL lets one more user write and everyone else do
// nothing, and without /proc with umask 077. The TCP box credential is private: it gets what
// an open with mode 0600 gives.
TEST(SavedFiles, WritersOfTheirOwnFilesGiveANewFileWhatAnOpenGives) {
    struct Case {
        const char* what;
        bool defaultAcl;
    };
    for (const Case c : {Case{"a folder with a default ACL", true}, Case{"no /proc, umask 077", false}}) {
        for (const EntryWriter& writer : EntryWriters()) {
            if (writer.folder) continue;
            SCOPED_TRACE(std::string(c.what) + ", " + writer.what);
            TempDir folder;
            if (c.defaultAcl && !KeepsAttributes(folder.Path())) GTEST_SKIP() << "the file system keeps no ACLs";
            if (!c.defaultAcl && !CanActAsOtherUser()) GTEST_SKIP() << "only root can mount an empty /proc of its own";
            if (c.defaultAcl) {
                ASSERT_TRUE(SetAttribute(folder.Path(), kDefaultAcl, DefaultAclSharingWith(kOtherUser)));
            }
            const std::string path = folder / writer.name;
            const mode_t mode = std::string(writer.what) == "the TCP box credential" ? 0600 : 0666;
            const auto make = [&]() -> std::string {
                const std::string error = writer.make(path);
                if (!error.empty()) return error;
                const std::string made = PermissionsOf(path), opened = NewFilePermissionsIn(folder.Path(), mode);
                return made == opened ? "" : "made: " + made + "; an open gives: " + opened;
            };
            const std::string report = c.defaultAcl ? make() : WithoutProc([&] {
                ::umask(077);
                return make();
            });
            if (NoMountNamespace(report)) GTEST_SKIP() << report;
            EXPECT_EQ(report, "");
        }
    }
}

// Where a writer makes its folder, another user made it in advance in a shared folder, with
// a link of theirs in it where the writer's next folder goes, to a private folder of the
// saver's: the writer is refused and says so as its row says it reports (that the refused
// folder stops what depends on it), makes nothing in that user's folder, and nothing through
// the link.
TEST(SavedFiles, WritersOfTheirOwnFoldersStopAtAFolderAnotherUserMadeInAdvance) {
    if (!CanActAsOtherUser()) GTEST_SKIP() << "only root can make another user's folder";
    for (const EntryWriter& writer : EntryWriters()) {
        if (!writer.folder) continue;
        SCOPED_TRACE(writer.what);
        const EntryPlace at(writer);
        ASSERT_EQ(::mkdir(at.path.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(at.path.c_str(), 0777), 0);
        ASSERT_EQ(::chown(at.path.c_str(), kOtherUser, kOtherGroup), 0);
        ASSERT_EQ(::chmod(at.real.c_str(), 0700), 0);
        MakeTarget(writer, at.target);
        fs::create_symlink(at.target, at.path + "/made");
        ASSERT_EQ(::lchown((at.path + "/made").c_str(), kOtherUser, kOtherGroup), 0);
        const std::string error = writer.make(at.path + "/made");
        if (writer.reports == Reports::kReason) {
            EXPECT_NE(error.find("\"" + at.path), std::string::npos) << error;
            EXPECT_NE(error.find("belongs to another user (nobody)"), std::string::npos) << error;
        } else if (writer.reports == Reports::kFailure) {
            EXPECT_NE(error, "") << "reported as made";
        }
        EXPECT_EQ(NamesIn(at.path), Names{"made"}) << "made in the other user's folder";
        ExpectTargetUntouched(writer, at.target);
    }
}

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

TEST(SavedFiles, HostileTargetsAreWrittenThroughOrRefused) {
    for (const TargetSaver& saver : TargetSavers()) {
        SCOPED_TRACE(saver.what);
        PlainSaves plain;
        {
            TempDir scratch;
            const std::string path = scratch / saver.fileName;
            WriteText(path, saver.old);
            ASSERT_EQ(saver.prepare()(path), "");
            plain.overOld = ReadText(path);
            ASSERT_FALSE(plain.overOld == saver.old) << "the save does not change the file";
            fs::remove(path);
            if (saver.prepare()(path).empty()) plain.fresh = ReadText(path);
        }
        for (const HostileTarget& target : kHostileTargets) {
            SCOPED_TRACE(target.what);
            TempDir folder;
            ::chmod(folder.Path().c_str(), 0755);  // for the saves of another user
            const Place at{saver, plain, folder / "dir", folder / "real", folder / ("dir/" + saver.fileName)};
            fs::create_directory(at.dir);
            fs::create_directory(at.real);
            target.run(at);
        }
    }
    if (attributesSkipped) std::printf("Skipped the ACL: the file system keeps no extended attributes.\n");
    if (readOnlySkipped)
        std::printf("Skipped the read-only folder: this process may neither mount nor is it stopped by permissions.\n");
    for (const std::string& target : skippedTargets) std::printf("Skipped %s: it needs root.\n", target.c_str());
}
