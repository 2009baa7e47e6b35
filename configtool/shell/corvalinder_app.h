#pragma once
#include "configtool/core/firmware_numbers.h"
#include "configtool/core/tool_folders.h"

namespace configtool {

// The configuration tool's application object: it runs the main dialog modally and ends
// when that closes. It keeps the card's firmware numbers, which the start-up wizard reads
// and the basic settings page uses for its colour-temperature presets.
class CCorvalinderApp {
public:
    explicit CCorvalinderApp(ToolFolders folders = ToolFolders::Default());

    // Runs the main dialog; returns the program's exit status (0, or 1 when the dialog
    // could not open because the card control is missing).
    int InitInstance();
    int ExitInstance();

    FirmwareNumbers m_firmware;  // PLD, MCU, PRO; zero until the wizard reads them

private:
    ToolFolders folders_;
};

// The program's entry: makes the application object and runs it.
int CorvalinderMain(int argc, char** argv);

}  // namespace configtool
