#include "signsoft/shell/desktop_file_types.h"

#include <limits.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamWriter>
#include <algorithm>
#include <memory>

#include "platform/core/exception.h"
#include "platform/core/paths.h"
#include "platform/core/resolved_path.h"
#include "platform/core/stream.h"
#include "signsoft/base/program_info.h"
#include "signsoft/shell/file_types.h"
#include "signsoft/shell/mime_apps_list.h"
#include "signsoft/shell/shell_icons.h"

namespace {

// The icon of a MIME type is named after the type ("application/x-a" -> "application-x-a").
std::string TypeIconName(const std::string& mimeType) {
    std::string name = mimeType;
    for (char& c : name)
        if (c == '/') c = '-';
    return name;
}

struct TIconFile {
    int index;  // ProgramIconImage
    const char* context;
    std::string name;
};

std::vector<TIconFile> IconFiles() {
    std::vector<TIconFile> files{{0, "apps", TDesktopFileTypes::kProgramIconName}};
    for (const TFileType& type : kFileTypes) files.push_back({type.icon, "mimetypes", TypeIconName(type.mimeType)});
    return files;
}

std::string IconPath(const std::string& data, const TIconFile& icon, int size) {
    const std::string sizeName = std::to_string(size) + "x" + std::to_string(size);
    return data + "icons/hicolor/" + sizeName + "/" + icon.context + "/" + icon.name + ".png";
}

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// The program path as one quoted argument of a desktop entry's Exec key: inside the quotes
// '"', '`', '$' and '\' take a backslash, and then every backslash is doubled because the
// value is also an escaped string; '%' is written "%%" so it is no field code.
std::string ExecArgument(const std::string& path) {
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$')
            quoted += "\\\\";
        else if (c == '\\')
            quoted += "\\\\\\";
        else if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

bool FitsADesktopEntry(const std::string& path) {
    for (const char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())).toUtf8().toStdString() == path;
}

// Writes the file (and its folder); why it could not, naming it, or empty.
std::string WriteFile(const std::string& path, const std::string& bytes) {
    try {
        platform::CreateFolders(path.substr(0, path.rfind('/') + 1), 0777);
        platform::WriteFileAtomically(path, bytes.data(), bytes.size());
        return {};
    } catch (const platform::Exception& e) {
        return e.what();
    }
}

std::string PngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return {};
    return bytes.toStdString();
}

// Painting the icons and running the database programs want a Qt application. The
// switches run before the program makes one: an application on the offscreen platform
// stands in, so no display is needed and no window appears.
class TOffscreenApplication {
public:
    TOffscreenApplication() {
        if (QCoreApplication::instance()) return;
        application_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }

private:
    int argc_ = 3;
    char name_[8] = "kvtsoft";
    char option_[10] = "-platform";
    char platform_[10] = "offscreen";
    char* argv_[4] = {name_, option_, platform_, nullptr};
    std::unique_ptr<QGuiApplication> application_;
};

// The folder as the writer reaches it now: walked under its rule (OpenFolder), and named as
// the system names the folder held, links resolved; where /proc is not mounted, by the name
// the walk has just accepted. Empty when the walk refuses it.
std::string ReachedFolder(const std::string& folder) {
    platform::FileDescriptor held;
    try {
        held = platform::OpenFolder(folder, "update the database in");
    } catch (const platform::Exception&) {
        return {};
    }
    std::string name(PATH_MAX, '\0');
    const ssize_t n = ::readlink(platform::DescriptorPath(held.Get()).c_str(), name.data(), name.size());
    if (n <= 0 || static_cast<size_t>(n) >= name.size()) return folder;
    name.resize(static_cast<size_t>(n));
    return name;
}

// Runs a database program over its folder (where the desktop reads the database), when file
// is among changed and the program is installed: the folder is named as the writer reaches it
// now; a folder it refuses is not handed on. Its output is not wanted.
void RunIfInstalled(const char* program, const std::string& databaseFolder, const std::string& file,
                    const std::vector<std::string>& changed) {
    if (std::find(changed.begin(), changed.end(), file) == changed.end()) return;
    const std::string folder = ReachedFolder(databaseFolder);
    if (folder.empty() || !platform::DirectoryExists(folder)) return;
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
    if (path.isEmpty()) return;
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(path, {QString::fromStdString(folder)});
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

}  // namespace

TDesktopFileTypes::TDesktopFileTypes(std::string dataFolder, std::string configFolder)
    : data_(WithSlash(std::move(dataFolder))), config_(WithSlash(std::move(configFolder))) {}

TDesktopFileTypes TDesktopFileTypes::ForUser() {
    return TDesktopFileTypes(platform::XdgDataHome(), platform::UserConfigFolder());
}

std::string TDesktopFileTypes::MimePackagePath() const { return data_ + "mime/packages/" + kMimePackageName; }

std::string TDesktopFileTypes::DesktopEntryPath() const { return data_ + "applications/" + kDesktopEntryName; }

std::vector<std::string> TDesktopFileTypes::IconPaths() const {
    std::vector<std::string> paths;
    for (const TIconFile& icon : IconFiles())
        for (const int size : kIconSizes) paths.push_back(IconPath(data_, icon, size));
    return paths;
}

std::string TDesktopFileTypes::MimePackageText() {
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeDefaultNamespace("http://www.freedesktop.org/standards/shared-mime-info");
    xml.writeStartElement("mime-info");
    for (const TFileType& type : kFileTypes) {
        xml.writeStartElement("mime-type");
        xml.writeAttribute("type", type.mimeType);
        xml.writeTextElement("comment", type.description);
        xml.writeEmptyElement("glob");
        xml.writeAttribute("pattern", QString("*") + type.extension);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes.toStdString() + "\n";
}

std::string TDesktopFileTypes::DesktopEntryText(const std::string& programPath) {
    if (!FitsADesktopEntry(programPath)) return {};
    std::string mimeTypes;
    for (const TFileType& type : kFileTypes) mimeTypes += std::string(type.mimeType) + ";";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + GetAppTitle() + "\n"
           "Exec=" + ExecArgument(programPath) + " %f\n"
           "Icon=" + kProgramIconName + "\n"
           "Terminal=false\n"
           "MimeType=" + mimeTypes + "\n";
}

std::vector<std::string> TDesktopFileTypes::WriteFiles(const std::string& programPath, std::string* refusal) const {
    const TOffscreenApplication application;
    std::vector<std::string> written;
    std::string first;
    const auto write = [&](const std::string& path, const std::string& bytes) {
        if (bytes.empty()) return;
        const std::string why = WriteFile(path, bytes);
        if (why.empty()) written.push_back(path);
        else if (first.empty()) first = why;
    };
    write(MimePackagePath(), MimePackageText());
    write(DesktopEntryPath(), DesktopEntryText(programPath));
    for (const TIconFile& icon : IconFiles())
        for (const int size : kIconSizes) write(IconPath(data_, icon, size), PngBytes(ProgramIconImage(icon.index, size)));
    if (refusal) *refusal = first;
    return written;
}

std::vector<std::string> TDesktopFileTypes::RemoveFiles() const {
    std::vector<std::string> paths = IconPaths();
    paths.push_back(MimePackagePath());
    paths.push_back(DesktopEntryPath());
    std::vector<std::string> gone;
    for (const std::string& path : paths)
        if (platform::RemoveFile(path)) gone.push_back(path);
    return gone;
}

std::vector<std::string> TDesktopFileTypes::MimeAppsLists() const {
    // Per folder the lists of the running desktops come before the common one.
    std::vector<std::string> prefixes;
    for (const QString& desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(':', Qt::SkipEmptyParts))
        prefixes.push_back(desktop.toLower().toStdString() + "-");
    prefixes.push_back("");
    std::vector<std::string> folders;
    if (!config_.empty()) folders.push_back(config_);
    for (const std::string& folder : platform::XdgConfigDirs()) folders.push_back(folder);
    folders.push_back(data_ + "applications/");
    for (const std::string& folder : platform::XdgDataDirs()) folders.push_back(folder + "applications/");
    std::vector<std::string> lists;
    for (const std::string& folder : folders)
        for (const std::string& prefix : prefixes) lists.push_back(folder + prefix + "mimeapps.list");
    return lists;
}

std::string TDesktopFileTypes::DefaultApplication(const std::string& mimeType) const {
    for (const std::string& path : MimeAppsLists()) {
        const std::string entry = TMimeAppsList(path).DefaultFor(mimeType);
        if (!entry.empty()) return entry;
    }
    return {};
}

std::string TDesktopFileTypes::SetDefaults() const {
    if (config_.empty()) return {};
    try {
        platform::CreateFolders(config_, 0777);
    } catch (const platform::Exception& e) {
        return e.what();
    }
    TMimeAppsList list(config_ + "mimeapps.list");
    bool changed = false;
    for (const TFileType& type : kFileTypes) {
        // A type that already has a default, another program's or ours, keeps it.
        if (!DefaultApplication(type.mimeType).empty()) continue;
        list.SetDefault(type.mimeType, kDesktopEntryName);
        changed = true;
    }
    if (changed && !list.Save()) return "Cannot write file \"" + config_ + "mimeapps.list\".";
    return {};
}

void TDesktopFileTypes::RemoveDefaults() const {
    if (config_.empty()) return;
    TMimeAppsList list(config_ + "mimeapps.list");
    bool changed = false;
    for (const TFileType& type : kFileTypes) changed |= list.RemoveDefault(type.mimeType, kDesktopEntryName);
    // The desktop falls back to another default where this one cannot be removed.
    if (changed) (void)list.Save();
}

void TDesktopFileTypes::RefreshDatabases(const std::vector<std::string>& changed) const {
    RunIfInstalled("update-mime-database", data_ + "mime", MimePackagePath(), changed);
    RunIfInstalled("update-desktop-database", data_ + "applications", DesktopEntryPath(), changed);
}

std::string TDesktopFileTypes::Register(const std::string& programPath) const {
    const TOffscreenApplication application;
    std::string refusal;
    const std::vector<std::string> written = WriteFiles(programPath, &refusal);
    const std::string defaults = SetDefaults();
    if (refusal.empty()) refusal = defaults;
    RefreshDatabases(written);
    return refusal;
}

void TDesktopFileTypes::Unregister() const {
    const TOffscreenApplication application;
    RemoveDefaults();
    RefreshDatabases(RemoveFiles());
}
