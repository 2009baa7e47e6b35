#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "signsoft/comm/boot_loader.h"
#include "signsoft/comm/sign_files.h"
#include "signsoft/jobs/sign_directory.h"
#include "signsoft/jobs/sign_job.h"

class TCommunication;
class TICEComms;
class TQVFileManager;

// The maintenance job: one operation on the sign of the communication settings, or under a
// target group on every sign of it (clear, power, restart) or on its first sign (the
// operations of the dialogs, which say so): configuration, firmware and fonts, baud rate,
// clear, power, restart, the file manager's operations, brightness and temperature offset.
// Protocol versions below 3 use byte commands; version 3 writes command files ("$CMD$",
// "$CFG$").
class TInstallThread : public TSignJob {
public:
    enum TJobType {
        jtConfiguration = 0,
        jtInstall = 1,
        jtChangeBaudRate = 2,
        jtClearMemory = 3,
        jtPowerOn = 4,
        jtPowerOff = 5,
        jtRestart = 6,
        jtSendFiles = 8,
        jtReadFiles = 9,
        jtReadDirectory = 10,
        jtRename = 11,
        jtRemove = 12,
        jtBrightness = 13,
        jtTemperatureOffset = 14,
        jtScanBrightness = 15,
    };

    TInstallThread() = default;
    ~TInstallThread() override;

    // Job fields, set before the job starts.
    int JobType = jtConfiguration;
    int BaudRate = 0;                    // job 2
    std::vector<std::string> FileNames;  // job 8: local paths; 9 and 12: sign file names
    std::string LocalFolder;             // job 9
    std::string OldName, NewName;        // job 11
    int TemperatureOffset = -1;          // job 14: the track bar position (-1: the stored one)
    // The product-target level of the main window (0 end user, 1 dealer, 2 manufacturer).
    int ProductLevel = 0;
    // config.ini "ColourType" (-1: the registry's colour type).
    int ConfigColourType = -1;
    // Job 1: what to install (the install dialog offers one of the three), the firmware
    // file, and the road: the sign's boot loader, or the sign's disk image.
    bool FormatDisk = false, UpdateOS = false, UpdateFonts = false;
    std::string FirmwareFile;
    bool BootLoader = false;
    // The "config.ini" with the installation's settings (empty: beside the program).
    std::string ConfigIniPath;
    // The number of the programming-mode request, 0 to 2^31 - 2 (random when not set).
    std::function<uint32_t()> IapNumber;

    // Results.
    int32_t LastError = -1;  // job 11
    TQVFileList FileList;    // job 10
    uint32_t DirCount = 0, DirEntrySize = 0, DirTotal = 0, DirFree = 0;  // job 10, version 3
    // Job 10 below version 3: each entry and the summary go to the file manager window.
    std::string EntryName, EntryTime, SummaryText;
    uint32_t EntrySize = 0;
    std::function<void(const std::string& name, const std::string& time, uint32_t size)> OnDirectoryEntry;
    std::function<void(const std::string& summary)> OnDirectorySummary;

    // The 31 one-second rounds of the TCP/IP box's reconnect after a baud change.
    static constexpr int kReconnectRounds = 31;

protected:
    void Execute() override;

private:
    // Checks and makes ready everything the job can before the link is taken, so that a
    // job that would fail on its own input leaves the sign as it was. Raises the failure.
    void PrepareJob();
    // Clear, restart and power go to every sign of a target group; the other jobs to the
    // group's first sign.
    bool ServesWholeGroup() const;
    // The job failed (before or during its session) for sign (null: the sign of the
    // communication settings).
    void FailJob(const TCommSign* sign, const std::string& message);
    void RunJob(const TCommSign* sign);
    void DoJob(TCommunication& link);
    void SendConfiguration(TCommunication& link, const std::string& text, bool awaitAnswer = true);
    void ChangeBaudRate(TCommunication& link);
    void SendFiles(TCommunication& link);
    void ReadFiles(TCommunication& link);
    void ReadDirectory(TCommunication& link);
    void ReadDirectoryByCommand(TCommunication& link);
    void Rename(TCommunication& link);
    void Remove(TCommunication& link);
    // Waits before the closing frame, then closes the session as the job type asks.
    void EndSession(TCommunication& link);
    // Sends a local file under name with the file's time, keeping the name's case.
    void SendLocalFile(TCommunication& link, const std::string& path, const std::string& name, uint8_t attribute);
    // Sends data under name with the given time, keeping the name's case.
    void SendBytes(TCommunication& link, const std::string& name, uint8_t attribute, const TQVFileTime& time,
                   const std::vector<uint8_t>& data);

    // Job 1 (install_firmware.cpp).
    // Reads the firmware file and every font to install, and builds the disk image once
    // from its files, before the sign is touched.
    void PrepareInstall();
    void Install(TCommunication& link);
    void EnterProgrammingMode(TCommunication& link);
    void SynchronizeBootLoader(TCommunication& link);
    void WriteFirmwareBlocks(TCommunication& link);
    void SendProgramCommand(TCommunication& link);
    void EraseFlash(TCommunication& link);
    // Sends the message up to 10 times until the boot loader gives the awaited reply.
    void SendBootCommand(TCommunication& link, const std::string& command, const std::string& word, uint32_t a = 0,
                         uint32_t b = 0);
    // Feeds what arrives to BootReply until the awaited reply came; code 4 when it has not
    // come within the link's read time-out, however many characters arrive meanwhile.
    void AwaitBootReply(TCommunication& link);
    void InstallDiskImage(TCommunication& link);
    // '@': the sign's disk size in bytes.
    uint32_t AskDiskSize(TCommunication& link);
    // Builds the image for a disk of diskSize bytes; an image the disk cannot hold fails
    // naming the bytes needed and the disk's.
    void BuildImage(TQVFileManager& image, uint32_t diskSize);
    void LoadInstaller(TICEComms& link);
    void SendFirmware(TCommunication& link);
    void InstallFonts(TCommunication& link);
    std::string ConfigPath() const;

    TBootReplyParser BootReply;
    // Made ready by PrepareJob: the configuration or command text of jobs 0, 4, 5, 13, 14
    // and 15; the firmware's bytes and the fonts of job 1.
    std::string preparedText_;
    std::vector<uint8_t> firmware_;
    struct TReadyFont {
        std::string Name;  // the sign's name of the font, without ".qvf"
        std::vector<uint8_t> Data;
        TQVFileTime Time;
    };
    std::vector<TReadyFont> fonts_;
    // The bytes of the disk image as PrepareInstall built it.
    uint64_t imageBytes_ = 0;
    // The fonts step of job 1 ran (the boot-loader road closes the session only then).
    bool FontsInstalled = false;
};

// Checks a sign file name the program stores locally: no folder parts ("/", "\", ".."),
// no control characters, at most 12 characters. Raises platform::Exception.
void CheckSignFileName(const std::string& name);
