#pragma once
// Extended attributes and POSIX ACLs of test files, set and read as the kernel keeps them, for
// the tests of the writers that must keep them.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>

// A POSIX access ACL as the kernel keeps it in system.posix_acl_access: a version, then
// (tag, permissions, id) entries in order of tag and id.
struct AclEntry {
    uint16_t tag, perm;
    uint32_t id;
};
inline std::string AclValue(std::initializer_list<AclEntry> entries) {
    std::string value;
    const auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) value += static_cast<char>(v >> (8 * i));
    };
    put(2, 4);
    for (const AclEntry& e : entries) {
        put(e.tag, 2);
        put(e.perm, 2);
        put(e.id, 4);
    }
    return value;
}
constexpr uint16_t kAclUserObj = 0x01, kAclUser = 0x02, kAclGroupObj = 0x04, kAclGroup = 0x08, kAclMask = 0x10,
                   kAclOther = 0x20;
constexpr uint32_t kAclNoId = 0xFFFFFFFF;
constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr char kDefaultAcl[] = "system.posix_acl_default";

// Every extended attribute of the file at path, by name.
inline std::map<std::string, std::string> AttributesOf(const std::string& path) {
    std::map<std::string, std::string> attributes;
    char names[4096];
    const ssize_t size = ::llistxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < size;) {
        const std::string name = names + at;
        at += static_cast<ssize_t>(name.size()) + 1;
        char value[4096];
        const ssize_t n = ::lgetxattr(path.c_str(), name.c_str(), value, sizeof value);
        if (n >= 0) attributes[name] = std::string(value, static_cast<size_t>(n));
    }
    return attributes;
}

inline bool SetAttribute(const std::string& path, const std::string& name, const std::string& value) {
    return ::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

// Whether the file system of folder keeps user attributes and ACLs.
inline bool KeepsAttributes(const std::string& folder) {
    const std::string probe = folder + "/attribute-probe";
    std::ofstream(probe).close();
    const bool kept =
        SetAttribute(probe, "user.probe", "1") &&
        SetAttribute(probe, kAccessAcl,
                     AclValue({{kAclUserObj, 6, kAclNoId}, {kAclGroupObj, 4, kAclNoId}, {kAclOther, 4, kAclNoId}}));
    ::unlink(probe.c_str());
    return kept;
}

// A file's permissions as text, to compare and to show: its mode and, where it has one, its
// access ACL ("0640 user::rw- user:65534:rwx group::r-- mask::rw- other::---").
inline std::string PermissionsOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "(missing)";
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    std::string permissions = text;
    const auto attributes = AttributesOf(path);
    const auto acl = attributes.find(kAccessAcl);
    if (acl == attributes.end()) return permissions;
    const auto number = [&](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(acl->second[at + i]);
        return v;
    };
    for (size_t at = 4; at + 8 <= acl->second.size(); at += 8) {
        const uint32_t tag = number(at, 2), perm = number(at + 2, 2), id = number(at + 4, 4);
        const std::string who = tag == kAclUserObj    ? "user::"
                                : tag == kAclUser     ? "user:" + std::to_string(id) + ":"
                                : tag == kAclGroupObj ? "group::"
                                : tag == kAclGroup    ? "group:" + std::to_string(id) + ":"
                                : tag == kAclMask     ? "mask::"
                                                      : "other::";
        permissions += " " + who + (perm & 4 ? "r" : "-") + (perm & 2 ? "w" : "-") + (perm & 1 ? "x" : "-");
    }
    return permissions;
}

// What an open that creates a file with mode gives it in folder (the folder's default ACL,
// else the umask), as PermissionsOf tells it.
inline std::string NewFilePermissionsIn(const std::string& folder, mode_t mode = 0666) {
    const std::string probe = folder + "/new-file-probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return "(no probe)";
    ::close(fd);
    const std::string permissions = PermissionsOf(probe);
    ::unlink(probe.c_str());
    return permissions;
}

// The mode alone.
inline mode_t NewFileModeIn(const std::string& folder) {
    return static_cast<mode_t>(std::stoul(NewFilePermissionsIn(folder).substr(0, 4), nullptr, 8));
}

// The default ACL of a folder shared with one more user, who may write there, while everyone
// else may do nothing.
inline std::string DefaultAclSharingWith(uint32_t user) {
    return AclValue({{kAclUserObj, 7, kAclNoId},
                     {kAclUser, 7, user},
                     {kAclGroupObj, 5, kAclNoId},
                     {kAclMask, 7, kAclNoId},
                     {kAclOther, 0, kAclNoId}});
}
