// Every reader of a path that a user or a file names, tried against what is no regular file:
// a FIFO without a writer (which would hold a reader for ever), a link to one, a device, a
// link to one, a folder and a socket. Each is refused at once with an error that names the
// path and says what lies there, and a regular file of the reader's kind still reads.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "configtool/core/sheet_table.h"
#include "configtool/core/tests/workbook_writer.h"
#include "configtool/pages/card_transactions.h"
#include "configtool/shell/table_file.h"
#include "platform/com/activation.h"
#include "platform/core/exception.h"
#include "platform/core/profile_ini.h"
#include "platform/core/resolved_path.h"
#include "platform/core/stream.h"
#include "platform/core/tests/other_user.h"
#include "platform/core/tests/temp_dir.h"
#include "platform/gdi/bmp_file.h"
#include "platform/gdi/jpeg_file.h"
#include "platform/ui/skin_picture.h"
#include "signsoft/comm/disk_image.h"
#include "signsoft/comm/font_list.h"
#include "signsoft/editors/animation.h"
#include "signsoft/jobs/address_book.h"
#include "signsoft/jobs/sign_file_checks.h"
#include "signsoft/pictures/gif89a.h"
#include "signsoft/pictures/picture_file.h"
#include "signsoft/pictures/png_image.h"
#include "signsoft/schedule/rdf_schedule.h"
#include "signsoft/schedule/rdf_sources.h"
#include "signsoft/shell/install_font_list.h"
#include "signsoft/shell/install_os_dlg.h"
#include "signsoft/shell/tests/sign_font_fixtures.h"
#include "signsoft/editors/image_tools.h"
#include "signsoft/sign/sign_font.h"
#include "signsoft/text/qvt_file.h"
#include "testsupport/scoped_environment.h"
#include "testsupport/unwaited_read.h"

namespace fs = std::filesystem;

// Named: the folder's tests are built together in one unit.
namespace readfiles {

// One reader: it reads the file at path (in folder, under the name it reads) and raises its
// failure.
struct Reader {
    const char* what;
    std::string fileName;  // the name the reader reads, in the folder it is given
    // A file of its kind; none where its own tests read one (a library to load).
    std::function<void(const std::string& path)> makeGood;
    std::function<void(const std::string& folder, const std::string& path)> read;
    // Its failure names the file and what lies there; the others (the schedule's store of
    // sources, whose window reads the file first, and the settings, where a missing value
    // keeps its default) only tell that they did not read.
    bool explains = true;
    // It opens only what its walk of the path admitted. A library to load is checked, then
    // loaded by its name: whoever may swap that name may replace the library itself.
    bool opensWhatWasChecked = true;
};

platform::Bitmap Picture() {
    platform::Bitmap picture = MakeSignBitmap(4, 3);
    picture.SetPixel(1, 1, 0x0000FF);
    return picture;
}

std::vector<Reader> Readers() {
    const auto message = [](const std::string& path) {
        TQVEditModel model;
        qvt::SaveToFile(model, path);
    };
    const auto schedule = [](const std::string& path) {
        TRdfSchedule schedule;
        schedule.SaveToFile(path);
    };
    const auto gif = [](const std::string& path) { SaveGifFile(path, Picture()); };
    const auto png = [](const std::string& path) { SavePngFile(path, Picture()); };
    const auto bmp = [](const std::string& path) { platform::BmpFile::Save(path, Picture()); };
    const auto jpeg = [](const std::string& path) { platform::JpegFile::Save(path, Picture()); };
    const auto text = [](const std::string& content) {
        return [content](const std::string& path) { platform::WriteFileAtomically(path, content.data(), content.size()); };
    };
    const auto font = [](const std::string& path) { shelltest::WriteSignFont(path, "SF7"); };
    return {
        {"message (.qvt)", "m.qvt", message,
         [](const std::string&, const std::string& path) {
             TQVEditModel model;
             qvt::LoadFromFile(model, path);
         }},
        {"schedule (.rdf)", "s.rdf", schedule,
         [](const std::string&, const std::string& path) {
             TRdfSchedule().LoadFromFile(path);
         }},
        {"GIF picture", "p.gif", gif,
         [](const std::string&, const std::string& path) {
             TGif89a reader;
             if (!reader.LoadFromFile(path)) throw std::runtime_error(reader.FileFailure());
         }},
        {"animation", "a.gif", gif,
         [](const std::string&, const std::string& path) {
             TAnimation().LoadFromGif(path);
         }},
        {"PNG picture", "p.png", png,
         [](const std::string&, const std::string& path) { TPngImage().LoadFromFile(path); }},
        {"BMP picture", "p.bmp", bmp,
         [](const std::string&, const std::string& path) { platform::BmpFile::Load(path); }},
        {"JPEG picture", "p.jpg", jpeg,
         [](const std::string&, const std::string& path) { platform::JpegFile::Load(path); }},
        {"picture of any kind", "p.png", png,
         [](const std::string&, const std::string& path) { LoadStillPicture(path); }},
        {"schedule source", "src.png", png,
         [](const std::string&, const std::string& path) {
             TRdfSources sources;
             if (sources.AddFile(path, false) < 0) throw std::runtime_error("(not added)");
         },
         false},
        {"address book", "book.dat", [](const std::string& path) { TAddressBook().SaveToFile(path); },
         [](const std::string&, const std::string& path) {
             TAddressBook().LoadFromFile(path);
         }},
        {"sign font", "SF7.qvf", font,
         [](const std::string&, const std::string& path) {
             TQVSignFont reader;
             if (!reader.LoadFromFile(path))
                 throw std::runtime_error(reader.ErrorText().empty() ? "(not a font)" : reader.ErrorText());
         }},
        {"firmware or a file to send", "os.sys", text("firmware"),
         [](const std::string&, const std::string& path) { ReadLocalSignFile(path); }},
        {"firmware file of the install dialog", "os.sys", text("QVOS v1.40 and more"),
         [](const std::string&, const std::string& path) {
             std::string error;
             TInstallOSDlg::CheckFirmwareFile(path, error);
             // Only the reading counts here, not whether the bytes are firmware.
             if (error.find(path) != std::string::npos || error.find("Cannot") != std::string::npos)
                 throw std::runtime_error(error);
         }},
        {"firmware put in the disk image", "os.sys", text("firmware"),
         [](const std::string& folder, const std::string& path) {
             TQVFileManager image(folder + "/none.ini", folder + "/");
             image.AddFile(path, "os.sys");
         }},
        {"font list of the install", "fontlist.txt", text("SF7\r\n"),
         [](const std::string& folder, const std::string&) {
             ReadFontList(folder + "/");
         }},
        {"font list of the font dialog", "fontlist.txt", text("SF7\r\n"),
         [](const std::string& folder, const std::string&) {
             TInstallFontList(folder + "/").Load();
         }},
        {"font file added in the font dialog", "SF7.qvf", font,
         [](const std::string& folder, const std::string& path) {
             fs::create_directories(folder + "/fonts");
             TInstallFontList(folder + "/fonts/").Add(path);
         }},
        {"table file of the table editors", "t.gct", text("1,2,3"),
         [](const std::string&, const std::string& path) {
             std::string failure;
             if (!configtool::ReadTableFileText(path, failure)) throw std::runtime_error(failure);
         }},
        {"page file of Send Page", "page.bin", text("page"),
         [](const std::string&, const std::string& path) {
             std::vector<uint8_t> bytes;
             std::string failure;
             if (!configtool::CardTransactions::ReadPageFile(path, bytes, failure))
                 throw std::runtime_error(failure.empty() ? "(not read)" : failure);
         }},
        {"module table workbook", "ModuleParam.xls",
         [](const std::string& path) { ASSERT_TRUE(cfgtest::WriteWorkbook(path, {{"Sheet1", {{"code"}, {"A1"}}}})); },
         [](const std::string&, const std::string& path) {
             configtool::SheetTable sheet;
             if (!sheet.Read(path, "Sheet1")) throw std::runtime_error(sheet.Error());
         }},
        {"skin picture", "skin.png", png,
         [](const std::string&, const std::string& path) {
             if (platform::LoadSkinPicture(path).Width() == 0) throw std::runtime_error("(not read)");
         },
         false},
        {"control library the class registry names", "control.so", nullptr,
         [](const std::string&, const std::string& path) {
             const TempDir registryFolder;
             testsupport::ScopedEnvironment registry("LEDSUITE_REGISTRY_DIR", registryFolder.Path());
             using namespace platform::com;
             ClassRegistration control;
             control.clsid = Guid::Literal("{5D1C7E8A-4B2F-4C61-9A3E-0F7B2D6C8E41}");
             control.libraryPath = path;
             if (RegisterServerClass(control) != S_OK) throw std::runtime_error("(not registered)");
             ComPtr<IUnknown> object;
             if (Failed(CreateInstance(control.clsid, object))) throw std::runtime_error(LastLoadError());
         },
         true, false},
        {"INI file", "config.ini", text("[Settings]\r\nkey=1\r\n"),
         [](const std::string&, const std::string& path) {
             if (platform::IniFile(path).ReadString("Settings", "key", "") != "1") throw std::runtime_error("(not read)");
         },
         false},
    };
}

// The reader's failure text, "" when it read.
std::string Failure(const Reader& reader, const std::string& folder, const std::string& path) {
    try {
        reader.read(folder, path);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// What lies at the path instead of a regular file, and the reason a reader must give.
struct Hostile {
    const char* what;
    const char* reason;
    // Makes it at path (thing: what a link leads to, in real).
    std::function<void(const std::string& path, const std::string& real)> make;
};

void MakeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

const Hostile kHostile[] = {
    {"a FIFO", "Not a regular file (a FIFO)",
     [](const std::string& path, const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }},
    {"a link to a FIFO", "Not a regular file (a FIFO)",
     [](const std::string& path, const std::string& real) {
         ASSERT_EQ(::mkfifo(real.c_str(), 0644), 0);
         fs::create_symlink(real, path);
     }},
    {"a link to a device", "Not a regular file (a device)",
     [](const std::string& path, const std::string&) { fs::create_symlink("/dev/null", path); }},
    {"a folder", "Is a directory", [](const std::string& path, const std::string&) { fs::create_directory(path); }},
    {"a socket", "Not a regular file (a socket)", [](const std::string& path, const std::string&) { MakeSocket(path); }},
};

}  // namespace readfiles

using namespace readfiles;

TEST(ReadFiles, EveryReaderRefusesWhatIsNoRegularFileAtOnceNamingIt) {
    for (const Reader& reader : Readers()) {
        SCOPED_TRACE(reader.what);
        if (reader.makeGood) {
            // Its own kind of file reads.
            TempDir folder;
            const std::string path = folder / reader.fileName;
            reader.makeGood(path);
            EXPECT_EQ(Failure(reader, folder.Path(), path), "");
        }
        for (const Hostile& hostile : kHostile) {
            SCOPED_TRACE(hostile.what);
            TempDir folder;
            const std::string path = folder / reader.fileName;
            const std::string real = folder / ("real-" + reader.fileName);
            hostile.make(path, real);
            const std::string fifo = fs::is_fifo(path) ? path : real;
            const std::string error =
                testsupport::ReadWithoutWaiting(fifo, [&] { return Failure(reader, folder.Path(), path); });
            EXPECT_NE(error, testsupport::kWaitedOnFifo);
            EXPECT_NE(error, "") << "read as a file";
            if (reader.explains) {
                EXPECT_NE(error.find(path), std::string::npos) << error;
                EXPECT_NE(error.find(hostile.reason), std::string::npos) << error;
            }
        }
    }
}

namespace readfiles {

// What another user planted on the way to the file a reader reads, in a folder of the test
// folder: a link to a file of the reader's kind in the reader's private folder real/ (in a
// shared folder, in their folder inside one, in a sticky folder its group may write), or
// their folder, made in advance where the reader's file lies.
struct Plant {
    const char* what;
    mode_t sharedMode;
    bool theirFolder;  // the part lies in a folder of the other user's inside the shared folder
    bool link;         // a link of theirs; else the reader's file, in their folder
};
const Plant kPlants[] = {
    {"another user's link in a shared folder", 01777, false, true},
    {"another user's link in their folder inside a shared folder", 01777, true, true},
    {"another user's link in a sticky folder its group may write", 01775, false, true},
    {"another user's link in a sticky folder only its group may write", 01770, false, true},
    {"a folder another user made in advance in a shared folder", 01777, true, false},
};

// A file of the reader's kind at path.
void MakeGood(const Reader& reader, const std::string& path) {
    if (reader.makeGood) {
        reader.makeGood(path);
    } else {
        WriteText(path, "x");
    }
}

// Swaps the name once for a link to the FIFO "pipe" beside it, just after a read resolved it.
std::string swappedName;
void SwapNameForLinkToFifo(const std::string&, platform::ResolvedPath::Access access) {
    if (swappedName.empty() || access != platform::ResolvedPath::Access::Read) return;
    const std::string name = std::exchange(swappedName, std::string());
    EXPECT_EQ(::rename(name.c_str(), (name + ".away").c_str()), 0);
    EXPECT_EQ(::symlink("pipe", name.c_str()), 0);
}

}  // namespace readfiles

// Every reader walks the path it reads as a save does, under the one trust rule: another
// user's link in a shared folder, in their folder inside one, or in a sticky folder its group
// may write, and their folder made in advance in a shared folder, are refused (naming the
// part and its owner where the reader explains), and the reader's own file they lead to is
// not read.
TEST(ReadFiles, EveryReaderRefusesWhatAnotherUserPlanted) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can plant another user's parts";
    for (const Reader& reader : Readers()) {
        SCOPED_TRACE(reader.what);
        for (const Plant& plant : kPlants) {
            SCOPED_TRACE(plant.what);
            TempDir folder;
            const std::string shared = folder / "shared", real = folder / "real", sub = shared + "/sub";
            fs::create_directory(shared);
            fs::create_directory(real);
            ASSERT_EQ(::chmod(shared.c_str(), plant.sharedMode), 0);
            const std::string in = plant.theirFolder ? sub : shared, path = in + "/" + reader.fileName;
            if (plant.theirFolder) fs::create_directory(sub);
            const std::string mine = plant.link ? real + "/" + reader.fileName : path;
            MakeGood(reader, mine);
            if (plant.theirFolder) {
                ASSERT_EQ(::chmod(sub.c_str(), 0777), 0);
                ASSERT_EQ(::chown(sub.c_str(), kOtherUser, kOtherGroup), 0);
            }
            if (plant.link) {
                fs::create_symlink(mine, path);
                ASSERT_EQ(::lchown(path.c_str(), kOtherUser, kOtherGroup), 0);
            }
            const std::string error = Failure(reader, in, path);
            EXPECT_NE(error, "") << "read through " << plant.what;
            if (reader.explains) {
                EXPECT_NE(error.find("\"" + (plant.theirFolder ? sub : path) + "\""), std::string::npos) << error;
                EXPECT_NE(error.find("belongs to another user (nobody)"), std::string::npos) << error;
            }
        }
    }
}

// A reader opens only the file its walk admitted: the name swapped for a link to a FIFO (or
// to a device, which an open acts on) just after the walk checked it is read as the file
// that was checked, or refused; the FIFO is never opened nor waited on.
TEST(ReadFiles, EveryReaderOpensOnlyTheFileItsWalkAdmitted) {
    for (const Reader& reader : Readers()) {
        if (!reader.opensWhatWasChecked) continue;
        SCOPED_TRACE(reader.what);
        TempDir folder;
        const std::string path = folder / reader.fileName, fifo = folder / "pipe";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        MakeGood(reader, path);
        testsupport::FifoWatch watch(fifo);
        platform::SetResolvedHook(SwapNameForLinkToFifo);
        swappedName = path;
        const std::string error =
            testsupport::ReadWithoutWaiting(fifo, [&] { return Failure(reader, folder.Path(), path); });
        platform::SetResolvedHook(nullptr);
        EXPECT_TRUE(swappedName.empty()) << "the reader walked no path";
        swappedName.clear();
        EXPECT_NE(error, testsupport::kWaitedOnFifo);
        EXPECT_FALSE(watch.Stop()) << "the FIFO was opened; " << error;
    }
}
