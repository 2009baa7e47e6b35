// The document types on the Linux desktop: the files that registering writes, read back by
// the desktop's own tools where they are installed (update-mime-database, gio, xdg-mime,
// desktop-file-validate), the defaults in mimeapps.list, and what unregistering leaves.
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

#include "signsoft/shell/desktop_file_types.h"
#include "signsoft/shell/mime_apps_list.h"
#include "signsoft/shell/tests/process_support.h"
#include "signsoft/shell/tests/shell_test_support.h"
#include "testsupport/timing.h"

using namespace shelltest;

namespace {

constexpr const char* kRichTextType = "application/x-qv-richtext";
constexpr const char* kScheduleType = "application/x-qv-runningdescript";

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs an installed program and returns its standard output, trimmed; nullopt when the
// program is not installed. exitCode receives its exit code.
std::optional<std::string> RunTool(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) return std::nullopt;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(path, arguments);
    process.waitForFinished(60000);
    if (exitCode) *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput().trimmed().toStdString();
}

bool Installed(const char* program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

// The files under a folder whose name or content holds the word.
std::vector<std::string> FilesMentioning(const std::string& folder, const std::string& word) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const std::string path = entry.path().string();
        if (path.find(word, folder.size()) != std::string::npos || FileText(path).find(word) != std::string::npos)
            found.push_back(path);
    }
    return found;
}

// The MIME package as a namespace-aware XML reader sees it: type -> comment and globs.
struct MimeType {
    std::string comment;
    std::vector<std::string> globs;
    bool operator==(const MimeType&) const = default;
};
std::map<std::string, MimeType> ReadMimePackage(const std::string& path, std::string& error) {
    const QByteArray bytes = QByteArray::fromStdString(FileText(path));
    QXmlStreamReader xml(bytes);
    const QString ns = "http://www.freedesktop.org/standards/shared-mime-info";
    std::map<std::string, MimeType> types;
    std::string current;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.namespaceUri() != ns) {
            error = "element outside the namespace: " + xml.name().toString().toStdString();
            break;
        }
        if (xml.name() == u"mime-type") {
            current = xml.attributes().value("type").toString().toStdString();
            types[current];
        } else if (xml.name() == u"comment") {
            types[current].comment = xml.readElementText().toStdString();
        } else if (xml.name() == u"glob") {
            types[current].globs.push_back(xml.attributes().value("pattern").toString().toStdString());
        } else if (xml.name() != u"mime-info") {
            error = "unexpected element " + xml.name().toString().toStdString();
        }
    }
    if (xml.hasError()) error = xml.errorString().toStdString();
    return types;
}

class TDesktopFileTypesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // xdg-mime asks gio for a file's type under this desktop.
        env_.Set("XDG_CURRENT_DESKTOP", "GNOME");
        env_.Set("XDG_CONFIG_DIRS", env_.Root() + "system-config");
        std::filesystem::create_directories(env_.Root() + "system-config");
    }
    std::string Data() const { return env_.Root() + "xdg/"; }
    std::string Config() const { return env_.Root() + "xdg-config/"; }
    std::optional<std::string> QueryDefault(const char* type) {
        return RunTool("xdg-mime", {"query", "default", type});
    }
    // Database programs, found first on the path, that write down the folder each was handed
    // ("update-mime-database <folder>" lines) into the file whose path is returned.
    std::string RecordDatabasePrograms() {
        const std::string bin = env_.Root() + "bin/", handed = env_.Root() + "handed.txt";
        std::filesystem::create_directories(bin);
        for (const char* program : {"update-mime-database", "update-desktop-database"}) {
            env_.WriteFile(bin + program, std::string("#!/bin/sh\necho \"") + program + " $1\" >> '" + handed + "'\n");
            std::filesystem::permissions(bin + program, std::filesystem::perms::owner_all);
        }
        env_.Set("PATH", bin + ":/usr/bin:/bin");
        return handed;
    }

    ShellEnvironment env_;
};

TEST_F(TDesktopFileTypesTest, RegisterWritesWhatTheDesktopToolsReadAndUnregisterTakesItAllAway) {
    // A program in a folder whose name needs every kind of quoting in a desktop entry. It
    // writes down the arguments it was started with. (A "%" is written "%%", which GLib
    // does not take back before it looks for the program, so gio could not start it.)
    const std::string folder = env_.Root() + "my \"signs\" $HOME `x` back\\slash/";
    std::filesystem::create_directories(folder);
    const std::string program = folder + "kvtsoft";
    const std::string launched = env_.Root() + "launched.txt";
    env_.WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + launched + "'\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    const TDesktopFileTypes types = TDesktopFileTypes::ForUser();
    EXPECT_EQ(types.Register(program), "");
    EXPECT_EQ(types.Register(program), "");  // a second time changes nothing

    std::string error;
    const auto mime = ReadMimePackage(Data() + "mime/packages/kvtsoft.xml", error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(mime, (std::map<std::string, MimeType>{{kRichTextType, {"QV Rich Text", {"*.qvt"}}},
                                                      {kScheduleType, {"Script", {"*.rdf"}}}}));

    const std::string entry = Data() + "applications/kvtsoft.desktop";
    const std::string entryText = FileText(entry);
    EXPECT_NE(entryText.find("\nMimeType=application/x-qv-richtext;application/x-qv-runningdescript;\n"),
              std::string::npos);
    EXPECT_NE(entryText.find("\nName=KVT Sign Software\n"), std::string::npos);
    int exitCode = -1;
    if (const auto report = RunTool("desktop-file-validate", {QString::fromStdString(entry)}, &exitCode)) {
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(*report, "");
    }

    for (const std::string& path : types.IconPaths()) {
        const QImage icon(QString::fromStdString(path));
        ASSERT_FALSE(icon.isNull()) << path;
        const std::string size = std::to_string(icon.width()) + "x" + std::to_string(icon.height());
        EXPECT_NE(path.find("/" + size + "/"), std::string::npos) << path;
        EXPECT_GT(icon.pixelColor(icon.width() / 2, icon.height() / 2).alpha(), 0) << path;
    }
    EXPECT_TRUE(std::filesystem::exists(Data() + "icons/hicolor/48x48/mimetypes/application-x-qv-richtext.png"));
    EXPECT_TRUE(std::filesystem::exists(Data() + "icons/hicolor/48x48/mimetypes/application-x-qv-runningdescript.png"));
    EXPECT_TRUE(std::filesystem::exists(Data() + "icons/hicolor/48x48/apps/kvtsoft.png"));

    // The program is the default of both types, named once.
    EXPECT_EQ(FileText(Config() + "mimeapps.list"), "[Default Applications]\n"
                                                   "application/x-qv-richtext=kvtsoft.desktop;\n"
                                                   "application/x-qv-runningdescript=kvtsoft.desktop;\n");

    // What the desktop makes of a message, a schedule and an RDF document.
    env_.WriteFile(env_.Root() + "Message.qvt", std::string("\x01\x00\x00\x00QVT", 7));
    env_.WriteFile(env_.Root() + "Week.rdf", std::string("\x52\x44\x46\x00\x02\x00", 6));
    env_.WriteFile(env_.Root() + "foaf.rdf",
                   "<?xml version=\"1.0\"?>\n<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/>\n");
    if (Installed("xdg-mime") && Installed("gio") && Installed("update-mime-database")) {
        const auto filetype = [&](const std::string& name) {
            return RunTool("xdg-mime", {"query", "filetype", QString::fromStdString(env_.Root() + name)}).value();
        };
        EXPECT_EQ(filetype("Message.qvt"), kRichTextType);
        EXPECT_EQ(filetype("Week.rdf"), kScheduleType);
        EXPECT_EQ(filetype("foaf.rdf"), "application/rdf+xml");  // still an RDF document
    }
    if (Installed("xdg-mime")) {
        EXPECT_EQ(QueryDefault(kRichTextType), "kvtsoft.desktop");
        EXPECT_EQ(QueryDefault(kScheduleType), "kvtsoft.desktop");
    }
    // gio starts the program as the entry says, with the file.
    if (Installed("gio")) {
        RunTool("gio", {"launch", QString::fromStdString(entry), QString::fromStdString(env_.Root() + "Week.rdf")});
        ASSERT_TRUE(PumpUntil([&] { return !FileText(launched).empty(); }, 30000));
        EXPECT_EQ(FileText(launched), env_.Root() + "Week.rdf\n");
    }

    types.Unregister();
    EXPECT_EQ(FilesMentioning(Data(), "kvtsoft"), std::vector<std::string>{});
    EXPECT_EQ(FilesMentioning(Data(), "x-qv-"), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(Config() + "mimeapps.list"));
    if (Installed("xdg-mime") && Installed("gio") && Installed("update-mime-database")) {
        EXPECT_NE(RunTool("xdg-mime", {"query", "filetype", QString::fromStdString(env_.Root() + "Message.qvt")}),
                  kRichTextType);
    }
    if (Installed("xdg-mime")) {
        EXPECT_EQ(QueryDefault(kRichTextType), "");
    }
}

TEST_F(TDesktopFileTypesTest, ATypeAnotherProgramOpensByDefaultStaysItsOwn) {
    // Another program is the default for schedules in the user's list and for messages in
    // the system's; the user's list has more in it than defaults.
    std::filesystem::create_directories(Data() + "applications");
    env_.WriteFile(Data() + "applications/other.desktop",
                   "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %f\n"
                   "MimeType=application/x-qv-richtext;application/x-qv-runningdescript;\n");
    const std::string userList = "# mine\r\n[Added Associations]\r\ntext/plain=other.desktop;\r\n\r\n"
                                 "[Default Applications]\r\napplication/x-qv-runningdescript=other.desktop;\r\n";
    env_.WriteFile(Config() + "mimeapps.list", userList);
    env_.WriteFile(env_.Root() + "system-config/mimeapps.list",
                   "[Default Applications]\napplication/x-qv-richtext=other.desktop\n");

    const TDesktopFileTypes types = TDesktopFileTypes::ForUser();
    EXPECT_EQ(types.DefaultApplication(kScheduleType), "other.desktop");
    EXPECT_EQ(types.DefaultApplication(kRichTextType), "other.desktop");
    EXPECT_EQ(types.Register("/opt/kvt/kvtsoft"), "");
    EXPECT_EQ(FileText(Config() + "mimeapps.list"), userList);
    if (Installed("xdg-mime")) {
        EXPECT_EQ(QueryDefault(kRichTextType), "other.desktop");
        EXPECT_EQ(QueryDefault(kScheduleType), "other.desktop");
    }

    // Without the system's default, messages become the program's; schedules stay the other's.
    std::filesystem::remove(env_.Root() + "system-config/mimeapps.list");
    EXPECT_EQ(types.Register("/opt/kvt/kvtsoft"), "");
    EXPECT_EQ(FileText(Config() + "mimeapps.list"),
              "# mine\r\n[Added Associations]\r\ntext/plain=other.desktop;\r\n\r\n"
              "[Default Applications]\r\napplication/x-qv-runningdescript=other.desktop;\r\n"
              "application/x-qv-richtext=kvtsoft.desktop;\r\n");
    if (Installed("xdg-mime")) {
        EXPECT_EQ(QueryDefault(kRichTextType), "kvtsoft.desktop");
        EXPECT_EQ(QueryDefault(kScheduleType), "other.desktop");
    }

    types.Unregister();
    EXPECT_EQ(FileText(Config() + "mimeapps.list"), userList);
    EXPECT_TRUE(std::filesystem::exists(Data() + "applications/other.desktop"));
    EXPECT_EQ(FilesMentioning(Data(), "kvtsoft"), std::vector<std::string>{});
}

// Where another user planted the "mime" and "applications" folders of a shared data folder
// (as /tmp is) as links (to a private folder of the user's, and to a folder of theirs),
// registering writes nothing through them, says why, naming the link, and hands neither
// database program any path: no database appears in either folder. Where the folders are the
// user's, each program is handed its folder.
TEST_F(TDesktopFileTypesTest, APlantedDatabaseFolderIsNeitherWrittenNorHandedToADatabaseProgram) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can plant another user's link";
    const std::string handed = RecordDatabasePrograms();
    const std::string mine = env_.Root() + "mine/", theirs = env_.Root() + "theirs/";
    std::filesystem::create_directories(mine);
    std::filesystem::create_directories(theirs);
    ASSERT_EQ(::chmod(mine.c_str(), 0700), 0);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    ::chmod(env_.Root().c_str(), 0755);
    std::filesystem::create_directories(Data());
    ASSERT_EQ(::chmod(Data().c_str(), 01777), 0);
    for (const auto& [name, target] : {std::pair<std::string, std::string>{"mime", mine}, {"applications", theirs}}) {
        std::filesystem::create_symlink(target, Data() + name);
        ASSERT_EQ(::lchown((Data() + name).c_str(), 65534, 65534), 0);
    }

    const TDesktopFileTypes types = TDesktopFileTypes::ForUser();
    const std::string refusal = types.Register("/opt/kvt/kvtsoft");
    EXPECT_NE(refusal.find("\"" + Data() + "mime\""), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("belongs to another user"), std::string::npos) << refusal;
    EXPECT_TRUE(std::filesystem::is_empty(mine)) << "written into the user's private folder";
    EXPECT_TRUE(std::filesystem::is_empty(theirs)) << "written into the other user's folder";
    EXPECT_EQ(FileText(handed), "") << "a database program was handed a refused folder";
    types.Unregister();
    EXPECT_EQ(FileText(handed), "") << "a database program was handed a refused folder";

    // The user's own folders: each program is handed its folder, once per registration.
    for (const char* name : {"mime", "applications"}) std::filesystem::remove(Data() + name);
    EXPECT_EQ(types.Register("/opt/kvt/kvtsoft"), "");
    EXPECT_EQ(FileText(handed), "update-mime-database " + Data() + "mime\n" +
                                    "update-desktop-database " + Data() + "applications\n");
}

// The user's own links on the way to the files (a dotfiles tree, say) are followed as the
// desktop follows them: each database program is handed the database folder that the desktop
// reads, wherever the link lies, never a folder above a linked file or folder.
TEST_F(TDesktopFileTypesTest, EachDatabaseProgramIsHandedTheFolderTheDesktopReadsThroughTheUsersLinks) {
    const std::string handed = RecordDatabasePrograms();
    struct Link {
        const char* what;
        std::string at;      // under the data folder
        std::string target;  // under dotfiles/
        bool folder;
    };
    const Link links[] = {
        {"the MIME package", "mime/packages/kvtsoft.xml", "kvtsoft.xml", false},
        {"the packages folder", "mime/packages", "mime/packages", true},
        {"the MIME folder", "mime", "share/mime", true},
        {"the desktop entry", "applications/kvtsoft.desktop", "entries/kvtsoft.desktop", false},
        {"the applications folder", "applications", "share/applications", true},
    };
    for (const Link& link : links) {
        SCOPED_TRACE(link.what);
        const std::string dotfiles = env_.Root() + "dotfiles/";
        std::filesystem::remove_all(Data());
        std::filesystem::remove_all(dotfiles);
        std::filesystem::remove(handed);
        const std::string at = Data() + link.at, target = dotfiles + link.target;
        std::filesystem::create_directories(std::filesystem::path(at).parent_path());
        std::filesystem::create_directories(link.folder ? target : std::filesystem::path(target).parent_path().string());
        std::filesystem::create_symlink(target, at);

        EXPECT_EQ(TDesktopFileTypes::ForUser().Register("/opt/kvt/kvtsoft"), "");
        std::ifstream lines(handed);
        std::map<std::string, std::string> folders;
        for (std::string program, folder; lines >> program >> folder;) folders[program] = folder;
        ASSERT_EQ(folders.size(), 2u) << FileText(handed);
        std::error_code error;
        EXPECT_TRUE(std::filesystem::equivalent(folders["update-mime-database"], Data() + "mime", error))
            << folders["update-mime-database"];
        EXPECT_TRUE(std::filesystem::equivalent(folders["update-desktop-database"], Data() + "applications", error))
            << folders["update-desktop-database"];
    }
}

// Where /proc is not mounted (a chroot, a sandbox), registering still hands each database
// program its folder, by the name its walk accepted.
TEST_F(TDesktopFileTypesTest, WithoutProcEachDatabaseProgramIsStillHandedItsFolder) {
    if (::geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0)
        GTEST_SKIP() << "needs a mount namespace of its own";
    const std::string handed = RecordDatabasePrograms();
    ChildProcess child("/usr/bin/unshare", {"-m", "--propagation", "private", "sh", "-c",
                                            "umount -l /proc && exec \"$0\" /register", KVTSOFT_PROGRAM});
    ASSERT_TRUE(child.Started());
    // (Its exit code is not looked at: a sanitized program's leak check needs /proc.)
    ASSERT_TRUE(testsupport::WaitUntil([&] { return child.Poll().has_value(); }, 120000));
    EXPECT_EQ(FileText(handed), "update-mime-database " + Data() + "mime\n" +
                                    "update-desktop-database " + Data() + "applications\n");
}

TEST(TDesktopFileTypes, APercentSignInThePathIsNoFieldCode) {
    EXPECT_NE(TDesktopFileTypes::DesktopEntryText("/opt/100%/kvtsoft").find("\nExec=\"/opt/100%%/kvtsoft\" %f\n"),
              std::string::npos);
}

TEST(TDesktopFileTypes, APathThatCannotStandInADesktopEntryWritesNoEntry) {
    for (const std::string& path : {std::string("/opt/kvt\nExec=/bin/evil"), std::string("/opt/\xff\xfe/kvtsoft")}) {
        EXPECT_EQ(TDesktopFileTypes::DesktopEntryText(path), "");
        ShellEnvironment env;
        const TDesktopFileTypes types(env.Root() + "share", "");
        const auto written = types.WriteFiles(path);
        EXPECT_FALSE(std::filesystem::exists(types.DesktopEntryPath()));
        // The types and their icons are written all the same.
        EXPECT_TRUE(std::filesystem::exists(types.MimePackagePath()));
        EXPECT_EQ(written.size(), 1 + types.IconPaths().size());
    }
}

TEST(TMimeAppsList, ChangesTouchOnlyTheDefaultLinesOfTheProgram) {
    struct Case {
        const char* name;
        std::string before;
        std::string afterSet;     // SetDefault(kRichTextType, "kvtsoft.desktop")
        std::string afterRemove;  // RemoveDefault(kRichTextType, "kvtsoft.desktop"); empty: no file
    };
    const Case cases[] = {
        {"no file", "", "[Default Applications]\napplication/x-qv-richtext=kvtsoft.desktop;\n", ""},
        {"other groups", "[Added Associations]\r\ntext/plain=a.desktop;\r\n",
         "[Added Associations]\r\ntext/plain=a.desktop;\r\n\r\n[Default Applications]\r\n"
         "application/x-qv-richtext=kvtsoft.desktop;\r\n",
         "[Added Associations]\r\ntext/plain=a.desktop;\r\n"},
        // The last line gets its line break, and keeps it.
        {"no final line break", "[Added Associations]\ntext/plain=a.desktop;",
         "[Added Associations]\ntext/plain=a.desktop;\n\n[Default Applications]\n"
         "application/x-qv-richtext=kvtsoft.desktop;\n",
         "[Added Associations]\ntext/plain=a.desktop;\n"},
        {"a default group before another group",
         "[Default Applications]\ntext/plain=a.desktop\n\n[Removed Associations]\nimage/png=b.desktop\n",
         "[Default Applications]\ntext/plain=a.desktop\napplication/x-qv-richtext=kvtsoft.desktop;\n\n"
         "[Removed Associations]\nimage/png=b.desktop\n",
         "[Default Applications]\ntext/plain=a.desktop\n\n[Removed Associations]\nimage/png=b.desktop\n"},
        // A "\r" that ends the file without a line break becomes a "\r\n".
        {"a carriage return at the end", "[Default Applications]\ntext/plain=a.desktop\r",
         "[Default Applications]\ntext/plain=a.desktop\r\napplication/x-qv-richtext=kvtsoft.desktop;\n",
         "[Default Applications]\ntext/plain=a.desktop\r\n"},
        {"a line of the type that names nothing", "[Default Applications]\napplication/x-qv-richtext=\n",
         "[Default Applications]\napplication/x-qv-richtext=kvtsoft.desktop;\napplication/x-qv-richtext=\n",
         "[Default Applications]\napplication/x-qv-richtext=\n"},
        // An empty default group stays while a second one follows: removing it would make
        // the second one's defaults the file's.
        {"an empty default group before another", "[Default Applications]\n[Default Applications]\ntext/plain=b.desktop\n",
         "[Default Applications]\napplication/x-qv-richtext=kvtsoft.desktop;\n[Default Applications]\ntext/plain=b.desktop\n",
         "[Default Applications]\n[Default Applications]\ntext/plain=b.desktop\n"},
        {"only blank lines", "\n\n", "\n\n[Default Applications]\napplication/x-qv-richtext=kvtsoft.desktop;\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellEnvironment env;
        const std::string path = env.Root() + "mimeapps.list";
        if (!c.before.empty()) env.WriteFile(path, c.before);
        TMimeAppsList list(path);
        EXPECT_EQ(list.DefaultFor(kRichTextType), "");
        list.SetDefault(kRichTextType, "kvtsoft.desktop");
        ASSERT_TRUE(list.Save());
        EXPECT_EQ(FileText(path), c.afterSet);
        TMimeAppsList again(path);
        EXPECT_EQ(again.DefaultFor(kRichTextType), "kvtsoft.desktop");
        EXPECT_TRUE(again.RemoveDefault(kRichTextType, "kvtsoft.desktop"));
        ASSERT_TRUE(again.Save());
        EXPECT_EQ(std::filesystem::exists(path), !c.afterRemove.empty());
        EXPECT_EQ(FileText(path), c.afterRemove);
    }
}

TEST(TMimeAppsList, ADefaultThatNamesMoreThanTheProgramIsLeftAlone) {
    ShellEnvironment env;
    const std::string path = env.Root() + "mimeapps.list";
    const std::string text = "[Default Applications]\n"
                             "application/x-qv-richtext = kvtsoft.desktop;other.desktop;\n"
                             "application/x-qv-runningdescript=kvtsoft.desktop;\n"
                             "[Other]\napplication/x-qv-richtext=kvtsoft.desktop\n";
    env.WriteFile(path, text);
    TMimeAppsList list(path);
    EXPECT_EQ(list.DefaultFor(kRichTextType), "kvtsoft.desktop");
    EXPECT_FALSE(list.RemoveDefault(kRichTextType, "kvtsoft.desktop"));
    EXPECT_TRUE(list.RemoveDefault(kScheduleType, "kvtsoft.desktop"));
    EXPECT_EQ(list.Text(), "[Default Applications]\n"
                           "application/x-qv-richtext = kvtsoft.desktop;other.desktop;\n"
                           "[Other]\napplication/x-qv-richtext=kvtsoft.desktop\n");
}

}  // namespace
