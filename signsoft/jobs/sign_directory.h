#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "signsoft/comm/file_transfer.h"
#include "signsoft/comm/sign_files.h"

class TCommunication;

// The sign's directory and the room on its disk, as the file manager lists them and as a
// send checks them before it changes the sign.

// The head of a "$ROOT$" listing: a 32-bit header length (at least 16), then the entry
// count, entry size, total and free bytes; the entries start at First, after the header.
struct TSignDirectoryHeader {
    uint32_t Count = 0, EntrySize = 0, Total = 0, Free = 0;
    size_t First = 0;
};
// Reads the head of a "$ROOT$" listing. Raises platform::Exception when the data is too
// short for it or the header is shorter than 16 bytes.
TSignDirectoryHeader ParseDirectoryHeader(const uint8_t* data, size_t size);

// The entries of a sign directory listing (count entries of entrySize bytes, at least 28,
// as "$ROOT$" and the answer to '0' hold them) into list. Raises platform::Exception and
// leaves list empty when the entries overrun the data or are too small.
void ParseDirectoryEntries(const uint8_t* data, size_t size, uint32_t count, uint32_t entrySize, TQVFileList& list);

// Below version 3: the directory by the byte command '0' into list.
void ReadDirectoryByCommand(TCommunication& link, TQVFileList& list);
// Below version 3: a byte command without arguments answered by a 32-bit number ('1' the
// free bytes, '@' the disk size).
uint32_t AskSignNumber(TCommunication& link, char code);

// What a sign holds and has free.
struct TSignSpace {
    uint64_t Free = 0;
    TQVFileList Files;
};
// Asks the sign for its directory and free bytes ("$ROOT$" from version 3 on, '0' and '1'
// below). False when the sign cannot tell: it refuses, does not answer or gives a listing
// that cannot be read. A user break is raised.
bool ReadSignSpace(TCommunication& link, TSignSpace& space);

// The bytes a file of size bytes takes on the sign's disk: whole sectors of 512 bytes.
uint64_t SignDiskBytes(uint64_t size);
// The bytes a clear of the sign's memory frees for sure: the files of a show as the send
// job names them (page files, pictures, the play list "autorun.rdf"), each counted at its
// size. Anything else (the system's files, the sign's own) is taken to stay.
uint64_t FreedByClear(const TQVFileList& files);
// The bytes freed when the files named (as the sign gets them) replace those of the same
// name.
uint64_t FreedByReplacing(const TQVFileList& files, const std::vector<std::string>& names);

// Sends a file like SendFile; when the sign refuses it and then tells that it has less
// room than the file takes, the failure says the sign is full, with the bytes needed and
// free.
void SendFileToSign(TCommunication& link, const TQVFile& file, const TTransferProgress& progress = {});
