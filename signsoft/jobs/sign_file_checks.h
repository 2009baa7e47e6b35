#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What a file must be to go to a sign: a name the sign's 8.3 file system holds in its code
// page, and no more data than a sign holds. The jobs check every file they will send
// before the first command that changes the sign; the file manager checks a selection
// before it starts a job.

// Why a name, as the sign spells it (ANSI code page), can not be a sign file name: longer
// than 12 characters, empty, or holding what an 8.3 name may not hold (a blank, which would
// split the command that names it, "/", "\", "..", control characters). Empty when it can.
std::string SignFileNameProblem(const std::string& name);

// Why the local file at path can not go to the sign under its own name: a name the sign's
// code page cannot hold or SignFileNameProblem refuses, no regular file, a file that
// cannot be opened, or one larger than a sign holds (kMaxSignFileSize). Each text names
// the file. Empty when it can go.
std::string LocalFileProblem(const std::string& path);

// Raises platform::Exception when a file made for the sign has a name longer than 12
// characters or more data than a sign holds.
void CheckSignFileFits(const std::string& name, uint64_t size);

// The bytes of a local file to send: a regular file only, at most kMaxSignFileSize bytes.
// Raises platform::Exception (or the stream's error) naming the file.
std::vector<uint8_t> ReadLocalSignFile(const std::string& path);
