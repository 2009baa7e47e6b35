#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "signsoft/comm/file_transfer.h"

class TCommunication;

// A date and time for the sign's clock.
struct TSignClock {
    int Year = 2000, Month = 1, Day = 1;
    int Hour = 0, Minute = 0, Second = 0;
    // Sunday 0 ... Saturday 6, from the date.
    int Weekday() const;
};

// The years the sign's clock holds: the clock command "B" carries the year as one byte
// counted from 2000 (2024 gives 24).
constexpr int kSignClockFirstYear = 2000;
constexpr int kSignClockLastYear = 2255;
// True when a date-time value (days since 30 December 1899) falls in those years.
bool SignClockHolds(double dateTime);

// The 8 argument bytes of the clock command "B".
std::vector<uint8_t> ClockCommandBytes(const TSignClock& clock);
// The "$CMD$" text that sets the clock from version 3 on.
std::string SetTimeCommandText(const TSignClock& clock);
// Splits sign information text into lines up to "END": line feeds end lines, carriage
// returns and other characters below the blank are dropped.
std::vector<std::string> SplitInfoLines(const std::string& text);

// Sign operations over one link, by its protocol version: byte commands below version 3,
// command files and the files the sign offers from version 3 on.

// "!": enters the sign's programming mode (code 4 when refused).
void EnterProgrammingMode(TCommunication& link);
// Clears the sign's memory ("Clearing memory...").
void ClearSignMemory(TCommunication& link, const TTransferProgress& progress = {});
// Sets the sign's clock ("Adjusting time...").
void SetSignClock(TCommunication& link, const TSignClock& clock, const TTransferProgress& progress = {});
// The sign information lines.
std::vector<std::string> ReadSignInformation(TCommunication& link);
// Removes sign files: one "4" each below version 3, one "remove" command file from 3 on.
void RemoveSignFiles(TCommunication& link, const std::vector<std::string>& names);
// Renames a sign file; the result is the sign's error code, 0 on success. Below version 3
// a refusal gives -1; from version 3 the code is read back from "$ERROR$".
int32_t RenameSignFile(TCommunication& link, const std::string& oldName, const std::string& newName);
// "6": the name of the sign's operating-system file.
std::string ReadOSFileName(TCommunication& link);
// "9": changes the sign's baud rate (code 4 when refused).
void ChangeSignBaudRate(TCommunication& link, uint32_t baudRate);
// Sends configuration text: "D" below version 3, the command file "$CFG$" from 3 on.
// Without awaitAnswer the answer to "D" is not read (for signs addressed by broadcast).
void SendConfigurationText(TCommunication& link, const std::string& text, bool awaitAnswer = true);
// A raw command outside framing ("^clear", "^restart"), followed by the link's group and
// address as two upper-case hexadecimal digits each.
void SendRawSignCommand(TCommunication& link, const std::string& command);
// "$BRIGHT$": the brightness record, at most its first 159 bytes (version 3 on).
std::vector<uint8_t> ReadSignBrightness(TCommunication& link);
// "$MAXBRIGHT$": the maximum brightness; the bytes read (at most 4) replace the low
// bytes of value (version 3 on).
uint32_t ReadSignMaxBrightness(TCommunication& link, uint32_t value);
