#pragma once
#include <string>

// The texts the maintenance job writes to the sign, built from the sign settings under
// the sub-key \Config of the program's registry root (read only; a missing or unreadable
// value keeps its default). Configuration texts are "key=value" lines, each ended by
// CR LF, and a CR LF alone at the end.

// Job 0: the sign configuration. productLevel 0 ("end user") sends only the lines from
// "enableautoon=" on; configColourType (config.ini "ColourType") replaces the registry's
// colour type when 0 or more.
std::string ConfigurationText(int productLevel, int configColourType);
// Job 13: the brightness settings of the sign's controller.
std::string BrightnessText();
// Job 14: the temperature offset of the track bar position (-1: the stored "TemperatureOffset").
std::string TemperatureOffsetText(int position = -1);
// Jobs 4 and 5: display power on or off.
std::string PowerText(bool off);
// Job 15: the "$CMD$" text of the scan boards' brightness (no line end).
std::string ScanBrightnessCommand();

// The brightness level a stored level L gives the sign: L x 1275 / 100, 2 for 0.
int BrightnessLevel(int stored);
// A percentage as a byte value: P x 255 / 100.
int PercentToByte(int percent);
