/*
 * Tests how the protocol version is chosen: the mapping between settings-dialog indices and
 * versions, the choice made from a stored record, and the reading of that record from a registry
 * kept in a temporary folder. A stored protocol counts only when the stored software stamp matches
 * the program's stamp. Otherwise, and for unknown or missing values, the newest version, 3, is
 * chosen.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/core/registry.h"
#include "signsoft/comm/communication.h"
#include "signsoft/base/program_info.h"
#include "testsupport/scoped_environment.h"

TEST(ProtocolChoice, IndexTablesOfTheSettingsDialog) {
    // Index 0 is the newest version 3 and index 3 is version 0; an index outside 0..3 maps to
    // version 0, and a version outside 0..3 maps to index 0.
    const struct { int index, version; } toVersion[] = {{0, 3}, {1, 2}, {2, 1}, {3, 0}, {4, 0}, {-1, 0}};
    for (const auto& c : toVersion) EXPECT_EQ(ProtocolOfIndex(c.index), c.version) << c.index;
    const struct { int version, index; } toIndex[] = {{0, 3}, {1, 2}, {2, 1}, {3, 0}, {4, 0}, {7, 0}, {-2, 0}};
    for (const auto& c : toIndex) EXPECT_EQ(IndexOfProtocol(c.version), c.index) << c.version;
}

TEST(ProtocolChoice, StoredValueCountsOnlyForThisBuild) {
    constexpr uint32_t kStamp = 0x01010001;
    struct Case {
        bool rootOpened;
        std::optional<uint32_t> software;
        std::optional<int32_t> protocol;
        int expected;
    } cases[] = {
        {false, kStamp, 1, 3},          // no registry root: newest protocol
        {true, kStamp, 1, 1},
        {true, kStamp, 2, 2},
        {true, kStamp, 0, 0},
        {true, kStamp, 7, 3},           // unknown value: newest protocol
        {true, kStamp, std::nullopt, 3},
        {true, 0x02000001, 1, 3},       // stored by another build
        {true, std::nullopt, 1, 3},     // missing stamp counts as 0x01000001
    };
    for (const auto& c : cases) {
        StoredProtocolChoice stored;
        stored.rootOpened = c.rootOpened;
        stored.softwareVersion = c.software;
        stored.protocol = c.protocol;
        // Every case uses the same program stamp, so only the stored software stamp decides
        // whether the stored protocol counts.
        stored.programStamp = kStamp;
        EXPECT_EQ(ChooseProtocolVersion(stored), c.expected);
    }
    StoredProtocolChoice defaultStamp;
    defaultStamp.rootOpened = true;
    defaultStamp.protocol = 1;
    EXPECT_EQ(ChooseProtocolVersion(defaultStamp), 1);  // missing stamp equals the default stamp
}

TEST(ProtocolChoice, ReadFromTheRegistry) {
    // The process id in the folder name keeps concurrent runs from sharing registry files; the
    // scoped variable points the registry there only while this test runs.
    const auto dir = std::filesystem::temp_directory_path() / ("protocol-reg-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    testsupport::ScopedEnvironment registryFolder("LEDSUITE_REGISTRY_DIR", dir);
    // With a null reader, GetProtocolVersion reads the registry in the folder above, as the later
    // writes show.
    SetProtocolChoiceReader(nullptr);

    EXPECT_FALSE(ReadStoredProtocolChoice().rootOpened);
    EXPECT_EQ(GetProtocolVersion(), 3);  // no key: newest protocol

    platform::Registry registry;
    ASSERT_TRUE(registry.OpenKey("\\Software\\qvsoft\\Kvt2006 Lumenhall", true));
    registry.WriteInteger("Protocol", 1);
    // With no SoftwareVersion stored, the protocol counts only if this build's version equals the
    // stamp that a missing value is taken as.
    EXPECT_EQ(GetProtocolVersion(), GetSoftwareVersion() == 0x01000001 ? 1 : 3);
    registry.WriteInteger("SoftwareVersion", static_cast<int32_t>(GetSoftwareVersion()));
    EXPECT_EQ(GetProtocolVersion(), 1);
    registry.WriteInteger("Protocol", 0);
    EXPECT_EQ(GetProtocolVersion(), 0);
    registry.WriteString("Protocol", "2");  // wrong type: the default
    EXPECT_EQ(GetProtocolVersion(), 3);
    registry.WriteInteger("Protocol", 2);
    registry.WriteInteger("SoftwareVersion", static_cast<int32_t>(GetSoftwareVersion() + 1));
    EXPECT_EQ(GetProtocolVersion(), 3);  // stored by another build

    std::filesystem::remove_all(dir);
}
