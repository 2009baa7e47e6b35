#pragma once
// Extended attributes and POSIX ACLs of test files, set and read as the kernel keeps them, for
// the tests of the writers that must keep them.
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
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
constexpr uint16_t kAclUserObj = 0x01, kAclUser = 0x02, kAclGroupObj = 0x04, kAclMask = 0x10, kAclOther = 0x20;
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
